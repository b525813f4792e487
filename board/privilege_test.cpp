// Least privilege of q47: a copy given the port right by a file capability
// or a setuid bit, started by an ordinary user, keeps only the right to the
// board's ports; without any right it says so and goes on with no board.
// Needs root to set up the copies; skips otherwise.
#include <fcntl.h>
#include <grp.h>
#include <sys/io.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "board/privilege_linux.h"
#include "testing/program_run.h"
#include "testing/pty_child.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
constexpr int kWaitMs = 10000;

enum class Right { none, fileCapability, setuidRoot };

// A 0755 directory under /tmp holding the program copy, with a working
// directory inside that the user nobody owns.
struct Sandbox {
  fs::path root;
  fs::path work;
  Sandbox() {
    // Under /tmp whatever $TMPDIR says: the user nobody must reach the copies.
    root = MakeTempDir("q47-privilege-", "/tmp");
    chmod(root.c_str(), 0755);
    work = root / "work";
    fs::create_directory(work);
    chown(work.c_str(), kNobody, kNogroup);
  }
  ~Sandbox() { RemoveTempDir(root); }
};

int Run(const std::string& command) {
  return std::system(command.c_str());
}

// Copies `program` into the sandbox and gives the copy `right`; an empty
// result with `why` set when this system cannot give it.
fs::path Install(const Sandbox& box, const char* program, Right right, std::string& why) {
  fs::path copy = box.root / fs::path(program).filename();
  fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
  chmod(copy.c_str(), 0755);
  if (right == Right::fileCapability &&
      Run("setcap cap_sys_rawio+ep '" + copy.string() + "' 2>/dev/null") != 0) {
    why = "setcap cap_sys_rawio+ep failed: no setcap, or no file capabilities under /tmp";
    return {};
  }
  if (right == Right::setuidRoot) {
    struct statvfs mount;
    if (statvfs(copy.c_str(), &mount) == 0 && (mount.f_flag & ST_NOSUID)) {
      why = "/tmp is mounted nosuid";
      return {};
    }
    if (chown(copy.c_str(), 0, 0) != 0 || chmod(copy.c_str(), 04755) != 0) {
      why = "cannot make a setuid root copy";
      return {};
    }
  }
  return copy;
}

// In a child: become nobody (unless `asRoot`), enter `work` and run `program`.
[[noreturn]] void Become(const fs::path& work, const fs::path& program, bool asRoot) {
  if (chdir(work.c_str()) != 0) _exit(120);
  if (!asRoot && (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0))
    _exit(121);
  setenv("TERM", "xterm", 1);
  execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
  _exit(122);
}

// The program running in a pseudo-terminal, and what it has written so far.
struct Session {
  PtyChild child;
  std::string output;
  size_t seen = 0;  // output before this has been matched

  ~Session() { StopPtyChild(child); }

  void Start(const fs::path& work, const fs::path& program, bool asRoot) {
    StartPtyCall(
        child, [&] { Become(work, program, asRoot); }, 24, 80);
  }

  // Reads until one of `texts` shows after what was matched before; returns
  // its index, or -1 on time-out or end of output.
  int Await(std::vector<std::string> texts) {
    for (int waited = 0; waited < kWaitMs;) {
      size_t best = std::string::npos;
      int which = -1;
      for (size_t i = 0; i < texts.size(); ++i) {
        size_t at = output.find(texts[i], seen);
        if (at < best) best = at, which = static_cast<int>(i);
      }
      if (which >= 0) {
        seen = best + texts[which].size();
        return which;
      }
      char buffer[4096];
      size_t n = ReadPty(child, buffer, sizeof buffer, 100);
      if (child.outputEnded) return -1;
      if (n == 0) waited += 100;
      output.append(buffer, n);
    }
    return -1;
  }

  void Send(const char* keys) { ASSERT_TRUE(WritePty(child, keys)); }

