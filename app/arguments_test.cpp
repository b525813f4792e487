// q47-sim and q47 started with arguments, as a shell starts them: what each
// command line writes where, and its exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

extern char** environ;

namespace {

struct Outcome {
  int status;  // the exit status, or -1 when it did not exit
  std::string out;
  std::string err;
};

std::string Slurp(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Runs `program` with `args` in a fresh directory, standard input /dev/null,
// standard output to a file there or, when `unwritable`, to a descriptor
// open for reading only, on which every write fails; descriptor `closed`
// (0 to 2, or -1 for none) is closed instead.
Outcome Start(const std::string& program, const std::vector<std::string>& args,
              bool unwritable = false, int closed = -1) {
  std::string dir = MakeTempDir("q47-arguments-");
  EXPECT_NE(dir, "");
  std::string out = dir + "/out";
  std::string err = dir + "/err";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (unwritable)
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_RDONLY, 0);
  else
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (closed >= 0) posix_spawn_file_actions_addclose(&actions, closed);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  Outcome outcome{-1, "", ""};
  pid_t pid;
  int wait = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0 &&
      waitpid(pid, &wait, 0) == pid && WIFEXITED(wait))
    outcome.status = WEXITSTATUS(wait);
  posix_spawn_file_actions_destroy(&actions);
  outcome.out = Slurp(out);
  outcome.err = Slurp(err);
  unlink(out.c_str());
  unlink(err.c_str());
  if (rmdir(dir.c_str()) != 0) {
    ADD_FAILURE() << "the program left a file behind";
    RemoveTempDir(dir);
  }
  return outcome;
}

std::string Name(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

struct ArgumentCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  bool help;              // the usage goes to standard output
  const char* complaint;  // the first line on standard error, or null
};

void PrintTo(const ArgumentCase& c, std::ostream* os) {
  *os << c.name;
}

const ArgumentCase kCases[] = {
    {"Help", {"--help"}, 0, true, nullptr},
    {"Unknown", {"foo"}, 2, false, "unexpected argument 'foo'"},
    {"ShortHelpIsNotTaken", {"-h"}, 2, false, "unexpected argument '-h'"},
    {"PrefixOfAnOption", {"--vers"}, 2, false, "unexpected argument '--vers'"},
    {"EmptyArgument", {""}, 2, false, "unexpected argument ''"},
    {"HelpWithMore", {"--help", "x"}, 2, false, "unexpected argument 'x'"},
    {"TwoUnknown", {"a", "b"}, 2, false, "unexpected argument 'a'"},
};

std::vector<std::string> Programs() {
  std::vector<std::string> programs{Q47_SIM_PATH};
  if (*Q47_PATH) programs.push_back(Q47_PATH);  // built on x86 Linux only
  return programs;
}

