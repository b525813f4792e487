/*
 * Makes and removes temporary directories and moves whole files to and from strings, reporting
 * failure by return value.
 */
#include "testing/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

std::string MakeTempDir(const char* prefix, const char* parent) {
  if (parent == nullptr) parent = getenv("TMPDIR");
  // An empty name counts as none given.
  if (parent == nullptr || *parent == 0) parent = "/tmp";
  std::string pattern = std::string(parent) + "/" + prefix + "XXXXXX";
  // mkdtemp replaces the X's in place, so `pattern` then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) return "";
  return pattern;
}

void RemoveTempDir(const std::string& dir) {
  // Taking an error code keeps remove_all from throwing on a filesystem error.
  std::error_code ignored;
  if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
}

bool ReadFileBytes(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  // An empty file sets failbit on `content` only, and still yields "" and true.
  content << in.rdbuf();
  out = content.str();
  return true;
}

std::string ReadFileText(const std::string& path) {
  std::string text;
  ReadFileBytes(path, text);
  return text;
}

bool WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}
