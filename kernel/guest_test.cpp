// q47 installed as a bench user would install it, on a kernel that gives
// port access: run only inside the test guest, as root (it makes setuid and
// file-capability copies under /tmp, on the guest's tmpfs root, which keeps
// extended attributes; and sets fs.suid_dumpable for some cases).
//
// What the user nobody can do with the running program after its start-up:
// read the board through it (it still holds the port right) but not trace
// it, which would let any of that user's programs drive the ports.
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>

#include "e2e/harness.h"
#include "e2e/screens.h"
#include "testing/temp_dir.h"

namespace {

constexpr uid_t kNobody = 65534;

enum class Right { none, fileCapability, setuidRoot };

struct Install {
  const char* name;
  Right right;
  bool byNobody = true;  // started by nobody, else by root
  // fs.suid_dumpable while it runs: 0 is the kernel's default; with 1 the
  // kernel itself leaves programs that had a privilege open to tracing.
  int suidDumpable = 0;
};

void PrintTo(const Install& row, std::ostream* os) {
  *os << row.name;
}

std::string RowName(const ::testing::TestParamInfo<Install>& row) {
  return row.param.name;
}

// A 0755 directory holding the copy of q47 with its right, and a working
// directory in it that nobody owns, for the settings file.
class InstalledCopy : public ::testing::TestWithParam<Install> {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("q47-guest-", "/tmp");  // where nobody reaches the copy
    ASSERT_FALSE(dir_.empty());
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    work_ = dir_ + "/work";
    ASSERT_EQ(mkdir(work_.c_str(), 0755), 0);
    ASSERT_EQ(chown(work_.c_str(), kNobody, kNobody), 0);
    copy_ = dir_ + "/q47";
    std::string command = "cp " Q47_PROGRAM " " + copy_ + " && chmod 0755 " + copy_;
    if (GetParam().right == Right::fileCapability)
      command += " && setcap cap_sys_rawio+ep " + copy_;
    if (GetParam().right == Right::setuidRoot) command += " && chmod 04755 " + copy_;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    suidDumpable_ = ReadSuidDumpable();
    ASSERT_TRUE(WriteSuidDumpable(GetParam().suidDumpable));
  }

  void TearDown() override {
    StopProgram(t_);
    RemoveTempDir(dir_);
    WriteSuidDumpable(suidDumpable_);
  }

  static int ReadSuidDumpable() {
    std::ifstream file("/proc/sys/fs/suid_dumpable");
    int value = 0;
    file >> value;
    return value;
  }

  static bool WriteSuidDumpable(int value) {
    std::ofstream file("/proc/sys/fs/suid_dumpable");
    file << value << '\n';
    return bool(file.flush());
  }

  void Start() {
    if (GetParam().byNobody)
      ASSERT_TRUE(StartProgram(t_, {Q47_AS_NOBODY, copy_}, work_));
    else
      ASSERT_TRUE(StartProgram(t_, {copy_}, work_));
  }

  // Past the start-up's key waits (there is no settings file yet).
  void ToMainMenu() {
    for (int waits = 0; waits < 3 && !MainMenuShown(t_); ++waits) {
      ASSERT_TRUE(WaitFor(t_, [](const Term& s) {
        return MainMenuShown(s) ||
               ScreenText(s).find("press any key to continue") != std::string::npos;
      })) << ScreenDump(t_);
      if (!MainMenuShown(t_)) {
        ASSERT_TRUE(WriteKeys(t_, " "));
        ASSERT_TRUE(WaitForChange(t_, ScreenText(t_))) << ScreenDump(t_);
      }
    }
    ASSERT_TRUE(MainMenuShown(t_)) << ScreenDump(t_);
  }

  std::string dir_;
  std::string work_;
  std::string copy_;
  int suidDumpable_ = 0;
  Term t_;
};

