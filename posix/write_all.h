// Writing a whole buffer to a descriptor.
#pragma once

#include <cstddef>

// Writes all `length` bytes, going on after partial writes and EINTR. False
// at the first failure (EAGAIN on a non-blocking descriptor included) or a
// write that takes nothing; what went before it stays written.
// Async-signal-safe: write only.
bool WriteAll(int fd, const void* bytes, std::size_t length);