  // Past the start-up's key waits to the main menu.
  void ToMainMenu() {
    for (;;) {
      int at = Await({"press any key to continue", "Main Menu"});
      ASSERT_GE(at, 0) << "output so far:\n" << output;
      if (at == 1) return;
      Send(" ");
    }
  }

  // Escape, then `answer` at the exit dialog; the exit status.
  int Leave(const char* answer) {
    Send("\x1b");
    EXPECT_EQ(Await({"save configuration"}), 0) << output;
    Send(answer);
    while (Await({"\x01never"}) >= 0) {
    }
    for (int waited = 0; waited < kWaitMs; waited += 10) {
      if (ReapPtyChild(child)) return child.waitStatus;
      usleep(10000);
    }
    return -1;  // still running: the destructor ends it
  }
};

// The fields of a /proc/<pid>/status line, e.g. "Uid:" gives its four ids.
std::string StatusLine(pid_t pid, const std::string& key) {
  std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (!file) return "";
  char line[512];
  std::string found;
  while (std::fgets(line, sizeof line, file)) {
    if (std::strncmp(line, key.c_str(), key.size()) == 0) {
      found = line + key.size();
      found.erase(0, found.find_first_not_of(" \t"));
      found.erase(found.find_last_not_of(" \t\n") + 1);
    }
  }
  std::fclose(file);
  return found;
}

// Tabs between the four ids, as the kernel writes them.
std::string Ids(unsigned id) {
  std::string one = std::to_string(id);
  return one + "\t" + one + "\t" + one + "\t" + one;
}

constexpr const char* kNoCapabilities = "0000000000000000";

// The cause the start-up message names for an ordinary user here. Turning
// the right off asks for no privilege, so it only tells whether the kernel
// has port access at all.
const char* RefusalCause() {
  if (ioperm(544, 85, 0) != 0 && errno == ENOSYS) return "no access to the board's I/O ports";
  std::FILE* file = std::fopen("/sys/kernel/security/lockdown", "r");
  char text[128] = {};
  if (file) {
    text[std::fread(text, 1, sizeof text - 1, file)] = '\0';
    std::fclose(file);
  }
  if (std::strstr(text, "[integrity]") || std::strstr(text, "[confidentiality]"))
    return "locked down";
  return "setcap cap_sys_rawio+ep";
}

// Starts a copy of q47 given `right`, as nobody (as root with `asRoot`),
// and waits for its first key wait, at which the settings file has been
// read; false, with `why`, when this system cannot give the right.
bool StartAtFirstKeyWait(Session& q47, const Sandbox& box, Right right, bool asRoot,
                         std::string& why) {
  fs::path copy = Install(box, Q47_PROGRAM, right, why);
  if (copy.empty()) return false;
  q47.Start(box.work, copy, asRoot);
  EXPECT_EQ(q47.Await({"press any key to continue"}), 0) << q47.output;
  return true;
}

#define REQUIRE_ROOT() \
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make setuid and capability copies"

struct IdentityCase {
  const char* name;
  Right right;
  bool asRoot;
};

void PrintTo(const IdentityCase& row, std::ostream* os) {
  *os << row.name;
}

class StartUpIdentityTest : public ::testing::TestWithParam<IdentityCase> {};

// At its first key wait, before and after which it reads and writes the
// settings file, q47 holds the identity of the user who started it.
TEST_P(StartUpIdentityTest, HoldsOnlyTheStartingUsersIdentity) {
  REQUIRE_ROOT();
  Sandbox box;
  Session q47;
  std::string why;
  if (!StartAtFirstKeyWait(q47, box, GetParam().right, GetParam().asRoot, why)) GTEST_SKIP() << why;
  ASSERT_FALSE(HasFailure());

  unsigned user = GetParam().asRoot ? 0 : kNobody;
  EXPECT_EQ(StatusLine(q47.child.pid, "Uid:"), Ids(user));
  EXPECT_EQ(StatusLine(q47.child.pid, "Gid:"), Ids(user));
  if (!GetParam().asRoot) {
    for (const char* set : {"CapEff:", "CapPrm:", "CapInh:", "CapAmb:"})
      EXPECT_EQ(StatusLine(q47.child.pid, set), kNoCapabilities) << set;
    EXPECT_EQ(StatusLine(q47.child.pid, "NoNewPrivs:"), "1");
  } else {
    EXPECT_NE(StatusLine(q47.child.pid, "CapEff:"), kNoCapabilities);
  }

  q47.Send(" ");
  q47.ToMainMenu();
  int status = q47.Leave("Y");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  struct stat file;
  ASSERT_EQ(stat((box.work / "Q47ewin.cfg").c_str(), &file), 0) << q47.output;
  EXPECT_EQ(file.st_uid, user);
}

