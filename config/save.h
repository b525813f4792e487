// Replacing a small file whole, so that a failed or killed save never leaves
// it half written.
#pragma once

#include <cstddef>

// Writes `length` bytes as the file `name`: true only when every byte reached
// the disk. On any error, size limit or kill of the program the file is the
// old one or the new one, whole, and no temporary file is left: the steps
// that must not be parted (a new file's link and rename, an in-place write
// and cut to length) are made in one go by a child process, which a kill of
// the program does not stop. A new file is written beside the old one,
// unnamed until just before it is renamed over it, keeping the old file's
// permission bits, owner and group where it can. Symbolic links are followed
// as by ResolveLinks (a refused one fails the save) and the target is
// replaced, so the link stays a link. Kept as it is, the save failing: what
// is not a regular file (a FIFO, a device), a file nobody may write (no
// write bit, whoever saves), a file this process cannot open for writing.
// Where the directory refuses a new file or the rename (a sticky directory),
// or the file has other names, it is written in place: room for the new
// length is made sure of first, then the bytes go over the old ones and the
// file is cut to length. SIGXFSZ is ignored meanwhile, so a file-size limit
// fails the save instead of ending the program, and every other signal that
// can be is held until the save is over.
bool SaveFile(const char* name, const char* bytes, std::size_t length);
