#include "polled/polled.h"

double maxVolts = -6.0;
double minVolts = 6.0;

void PolledMode() {}
