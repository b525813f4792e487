/*
 * Starts a program with its standard streams redirected and reads back how it ended; a failed
 * chdir or exec shows as exit status 127.
 */
#include "testing/program_run.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "board/sim_board.h"

pid_t StartProgramInDir(const std::string& dir, std::vector<std::string> args, int errFd,
                        int outFd) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid != 0) return pid;
  // Comes before the opens, whose relative names then land in `dir`; a relative program path is
  // also resolved from there.
  if (chdir(dir.c_str()) != 0) _exit(127);
  int out = open("stdout", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int err = open("stderr", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int none = open("/dev/null", O_RDONLY);
  dup2(none, 0);
  dup2(outFd >= 0 ? outFd : out, 1);
  dup2(errFd >= 0 ? errFd : err, 2);
  // For -2 the dup2 above has put the file on this descriptor, so it is closed again here.
  if (outFd == -2) close(1);
  if (errFd == -2) close(2);
  execv(argv[0], argv.data());
  _exit(127);
}

int ExitStatusOf(pid_t pid) {
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void UseSteppedSimClock(bool stepped) {
  if (stepped)
    setenv(kSimClockVariable, kSimClockStepped, 1);
  else
    unsetenv(kSimClockVariable);
}