INSTANTIATE_TEST_SUITE_P(
    Rights, StartUpIdentityTest,
    ::testing::Values(IdentityCase{"fileCapability", Right::fileCapability, false},
                      IdentityCase{"setuidRoot", Right::setuidRoot, false},
                      IdentityCase{"startedByRoot", Right::none, true}),
    [](const ::testing::TestParamInfo<IdentityCase>& row) { return row.param.name; });

// 0 when a process of the user nobody may attach to `pid` with ptrace (it
// detaches again), else the errno of the refusal.
int AttachAsNobody(pid_t pid) {
  pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0) _exit(120);
    if (ptrace(PTRACE_ATTACH, pid, nullptr, nullptr) != 0) _exit(errno);
    waitpid(pid, nullptr, __WALL);
    ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True when Yama lets a process trace only its own descendants.
bool YamaRestrictsAttach() {
  std::FILE* file = std::fopen("/proc/sys/kernel/yama/ptrace_scope", "r");
  if (!file) return false;
  int scope = 0;
  bool read = std::fscanf(file, "%d", &scope) == 1;
  std::fclose(file);
  return read && scope > 0;
}

struct AttachCase {
  const char* name;
  Right right;
  bool refused;
};

void PrintTo(const AttachCase& row, std::ostream* os) {
  *os << row.name;
}

class UserAttachTest : public ::testing::TestWithParam<AttachCase> {};