// The ids of a /proc status line, e.g. "65534\t65534\t65534\t65534".
std::string StatusField(pid_t pid, const char* key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key, 0) != 0) continue;
    size_t start = line.find_first_not_of(" \t", std::strlen(key));
    return start == std::string::npos ? "" : line.substr(start);
  }
  return "";
}

// In a child that is the user nobody: PTRACE_ATTACH to `pid`. 0 when the
// kernel let it attach, else the errno of the refusal.
int AttachAsNobody(pid_t pid) {
  pid_t child = fork();
  if (child == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(255);
    _exit(ptrace(PTRACE_ATTACH, pid, nullptr, nullptr) == 0 ? 0 : errno);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 254;
}

// Whether the kernel counts the process dumpable (traceable by its user):
// /proc/<pid>/status belongs to root while it does not.
std::string Dumpable(pid_t pid) {
  struct stat status;
  if (stat(("/proc/" + std::to_string(pid) + "/status").c_str(), &status) != 0) return "gone";
  return status.st_uid == 0 ? "not dumpable" : "dumpable";
}

using PtraceTest = InstalledCopy;

// With fs.suid_dumpable 1 the kernel leaves a process that had a privilege
// open to tracing by its user, so only the program's own doing refuses the
// attach (privilege_test checks it at the kernel's default, here too).
// After start-up, at its first key wait, the program holds nobody's ids
// and nothing else, and an attach by nobody is refused.
TEST_P(PtraceTest, RefusesAttachByItsUser) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(WaitForTextAnywhere(t_, "press any key to continue")) << ScreenDump(t_);
  ASSERT_EQ(StatusField(t_.child.pid, "Uid:"), "65534\t65534\t65534\t65534");
  ASSERT_EQ(StatusField(t_.child.pid, "CapPrm:"), "0000000000000000");
  std::string state = Dumpable(t_.child.pid);
  int attach = AttachAsNobody(t_.child.pid);
  EXPECT_EQ(attach, EPERM) << (attach == 0 ? "attached" : std::strerror(attach)) << ", " << state;
}

INSTANTIATE_TEST_SUITE_P(
    SuidDumpable1, PtraceTest,
    ::testing::Values(
        Install{.name = "fileCapability", .right = Right::fileCapability, .suidDumpable = 1},
        Install{.name = "setuidRoot", .right = Right::setuidRoot, .suidDumpable = 1}),
    RowName);

using PolledTest = InstalledCopy;

// The program reads the board's ports in polled mode, after the drop, as
// the user who started it. The guest's bus has no board: the screen is
// printed as the record of what an empty bus looks like.
TEST_P(PolledTest, ReadsTheBoardAfterStartUp) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ToMainMenu());
  ASSERT_TRUE(WriteKeys(t_, "2"));
  ASSERT_TRUE(WaitFor(t_, [](const Term& s) { return PolledScreenShown(s) && ReadingsShown(s); }))
      << ScreenDump(t_);
  ASSERT_TRUE(WaitQuiet(t_, Millis{500}));
  std::string user = GetParam().byNobody ? "65534" : "0";
  EXPECT_EQ(StatusField(t_.child.pid, "Uid:"), user + "\t" + user + "\t" + user + "\t" + user);
  std::printf("polled mode at 600 on the guest's empty bus:\n%s", ScreenDump(t_).c_str());
  ASSERT_TRUE(WriteEscape(t_));
  ASSERT_TRUE(WaitFor(t_, MainMenuShown)) << ScreenDump(t_);
  ASSERT_TRUE(WriteEscape(t_));
  ASSERT_TRUE(WriteKeys(t_, "N"));
  ASSERT_TRUE(WaitExit(t_)) << ScreenDump(t_);
  EXPECT_EQ(ExitStatus(t_), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Installs, PolledTest,
    ::testing::Values(Install{.name = "fileCapability", .right = Right::fileCapability},
                      Install{.name = "setuidRoot", .right = Right::setuidRoot},
                      Install{.name = "startedByRoot", .right = Right::none, .byNobody = false}),
    RowName);

}  // namespace
