#include "app/app.h"
#include "app/arguments.h"

int main(int argc, char** argv) {
  int status = HandleArguments(argc, argv);
  if (status >= 0) return status;
  return RunQ47();
}
