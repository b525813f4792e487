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

// True only where the ports reach the simulated board, the one bus whose
// empty addresses can be told how to read (q47-sim's --floating-bus).
bool HasFloatingBusOption();

// On the simulated board's bus, every port without the board reads 0xFF
// when `floating`, as on most PCs, and 0 when not (the default). Does
// nothing on other ports: a real bus reads what the machine's does.
void SetFloatingBus(bool floating);
