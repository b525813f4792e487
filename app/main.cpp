/*
 * Picks what runs: a subcommand named by the first word, else the console program unless
 * HandleArguments returns a status.
 */
#include <cstring>

#include "app/app.h"
#include "app/arguments.h"
#include "app/descriptors.h"
#include "characterise/run_engine.h"
#include "scope/scope.h"

int main(int argc, char** argv) {
  if (!OpenClosedStandardDescriptors()) return 1;
  const char* slash = std::strrchr(argv[0], '/');
  const char* program = slash ? slash + 1 : argv[0];
  // The subcommand word becomes the callee's argv[0], so its options start at 1.
  if (argc > 1 && IsAnalysisSubcommand(argv[1])) return RunAnalysis(program, argc - 1, argv + 1);
  if (argc > 1 && std::strcmp(argv[1], "scope") == 0) return RunScope(program, argc - 1, argv + 1);
  int status = HandleArguments(argc, argv);
  if (status >= 0) return status;
  return RunQ47();
}
