// Placeholder until the simulated board lands.
#include "board/ports.h"

uint8_t PortInB(uint16_t) { return 0; }
uint32_t PortInD(uint16_t) { return 0; }
void PortOutB(uint16_t, uint8_t) {}
void PortOutD(uint16_t, uint32_t) {}
const char* OpenBoardPorts() { return nullptr; }
