/*
 * Checks the locale parsing against a table of names, then the precedence of the three variables
 * by setting them from weakest to strongest. The second test works on the process's real
 * environment and leaves all three unset.
 */
#include "console/charset.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

TEST(LocaleIsUtf8, NamesTheCodesetAfterTheDot) {
  struct Case {
    const char* locale;
    bool utf8;
  } cases[] = {
      {"en_GB.UTF-8", true},       {"C.UTF-8", true},    {"de_DE.utf8", true}, {"C.utf8", true},
      {"sr_RS.UTF-8@latin", true}, {"en_US", false},     {"C", false},         {"POSIX", false},
      {"en_US.ISO-8859-1", false}, {"xx.UTF-80", false}, {"UTF-8", false},     {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(LocaleIsUtf8(c.locale), c.utf8) << c.locale;
  EXPECT_FALSE(LocaleIsUtf8(nullptr));
}

// The first of LC_ALL, LC_CTYPE and LANG that is set and not empty counts.
TEST(CharacterLocale, FirstSetOfTheThree) {
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  unsetenv("LANG");
  EXPECT_EQ(CharacterLocale(), nullptr);
  EXPECT_FALSE(TerminalSpeaksUtf8());
  setenv("LANG", "en_GB.UTF-8", 1);
  EXPECT_TRUE(TerminalSpeaksUtf8());
  // LC_CTYPE outranks the UTF-8 LANG set above, and "C" has no dot, so the answer turns false.
  setenv("LC_CTYPE", "C", 1);
  EXPECT_FALSE(TerminalSpeaksUtf8());
  // Set but empty counts as unset, so the search falls through to LC_CTYPE.
  setenv("LC_ALL", "", 1);
  EXPECT_STREQ(CharacterLocale(), "C");
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_TRUE(TerminalSpeaksUtf8());
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  unsetenv("LANG");
}

}  // namespace
