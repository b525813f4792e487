// Preloaded into q47-sim (LD_PRELOAD), counts its heap allocations and the
// simulated board's conversions in a small file that the measuring tool
// maps and reads while the program runs. The file is named by
// Q47_RUN_COUNT_FILE; the program itself never sees it.
//
// The conversions are the board's own count: before the program starts,
// the board's counter (exported from q47-sim, board/sim_board.h) is pointed
// at the file's word, so the board counts there itself. A reading of n
// conversions adds n; the terminal console leaves out of its output
// whatever would not change the window, so the output alone cannot tell
// how many readings were taken.
//
// The digital input's state field is formatted (kDigitalInputFormat, with
// kDigitalInputOn or kDigitalInputOff) after the polled header's label
// (kDigitalInputLabel) and after every reading; each
// change of it is recorded with the monotonic clock's time, so that the
// measuring tool can tell how long the screen took to show it. So is the
// first header's label: the simulated board starts its clock at its first
// access, which is the board set-up just before that first polled header.
// The clock is read only at these few moments of a run.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <time.h>

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bench/run_count.h"
#include "board/sim_board.h"
#include "polled/panel.h"
#include "posix/clock.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

namespace {

uint64_t early[kRunCounters];  // until the file is mapped
uint64_t* counts = early;
RunStateChange* changes = nullptr;

int lastState = -1;  // none yet
uint64_t stateFormats = 0;

using VsnprintfFn = int (*)(char*, size_t, const char*, va_list);
using VsnprintfChkFn = int (*)(char*, size_t, int, size_t, const char*, va_list);
VsnprintfFn realVsnprintf;
VsnprintfChkFn realVsnprintfChk;

void Count(int which) {
  __atomic_add_fetch(&counts[which], 1, __ATOMIC_RELAXED);
}

uint64_t NowNs() {
  return static_cast<uint64_t>(MonotonicNanoseconds());
}

void RecordHeader() {
  stateFormats = 0;
  if (counts[kRunFirstHeaderNs] == 0) counts[kRunFirstHeaderNs] = NowNs();
}

void RecordState(int on) {
  ++stateFormats;
  if (on == lastState) return;
  lastState = on;
  if (changes == nullptr) return;
  uint64_t n = counts[kRunStateChanges];
  RunStateChange& c = changes[n % kRunChangeSlots];
  c.ns = NowNs();
  c.formats = stateFormats;
  c.on = static_cast<uint64_t>(on);
  __atomic_store_n(&counts[kRunStateChanges], n + 1, __ATOMIC_RELEASE);
}

void CountFormat(const char* format, va_list args) {
  if (format == nullptr) return;
  if (std::strcmp(format, kDigitalInputLabel) == 0) {
    RecordHeader();
  } else if (std::strcmp(format, kDigitalInputFormat) == 0) {
    va_list copy;
    va_copy(copy, args);
    const char* text = va_arg(copy, const char*);
    va_end(copy);
    if (text != nullptr && std::strcmp(text, kDigitalInputOn) == 0) RecordState(1);
    if (text != nullptr && std::strcmp(text, kDigitalInputOff) == 0) RecordState(0);
  }
}

__attribute__((constructor)) void MapCounts() {
  const char* path = getenv("Q47_RUN_COUNT_FILE");
  if (path == nullptr) return;
  int fd = open(path, O_RDWR | O_CREAT, 0600);
  if (fd < 0) return;
  if (ftruncate(fd, kRunFileBytes) != 0) {
    close(fd);
    return;
  }
  void* map = mmap(nullptr, kRunFileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (map == MAP_FAILED) return;
  uint64_t* mapped = static_cast<uint64_t*>(map);
  for (int i = 0; i < kRunCounters; ++i) mapped[i] = early[i];
  counts = mapped;
  changes = reinterpret_cast<RunStateChange*>(mapped + kRunCounters);
  void* counter = dlsym(RTLD_DEFAULT, kSimConversionCounterSymbol);
  if (counter != nullptr) *static_cast<uint64_t**>(counter) = &counts[kRunConversions];
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  Count(kRunMalloc);
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  Count(kRunCalloc);
  return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) {
  Count(kRunRealloc);
  return __libc_realloc(p, size);
}

void* memalign(size_t alignment, size_t size) {
  Count(kRunAligned);
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  Count(kRunAligned);
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
  Count(kRunAligned);
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return 12;  // ENOMEM
  *out = p;
  return 0;
}

void free(void* p) {
  if (p != nullptr) Count(kRunFree);
  __libc_free(p);
}

int vsnprintf(char* buffer, size_t size, const char* format, va_list args) {
  CountFormat(format, args);
  if (realVsnprintf == nullptr)
    realVsnprintf = reinterpret_cast<VsnprintfFn>(dlsym(RTLD_NEXT, "vsnprintf"));
  return realVsnprintf(buffer, size, format, args);
}

int __vsnprintf_chk(char* buffer, size_t size, int flag, size_t length, const char* format,
                    va_list args) {
  CountFormat(format, args);
  if (realVsnprintfChk == nullptr)
    realVsnprintfChk = reinterpret_cast<VsnprintfChkFn>(dlsym(RTLD_NEXT, "__vsnprintf_chk"));
  return realVsnprintfChk(buffer, size, flag, length, format, args);
}
}
