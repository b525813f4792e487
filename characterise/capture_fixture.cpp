/*
 * Runs capture inside the test process: SetUp enters the temporary directory and resets ports and
 * settings, then Run points both output descriptors at files around the call and reads them back.
 */
#include "characterise/capture_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "board/fake_ports.h"
#include "characterise/run_engine.h"
#include "config/settings.h"

namespace {

// Points `fd` at `path` until Restore.
struct Redirect {
  int fd;
  int saved;
  // Flushes stdio before dup, so text already buffered reaches the old target instead of the file.
  Redirect(int which, const std::string& path)
      : fd(which), saved((std::fflush(nullptr), dup(which))) {
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, fd);
    close(file);
  }
  void Restore() {
    dup2(saved, fd);
    close(saved);
  }
};

}  // namespace

void CaptureTest::SetUp() {
  TempDirTest::SetUp();
  // A fatal assertion in the base SetUp only returns from that function.
  if (HasFatalFailure()) return;
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  FakePortsReset();
  settings = Settings{};
}

void CaptureTest::TearDown() {
  EXPECT_EQ(chdir("/"), 0);
  TempDirTest::TearDown();
}

CaptureResult CaptureTest::Run(std::vector<std::string> args) {
  args.insert(args.begin(), "capture");
  std::vector<char*> argv;
  // These pointers borrow the strings in args, which must stay unmoved until RunAnalysis returns.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Redirect out(STDOUT_FILENO, dir_ + "/.stdout");
  Redirect err(STDERR_FILENO, dir_ + "/.stderr");
  BeforeRun();
  int status = RunAnalysis("q47", static_cast<int>(args.size()), argv.data());
  AfterRun();
  out.Restore();
  err.Restore();
  return CaptureResult{status, Read(".stdout"), Read(".stderr")};
}
