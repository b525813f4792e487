#include "config/settings.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "testing/settings_file.h"
#include "testing/temp_dir.h"

namespace {

constexpr char kName[] = "Q47ewin.cfg";

// A table row shows as its name in test output.
template <typename Row>
requires requires(const Row& row) {
  row.name;
}
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}
constexpr uid_t kNobody = 65534;
constexpr int kCannotDrop = 77;

std::string Joined(const std::vector<std::string>& lines, const char* end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text after the last line end";
  return lines;
}

void WriteFile(const char* path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in a directory other than "." and "..": shows a temporary file
// left behind.
std::vector<std::string> Entries(const char* dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir);
  if (d == nullptr) return names;
  while (dirent* entry = readdir(d)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      names.push_back(entry->d_name);
    }
  }
  closedir(d);
  return names;
}

// Runs `body` in a child process and gives its exit status, -1 when it was
// killed. With `dropRoot` the child first becomes the user nobody when the
// tests run as root, since root passes every permission check; kCannotDrop
// when it could not.
// The child's wait status: `body` is given five seconds, so a call that
// blocks shows as SIGALRM.
template <typename Body>
int ChildStatus(bool dropRoot, Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    alarm(5);
    if (dropRoot && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      _exit(kCannotDrop);
    }
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

template <typename Body>
int InChild(bool dropRoot, Body body) {
  int status = ChildStatus(dropRoot, body);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each test runs in an empty directory of its own, with the record as at
// program start.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("q47-config-");
    ASSERT_FALSE(dir_.empty());
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    settings = Settings{};
  }
  void TearDown() override {
    chmod(dir_.c_str(), 0700);
    ASSERT_EQ(chdir("/"), 0);
    RemoveTempDir(dir_);
  }
  // Writes the file and reads it, which must find it.
  static void Load(const std::string& bytes) {
    WriteFile(kName, bytes);
    ASSERT_EQ(ReadConfig(), 1);
  }
  // Saves, which must succeed, and gives the file's lines.
  static std::vector<std::string> SavedLines() {
    EXPECT_EQ(WriteConfig(), 1);
    return SplitLines(ReadFile(kName));
  }

  std::string dir_;
};

TEST_F(SettingsFile, NoFileSetsTheDefaultsAndTheirSaveIs237Bytes) {
  EXPECT_EQ(ReadConfig(), 0);
  EXPECT_EQ(settings.adc, 600u);
  EXPECT_EQ(settings.hertzRate, 10000.0);
  EXPECT_EQ(settings.averaging, 1u);
  EXPECT_EQ(settings.heldA, 0u);
  EXPECT_EQ(settings.heldB, 1u);
  EXPECT_EQ(settings.heldC, 100u);
  EXPECT_EQ(settings.controlCode, 0);
  for (uint32_t code : settings.cCode) EXPECT_EQ(code, 0u);
  EXPECT_EQ(settings.heldTail, 0u);
  ASSERT_EQ(WriteConfig(), 1);
  std::string saved = ReadFile(kName);
  EXPECT_EQ(saved.size(), 237u);
  EXPECT_EQ(saved, SettingsFileText());
}

TEST_F(SettingsFile, EmptyFileLeavesEveryFieldZero) {
  settings.heldTail = 0;
  Load("");
  EXPECT_EQ(settings.adc, 0u);
  EXPECT_EQ(settings.hertzRate, 0.0);
  EXPECT_EQ(settings.averaging, 0u);
  EXPECT_EQ(settings.heldC, 0u);
  EXPECT_EQ(settings.cCode[64], 0u);
}

