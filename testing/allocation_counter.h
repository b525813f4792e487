// Replaces the global operator new of a test binary with one that counts
// allocations while counting is on, so a test can show that code under test
// allocates nothing.
#pragma once

extern bool countAllocations;
extern long allocations;
