// as_nobody PROGRAM [ARG...]: runs PROGRAM as the user nobody (uid and gid
// 65534, no supplementary groups), as a bench user would start it. Must be
// started by root. Exit status 126 when the ids could not be taken, 127
// when PROGRAM could not be run.
#include <grp.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: as_nobody PROGRAM [ARG...]\n");
    return 2;
  }
  if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
    std::perror("as_nobody");
    return 126;
  }
  execv(argv[1], argv + 1);
  std::perror(argv[1]);
  return 127;
}
