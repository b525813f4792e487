#include "config/settings.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace {

constexpr char kName[] = "Q47ewin.cfg";
constexpr uid_t kNobody = 65534;
constexpr int kCannotDrop = 77;

// The file the defaults are saved as.
std::string DefaultsFile() {
  std::string text = "600\r\n10000.000000\r\n1\r\n0\r\n1\r\n100\r\n0\r\n";
  for (int line = 8; line <= 74; ++line) text += "0\r\n";
  return text;
}

// The 74 lines of the defaults file, to change a few of and write.
std::vector<std::string> DefaultLines() {
  std::vector<std::string> lines = {"600", "10000.000000", "1", "0", "1", "100", "0"};
  lines.resize(74, "0");
  return lines;
}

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

// Runs `body` in a child process and gives its exit status. With `dropRoot`
// the child first becomes the user nobody when the tests run as root, since
// root passes every permission check; kCannotDrop when it could not.
template <typename Body>
int InChild(bool dropRoot, Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    if (dropRoot && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      _exit(kCannotDrop);
    }
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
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
  EXPECT_EQ(saved, DefaultsFile());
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
  std::vector<std::string> lines = DefaultLines();
  lines[2] = "abc";
  Load(Joined(lines));
  EXPECT_EQ(settings.averaging, 0u);
  EXPECT_EQ(settings.heldA, 0u);
}

TEST_F(SettingsFile, ControlCodeKeepsTheLowByte) {
  std::vector<std::string> lines = DefaultLines();
  lines[6] = "300";
  Load(Joined(lines));
  EXPECT_EQ(settings.controlCode, 44);
  EXPECT_EQ(SavedLines()[6], "44");
}

TEST_F(SettingsFile, Line74WinsForTheTail) {
  std::vector<std::string> lines = DefaultLines();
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
  std::vector<std::string> lines = DefaultLines();
  lines[72] = "5";
  lines[73] = "none";
  Load(Joined(lines));
  EXPECT_EQ(settings.heldTail, 5u);
}

TEST_F(SettingsFile, CarriedValuesAreWrittenBackAsPlainNumbers) {
  std::vector<std::string> lines = DefaultLines();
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
  std::vector<std::string> lines = DefaultLines();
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
  std::vector<std::string> lines = DefaultLines();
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
    std::vector<std::string> lines = DefaultLines();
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

TEST_F(SaveFault, DiskFullPartwayKeepsTheOldFile) {
  int result = InChild(false, [] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 100;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    return static_cast<int>(WriteConfig());
  });
  EXPECT_EQ(result, 0);
  ExpectOldFileOnly();
}

TEST_F(SaveFault, ReadOnlySettingsFileIsKept) {
  ASSERT_EQ(chmod(kName, 0444), 0);
  ASSERT_EQ(chmod(".", 0777), 0);
  int result = InChild(true, [] { return static_cast<int>(WriteConfig()); });
  if (result == kCannotDrop) GTEST_SKIP() << "running as root and cannot become nobody";
  EXPECT_EQ(result, 0);
  ExpectOldFileOnly();
}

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

TEST_F(SaveFault, ALinkToADeviceIsWrittenNotReplaced) {
  ASSERT_EQ(unlink(kName), 0);
  ASSERT_EQ(symlink("/dev/null", kName), 0);
  EXPECT_EQ(WriteConfig(), 1);
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

}  // namespace
