/*
 * Drops the code_sum field from a CSV text: the first line that is neither empty nor begins with
 * '#' gives the column's position, and later rows lose the field at that position.
 */
#include "testing/older_rows.h"

#include <sstream>

namespace {

// `line` without its field number `column` (0 the first), commas between.
std::string WithoutField(const std::string& line, int column) {
  size_t begin = 0;
  for (int i = 0; i < column && begin != std::string::npos; ++i) {
    begin = line.find(',', begin);
    if (begin != std::string::npos) ++begin;
  }
  if (begin == std::string::npos) return line;
  size_t end = line.find(',', begin);
  // The last field goes together with the comma before it: field 2 of "a,b,c" leaves "a,b".
  if (end == std::string::npos) return begin == 0 ? "" : line.substr(0, begin - 1);
  return line.substr(0, begin) + line.substr(end + 1);
}

}  // namespace

std::string WithoutCodeSums(const std::string& csv) {
  std::istringstream in(csv);
  std::string line, out;
  int column = -1;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#' && column < 0) {  // the column names
      std::istringstream names(line);
      std::string name;
      for (int i = 0; std::getline(names, name, ','); ++i)
        if (name == "code_sum") column = i;
      if (column < 0) return csv;
    }
    out += (line.empty() || line[0] == '#' ? line : WithoutField(line, column)) + "\n";
  }
  return out;
}
