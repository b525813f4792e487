/*
 * Writes a terminfo source into a temporary directory and compiles it there with tic, removing the
 * directory if either step fails.
 */
#include "testing/sync_terminfo.h"

#include <cstdlib>

#include "testing/temp_dir.h"

const char kSyncTerm[] = "q47-sync";

namespace {

// Sync with parameter 1 gives 1 - 1 = 0, so h; with 2, l.
constexpr char kSource[] =
    "q47-sync|xterm with synchronised output,\n"
    "\tSync=\\E[?2026%?%p1%{1}%-%tl%eh%;,\n"
    "\tuse=xterm,\n";

}  // namespace

std::string CompileSyncTerminfo() {
  std::string dir = MakeTempDir("q47-terminfo-");
  if (dir.empty()) return "";
  std::string source = dir + "/q47-sync.src";
  // Without -x, tic would drop the non-standard name Sync.
  std::string compile = "tic -x -o " + dir + " " + source + " 2>/dev/null";
  if (!WriteFileBytes(source, kSource) || std::system(compile.c_str()) != 0) {
    RemoveTempDir(dir);
    return "";
  }
  return dir;
}
