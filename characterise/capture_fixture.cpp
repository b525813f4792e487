#include "characterise/capture_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "board/fake_ports.h"
#include "characterise/run_engine.h"
#include "config/settings.h"
#include "testing/temp_dir.h"

namespace {

// Points `fd` at `path` until Restore.
struct Redirect {
  int fd;
  int saved;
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
  dir_ = MakeTempDir("q47-capture-");
  ASSERT_NE(dir_, "");
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  FakePortsReset();
  settings = Settings{};
}

void CaptureTest::TearDown() {
  ASSERT_EQ(chdir("/"), 0);
  RemoveTempDir(dir_);
}

CaptureResult CaptureTest::Run(std::vector<std::string> args) {
  args.insert(args.begin(), "capture");
  std::vector<char*> argv;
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

std::string CaptureTest::Read(const std::string& name) const {
  std::ifstream file(dir_ + "/" + name, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}
