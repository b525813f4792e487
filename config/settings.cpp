#include "config/settings.h"

Settings settings;

// Placeholder until the settings file lands.
int16_t ReadConfig() { return 0; }
int16_t WriteConfig() { return 0; }
