/*
 * Takes a run's outputs from their names in the options to closed files. OpenOutputs opens the
 * files, settles where the report goes, compares the files with each other and with the one being
 * read, and only then empties them; emptying sooner could destroy the input. Readings then pass
 * through StartRows, PutRow and CloseRows to the chosen module, and write failures come back
 * through each OutFile's `error`.
 */
#include "capture/outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

#include "capture/session.h"

namespace {

// lstat does not follow a link, so a link whose target is missing counts as existing, and the file
// made through it is not removed later.
bool Exists(const char* name) {
  struct stat status;
  return std::strcmp(name, "-") != 0 && lstat(name, &status) == 0;
}

bool OpenOne(OutFile& out, const char* name, bool& created) {
  // Must be asked before the open, which creates the file and would make the answer always false.
  created = !Exists(name) && std::strcmp(name, "-") != 0;
  if (OpenOutFile(out, name)) return true;
  created = false;
  Complain({"cannot write ", OutputName(name), ": ", std::strerror(out.error)});
  return false;
}

// A file this run created for `out` goes again when another output fails,
// so that no empty file is left behind; only while `name` still names it.
void RemoveCreated(const OutFile& out, const char* name, bool created) {
  struct stat status;
  if (created && out.regular && lstat(name, &status) == 0 && status.st_dev == out.device &&
      status.st_ino == out.inode)
    unlink(name);
}

void CloseAll(Outputs& o) {
  // Removal comes before closing: while the descriptor is open its inode number cannot pass to
  // another file, so the comparison in RemoveCreated holds.
  RemoveCreated(o.rows, o.rowsName, o.rowsCreated);
  RemoveCreated(o.plot, o.plotName, o.plotCreated);
  CloseOutFile(o.rows);
  CloseOutFile(o.plot);
}

bool Refuse(Outputs& o, const char* a, const char* b) {
  Complain({OutputName(a), " and ", OutputName(b), " are the same file: give two"});
  CloseAll(o);
  return false;
}

// No output may be another one, nor the file standard output is when the
// report goes there.
bool Distinct(Outputs& o) {
  bool hasRows = o.rowsName != nullptr, hasPlot = o.plotName != nullptr;
  if (hasRows && hasPlot && SameOutFile(o.rows, o.plot)) return Refuse(o, o.rowsName, o.plotName);
  struct stat read;
  // stat follows links here, so an input given through a link is compared by the file it leads to.
  if (o.readName && std::strcmp(o.readName, "-") != 0 && stat(o.readName, &read) == 0) {
    for (const OutFile* out : {&o.rows, &o.plot}) {
      const char* name = out == &o.rows ? o.rowsName : o.plotName;
      if (name && out->regular && out->device == read.st_dev && out->inode == read.st_ino)
        return Refuse(o, o.readName, name);
    }
  }
  // Standard output is then itself the rows or the plot, and would match its own descriptor below.
  if (o.reportOnStderr) return true;
  if (hasRows && IsFdOf(o.rows, STDOUT_FILENO)) return Refuse(o, o.rowsName, "-");
  if (hasPlot && IsFdOf(o.plot, STDOUT_FILENO)) return Refuse(o, o.plotName, "-");
  return true;
}

}  // namespace

const char* OutputName(const char* name) {
  return std::strcmp(name, "-") == 0 ? "the standard output" : name;
}

int OpenOutputs(Outputs& o, const CaptureOptions& options) {
  o.readName = options.from;
  o.rowsModule = FindOutputModule(options.format);
  o.rowsName = options.output;
  o.plotName = options.plot;
  // Both are reset before either is opened, so that CloseAll can run on an output that was never
  // opened.
  UseOutFd(o.rows, -1);
  UseOutFd(o.plot, -1);
  o.rowsCreated = o.plotCreated = false;
  if (o.rowsName && !OpenOne(o.rows, o.rowsName, o.rowsCreated)) return kExitUsage;
  if (o.plotName && !OpenOne(o.plot, o.plotName, o.plotCreated)) {
    CloseAll(o);
    return kExitUsage;
  }
  bool rowsOnStdout = o.rowsName && o.rows.fd == STDOUT_FILENO;
  bool plotOnStdout = o.plotName && o.plot.fd == STDOUT_FILENO;
  o.reportOnStderr = rowsOnStdout || plotOnStdout;
  UseOutFd(o.report, o.reportOnStderr ? STDERR_FILENO : STDOUT_FILENO);
  // On false, Refuse has already given the message and closed both files.
  if (!Distinct(o)) return kExitUsage;
  if ((o.rowsName && !StartOutFile(o.rows)) || (o.plotName && !StartOutFile(o.plot))) {
    // The plot is not tried once the rows have failed, so an error on the rows tells which name to
    // give.
    const char* name = o.rows.error ? o.rowsName : o.plotName;
    Complain({"cannot write ", OutputName(name), ": ",
              std::strerror(o.rows.error ? o.rows.error : o.plot.error)});
    CloseAll(o);
    return kExitUsage;
  }
  return 0;
}

int WriteReport(Outputs& o, ReportWriter writer, void* context, bool& written) {
  o.reportLost = false;
  // `writer` may run twice with the same `context`, so it must not use it up. The count returned
  // is that of the first run.
  int failed = writer(o.report, context);
  written = FlushOut(o.report);
  if (written) return failed;
  Complain({"cannot write the standard output: ", std::strerror(o.report.error)});
  // This also clears the error, without which WriteBuffer would discard the second copy.
  UseOutFd(o.report, STDERR_FILENO);
  o.reportLost = true;
  writer(o.report, context);
  FlushOut(o.report);
  return failed;
}

bool CloseOutput(OutFile& out, const char* name) {
  if (CloseOutFile(out)) return true;
  Complain({"cannot write ", OutputName(name), ": ", std::strerror(out.error)});
  return false;
}

void StartRows(Outputs& o, const RowsHeader& header, bool withHeader) {
  if (!o.rowsName) return;
  o.rowsModule->init(o.rows, header, withHeader);
  // A reader on a stream sees the header at once, whatever the format.
  if (o.rows.stream) FlushOut(o.rows);
}

bool PutRow(Outputs& o, const CsvRow& row) {
  if (!o.rowsName) return true;
  o.rowsModule->receive(o.rows, row);
  EndRecord(o.rows);  // a stream's reader is not kept waiting on any format
  return o.rows.error == 0;
}

bool CloseRows(Outputs& o) {
  if (!o.rowsName) return true;
  // A cleanup that fails has set the file's error, which the close then names.
  bool cleaned = !o.rowsModule->cleanup || o.rowsModule->cleanup(o.rows);
  // The close stands first in the condition, so that the file is closed even when the cleanup
  // failed.
  return CloseOutput(o.rows, o.rowsName) && cleaned;
}
