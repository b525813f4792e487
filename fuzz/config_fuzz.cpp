// Any bytes as the settings file: reading never fails, and the file saved
// from what was read reads back as it was saved.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/settings.h"

namespace {

constexpr char kName[] = "Q47ewin.cfg";

void WriteBytes(const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(kName, "wb");
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
    std::abort();
  }
}

std::string ReadBytes() {
  std::string bytes;
  std::FILE* file = std::fopen(kName, "rb");
  if (file == nullptr) std::abort();
  char block[4096];
  for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) bytes.append(block, n);
  std::fclose(file);
  return bytes;
}

// Reads the file as the program does at start-up and saves what it read.
std::string ReadAndSave() {
  settings = Settings{};
  if (ReadConfig() != 1) std::abort();
  if (WriteConfig() != 1) std::abort();
  return ReadBytes();
}

char workDir[64];

void RemoveWorkDir() {
  unlink(kName);
  rmdir(workDir);
}

}  // namespace

// Works in a directory of its own, in memory where there is one, removed at
// the end of a run that found nothing.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::snprintf(workDir, sizeof workDir, "/dev/shm/q47-config-fuzz-XXXXXX");
  if (mkdtemp(workDir) == nullptr) {
    std::snprintf(workDir, sizeof workDir, "/tmp/q47-config-fuzz-XXXXXX");
    if (mkdtemp(workDir) == nullptr) std::abort();
  }
  if (chdir(workDir) != 0) std::abort();
  std::atexit(RemoveWorkDir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteBytes(data, size);
  std::string first = ReadAndSave();
  std::string second = ReadAndSave();
  if (first != second) {
    std::fprintf(stderr, "saved file changed on reading back:\n%s\n---\n%s\n", first.c_str(),
                 second.c_str());
    std::abort();
  }
  return 0;
}
