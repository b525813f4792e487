/*
 * Builds the settings text in two steps, lines and then joining, so that a caller can change
 * single lines between them.
 */
#include "testing/settings_file.h"

std::vector<std::string> SettingsFileLines(unsigned adc, unsigned averaging, unsigned controlCode) {
  std::vector<std::string> lines = {
      std::to_string(adc),        "10000.000000", std::to_string(averaging), "0", "1", "100",
      std::to_string(controlCode)};
  lines.resize(kSettingsFileLines, "0");
  return lines;
}

std::string JoinedSettingsLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// With the defaults, 22 characters, 67 zeros and 74 CR LF pairs make 237 bytes.
std::string SettingsFileText(unsigned adc, unsigned averaging, unsigned controlCode) {
  return JoinedSettingsLines(SettingsFileLines(adc, averaging, controlCode));
}
