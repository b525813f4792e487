// Kills saves at random moments and counts what each kill left: the old
// file, the new one, anything else, and temporary files beside them. Not a
// test: a tool for measuring, run by hand.
//
//   save_kill [normal|inplace] [runs] [window-us] [signal]
//
// normal:  a plain settings file, replaced by a new one.
// inplace: the file has a second name (a hard link), so it is written where
//          it stands; both names must then show the same whole file.
// Each run saves in a child that is sent SIGKILL after a delay drawn
// uniformly from 0 to the window (by default, or 0, the median time a whole save
// takes here, measured first), in a fresh directory under /tmp; or another
// signal by its number, which the child leaves to its default action. The old
// file is one byte longer than the new one, so a save that writes without
// cutting the file to length shows.
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "config/settings.h"
#include "testing/steady_clock.h"

namespace {

namespace fs = std::filesystem;

constexpr char kName[] = "Q47ewin.cfg";
constexpr char kOtherName[] = "other.cfg";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The bytes a save of the record as it stands writes.
std::string SavedBytes(const fs::path& scratch) {
  fs::create_directories(scratch);
  fs::current_path(scratch);
  fs::remove(kName);
  WriteConfig();
  std::string bytes = ReadFile(kName);
  fs::remove(kName);
  return bytes;
}

struct Tally {
  int old = 0;
  int saved = 0;
  int other = 0;  // neither whole file, or the names disagree
  int tempLeft = 0;
  int finished = 0;  // the save ended before the kill came
};

// Names in `dir` that are not the settings file or its second name.
int Leftovers(const fs::path& dir) {
  int count = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename();
    if (name != kName && name != kOtherName) ++count;
  }
  return count;
}

// One save in a child, killed after `delay` (never when `kill` is false);
// the child's wait status.
int KilledSave(const fs::path& dir, std::chrono::microseconds delay, bool kill = true,
               int signal = SIGKILL) {
  int ready[2];
  if (pipe(ready) != 0) std::exit(1);
  pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    if (chdir(dir.c_str()) != 0) _exit(3);
    if (write(ready[1], "g", 1) != 1) _exit(4);
    WriteConfig();
    _exit(0);
  }
  close(ready[1]);
  char go;
  if (read(ready[0], &go, 1) != 1) std::exit(1);
  close(ready[0]);
  if (kill) std::this_thread::sleep_for(delay);
  if (kill) ::kill(child, signal);
  int status = 0;
  waitpid(child, &status, 0);
  // What is left is counted once anything the save started has ended.
  if (kill) usleep(20'000);
  return status;
}

// A fresh directory holding the old file (with its second name in place).
void Prepare(const fs::path& dir, const std::string& old, bool inPlace) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  WriteFile(dir / kName, old);
  if (inPlace) fs::create_hard_link(dir / kName, dir / kOtherName);
}

void Count(Tally& tally, const fs::path& dir, const std::string& old, const std::string& saved,
           bool inPlace, int status) {
  std::string now = ReadFile(dir / kName);
  bool namesAgree = !inPlace || ReadFile(dir / kOtherName) == now;
  if (namesAgree && now == old) {
    ++tally.old;
  } else if (namesAgree && now == saved) {
    ++tally.saved;
  } else {
    ++tally.other;
  }
  if (Leftovers(dir) > 0) ++tally.tempLeft;
  if (WIFEXITED(status)) ++tally.finished;
}

// The median time of a whole save, unkilled, from the child's start signal
// to its end.
std::chrono::microseconds MedianSave(const fs::path& dir, const std::string& old, bool inPlace) {
  std::vector<long> times;
  for (int i = 0; i < 31; ++i) {
    Prepare(dir, old, inPlace);
    auto start = Clock::now();
    KilledSave(dir, {}, false);
    times.push_back(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return std::chrono::microseconds(times[times.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  bool inPlace = argc > 1 && std::strcmp(argv[1], "inplace") == 0;
  int runs = argc > 2 ? std::atoi(argv[2]) : 500;
  char dirTemplate[] = "/tmp/q47-save-kill-XXXXXX";
  if (mkdtemp(dirTemplate) == nullptr) return 1;
  fs::path root = dirTemplate;
  fs::path dir = root / "save";

  settings = Settings{};
  settings.adc = 544;
  settings.averaging = 16;
  std::string old = SavedBytes(root / "scratch");
  settings.averaging = 1;
  settings.adc = 600;
  std::string saved = SavedBytes(root / "scratch");
  fs::current_path(root);

  long windowUs = argc > 3 ? std::atol(argv[3]) : 0;
  std::chrono::microseconds window =
      windowUs > 0 ? std::chrono::microseconds(windowUs) : MedianSave(dir, old, inPlace);
  int signal = argc > 4 ? std::atoi(argv[4]) : SIGKILL;
  std::mt19937_64 random(std::random_device{}());
  std::uniform_int_distribution<long> delay(0, window.count());
  Tally tally;
  for (int run = 0; run < runs; ++run) {
    Prepare(dir, old, inPlace);
    int status = KilledSave(dir, std::chrono::microseconds(delay(random)), true, signal);
    Count(tally, dir, old, saved, inPlace, status);
  }
  std::printf(
      "%s saves: %d runs, signal %d from 0 to %ld us\n"
      "  old file %d, new file %d, anything else %d; temporary file left %d; "
      "saved before the kill %d\n",
      inPlace ? "in-place" : "normal", runs, signal, static_cast<long>(window.count()), tally.old,
      tally.saved, tally.other, tally.tempLeft, tally.finished);
  fs::remove_all(root);
  return 0;
}
