/*
 * Checks DecodeKey against a table of byte strings and against one sequence handed over in growing
 * pieces. Each table row becomes a test of its own, which makes a single call and compares every
 * field of the result that carries meaning. The decoder keeps nothing between calls, so the rows
 * need no setup and no order. The last test repeats the call on a lengthening buffer, as a caller
 * does while a sequence is still arriving.
 */
#include "console/keys.h"

#include "console/console.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct DecodeCase {
  const char* name;
  std::string bytes;
  // True says that nothing more will come, so a cut-off sequence is swallowed, not waited for: a
  // lone ESC takes 0 bytes with false, and 1 byte and key 27 with true.
  bool final;
  // With no codes expected, 0 here means the decoder waits for more, while a positive count means
  // it swallowed those bytes without a key.
  std::size_t consumed;
  // One code for a character, two for a special key (0, then its second code), empty for no key.
  std::vector<int> codes;
  bool answer = false;  // a terminal's status answer, no key
  // No report has to be -1, since 0 is a real answer: mode not known.
  int syncReport = -1;  // its report of synchronised output, no key
};

// Bytes left over after the key show where decoding stops: StrayByteEndsCsi takes ESC [ 1 and
// leaves the second ESC to begin the next key. The overlong row holds 72 bytes, of which
// kMaxSequence, 64, are taken. Literals such as "\xff" "a" are split because a hex escape would
// otherwise take the letter a as another digit.
const DecodeCase kCases[] = {
    {"PlainLetter", "a", false, 1, {'a'}},
    {"EnterIsCarriageReturn", "\r", false, 1, {13}},
    {"BackspaceDel", "\x7f", false, 1, {127}},
    {"OnlyFirstKeyTaken", "ab", false, 1, {'a'}},
    {"UpCsi", "\x1b[A", false, 3, {0, 72}},
    {"DownCsi", "\x1b[B", false, 3, {0, 80}},
    {"RightCsi", "\x1b[C", false, 3, {0, 77}},
    {"LeftCsi", "\x1b[D", false, 3, {0, 75}},
    {"UpSs3", "\x1bOA", false, 3, {0, 72}},
    {"DownSs3", "\x1bOB", false, 3, {0, 80}},
    {"RightSs3", "\x1bOC", false, 3, {0, 77}},
    {"LeftSs3", "\x1bOD", false, 3, {0, 75}},
    {"CtrlUpModifierIgnored", "\x1b[1;5A", false, 6, {0, 72}},
    {"HomeCsiH", "\x1b[H", false, 3, {0, 71}},
    {"HomeSs3H", "\x1bOH", false, 3, {0, 71}},
    {"HomeTilde1", "\x1b[1~", false, 4, {0, 71}},
    {"HomeTilde7", "\x1b[7~", false, 4, {0, 71}},
    {"EndCsiF", "\x1b[F", false, 3, {0, 79}},
    {"EndSs3F", "\x1bOF", false, 3, {0, 79}},
    {"EndTilde4", "\x1b[4~", false, 4, {0, 79}},
    {"EndTilde8", "\x1b[8~", false, 4, {0, 79}},
    {"Ins", "\x1b[2~", false, 4, {0, 82}},
    {"Del", "\x1b[3~", false, 4, {0, 83}},
    {"PgUp", "\x1b[5~", false, 4, {0, 73}},
    {"PgDn", "\x1b[6~", false, 4, {0, 81}},
    {"F1Xterm", "\x1bOP", false, 3, {0, 59}},
    {"F2Xterm", "\x1bOQ", false, 3, {0, 60}},
    {"F3Xterm", "\x1bOR", false, 3, {0, 61}},
    {"F4Xterm", "\x1bOS", false, 3, {0, 62}},
    {"F1XtermShifted", "\x1b[1;2P", false, 6, {0, 59}},
    {"F1Tilde11", "\x1b[11~", false, 5, {0, 59}},
    {"F4Tilde14", "\x1b[14~", false, 5, {0, 62}},
    {"F5Xterm", "\x1b[15~", false, 5, {0, 63}},
    {"F6", "\x1b[17~", false, 5, {0, 64}},
    {"F7", "\x1b[18~", false, 5, {0, 65}},
    {"F8", "\x1b[19~", false, 5, {0, 66}},
    {"F9", "\x1b[20~", false, 5, {0, 67}},
    {"F10", "\x1b[21~", false, 5, {0, 68}},
    {"F11", "\x1b[23~", false, 5, {0, 133}},
    {"F12", "\x1b[24~", false, 5, {0, 134}},
    {"F1LinuxConsole", "\x1b[[A", false, 4, {0, 59}},
    {"F2LinuxConsole", "\x1b[[B", false, 4, {0, 60}},
    {"F5LinuxConsole", "\x1b[[E", false, 4, {0, 63}},
    {"UnknownLinuxForm", "\x1b[[Z", false, 4, {}},
    {"UnknownCsiSwallowed", "\x1b[99~x", false, 5, {}},
    {"UnknownCsiFinal", "\x1b[Z", false, 3, {}},
    {"PrivateCsiSwallowed", "\x1b[<0;1;2M", false, 9, {}},
    {"UnknownSs3Swallowed", "\x1bOZ", false, 3, {}},
    {"StrayByteEndsCsi", "\x1b[1\x1b[A", false, 3, {}},
    {"CutOffCsiSwallowedAtFinal", "\x1b[1;", true, 4, {}},
    {"CutOffCsiWaits", "\x1b[1;", false, 0, {}},
    {"CsiIntroducerWaits", "\x1b[", false, 0, {}},
    {"CutOffSs3Swallowed", "\x1bO", true, 2, {}},
    {"CutOffLinuxFormWaits", "\x1b[[", false, 0, {}},
    {"OverlongCsiSwallowedAt64", "\x1b[" + std::string(70, '1'), false, 64, {}},
    {"LoneEscapeWaits", "\x1b", false, 0, {}},
    {"LoneEscapeAtFinal", "\x1b", true, 1, {27}},
    {"EscapeThenLetter", "\x1bx", false, 1, {27}},
    {"EscapeThenEscape", "\x1b\x1b", false, 1, {27}},
    {"Utf8TwoBytes", "\xc3\xa9", false, 2, {0xE9}},
    {"Utf8ThreeBytes", "\xe2\x82\xac", false, 3, {0x20AC}},
    {"Utf8FourBytes", "\xf0\x9f\x98\x80", false, 4, {0x1F600}},
    {"Utf8IncompleteWaits", "\xe2\x82", false, 0, {}},
    {"Utf8CutOffSwallowed", "\xe2\x82", true, 2, {}},
    {"InvalidByteSwallowed",
     "\xff"
     "a",
     false,
     1,
     {}},
    {"LoneContinuationSwallowed", "\x80", false, 1, {}},
    {"OverlongSwallowed", "\xc0\xaf", false, 1, {}},
    {"SurrogateSwallowed", "\xed\xa0\x80", false, 1, {}},
    {"OverlongThreeBytesSwallowed", "\xe0\x80\xaf", false, 1, {}},
    {"LastCodePoint", "\xf4\x8f\xbf\xbf", false, 4, {0x10FFFF}},
    {"PastLastCodePointSwallowed", "\xf4\x90\x80\x80", false, 1, {}},
    {"BrokenContinuationSwallowed",
     "\xe2\x82"
     "a",
     false,
     2,
     {}},
    {"NothingYet", "", false, 0, {}},
    {"StatusAnswer", "\x1b[0nx", false, 4, {}, true},
    {"StatusAnswerCutOffWaits", "\x1b[0", false, 0, {}},
    {"OtherStatusReportIsNoAnswer", "\x1b[3n", false, 4, {}},
    {"SyncReportReset", "\x1b[?2026;2$yx", false, 11, {}, false, 2},
    {"SyncReportNotKnown", "\x1b[?2026;0$y", false, 11, {}, false, 0},
    {"SyncReportCutOffWaits", "\x1b[?2026;2$", false, 0, {}},
    {"OtherModesReportIsNoSyncReport", "\x1b[?2027;2$y", false, 11, {}},
    {"SyncReportWithoutDollarIsNone", "\x1b[?2026;2y", false, 10, {}},
    {"LongerParameterIsNoAnswer", "\x1b[10n", false, 5, {}},
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name on a failure;
// without it the struct would be printed as raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << c.name;
}

class DecodeKeyTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeKeyTest, Decodes) {
  const DecodeCase& c = GetParam();
  DecodedKey key =
      DecodeKey(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), c.final);
  EXPECT_EQ(key.consumed, c.consumed);
  // Only the first count slots are keys, the rest are filler zeros, so comparing vectors checks
  // the number of codes along with their values.
  std::vector<int> codes(key.codes, key.codes + key.count);
  EXPECT_EQ(codes, c.codes);
  EXPECT_EQ(key.answer, c.answer);
  // Checked for every row, so a key or an unknown sequence wrongly marked as a report fails too.
  EXPECT_EQ(key.syncReport, c.syncReport);
}

INSTANTIATE_TEST_SUITE_P(Bytes, DecodeKeyTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DecodeCase>& row) {
                           // GoogleTest accepts only letters, digits and underscores here, and
                           // each row's name must be unique.
                           return std::string(row.param.name);
                         });

// Whatever a sequence's prefix, the decoder either waits or takes bytes; fed
// the bytes one at a time it ends on the same key as fed them all at once.
TEST(DecodeKeyTest, PrefixesWaitThenDecodeWhole) {
  const std::string sequence = "\x1b[24~";
  const auto* bytes = reinterpret_cast<const unsigned char*>(sequence.data());
  // Lengths 1 to 4 all start at the same byte, because a result of 0 consumed leaves the caller
  // holding everything. With final true the first would already be Escape.
  for (std::size_t length = 1; length < sequence.size(); ++length)
    EXPECT_EQ(DecodeKey(bytes, length, false).consumed, 0u) << length;
  // Still not final: the closing ~ completes the sequence by itself, and 24 selects F12.
  DecodedKey key = DecodeKey(bytes, sequence.size(), false);
  EXPECT_EQ(key.consumed, sequence.size());
  EXPECT_EQ(key.codes[1], kKeyF12);
}

}  // namespace