TEST_F(SettingsFile, ADirectoryOfThatNameIsAFileThatCannotBeOpened) {
  ASSERT_EQ(mkdir(kName, 0755), 0);
  EXPECT_EQ(ReadConfig(), 0);
  EXPECT_EQ(settings.adc, 600u);
  EXPECT_EQ(WriteConfig(), 0);
  struct stat st;
  ASSERT_EQ(stat(kName, &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(SettingsFile, ThreeLinesFillTheRestFromTheLastLine) {
  Load("600\r\n2.5\r\n4\r\n");
  EXPECT_EQ(settings.adc, 600u);
  EXPECT_EQ(settings.hertzRate, 2.5);
  EXPECT_EQ(settings.averaging, 4u);
  EXPECT_EQ(settings.heldA, 4u);
  EXPECT_EQ(settings.heldB, 4u);
  EXPECT_EQ(settings.heldC, 4u);
  EXPECT_EQ(settings.controlCode, 4);
  for (uint32_t code : settings.cCode) EXPECT_EQ(code, 4u);
  EXPECT_EQ(settings.heldTail, 4u);
}

TEST_F(SettingsFile, LastLineWithoutLineEndIsRead) {
  Load("544\r\n2.5\r\n8");
  EXPECT_EQ(settings.adc, 544u);
  EXPECT_EQ(settings.averaging, 8u);
  EXPECT_EQ(settings.heldTail, 8u);
}

TEST_F(SettingsFile, LettersLeaveTheFieldAsItWas) {
  std::vector<std::string> lines = SettingsFileLines();
  lines[2] = "abc";
  Load(Joined(lines));
  EXPECT_EQ(settings.averaging, 0u);
  EXPECT_EQ(settings.heldA, 0u);
}

TEST_F(SettingsFile, ControlCodeKeepsTheLowByte) {
  std::vector<std::string> lines = SettingsFileLines();
  lines[6] = "300";
  Load(Joined(lines));
  EXPECT_EQ(settings.controlCode, 44);
  EXPECT_EQ(SavedLines()[6], "44");
}

TEST_F(SettingsFile, Line74WinsForTheTail) {
  std::vector<std::string> lines = SettingsFileLines();
  lines[72] = "5";
  lines[73] = "9";
  Load(Joined(lines));
  EXPECT_EQ(settings.heldTail, 9u);
  std::vector<std::string> saved = SavedLines();
  ASSERT_EQ(saved.size(), 74u);
  EXPECT_EQ(saved[72], "9");
  EXPECT_EQ(saved[73], "9");
}

TEST_F(SettingsFile, LettersOnLine74LeaveLine73sTail) {
  std::vector<std::string> lines = SettingsFileLines();
  lines[72] = "5";
  lines[73] = "none";
  Load(Joined(lines));
  EXPECT_EQ(settings.heldTail, 5u);
}

TEST_F(SettingsFile, CarriedValuesAreWrittenBackAsPlainNumbers) {
  std::vector<std::string> lines = SettingsFileLines();
  lines[1] = "  12.12345678 Hz";
  lines[3] = "-1";
  lines[5] = "\t 250 samples";
  lines[40] = "+17";
  lines[41] = "99999999999";
  Load(Joined(lines));
  std::vector<std::string> saved = SavedLines();
  ASSERT_EQ(saved.size(), 74u);
  EXPECT_EQ(saved[1], "12.123457");
  EXPECT_EQ(saved[3], "4294967295");
  EXPECT_EQ(saved[5], "250");
  EXPECT_EQ(saved[40], "17");
  EXPECT_EQ(saved[41], "4294967295");
}

TEST_F(SettingsFile, CarriageReturnsAreDroppedAnd1AEndsTheFile) {
  Load(
      "6\r\r00\r\n2.5\r\n\x1a"
      "7\r\n8\r\n");
  EXPECT_EQ(settings.adc, 600u);
  EXPECT_EQ(settings.hertzRate, 2.5);
  EXPECT_EQ(settings.averaging, 2u);
  EXPECT_EQ(settings.heldTail, 2u);
}

TEST_F(SettingsFile, ANulHidesTheRestOfItsLine) {
  Load(
      std::string("12\0"
                  "34\r\n5\r\n",
                  9));
  EXPECT_EQ(settings.adc, 12u);
  EXPECT_EQ(settings.hertzRate, 5.0);
}

TEST_F(SettingsFile, LineFeedsAloneEndLinesToo) {
  std::vector<std::string> lines = SettingsFileLines();
  lines[0] = "544";
  lines[73] = "3";
  Load(Joined(lines, "\n"));
  EXPECT_EQ(settings.adc, 544u);
  EXPECT_EQ(settings.hertzRate, 10000.0);
  EXPECT_EQ(settings.heldC, 100u);
  EXPECT_EQ(settings.heldTail, 3u);
}

struct LongLineCase {
  const char* name;
  int length;  // of line 1, without its line end
  double hertzRate;
  uint32_t averaging;
  uint32_t heldA;
};

class LongLine : public SettingsFile, public ::testing::WithParamInterface<LongLineCase> {};

// Line 1 is "5", blanks and a last "9"; lines 2 to 4 hold 2.5, 3 and 4. A
// line of 79 characters leaves its line end as a blank line 2; one of 80
// leaves "9".
TEST_P(LongLine, MovesTheFollowingFieldsDown) {
  std::vector<std::string> lines = SettingsFileLines();
  lines[0] = "5" + std::string(GetParam().length - 2, ' ') + "9";
  lines[1] = "2.5";
  lines[2] = "3";
  lines[3] = "4";
  Load(Joined(lines));
  EXPECT_EQ(settings.adc, 5u);
  EXPECT_EQ(settings.hertzRate, GetParam().hertzRate);
  EXPECT_EQ(settings.averaging, GetParam().averaging);
  EXPECT_EQ(settings.heldA, GetParam().heldA);
}

INSTANTIATE_TEST_SUITE_P(Table, LongLine,
                         ::testing::Values(LongLineCase{"ReadWhole78", 78, 2.5, 3, 4},
                                           LongLineCase{"LineEndLeft79", 79, 0.0, 2, 3},
                                           LongLineCase{"OneCharacterLeft80", 80, 9.0, 2, 3}),
                         [](const auto& row) { return row.param.name; });

TEST_F(SettingsFile, SaveAndLoadAgainGivesEveryField) {
  settings.adc = 624;
  settings.hertzRate = 1234.5678901;
  settings.averaging = 256;
  settings.heldA = 4294967295u;
  settings.heldB = 7;
  settings.heldC = 123456;
  settings.controlCode = 0x3F;
  for (int i = 0; i < kControlCodes; ++i) settings.cCode[i] = static_cast<uint32_t>(i * 1000 + 1);
  settings.heldTail = 42;
  Settings saved = settings;
  ASSERT_EQ(WriteConfig(), 1);
  settings = Settings{};
  ASSERT_EQ(ReadConfig(), 1);
  EXPECT_EQ(settings.adc, saved.adc);
  EXPECT_EQ(settings.hertzRate, 1234.567890);
  EXPECT_EQ(settings.averaging, saved.averaging);
  EXPECT_EQ(settings.heldA, saved.heldA);
  EXPECT_EQ(settings.heldB, saved.heldB);
  EXPECT_EQ(settings.heldC, saved.heldC);
  EXPECT_EQ(settings.controlCode, saved.controlCode);
  for (int i = 0; i < kControlCodes; ++i) EXPECT_EQ(settings.cCode[i], saved.cCode[i]);
  EXPECT_EQ(settings.heldTail, saved.heldTail);
}

struct RateCase {
  const char* name;
  double rate;
  const char* line;  // as saved
};

class HertzRateSaved : public SettingsFile, public ::testing::WithParamInterface<RateCase> {};

// Every saved line fits the line rule, so the rate reads back as saved and
// no later field moves.
TEST_P(HertzRateSaved, ReadsBackAsItWasWritten) {
  settings.hertzRate = GetParam().rate;
  settings.averaging = 3;
  settings.heldTail = 11;
  std::vector<std::string> lines = SavedLines();
  ASSERT_EQ(lines.size(), 74u);
  EXPECT_EQ(lines[1], GetParam().line);
  settings = Settings{};
  ASSERT_EQ(ReadConfig(), 1);
  char again[32];
  std::snprintf(again, sizeof again, "%.17g", settings.hertzRate);
  char expected[32];
  std::snprintf(expected, sizeof expected, "%.17g", std::stod(GetParam().line));
  EXPECT_STREQ(again, expected);
  EXPECT_EQ(std::signbit(settings.hertzRate), std::signbit(GetParam().rate));
  EXPECT_EQ(settings.averaging, 3u);
  EXPECT_EQ(settings.heldTail, 11u);
}

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Table, HertzRateSaved,
    ::testing::Values(
        RateCase{"SixDecimals", 10000.0, "10000.000000"},
        RateCase{"LargestInSixDecimals", 1e70,
                 "10000000000000000725314363815292351261583744096465219555182101554790400.000000"},
        RateCase{"NegativeInExponentForm", -1e70, "-1.0000000000000001e+70"},
        RateCase{"HugeInExponentForm", 1e300, "1.0000000000000001e+300"},
        RateCase{"LargestDouble", DBL_MAX, "1.7976931348623157e+308"},
        RateCase{"NegativeZero", -0.0, "-0.000000"}, RateCase{"Infinity", kInfinity, "inf"},
        RateCase{"NegativeInfinity", -kInfinity, "-inf"}, RateCase{"NotANumber", kNan, "nan"},
        RateCase{"NegativeNotANumber", -kNan, "-nan"}),
    [](const auto& row) { return row.param.name; });

// Save faults. The old file holds 544; the record to save holds 600.
class SaveFault : public SettingsFile {
 protected:
  void SetUp() override {
    SettingsFile::SetUp();
    std::vector<std::string> lines = SettingsFileLines();
    lines[0] = "544";
    old_ = Joined(lines);
    WriteFile(kName, old_);
    ASSERT_EQ(ReadConfig(), 1);
    settings.adc = 600;
  }
  void ExpectOldFileOnly() {
    EXPECT_EQ(ReadFile(kName), old_);
    EXPECT_EQ(Entries("."), std::vector<std::string>{kName});
  }
  std::string old_;
};

// The ways a save goes: a new file renamed over the old one, or in place
// because the file has a second name or the directory is read-only.
enum class Way { beside, secondName, readOnlyDirectory };

struct WayCase {
  const char* name;
  Way way;
};

const WayCase kWays[] = {
    {"Beside", Way::beside},
    {"InPlaceSecondName", Way::secondName},
    {"InPlaceReadOnlyDirectory", Way::readOnlyDirectory},
};

class SaveWay : public SaveFault, public ::testing::WithParamInterface<WayCase> {
 protected:
  // The old file is one byte longer than the new one (averaging 16, now
  // 1), so that a save that does not cut the file to length shows.
  void SetUp() override {
    SaveFault::SetUp();
    std::vector<std::string> lines = SplitLines(old_);
    lines[2] = "16";
    old_ = Joined(lines);
    WriteFile(kName, old_);
    settings.averaging = 1;
    if (GetParam().way == Way::secondName) {
      ASSERT_EQ(link(kName, "shared.cfg"), 0);
    }
    if (GetParam().way == Way::readOnlyDirectory) {
      ASSERT_EQ(chmod(kName, 0666), 0);
      ASSERT_EQ(chmod(".", 0555), 0);
    }
  }
  bool DropRoot() const { return GetParam().way == Way::readOnlyDirectory; }
  // The old file as at the start, for another save.
  void PutOldFileBack() {
    ASSERT_EQ(chmod(".", 0755), 0);
    WriteFile(kName, old_);
    if (GetParam().way == Way::readOnlyDirectory) {
      ASSERT_EQ(chmod(".", 0555), 0);
    }
  }
  // The file (under every name) is the old one or the new one, whole, and
  // nothing else is in the directory.
  void ExpectOldOrNew(bool oldOnly) {
    std::string now = ReadFile(kName);
    if (oldOnly) {
      EXPECT_EQ(now, old_);
    } else {
      EXPECT_TRUE(now == old_ || now == New()) << now;
    }
    std::vector<std::string> names = Entries(".");
    std::vector<std::string> expected = {kName};
    if (GetParam().way == Way::secondName) {
      EXPECT_EQ(ReadFile("shared.cfg"), now);
      expected.push_back("shared.cfg");
    }
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
  }
  std::string New() const {
    std::vector<std::string> lines = SplitLines(old_);
    lines[0] = "600";
    lines[2] = "1";
    return Joined(lines);
  }
};

// A file-size limit below the file's length fails the save, whichever way it
// goes, without a byte of the old file changed and without the limit's
// signal ending the program.
TEST_P(SaveWay, SizeLimitKeepsTheOldFile) {
  int status = ChildStatus(DropRoot(), [] {
    struct rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 100;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    return static_cast<int>(WriteConfig());
  });
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == kCannotDrop) GTEST_SKIP() << "cannot become nobody";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ExpectOldOrNew(true);
}

// The save's system calls, at each of which the saving process is killed.
const int kSaveCalls[] = {SYS_fallocate, SYS_pwrite64, SYS_write, SYS_fsync, SYS_linkat};

// Makes the kernel kill this process at its next call of `call`.
bool KillAtCall(int call) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A death at any step of a save, in whichever process makes the step,
// leaves the old file or the new one, whole, and no temporary file. (The
// steps made in one go, the link and the rename, the write over the old
// bytes and the cut to length, are not covered between them: a death of
// their own process there, not of the program's, would leave a temporary
// file, or the new bytes with the old tail.)
TEST_P(SaveWay, ADeathAtAnyStepLeavesTheOldOrTheNewFile) {
  for (int call : kSaveCalls) {
    SCOPED_TRACE("killed at system call " + std::to_string(call));
    PutOldFileBack();
    int status = ChildStatus(DropRoot(), [call] {
      if (!KillAtCall(call)) return 3;
      return static_cast<int>(WriteConfig());
    });
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDrop)
      GTEST_SKIP() << "cannot become nobody";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "no seccomp filters here";
    ExpectOldOrNew(false);
  }
}

