// Where the settings file's name leads, and opening it for reading, so that
// neither a planted link nor a FIFO or device under that name can steer or
// hold the program.
#pragma once

#include <climits>
#include <cstdio>

// Follows `name` to the file it leads to, each symbolic link on the way as
// the kernel follows it, and gives that file's absolute path. False when the
// way is broken (a missing directory, a link loop) or passes a link that the
// kernel's rule for sticky world-writable directories (fs.protected_symlinks)
// would refuse, whether or not that rule is on here: such a link is followed
// only when this process's user or the directory's owner owns it. A missing
// last name is no failure: its path is given.
bool ResolveLinks(const char* name, char (&path)[PATH_MAX]);

// Opens `name` for reading when it leads, by ResolveLinks, to a regular file;
// null otherwise. Never blocks: a FIFO or device is not even opened.
std::FILE* OpenRegularFile(const char* name);
