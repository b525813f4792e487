#include "testing/allocation_counter.h"

#include <cstdlib>
#include <new>

bool countAllocations = false;
long allocations = 0;

// Kept in a file of its own, so the compiler never pairs these with the
// callers' own calls when it inlines.
void* operator new(std::size_t size) {
  if (countAllocations) ++allocations;
  void* p = std::malloc(size ? size : 1);
  if (!p) std::abort();
  return p;
}

void operator delete(void* p) noexcept {
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