// Saves in a child that a traced stop halts as it enters system call
// `call`, if it makes that call, to be sent `signal` there and let go; the
// child's wait status, once every process it started has ended too.
int SignalledAtCall(bool dropRoot, long call, int signal) {
  prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  pid_t pid = fork();
  if (pid == 0) {
    if (dropRoot && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      _exit(kCannotDrop);
    }
    ::signal(signal, SIG_DFL);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(4);
    raise(SIGSTOP);
    _exit(static_cast<int>(WriteConfig()));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  for (int pass = 0; WIFSTOPPED(status); ++pass) {
    int stop = WSTOPSIG(status);
    __ptrace_syscall_info info{};
    if (stop == (SIGTRAP | 0x80)) ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info);
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY && info.entry.nr == static_cast<uint64_t>(call)) {
      kill(pid, signal);
      ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
      waitpid(pid, &status, 0);
      break;
    }
    int passOn = stop == (SIGTRAP | 0x80) || pass == 0 ? 0 : stop;
    ptrace(PTRACE_SYSCALL, pid, nullptr, passOn);
    waitpid(pid, &status, 0);
  }
  while (wait(nullptr) > 0) {
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
  return status;
}

// Ctrl-C, SIGTERM or a hang-up during a save wait for its end: the program
// then ends of them with the new file whole in place. SIGKILL, which cannot
// wait, leaves the old file or the new one, whole, and no temporary file,
// whatever step of the save it comes at.
TEST_P(SaveWay, ASignalAtAnyStepLeavesTheOldOrTheNewFile) {
  for (int signal : {SIGTERM, SIGKILL}) {
    for (long call : {SYS_fallocate, SYS_pwrite64, SYS_ftruncate, SYS_write, SYS_fsync, SYS_linkat,
                      SYS_rename, SYS_wait4}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + " at system call " + std::to_string(call));
      PutOldFileBack();
      int status = SignalledAtCall(DropRoot(), call, signal);
      if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDrop) {
        GTEST_SKIP() << "cannot become nobody";
      }
      if (WIFEXITED(status) && WEXITSTATUS(status) == 4) GTEST_SKIP() << "no ptrace here";
      EXPECT_TRUE(WIFSIGNALED(status) ? WTERMSIG(status) == signal : WEXITSTATUS(status) == 1)
          << status;
      if (signal == SIGTERM) {
        EXPECT_EQ(ReadFile(kName), New());
      }
      ExpectOldOrNew(false);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, SaveWay, ::testing::ValuesIn(kWays),
                         [](const auto& row) { return row.param.name; });

