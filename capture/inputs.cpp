/*
 * Reads channel/sub-channel pairs from text into a list and finds pairs in it. ParseInputs walks
 * the comma-separated items, and Item expands each one into single inputs and reports where it
 * stopped.
 */
#include "capture/inputs.h"

#include <charconv>
#include <cstring>

namespace {

// A whole number from 0 to `high` at `text`; the characters taken, 0 for none.
int SmallNumber(const char* text, int high, int& value) {
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, value);
  // from_chars accepts a minus sign, hence the test for negative values. It takes the whole run of
  // digits, so sub-channel 16 is refused, not read as 1.
  if (ptr == text || ec != std::errc() || value < 0 || value > high) return 0;
  return static_cast<int>(ptr - text);
}

// One item: "C/S" or "C/S-T"; `end` after it.
bool Item(const char* text, InputList& list, const char*& end, const char*& problem) {
  int channel, first, last;
  int n = SmallNumber(text, 3, channel);
  if (n == 0 || text[n] != '/') {
    problem = "a channel from 0 to 3, then / and a sub-channel";
    return false;
  }
  text += n + 1;
  n = SmallNumber(text, 15, first);
  if (n == 0) {
    problem = "a sub-channel from 0 to 15 after the channel";
    return false;
  }
  text += n;
  // A lone sub-channel is a range of one, so the loop below serves both forms.
  last = first;
  if (*text == '-') {
    n = SmallNumber(text + 1, 15, last);
    if (n == 0 || last < first) {
      problem = "a range of sub-channels such as 0-15";
      return false;
    }
    text += n + 1;
  }
  for (int sub = first; sub <= last; ++sub) {
    // Checked before the store: with 4 channels of 16 sub-channels and no repeats, count cannot
    // pass kMaxInputs.
    if (FindInput(list, channel, sub) >= 0) {
      problem = "an input named twice";
      return false;
    }
    list.inputs[list.count++] = Input{channel, sub};  // 64 distinct inputs at most
  }
  end = text;
  return true;
}

}  // namespace

bool ParseInputs(const char* text, InputList& list, const char*& problem) {
  list.count = 0;
  for (;;) {
    const char* end = text;
    if (!Item(text, list, end, problem)) return false;
    if (*end == '\0') return true;
    if (*end != ',') {
      problem = "inputs such as 1/3,3/14 or 0/0-15, separated by commas";
      return false;
    }
    // Another item must follow a comma, so "1/3," fails in Item.
    text = end + 1;
  }
}

int FindInput(const InputList& list, int channel, int subChannel) {
  for (int i = 0; i < list.count; ++i)
    if (list.inputs[i].channel == channel && list.inputs[i].subChannel == subChannel) return i;
  return -1;
}

int ReadInputPair(const char* text, Input& input) {
  int n = SmallNumber(text, 3, input.channel);
  if (n == 0 || text[n] != '/') return 0;
  int m = SmallNumber(text + n + 1, 15, input.subChannel);
  // For "3/12:" this is 1 + 1 + 2 = 4, the index of the colon.
  return m == 0 ? 0 : n + 1 + m;
}
