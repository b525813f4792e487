// q47 capture with a lent right: a setuid root or file-capability copy
// started by an ordinary user writes its files as that user, and a copy
// with no right says why it cannot reach the board. Needs root to make the
// copies; skips otherwise.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

enum class Right { none, fileCapability, setuidRoot };

struct Case {
  const char* name;
  Right right;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class CapturePrivilegeTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make setuid and capability copies";
    // Under /tmp whatever $TMPDIR says: the user nobody must reach the copy.
    root_ = MakeTempDir("q47-capture-privilege-", "/tmp");
    ASSERT_FALSE(root_.empty());
    chmod(root_.c_str(), 0755);
    work_ = root_ / "work";
    fs::create_directory(work_);
    ASSERT_EQ(chown(work_.c_str(), kNobody, kNogroup), 0);
  }
  void TearDown() override {
    if (!root_.empty()) RemoveTempDir(root_);
  }
  // The copy of q47 with the case's right; empty, with `why`, when this
  // system cannot give it.
  fs::path Install(Right right, std::string& why) {
    fs::path copy = root_ / "q47";
    fs::copy_file(Q47_PROGRAM, copy);
    chmod(copy.c_str(), 0755);
    std::string setcap = "setcap cap_sys_rawio+ep '" + copy.string() + "' 2>/dev/null";
    if (right == Right::fileCapability && std::system(setcap.c_str()) != 0) {
      why = "setcap cap_sys_rawio+ep failed: no setcap, or no file capabilities under /tmp";
      return {};
    }
    struct statvfs mount;
    if (right == Right::setuidRoot && statvfs(copy.c_str(), &mount) == 0 &&
        (mount.f_flag & ST_NOSUID)) {
      why = "/tmp is mounted nosuid";
      return {};
    }
    if (right == Right::setuidRoot &&
        (chown(copy.c_str(), 0, 0) != 0 || chmod(copy.c_str(), 04755) != 0)) {
      why = "cannot make a setuid root copy";
      return {};
    }
    return copy;
  }
  // Runs the copy as nobody in the working directory; the exit status.
  int RunAsNobody(const fs::path& program, const char* first, const char* second) {
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(work_.c_str()) != 0) _exit(120);
      if (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0) _exit(121);
      freopen("stderr", "w", stderr);
      freopen("stdout", "w", stdout);
      execl(program.c_str(), program.c_str(), "capture", first, second, "--plot", "p.svg",
            static_cast<char*>(nullptr));
      _exit(122);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Read(const char* name) {
    std::ifstream file(work_ / name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  fs::path root_;
  fs::path work_;
};

TEST_P(CapturePrivilegeTest, FilesAreTheStartingUsers) {
  std::string why;
  fs::path copy = Install(GetParam().right, why);
  if (copy.empty()) GTEST_SKIP() << why;
  int status = RunAsNobody(copy, "--output", "r.csv");
  // No Model Q47 in a test machine, or no port right at all: either way the
  // board is not found, and then no file is created.
  EXPECT_TRUE(status == 0 || status == 3) << status << Read("stderr");
  for (const char* name : {"r.csv", "p.svg"}) {
    struct stat st;
    if (status == 3) {
      EXPECT_NE(stat((work_ / name).c_str(), &st), 0) << name;
      continue;
    }
    ASSERT_EQ(stat((work_ / name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_uid, kNobody) << name;
    EXPECT_EQ(st.st_gid, kNogroup) << name;
  }
  std::string err = Read("stderr");
  bool named =
      GetParam().right != Right::none || err.find("the board's I/O ports") != std::string::npos;
  EXPECT_TRUE(named) << err;
  EXPECT_TRUE(status != 3 || err.find("ADC 600") != std::string::npos) << err;

  // A capture read back from its file touches no port, yet gives up what
  // was lent before it creates its plot.
  unlink((work_ / "p.svg").c_str());
  std::ofstream(work_ / "in.csv") << "0,0.000010000,0,0,1,0.000000,32768,0\n";
  chmod((work_ / "in.csv").c_str(), 0644);
  EXPECT_EQ(RunAsNobody(copy, "--from", "in.csv"), 0) << Read("stderr");
  struct stat st;
  ASSERT_EQ(stat((work_ / "p.svg").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNogroup);
}

INSTANTIATE_TEST_SUITE_P(Rights, CapturePrivilegeTest,
                         ::testing::Values(Case{"none", Right::none},
                                           Case{"fileCapability", Right::fileCapability},
                                           Case{"setuidRoot", Right::setuidRoot}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
