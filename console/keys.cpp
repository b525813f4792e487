#include "console/keys.h"

#include <cstring>

#include "console/console.h"

namespace {

constexpr unsigned char kEsc = kKeyEscape;

DecodedKey NoKey(std::size_t consumed) {
  return DecodedKey{consumed, 0, {0, 0}, false};
}
DecodedKey OneKey(std::size_t consumed, int code) {
  return DecodedKey{consumed, 1, {code, 0}, false};
}
DecodedKey SpecialKey(std::size_t consumed, int second) {
  return DecodedKey{consumed, 2, {0, second}, false};
}
DecodedKey StatusAnswer(std::size_t consumed) {
  return DecodedKey{consumed, 0, {0, 0}, true};
}

// Bytes [0, length) hold the start of something longer: wait for more, or,
// when nothing more will come, swallow what is there.
DecodedKey CutOff(std::size_t length, bool final) {
  return final ? NoKey(length) : NoKey(0);
}

// The second code of the xterm/Linux console "ESC [ n ~" keys.
int TildeKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return kKeyHome;
    case 2:
      return kKeyInsert;
    case 3:
      return kKeyDelete;
    case 4:
    case 8:
      return kKeyEnd;
    case 5:
      return kKeyPageUp;
    case 6:
      return kKeyPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return kKeyF1 + number - 11;  // F1-F5
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return kKeyF1 + 5 + number - 17;  // F6-F10
    case 23:
      return kKeyF11;
    case 24:
      return kKeyF12;
    default:
      return 0;
  }
}

// The second code of a final letter shared by CSI and SS3 forms, 0 if none.
int LetterKey(unsigned char final) {
  switch (final) {
    case 'A':
      return kKeyUp;
    case 'B':
      return kKeyDown;
    case 'C':
      return kKeyRight;
    case 'D':
      return kKeyLeft;
    case 'H':
      return kKeyHome;
    case 'F':
      return kKeyEnd;
    case 'P':
      return kKeyF1;
    case 'Q':
      return kKeyF1 + 1;
    case 'R':
      return kKeyF1 + 2;
    case 'S':
      return kKeyF1 + 3;
    default:
      return 0;
  }
}

// The second code of a whole CSI sequence: parameters [2, end), final byte at
// `end`. Modifier parameters ("1;5") are ignored; anything but digits and ';'
// makes the sequence unknown.
int CsiKey(const unsigned char* bytes, std::size_t end) {
  int first = 0;
  bool inFirst = true;
  for (std::size_t i = 2; i < end; ++i) {
    if (bytes[i] == ';') {
      inFirst = false;
    } else if (bytes[i] >= '0' && bytes[i] <= '9') {
      if (inFirst && first < 1000) first = first * 10 + (bytes[i] - '0');
    } else {
      return 0;
    }
  }
  if (bytes[end] == '~') return TildeKey(first);
  return LetterKey(bytes[end]);
}

// The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
DecodedKey LinuxFunctionKey(std::size_t length, const unsigned char* bytes, bool final) {
  if (length < 4) return CutOff(length, final);
  if (bytes[3] >= 'A' && bytes[3] <= 'E') return SpecialKey(4, kKeyF1 + bytes[3] - 'A');
  return NoKey(4);
}

// A mode's report (DECRPM), ESC [ ? mode ; Ps $ y, final byte at `end`:
// Ps for mode 2026, synchronised output; no key either way.
DecodedKey SyncReport(const unsigned char* bytes, std::size_t end) {
  DecodedKey key = NoKey(end + 1);
  static const char kPrefix[] = "?2026;";
  std::size_t prefix = sizeof kPrefix - 1;
  if (end != 2 + prefix + 2 || std::memcmp(bytes + 2, kPrefix, prefix) != 0) return key;
  unsigned char value = bytes[2 + prefix];
  if (bytes[end - 1] == '$' && value >= '0' && value <= '4') key.syncReport = value - '0';
  return key;
}

// ESC [ parameters (0x30-0x3F), intermediates (0x20-0x2F), one final byte
// (0x40-0x7E). A stray byte ends the sequence before it, swallowed.
DecodedKey Csi(const unsigned char* bytes, std::size_t length, bool final) {
  if (length > 2 && bytes[2] == '[') return LinuxFunctionKey(length, bytes, final);
  std::size_t limit = length < kMaxSequence ? length : kMaxSequence;
  std::size_t i = 2;
  while (i < limit && bytes[i] >= 0x30 && bytes[i] <= 0x3F) ++i;
  while (i < limit && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;
  if (i == limit) return limit == kMaxSequence ? NoKey(limit) : CutOff(length, final);
  if (bytes[i] < 0x40 || bytes[i] > 0x7E) return NoKey(i);
  if (bytes[i] == 'n' && i == 3 && bytes[2] == '0') return StatusAnswer(4);
  if (bytes[i] == 'y') return SyncReport(bytes, i);
  int second = CsiKey(bytes, i);
  return second ? SpecialKey(i + 1, second) : NoKey(i + 1);
}

// ESC O and one more byte.
DecodedKey Ss3(const unsigned char* bytes, std::size_t length, bool final) {
  if (length < 3) return CutOff(length, final);
  int second = LetterKey(bytes[2]);
  return second ? SpecialKey(3, second) : NoKey(3);
}

DecodedKey Escape(const unsigned char* bytes, std::size_t length, bool final) {
  if (length == 1) return final ? OneKey(1, kEsc) : NoKey(0);
  if (bytes[1] == '[') return Csi(bytes, length, final);
  if (bytes[1] == 'O') return Ss3(bytes, length, final);
  return OneKey(1, kEsc);
}

bool Continuation(unsigned char byte) {
  return byte >= 0x80 && byte <= 0xBF;
}

// The range the second byte of a UTF-8 character may take after `lead`,
// which rules out overlong forms, surrogates and code points past U+10FFFF.
bool SecondByteFits(unsigned char lead, unsigned char byte) {
  if (lead == 0xE0) return byte >= 0xA0 && byte <= 0xBF;
  if (lead == 0xED) return byte >= 0x80 && byte <= 0x9F;
  if (lead == 0xF0) return byte >= 0x90 && byte <= 0xBF;
  if (lead == 0xF4) return byte >= 0x80 && byte <= 0x8F;
  return Continuation(byte);
}

// A multi-byte UTF-8 character is one key, its code point; a byte that
// cannot start or continue one is swallowed alone.
DecodedKey Utf8(const unsigned char* bytes, std::size_t length, bool final) {
  unsigned char lead = bytes[0];
  std::size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (lead < 0xC2 || lead > 0xF4) return NoKey(1);
  int code = lead & (0x7F >> size);
  for (std::size_t i = 1; i < size; ++i) {
    if (i == length) return CutOff(length, final);
    bool fits = i == 1 ? SecondByteFits(lead, bytes[i]) : Continuation(bytes[i]);
    if (!fits) return NoKey(i);
    code = code << 6 | (bytes[i] & 0x3F);
  }
  return OneKey(size, code);
}

}  // namespace

DecodedKey DecodeKey(const unsigned char* bytes, std::size_t length, bool final) {
  if (length == 0) return NoKey(0);
  if (bytes[0] == kEsc) return Escape(bytes, length, final);
  if (bytes[0] < 0x80) return OneKey(1, bytes[0]);
  return Utf8(bytes, length, final);
}
