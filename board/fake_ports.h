// The ports for unit tests: a record of every access, and scripted answers.
// A read at a port takes the next value queued for that port, or the port's
// standing value once its queue is empty. Storage is fixed, so recording
// allocates nothing.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iosfwd>

struct PortAccess {
  uint16_t port;
  int width;  // 8 or 32
  bool write;
  uint32_t value;  // written, or answered
};

bool operator==(const PortAccess& a, const PortAccess& b);

// How a failed test shows an access: "read8 port 600 value 0x2".
void PrintTo(const PortAccess& a, std::ostream* os);

constexpr int kMaxTrace = 1 << 20;
extern PortAccess fakeTrace[kMaxTrace];
extern int fakeTraceLength;  // accesses made (recording stops at kMaxTrace)

// What OpenBoardPorts returns: null (the ports can be used) unless a test
// sets a refusal message.
extern const char* fakePortsRefusal;

// What HasFloatingBusOption answers (false unless a test sets it: then the
// fake takes the simulated board's options), the last value SetFloatingBus
// was given, and how many generators SetGenerators last took.
extern bool fakeFloatingBusOption;
extern bool fakeFloatingBus;
extern int fakeGeneratorCount;

// No accesses recorded, no queued answers, every port standing at 0, no
// floating bus, no generators.
void FakePortsReset();

// The value a read at `port` gives once its queue is empty.
void FakePortStanding(uint16_t port, uint32_t value);

// Queues answers for reads at `port`, in order.
void FakePortQueue(uint16_t port, std::initializer_list<uint32_t> values);

// Queues `times` copies of `value` for reads at `port`.
void FakePortRepeat(uint16_t port, uint32_t value, int times);

// Counts recorded accesses matching port, width and direction.
int FakeCount(uint16_t port, int width, bool write);
