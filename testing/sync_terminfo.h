// A terminfo entry with synchronised output, as no entry of the database in
// use has one yet: "q47-sync", xterm with a Sync capability (the update
// begun by ESC [ ? 2026 h and ended by ESC [ ? 2026 l), compiled with tic.
#pragma once

#include <string>

extern const char kSyncTerm[];

// Compiles the entry into a new directory, to be named by TERMINFO and
// removed with RemoveTempDir; "" when it cannot be made.
std::string CompileSyncTerminfo();
