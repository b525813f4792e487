// The four port operations, each one I/O access of the width in its name at
// a 16-bit port number, with no delay, retry or check of its own, and the
// clock the board's readings are timed by and paced on. Chosen at link
// time: the real ports (ports_x86.cpp), the simulated board
// (sim_board.cpp), or the recording fake for tests (fake_ports.cpp).
#pragma once

#include <cstdint>

#include "board/generator.h"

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

// What --floating-bus and --generator are told on a real bus.
inline constexpr char kFloatingBusRefusal[] = "--floating-bus is only for q47-sim's simulated bus";
inline constexpr char kGeneratorRefusal[] = "--generator is only for q47-sim's simulated board";

// Puts each of `generators` on its input of the simulated board in place of
// what that input carried (an empty list takes them all off), and returns
// true. Elsewhere sets nothing and returns false: a real board's inputs
// carry what is wired to them.
bool SetGenerators(const SignalGenerators& generators);

// The longest one BoardSleepUntil sleeps before it returns to its caller.
inline constexpr int64_t kBoardSleepSliceNs = 50'000'000;

// The clock readings are timed by: nanoseconds from an arbitrary start,
// never going back, read with no system call and no allocation. The real
// ports and the fake give the monotonic clock. The simulated board gives its
// own: the monotonic clock, or, stepped (its tests, or a whole q47-sim with
// Q47_SIM_CLOCK=stepped in its environment), a clock that moves one bus
// cycle per access and with BoardSleepUntil only, so that a run's readings,
// their times and what the board's signals were at each are the same
// however busy the machine is.
int64_t BoardClockNs();

// Waits until BoardClockNs() reaches `ns`, asleep in the kernel but for the
// last fraction of a millisecond, which it watches so as to return on time;
// at once when the time has come. Returns sooner when a signal handler has
// run, and after kBoardSleepSliceNs at the latest, so a caller waiting for
// a time loops:
//   while (BoardClockNs() < due && !stopFlag) BoardSleepUntil(due);
// and sees a signal that came just before its call within a slice. On the
// stepped simulated board it moves the board's clock to `ns` (as if the bus
// had been idle) and returns at once.
void BoardSleepUntil(int64_t ns);
