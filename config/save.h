// Replacing a small file whole, so that a failed save never leaves it half
// written.
#pragma once

#include <cstddef>

// Writes `length` bytes as the file `name`: true only when every byte reached
// it. A new file is written beside the old one and renamed over it, keeping
// the old file's permission bits, owner and group where it can; on any
// error the old file stays as it was. A symbolic link is followed and its
// target replaced, so the link stays a link. An existing file that cannot
// be opened for writing is left alone (false). Where the directory refuses
// a new file or the rename (a sticky directory, a file mounted on its own),
// or the file is not a regular one (a device), it is written in place,
// truncated first.
bool SaveFile(const char* name, const char* bytes, std::size_t length);