class ArgumentTable : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(ArgumentTable, WritesTheUsageWhereItBelongs) {
  const ArgumentCase& c = GetParam();
  for (const std::string& program : Programs()) {
    SCOPED_TRACE(program);
    Outcome run = Start(program, c.args);
    std::string usage = "Usage: " + Name(program) + "\n";
    EXPECT_EQ(run.status, c.status);
    // Neither the terminal nor the screens: no escape sequence anywhere.
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
    if (c.help) {
      EXPECT_EQ(run.out.rfind(usage, 0), 0u) << run.out;
      EXPECT_NE(run.out.find("Polled mode:"), std::string::npos);
      EXPECT_NE(run.out.find(Name(program) + " capture [options]"), std::string::npos);
      EXPECT_NE(run.out.find(Name(program) + " scope "), std::string::npos);
      // Ways to the manual page that work installed and in the source tree.
      EXPECT_NE(run.out.find(" man q47 "), std::string::npos) << run.out;
      EXPECT_NE(run.out.find(" man ./doc/q47.1\n"), std::string::npos) << run.out;
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(run.out, "");
      std::string first = Name(program) + ": " + c.complaint + "\n";
      EXPECT_EQ(run.err.rfind(first, 0), 0u) << run.err;
      EXPECT_NE(run.err.find(usage), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(Name(program) + " --help"), std::string::npos) << run.err;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CommandLines, ArgumentTable, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Arguments, VersionIsTheNameAndTheProjectVersion) {
  for (const std::string& program : Programs()) {
    Outcome run = Start(program, {"--version"});
    EXPECT_EQ(run.status, 0) << program;
    EXPECT_EQ(run.out, Name(program) + " " + Q47_VERSION + "\n");
    EXPECT_EQ(run.err, "");
  }
}

// Only q47-sim's bus can be told to float and its inputs given a generator;
// q47 neither offers nor takes either.
TEST(Arguments, BoardOptionsAreOfferedByTheSimulatedBoardOnly) {
  Outcome sim = Start(Q47_SIM_PATH, {"--help"});
  EXPECT_NE(sim.out.find("q47-sim [--floating-bus] [--generator IN=SHAPE:AMPLITUDE:FREQUENCY]"),
            std::string::npos)
      << sim.out;
  EXPECT_NE(sim.out.find("such as 3/11=sine:4.5V:13Hz"), std::string::npos) << sim.out;
  Outcome extra = Start(Q47_SIM_PATH, {"--floating-bus", "x"});
  EXPECT_EQ(extra.status, 2);
  EXPECT_EQ(extra.err.rfind("q47-sim: unexpected argument 'x'\n", 0), 0u) << extra.err;
  Outcome bad = Start(Q47_SIM_PATH, {"--generator=3/11=sine:4.5V", "--floating-bus"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err.rfind("q47-sim: --generator '3/11=sine:4.5V': IN=SHAPE:AMPLITUDE:FREQUENCY", 0),
            0u)
      << bad.err;
  Outcome twice = Start(Q47_SIM_PATH, {"--generator", "0/1=dc:1V", "--generator", "0/1=dc:2V"});
  EXPECT_EQ(twice.status, 2);
  EXPECT_EQ(twice.err.rfind("q47-sim: --generator '0/1=dc:2V': that input has a generator", 0), 0u)
      << twice.err;
  Outcome missing = Start(Q47_SIM_PATH, {"--generator"});
  EXPECT_EQ(missing.err.rfind("q47-sim: unexpected argument '--generator'\n", 0), 0u)
      << missing.err;
  if (!*Q47_PATH) return;
  Outcome real = Start(Q47_PATH, {"--help"});
  EXPECT_EQ(real.out.find("floating"), std::string::npos) << real.out;
  EXPECT_EQ(real.out.find("generator"), std::string::npos) << real.out;
  struct Refusal {
    std::vector<std::string> args;
    const char* said;
  };
  const Refusal kRefusals[] = {
      {{"--floating-bus"}, "q47: --floating-bus is only for q47-sim's simulated bus\n"},
      {{"--generator", "3/11=sine:4.5V:13Hz"},
       "q47: --generator is only for q47-sim's simulated board\n"},
  };
  for (const Refusal& r : kRefusals) {
    Outcome refused = Start(Q47_PATH, r.args);
    EXPECT_EQ(refused.status, 2) << r.said;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err.rfind(r.said, 0), 0u) << refused.err;
  }
}

TEST(Arguments, HelpThatCannotBeWrittenFails) {
  Outcome run = Start(Q47_SIM_PATH, {"--help"}, true);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "q47-sim: cannot write to standard output\n");
}

// A closed output is one that cannot be written, not one that takes all;
// a closed input does not matter to the help.
TEST(Arguments, HelpWithAStandardDescriptorClosed) {
  Outcome outputClosed = Start(Q47_SIM_PATH, {"--help"}, false, 1);
  EXPECT_EQ(outputClosed.status, 1);
  EXPECT_EQ(outputClosed.err, "q47-sim: cannot write to standard output\n");
  Outcome inputClosed = Start(Q47_SIM_PATH, {"--help"}, false, 0);
  EXPECT_EQ(inputClosed.status, 0);
  EXPECT_EQ(inputClosed.out.rfind("Usage: q47-sim\n", 0), 0u) << inputClosed.out;
}

}  // namespace
