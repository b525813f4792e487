#include "testing/sync_terminfo.h"

#include <cstdio>
#include <cstdlib>

#include "testing/temp_dir.h"

const char kSyncTerm[] = "q47-sync";

namespace {

constexpr char kSource[] =
    "q47-sync|xterm with synchronised output,\n"
    "\tSync=\\E[?2026%?%p1%{1}%-%tl%eh%;,\n"
    "\tuse=xterm,\n";

bool WriteSource(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  bool written = std::fputs(kSource, file) >= 0;
  return std::fclose(file) == 0 && written;
}

}  // namespace

std::string CompileSyncTerminfo() {
  std::string dir = MakeTempDir("q47-terminfo-");
  if (dir.empty()) return "";
  std::string source = dir + "/q47-sync.src";
  std::string compile = "tic -x -o " + dir + " " + source + " 2>/dev/null";
  if (!WriteSource(source) || std::system(compile.c_str()) != 0) {
    RemoveTempDir(dir);
    return "";
  }
  return dir;
}