struct ReadOnlyCase {
  const char* name;
  bool asNobody;  // else as the user running the tests, root too
};

class ReadOnlyFile : public SaveFault, public ::testing::WithParamInterface<ReadOnlyCase> {};

// A file with no write bit is kept as it is, even by root, who could write it.
TEST_P(ReadOnlyFile, IsKept) {
  ASSERT_EQ(chmod(kName, 0444), 0);
  ASSERT_EQ(chmod(".", 0777), 0);
  int result = InChild(GetParam().asNobody, [] { return static_cast<int>(WriteConfig()); });
  if (result == kCannotDrop) GTEST_SKIP() << "running as root and cannot become nobody";
  EXPECT_EQ(result, 0);
  ExpectOldFileOnly();
}

INSTANTIATE_TEST_SUITE_P(Users, ReadOnlyFile,
                         ::testing::Values(ReadOnlyCase{"AsAnotherUser", true},
                                           ReadOnlyCase{"AsTheSaver", false}),
                         [](const auto& row) { return row.param.name; });

TEST_F(SaveFault, ReadOnlyDirectoryWritesTheFileInPlace) {
  ASSERT_EQ(chmod(kName, 0666), 0);
  struct stat before;
  ASSERT_EQ(stat(kName, &before), 0);
  ASSERT_EQ(chmod(".", 0555), 0);
  int result = InChild(true, [] { return static_cast<int>(WriteConfig()); });
  if (result == kCannotDrop) GTEST_SKIP() << "running as root and cannot become nobody";
  EXPECT_EQ(result, 1);
  EXPECT_EQ(SplitLines(ReadFile(kName))[0], "600");
  EXPECT_EQ(Entries("."), std::vector<std::string>{kName});
  struct stat after;
  ASSERT_EQ(stat(kName, &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(SaveFault, ReadOnlyDirectoryWithoutTheFileSavesNothing) {
  ASSERT_EQ(unlink(kName), 0);
  ASSERT_EQ(chmod(".", 0555), 0);
  int result = InChild(true, [] { return static_cast<int>(WriteConfig()); });
  if (result == kCannotDrop) GTEST_SKIP() << "running as root and cannot become nobody";
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(Entries(".").empty());
}

TEST_F(SaveFault, AnotherUsersFileInAStickyDirectoryIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own the file and save as nobody";
  ASSERT_EQ(chmod(kName, 0666), 0);
  struct stat before;
  ASSERT_EQ(stat(kName, &before), 0);
  ASSERT_EQ(chmod(".", 01777), 0);
  int result = InChild(true, [] { return static_cast<int>(WriteConfig()); });
  if (result == kCannotDrop) GTEST_SKIP() << "cannot become nobody";
  EXPECT_EQ(result, 1);
  EXPECT_EQ(SplitLines(ReadFile(kName))[0], "600");
  EXPECT_EQ(Entries("."), std::vector<std::string>{kName});
  struct stat after;
  ASSERT_EQ(stat(kName, &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(SaveFault, ReplacesTheFileWhole) {
  struct stat before;
  ASSERT_EQ(stat(kName, &before), 0);
  ASSERT_EQ(WriteConfig(), 1);
  EXPECT_EQ(SplitLines(ReadFile(kName))[0], "600");
  EXPECT_EQ(Entries("."), std::vector<std::string>{kName});
  struct stat after;
  ASSERT_EQ(stat(kName, &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
}

TEST_F(SaveFault, AFileWithOtherNamesIsWrittenWhereItStands) {
  ASSERT_EQ(link(kName, "shared.cfg"), 0);
  settings.adc = 608;
  ASSERT_EQ(WriteConfig(), 1);
  EXPECT_EQ(SplitLines(ReadFile("shared.cfg"))[0], "608");
  struct stat file, other;
  ASSERT_EQ(stat(kName, &file), 0);
  ASSERT_EQ(stat("shared.cfg", &other), 0);
  EXPECT_EQ(file.st_ino, other.st_ino);
  EXPECT_EQ(file.st_nlink, 2u);
  unlink("shared.cfg");
}

TEST_F(SaveFault, PermissionBitsAreKept) {
  ASSERT_EQ(chmod(kName, 0640), 0);
  ASSERT_EQ(WriteConfig(), 1);
  struct stat st;
  ASSERT_EQ(stat(kName, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(SaveFault, ANewFileTakesTheUmask) {
  ASSERT_EQ(unlink(kName), 0);
  mode_t mask = umask(027);
  int16_t result = WriteConfig();
  umask(mask);
  ASSERT_EQ(result, 1);
  struct stat st;
  ASSERT_EQ(stat(kName, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(SaveFault, RootKeepsTheOwnerOfTheFile) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can save a file for another owner";
  ASSERT_EQ(chown(kName, kNobody, kNobody), 0);
  ASSERT_EQ(WriteConfig(), 1);
  struct stat st;
  ASSERT_EQ(stat(kName, &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody);
}

TEST_F(SaveFault, ASymbolicLinkStaysALinkAndItsTargetIsReplaced) {
  ASSERT_EQ(mkdir("elsewhere", 0755), 0);
  ASSERT_EQ(rename(kName, "elsewhere/bench.cfg"), 0);
  ASSERT_EQ(symlink("elsewhere/bench.cfg", kName), 0);
  ASSERT_EQ(WriteConfig(), 1);
  struct stat st;
  ASSERT_EQ(lstat(kName, &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  char target[64] = {};
  ASSERT_GT(readlink(kName, target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "elsewhere/bench.cfg");
  EXPECT_EQ(SplitLines(ReadFile("elsewhere/bench.cfg"))[0], "600");
  EXPECT_EQ(Entries("elsewhere"), std::vector<std::string>{"bench.cfg"});
}

TEST_F(SaveFault, ALinkToAMissingFileCreatesItsTarget) {
  ASSERT_EQ(unlink(kName), 0);
  ASSERT_EQ(symlink("bench.cfg", kName), 0);
  ASSERT_EQ(WriteConfig(), 1);
  struct stat st;
  ASSERT_EQ(lstat(kName, &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(SplitLines(ReadFile("bench.cfg"))[0], "600");
}

TEST_F(SaveFault, LinksAreFollowedThroughChainsAndDotDot) {
  ASSERT_EQ(mkdir("elsewhere", 0755), 0);
  ASSERT_EQ(mkdir("sub", 0755), 0);
  ASSERT_EQ(rename(kName, "elsewhere/bench.cfg"), 0);
  ASSERT_EQ(symlink("../elsewhere/./bench.cfg", "sub/next"), 0);
  ASSERT_EQ(symlink("sub/next", kName), 0);
  ASSERT_EQ(ReadConfig(), 1);
  EXPECT_EQ(settings.adc, 544u);
  settings.adc = 600;
  ASSERT_EQ(WriteConfig(), 1);
  EXPECT_EQ(SplitLines(ReadFile("elsewhere/bench.cfg"))[0], "600");
  EXPECT_EQ(Entries("elsewhere"), std::vector<std::string>{"bench.cfg"});
  struct stat st;
  ASSERT_EQ(lstat("sub/next", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

struct NotRegularCase {
  const char* name;
  const char* linkTo;  // null: a FIFO of that name
};

class NotARegularFile : public SaveFault, public ::testing::WithParamInterface<NotRegularCase> {
 protected:
  void SetUp() override {
    SaveFault::SetUp();
    ASSERT_EQ(unlink(kName), 0);
    if (GetParam().linkTo != nullptr) {
      ASSERT_EQ(symlink(GetParam().linkTo, kName), 0);
    } else {
      ASSERT_EQ(mkfifo(kName, 0666), 0);
    }
  }
};

// A FIFO or a device under the file's name is never read (nothing to wait
// for: the defaults, as without a file) and never written into.
TEST_P(NotARegularFile, IsNeitherReadNorWritten) {
  // A reader on the FIFO, so that a write into it would not fail for want
  // of one.
  int reader = GetParam().linkTo ? -1 : open(kName, O_RDONLY | O_NONBLOCK);
  int result = InChild(false, [] {
    if (ReadConfig() != 0 || settings.adc != 600 || settings.averaging != 1) return 2;
    return static_cast<int>(WriteConfig());
  });
  EXPECT_EQ(result, 0) << "2: read as a file, -1: blocked";
  if (reader >= 0) {
    char byte;
    EXPECT_EQ(read(reader, &byte, 1), 0) << "written into the FIFO";
    close(reader);
  }
  struct stat st;
  ASSERT_EQ(stat(kName, &st), 0);
  EXPECT_FALSE(S_ISREG(st.st_mode));
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotARegularFile,
                         ::testing::Values(NotRegularCase{"Fifo", nullptr},
                                           NotRegularCase{"LinkToNull", "/dev/null"},
                                           NotRegularCase{"LinkToZero", "/dev/zero"}),
                         [](const auto& row) { return row.param.name; });

struct PlantedLinkCase {
  const char* name;
  mode_t directoryMode;
  uid_t directoryOwner;
  uid_t linkOwner;
  bool followed;
};

class PlantedLink : public SaveFault, public ::testing::WithParamInterface<PlantedLinkCase> {};

// In a sticky directory that everyone may write, as /tmp, a link is
// followed only when the saver or the directory's owner owns it, whether or
// not the kernel's own rule (fs.protected_symlinks) is on: root saving there
// never replaces a file that another user's link points to.
TEST_P(PlantedLink, IsFollowedOnlyWhereTheKernelsRuleAllows) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own links and directories as another user";
  const PlantedLinkCase& row = GetParam();
  ASSERT_EQ(mkdir("victim", 0755), 0);
  ASSERT_EQ(rename(kName, "victim/file.cfg"), 0);
  ASSERT_EQ(mkdir("shared", 0755), 0);
  ASSERT_EQ(symlink("../victim/file.cfg", "shared/Q47ewin.cfg"), 0);
  ASSERT_EQ(lchown("shared/Q47ewin.cfg", row.linkOwner, row.linkOwner), 0);
  ASSERT_EQ(chown("shared", row.directoryOwner, row.directoryOwner), 0);
  ASSERT_EQ(chmod("shared", row.directoryMode), 0);
  ASSERT_EQ(chdir("shared"), 0);
  int16_t read = ReadConfig();
  settings.adc = 608;
  int16_t saved = WriteConfig();
  ASSERT_EQ(chdir(".."), 0);
  EXPECT_EQ(read, row.followed ? 1 : 0);
  EXPECT_EQ(saved, row.followed ? 1 : 0);
  EXPECT_EQ(SplitLines(ReadFile("victim/file.cfg"))[0], row.followed ? "608" : "544");
  struct stat st;
  ASSERT_EQ(lstat("shared/Q47ewin.cfg", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlantedLink,
    ::testing::Values(
        PlantedLinkCase{"AnotherUsersInStickyDirectory", 01777, 0, kNobody, false},
        PlantedLinkCase{"SaversOwnInStickyDirectory", 01777, 0, 0, true},
        PlantedLinkCase{"DirectoryOwnersInStickyDirectory", 01777, kNobody, kNobody, true},
        PlantedLinkCase{"AnotherUsersInPlainDirectory", 0777, 0, kNobody, true},
        PlantedLinkCase{"AnotherUsersInStickyDirectoryOnlyOwnerWrites", 01755, 0, kNobody, true}),
    [](const auto& row) { return row.param.name; });

}  // namespace
