#include "config/settings.h"

#include <cstdio>
#include <cstring>

#include "config/paths.h"
#include "config/save.h"
#include "config/scan.h"

Settings settings;

namespace {

constexpr char kFileName[] = "Q47ewin.cfg";
constexpr int kLines = 74;
constexpr int kLineBuffer = 80;   // so at most 79 characters a line
constexpr int kLongestLine = 78;  // characters before the line end that read back whole
constexpr int kControlCodeLine = 6;
constexpr int kFirstCCodeLine = 7;
constexpr int kEndOfFile = 0x1A;

// The file as text mode reads it: carriage returns dropped, 0x1A the end.
struct TextFile {
  std::FILE* file;
  bool ended;
};

// Reads the next line into `line` as fgets does on an 80-byte buffer: up to
// and with its line feed, at most 79 characters. With nothing left to read,
// returns false and leaves `line` as it was.
bool ReadFileLine(TextFile& text, char (&line)[kLineBuffer]) {
  int count = 0;
  while (!text.ended && count < kLineBuffer - 1) {
    int c = std::getc(text.file);
    if (c == EOF || c == kEndOfFile) {
      text.ended = true;
    } else if (c != '\r') {
      line[count++] = static_cast<char>(c);
      if (c == '\n') break;
    }
  }
  if (count == 0) return false;
  line[count] = '\0';
  return true;
}

// The unsigned field on a line read with "%u" (or "%lu").
uint32_t& UnsignedField(int index) {
  switch (index) {
    case 0:
      return settings.adc;
    case 2:
      return settings.averaging;
    case 3:
      return settings.heldA;
    case 4:
      return settings.heldB;
    case 5:
      return settings.heldC;
    case kLines - 2:
    case kLines - 1:
      return settings.heldTail;
    default:
      return settings.cCode[index - kFirstCCodeLine];
  }
}

// Converts a line into its field; where it holds no number the field keeps
// its value.
void ConvertLine(int index, const char* line) {
  if (index == 1) {
    ScanDouble(line, settings.hertzRate);
  } else if (index == kControlCodeLine) {
    uint32_t code;
    if (ScanUnsigned(line, code)) settings.controlCode = static_cast<uint8_t>(code & 0xFF);
  } else {
    ScanUnsigned(line, UnsignedField(index));
  }
}

void SetDefaults() {
  settings = Settings{};
  settings.adc = 600;
  settings.hertzRate = 10000.0;
  settings.averaging = 1;
  settings.heldB = 1;
  settings.heldC = 100;
}

// The text of the file, at most this long: 73 lines of a 32-bit number and
// one of a double, each with CR LF.
constexpr int kFileSize = 73 * 12 + kLongestLine + 2;

struct FileText {
  char bytes[kFileSize + 1];
  std::size_t length;
};

void AppendLine(FileText& text, const char* line) {
  int written =
      std::snprintf(text.bytes + text.length, sizeof text.bytes - text.length, "%s\r\n", line);
  text.length += static_cast<std::size_t>(written);
}

void AppendUnsigned(FileText& text, unsigned long value) {
  char line[16];
  std::snprintf(line, sizeof line, "%lu", value);
  AppendLine(text, line);
}

// Six decimals, as the other program writes it; a value too large for that
// to fit on a line is written in exponent form, with every digit, so that it
// reads back as it was instead of spilling into the following lines.
void AppendDouble(FileText& text, double value) {
  char line[512];
  int length = std::snprintf(line, sizeof line, "%f", value);
  if (length > kLongestLine) std::snprintf(line, sizeof line, "%.17g", value);
  AppendLine(text, line);
}

void FormatSettings(FileText& text) {
  text.length = 0;
  AppendUnsigned(text, settings.adc);
  AppendDouble(text, settings.hertzRate);
  AppendUnsigned(text, settings.averaging);
  AppendUnsigned(text, settings.heldA);
  AppendUnsigned(text, settings.heldB);
  AppendUnsigned(text, settings.heldC);
  AppendUnsigned(text, settings.controlCode);
  for (uint32_t code : settings.cCode) AppendUnsigned(text, code);
  AppendUnsigned(text, settings.heldTail);
  AppendUnsigned(text, settings.heldTail);
}

}  // namespace

// What is not a regular file (a directory, a FIFO, a device such as the
// terminal) counts as a file that cannot be opened, and is never read.
int16_t ReadConfig() {
  TextFile text = {OpenRegularFile(kFileName), false};
  if (text.file == nullptr) {
    SetDefaults();
    return 0;
  }
  char line[kLineBuffer] = "";
  for (int index = 0; index < kLines; ++index) {
    ReadFileLine(text, line);
    ConvertLine(index, line);
  }
  std::fclose(text.file);
  return 1;
}

int16_t WriteConfig() {
  FileText text;
  FormatSettings(text);
  return SaveFile(kFileName, text.bytes, text.length) ? 1 : 0;
}
