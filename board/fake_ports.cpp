/*
 * Plays the board's I/O ports for tests: reads get answers a test prepared, and port reads and
 * writes go into one trace in the order they happen. A read takes the oldest unused queued answer
 * for its port, or the port's standing value when none is left. Writes are only recorded and
 * change no later answer. The state is global, so a test calls FakePortsReset before it prepares
 * answers.
 */
#include "board/fake_ports.h"

#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "board/ports.h"
#include "posix/clock.h"

PortAccess fakeTrace[kMaxTrace];
const char* fakePortsRefusal = nullptr;
bool fakeFloatingBusOption = false;
bool fakeFloatingBus = false;
int fakeGeneratorCount = 0;
int fakeTraceLength = 0;

namespace {

constexpr int kPorts = 1 << 16;
constexpr int kMaxQueued = 1 << 16;

struct Queued {
  uint16_t port;
  uint32_t value;
};

uint32_t standing[kPorts];
Queued queued[kMaxQueued];  // answers in order; a read takes the first for its port
// Used answers are flagged, not removed, so kMaxQueued bounds all answers queued between two
// resets, used ones included.
bool taken[kMaxQueued];
int queuedCount = 0;

// Past kMaxTrace storing stops but counting goes on, so fakeTraceLength can exceed the entries
// held.
void Record(uint16_t port, int width, bool write, uint32_t value) {
  if (fakeTraceLength < kMaxTrace)
    fakeTrace[fakeTraceLength] = PortAccess{port, width, write, value};
  ++fakeTraceLength;
}

uint32_t Answer(uint16_t port) {
  for (int i = 0; i < queuedCount; ++i) {
    if (!taken[i] && queued[i].port == port) {
      taken[i] = true;
      return queued[i].value;
    }
  }
  return standing[port];
}

}  // namespace

bool operator==(const PortAccess& a, const PortAccess& b) {
  return a.port == b.port && a.width == b.width && a.write == b.write && a.value == b.value;
}

void PrintTo(const PortAccess& a, std::ostream* os) {
  *os << (a.write ? "write" : "read") << a.width << " port " << a.port << " value 0x" << std::hex
      << a.value << std::dec;
}

void FakePortsReset() {
  fakeTraceLength = 0;
  // The taken flags can stay: FakePortRepeat clears each slot's flag as it refills it.
  queuedCount = 0;
  fakePortsRefusal = nullptr;
  fakeFloatingBusOption = false;
  fakeFloatingBus = false;
  fakeGeneratorCount = 0;
  // At 0 the ready bit is clear, so WaitReady on an unprepared port fails after 512 reads.
  for (uint32_t& value : standing) value = 0;
}

void FakePortStanding(uint16_t port, uint32_t value) {
  standing[port] = value;
}

void FakePortRepeat(uint16_t port, uint32_t value, int times) {
  for (int i = 0; i < times; ++i) {
    if (queuedCount == kMaxQueued) {
      std::fprintf(stderr, "fake ports: too many queued answers\n");
      std::abort();
    }
    taken[queuedCount] = false;
    queued[queuedCount++] = Queued{port, value};
  }
}

void FakePortQueue(uint16_t port, std::initializer_list<uint32_t> values) {
  for (uint32_t value : values) FakePortRepeat(port, value, 1);
}

// Counts stored accesses only, so the result can fall short once the trace is full.
int FakeCount(uint16_t port, int width, bool write) {
  int count = 0;
  int recorded = fakeTraceLength < kMaxTrace ? fakeTraceLength : kMaxTrace;
  for (int i = 0; i < recorded; ++i) {
    const PortAccess& a = fakeTrace[i];
    if (a.port == port && a.width == width && a.write == write) ++count;
  }
  return count;
}

uint8_t PortInB(uint16_t port) {
  // Narrowed before recording, so the trace shows what the caller got: 0x1FD becomes 0xFD.
  uint8_t value = static_cast<uint8_t>(Answer(port));
  Record(port, 8, false, value);
  return value;
}

uint32_t PortInD(uint16_t port) {
  uint32_t value = Answer(port);
  Record(port, 32, false, value);
  return value;
}

void PortOutB(uint16_t port, uint8_t value) {
  Record(port, 8, true, value);
}

void PortOutD(uint16_t port, uint32_t value) {
  Record(port, 32, true, value);
}

const char* OpenBoardPorts() {
  return fakePortsRefusal;
}

bool HasFloatingBusOption() {
  return fakeFloatingBusOption;
}

void SetFloatingBus(bool floating) {
  fakeFloatingBus = floating;
}

bool SetGenerators(const SignalGenerators& generators) {
  // A refusal leaves fakeGeneratorCount unchanged.
  if (!fakeFloatingBusOption) return false;
  fakeGeneratorCount = generators.count;
  return true;
}

int64_t BoardClockNs() {
  return MonotonicNanoseconds();
}

void BoardSleepUntil(int64_t ns) {
  SleepTowards(ns, kBoardSleepSliceNs);
}