// After start-up, the privilege given up and the port right kept where the
// kernel gave it, no process of the user can trace q47 to drive the ports
// through it. Started with no right, it holds nothing to guard, and the
// user's debugger may attach.
TEST_P(UserAttachTest, IsRefusedWhereARightWasLent) {
  REQUIRE_ROOT();
  Sandbox box;
  Session q47;
  std::string why;
  if (!StartAtFirstKeyWait(q47, box, GetParam().right, false, why)) GTEST_SKIP() << why;
  ASSERT_FALSE(HasFailure());
  int result = AttachAsNobody(q47.child.pid);
  if (GetParam().refused) {
    EXPECT_EQ(result, EPERM) << std::strerror(result);
  } else if (result == EPERM) {
    GTEST_SKIP()
        << (YamaRestrictsAttach()
                ? "Yama (kernel.yama.ptrace_scope) refuses every attach to a non-descendant"
                : "ptrace attach is refused here even to a copy without a right");
  } else {
    EXPECT_EQ(result, 0) << std::strerror(result);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rights, UserAttachTest,
    ::testing::Values(AttachCase{"fileCapability", Right::fileCapability, true},
                      AttachCase{"setuidRoot", Right::setuidRoot, true},
                      AttachCase{"noRight", Right::none, false}),
    [](const ::testing::TestParamInfo<AttachCase>& row) { return row.param.name; });

// A process of the user nobody that still holds a capability and that the
// kernel left dumpable, as some kernels leave a start by a file capability:
// once it has given up the privilege, no other process of nobody can attach
// to it.
TEST(DropPrivilegeTest, LeavesTheUserNoWayToTraceIt) {
  REQUIRE_ROOT();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t lent = fork();
  if (lent == 0) {
    close(ready[0]);
    char dropped = 'n';
    if (prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) == 0 && setgroups(0, nullptr) == 0 &&
        setresgid(kNogroup, kNogroup, kNogroup) == 0 && setresuid(kNobody, kNobody, kNobody) == 0 &&
        prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) == 0) {
      dropped = DropPrivilege() ? 'y' : 'f';
    }
    if (write(ready[1], &dropped, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char dropped = 0;
  ASSERT_EQ(read(ready[0], &dropped, 1), 1);
  close(ready[0]);
  EXPECT_EQ(dropped, 'y') << "n: could not set the process up, f: DropPrivilege failed";
  EXPECT_EQ(AttachAsNobody(lent), EPERM);
  kill(lent, SIGKILL);
  waitpid(lent, nullptr, 0);
}

// Without any right: the start-up message, then a board that never answers.
TEST(RefusedPortsTest, SaysWhyAndGoesOnWithNoBoard) {
  REQUIRE_ROOT();
  Sandbox box;
  std::string why;
  fs::path copy = Install(box, Q47_PROGRAM, Right::none, why);
  Session q47;
  q47.Start(box.work, copy, false);
  ASSERT_EQ(q47.Await({RefusalCause()}), 0) << q47.output;
  ASSERT_EQ(q47.Await({"Going on without the board"}), 0) << q47.output;
  q47.ToMainMenu();
  q47.Send("2");
  EXPECT_EQ(q47.Await({"Model Q47 not found at ADC 600"}), 0) << q47.output;
  q47.Send(" ");
  q47.ToMainMenu();
  int status = q47.Leave("N");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Runs the port probe to its end; its whole output.
std::string Probe(const Sandbox& box, const fs::path& program, bool asRoot) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "";
  pid_t child = fork();
  if (child == 0) {
    dup2(pipeEnds[1], 1);
    close(pipeEnds[0]);
    Become(box.work, program, asRoot);
  }
  close(pipeEnds[1]);
  std::string output;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) output.append(buffer, n);
  close(pipeEnds[0]);
  waitpid(child, nullptr, 0);
  return output;
}

class PortRangeTest : public ::testing::TestWithParam<IdentityCase> {};

// The right covers 544 to 628 and nothing beside it, and outlives the
// giving up of the privilege that got it.
TEST_P(PortRangeTest, CoversExactly544To628) {
  REQUIRE_ROOT();
  Sandbox box;
  std::string why;
  fs::path copy = Install(box, Q47_PORT_PROBE, GetParam().right, why);
  if (copy.empty()) GTEST_SKIP() << why;
  std::string asRoot = Probe(box, Q47_PORT_PROBE, true);
  if (asRoot.rfind("refused\n", 0) == 0)
    GTEST_SKIP() << "the kernel gives no port access here, even to root:\n" << asRoot;
  std::string output = Probe(box, copy, GetParam().asRoot);
  EXPECT_NE(output.find("543 SIGSEGV\n544 read\n628 read\n629 SIGSEGV\n"), std::string::npos)
      << output;
  if (!GetParam().asRoot) {
    EXPECT_NE(output.find("Uid:\t" + Ids(kNobody)), std::string::npos) << output;
    EXPECT_NE(output.find(std::string("CapEff:\t") + kNoCapabilities), std::string::npos) << output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rights, PortRangeTest,
    ::testing::Values(IdentityCase{"startedByRoot", Right::none, true},
                      IdentityCase{"fileCapability", Right::fileCapability, false},
                      IdentityCase{"setuidRoot", Right::setuidRoot, false}),
    [](const ::testing::TestParamInfo<IdentityCase>& row) { return row.param.name; });

// The package's program is told apart by its path, owner, group and mode
// together: only there does joining the group give the right.
TEST(RightAdviceTest, PackagedProgramOnlyByPathOwnerGroupAndMode) {
  struct Row {
    const char* path;
    uid_t owner;
    mode_t mode;
    bool packageGroup;
    bool member;
    RightAdvice advice;
  };
  const Row rows[] = {
      {"/usr/bin/q47", 0, 0100754, true, false, RightAdvice::kJoinGroup},
      {"/usr/bin/q47", 0, 0104754, true, false, RightAdvice::kJoinGroup},  // setuid fallback
      {"/usr/bin/q47", 0, 0100750, true, false, RightAdvice::kJoinGroup},
      {"/usr/bin/q47", 0, 0100754, true, true, RightAdvice::kRightWithheld},
      {"/usr/bin/q47", 0, 0100755, true, false, RightAdvice::kSetcap},   // opened to everyone
      {"/usr/bin/q47", 0, 0100744, true, false, RightAdvice::kSetcap},   // root alone
      {"/usr/bin/q47", 0, 0100754, false, false, RightAdvice::kSetcap},  // another group
      {"/usr/bin/q47", 1000, 0100754, true, false, RightAdvice::kSetcap},
      {"/usr/local/bin/q47", 0, 0100754, true, false, RightAdvice::kSetcap},
      {"/usr/bin/q47-sim", 0, 0100754, true, false, RightAdvice::kSetcap},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(AdviceFor(row.path, row.owner, row.mode, row.packageGroup, row.member), row.advice)
        << row.path << " owner " << row.owner << " mode " << std::oct << row.mode << " group "
        << row.packageGroup << " member " << row.member;
  }
}

// Every line of the message fits the screen with room to spare.
TEST(RefusedPortsTest, MessageLinesFitTheScreen) {
  REQUIRE_ROOT();
  Sandbox box;
  std::string why;
  fs::path copy = Install(box, Q47_PORT_PROBE, Right::none, why);
  std::string output = Probe(box, copy, false);
  ASSERT_EQ(output.rfind("refused\n", 0), 0u) << output;
  size_t start = 0;
  for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
    if (output.compare(start, 4, "Uid:") == 0) break;
    EXPECT_LE(end - start, 78u) << output.substr(start, end - start);
  }
}

// The file calls strace saw before the first setresuid (the privilege
// given up) other than those of the C library's start: the dynamic
// loader's search of the library folders up to its last library (with no
// /etc/ld.so.cache, as in the kernel tests' guest, it looks into each), its
// cache and preload list, the access check of /etc/suid-debug in a setuid
// program, and calls on descriptors (an empty path). `dropped` tells
// whether the setresuid came, `portsFirst` whether the ports were asked for
// before it.
struct EarlyCalls {
  std::vector<std::string> files;
  bool dropped = false;
  bool portsFirst = false;
};

bool InLibraryFolder(const std::string& path) {
  return path.rfind("/lib", 0) == 0 || path.rfind("/usr/lib", 0) == 0;
}

bool OfCLibrary(const std::string& path) {
  for (const char* own : {"", "/etc/ld.so.cache", "/etc/ld.so.preload", "/etc/suid-debug"})
    if (path == own) return true;
  return false;
}

// Reads a log of `strace -f -e trace=%file,ioperm,setresuid`.
EarlyCalls ReadEarlyCalls(const fs::path& log) {
  EarlyCalls calls;
  std::FILE* file = std::fopen(log.c_str(), "r");
  if (!file) return calls;
  std::vector<std::string> names, paths;  // each file call before the drop
  size_t loaderEnd = 0;                   // past the last library the loader opened
  char text[4096];
  while (!calls.dropped && std::fgets(text, sizeof text, file)) {
    std::string line = text;
    line.erase(0, line.find_first_not_of("0123456789 "));  // the pid
    std::string call = line.substr(0, line.find('('));
    if (call == "setresuid") calls.dropped = true;
    if (call == "ioperm") calls.portsFirst = true;
    bool note =
        line.rfind("---", 0) == 0 || line.rfind("+++", 0) == 0 || line.rfind("<...", 0) == 0;
    if (note || call == "execve" || call == "ioperm" || call == "setresuid") continue;
    size_t open = line.find('"');
    std::string path = open == std::string::npos ? "" : line.substr(open + 1);
    path = path.substr(0, path.find('"'));
    names.push_back(call);
    paths.push_back(path);
    if (call == "openat" && InLibraryFolder(path) && path.find(".so") != std::string::npos)
      loaderEnd = paths.size();
  }
  std::fclose(file);
  for (size_t i = 0; i < paths.size(); ++i) {
    if (OfCLibrary(paths[i]) || (i < loaderEnd && InLibraryFolder(paths[i]))) continue;
    calls.files.push_back(names[i] + " " + paths[i]);
  }
  return calls;
}

struct OrderCase {
  const char* name;
  std::vector<std::string> args;  // after the program
};

void PrintTo(const OrderCase& row, std::ostream* os) {
  *os << row.name;
}

class DropOrderTest : public ::testing::TestWithParam<OrderCase> {};

// Every way of starting q47 gives up a lent right before it opens any file
// (the settings, a record, the time zone, an output): a file opened with a
// borrowed identity could be one its user may not read or write. Run by
// root, the copy is setuid root (or has the file capability) and strace
// starts it as nobody, so it runs as the installed program does for a
// group member; run by another user, the program starts as that user.
// Standard input is at its end, so the console and the live view end once
// started.
TEST_P(DropOrderTest, OpensNoFileBeforeTheRightIsGivenUp) {
  if (std::string(Q47_STRACE).empty()) GTEST_SKIP() << "no strace (Debian package strace)";
  if (std::system((std::string(Q47_STRACE) + " -o /dev/null true").c_str()) != 0)
    GTEST_SKIP() << "strace cannot trace here (ptrace refused)";
  Sandbox box;
  std::string why;
  fs::path copy;
  for (Right right : {Right::setuidRoot, Right::fileCapability, Right::none}) {
    if (geteuid() == 0 || right == Right::none) copy = Install(box, Q47_PROGRAM, right, why);
    if (!copy.empty()) break;
  }
  ASSERT_FALSE(copy.empty()) << why;
  std::ofstream(box.work / "in.csv") << "0,0.000010000,0,0,1,0.000000,32768,0\n";
  chmod((box.work / "in.csv").c_str(), 0644);

  fs::path log = box.root / "strace.log";
  std::vector<std::string> args = {Q47_STRACE,   "-f",         "-qq",
                                   "-o",         log.string(), "-E",
                                   "TERM=xterm", "-e",         "trace=%file,ioperm,setresuid"};
  if (geteuid() == 0) args.insert(args.end(), {"-u", "nobody"});
  args.push_back(copy.string());
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  ExitStatusOf(StartProgramInDir(box.work.string(), args));

  EarlyCalls calls = ReadEarlyCalls(log);
  EXPECT_TRUE(calls.dropped) << "no setresuid: the privilege was never given up";
  EXPECT_TRUE(calls.portsFirst) << "the ports were not asked for before the privilege went";
  std::string files;
  for (const std::string& f : calls.files) files += "\n  " + f;
  EXPECT_TRUE(calls.files.empty()) << "touched before the right was given up:" << files;
}

INSTANTIATE_TEST_SUITE_P(
    EveryStart, DropOrderTest,
    ::testing::Values(
        OrderCase{"console", {}},
        OrderCase{"capture", {"capture", "--readings", "8", "--quiet", "--output", "r.csv"}},
        OrderCase{"captureFrom", {"capture", "--from", "in.csv", "--quiet", "--plot", "p.svg"}},
        OrderCase{"noise", {"noise", "--averagings", "1", "--readings", "8", "--quiet"}},
        OrderCase{"noiseFrom", {"noise", "--from", "in.csv", "--quiet"}},
        OrderCase{"allan", {"allan", "--readings", "16", "--quiet"}},
        OrderCase{"scan", {"scan", "--input", "0/0", "--readings", "8", "--quiet"}},
        OrderCase{"linearity", {"linearity", "--readings", "64", "--quiet"}},
        OrderCase{"sine", {"sine", "--readings", "64", "--quiet"}}, OrderCase{"scope", {"scope"}}),
    [](const ::testing::TestParamInfo<OrderCase>& row) { return row.param.name; });

}  // namespace
