// A fresh directory for one test or run, its files read, and its removal.
#pragma once

#include <string>
#include <string_view>

// Makes `<parent>/<prefix>XXXXXX` with mkdtemp, mode 0700; the parent is
// $TMPDIR, or /tmp, when none is given. "" on failure.
std::string MakeTempDir(const char* prefix, const char* parent = nullptr);

// Removes the directory and everything in it; nothing happens for "".
void RemoveTempDir(const std::string& dir);

// The whole content of a file; false when it cannot be read.
bool ReadFileBytes(const std::string& path, std::string& out);

// The bytes of the file at `path`; "" when it is missing or cannot be read.
std::string ReadFileText(const std::string& path);

// Writes a file with exactly these bytes.
bool WriteFileBytes(const std::string& path, std::string_view bytes);
