// The inputs a capture reads in turn, as typed after --input: channel/
// sub-channel pairs separated by commas, a sub-channel also as a range
// ("1/3,3/14", "0/0-15").
#pragma once

constexpr int kMaxInputs = 64;  // every channel and sub-channel once

struct Input {
  int channel;     // 0 to 3
  int subChannel;  // 0 to 15
};

struct InputList {
  Input inputs[kMaxInputs];
  int count = 0;
};

// Reads `text` into `list`; false with `problem` naming what is wrong (a
// channel out of range, a pair named twice, ...).
bool ParseInputs(const char* text, InputList& list, const char*& problem);

// The index of the input in `list`, or -1.
int FindInput(const InputList& list, int channel, int subChannel);

// Reads "C/S" at the front of `text` (as in a limit's "3/12:"): the pair
// and the characters it took, 0 when there is no pair there.
int ReadInputPair(const char* text, Input& input);
