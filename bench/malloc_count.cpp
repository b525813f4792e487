// Preloaded into a program (LD_PRELOAD), counts its heap allocations in a
// small file that another process maps and reads while the program runs.
// The file is named by Q47_MALLOC_COUNT_FILE; the measuring tool reads it,
// the program itself never sees it. Each counter is a 64-bit word:
// malloc, calloc, realloc, aligned allocations, free.
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

namespace {

enum { kMalloc, kCalloc, kRealloc, kAligned, kFree, kCounters };

uint64_t early[kCounters];  // until the file is mapped
uint64_t* counts = early;

void Count(int which) {
  __atomic_add_fetch(&counts[which], 1, __ATOMIC_RELAXED);
}

__attribute__((constructor)) void MapCounts() {
  const char* path = getenv("Q47_MALLOC_COUNT_FILE");
  if (path == nullptr) return;
  int fd = open(path, O_RDWR | O_CREAT, 0600);
  if (fd < 0) return;
  if (ftruncate(fd, sizeof early) != 0) {
    close(fd);
    return;
  }
  void* map = mmap(nullptr, sizeof early, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (map == MAP_FAILED) return;
  uint64_t* mapped = static_cast<uint64_t*>(map);
  for (int i = 0; i < kCounters; ++i) mapped[i] = early[i];
  counts = mapped;
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  Count(kMalloc);
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  Count(kCalloc);
  return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) {
  Count(kRealloc);
  return __libc_realloc(p, size);
}

void* memalign(size_t alignment, size_t size) {
  Count(kAligned);
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  Count(kAligned);
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
  Count(kAligned);
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return 12;  // ENOMEM
  *out = p;
  return 0;
}

void free(void* p) {
  if (p != nullptr) Count(kFree);
  __libc_free(p);
}
}
