// The four port operations, each one I/O access of the width in its name at
// a 16-bit port number, with no delay, retry or check of its own. Chosen at
// link time: the real ports (ports_x86.cpp), the simulated board
// (sim_board.cpp), or the recording fake for tests (fake_ports.cpp).
#pragma once

#include <cstdint>

uint8_t PortInB(uint16_t port);
uint32_t PortInD(uint16_t port);
void PortOutB(uint16_t port, uint8_t value);
void PortOutD(uint16_t port, uint32_t value);

// Called once at start-up, before the settings file is read: gets the right
// to the board's ports (544 to 628) and gives up any privilege beyond it.
// Returns null when the ports can be used; otherwise a message for the user,
// lines separated by "\n", and from then on the board never answers (no port
// instruction is executed).
const char* OpenBoardPorts();
