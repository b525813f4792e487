/*
 * Picks the locale name from the environment and looks for a UTF-8 codeset between its first dot
 * and any @ modifier.
 */
#include "console/charset.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// `text` starts with `word`, letters compared in either case.
bool StartsWithFolded(const char* text, const char* word) {
  for (; *word; ++text, ++word) {
    // Only `text` is folded, so `word` must be in lower case; a `text` that ends early fails here,
    // its NUL matching no letter.
    if (std::tolower(static_cast<unsigned char>(*text)) != *word) return false;
  }
  return true;
}

}  // namespace

bool LocaleIsUtf8(const char* locale) {
  if (locale == nullptr) return false;
  const char* dot = std::strchr(locale, '.');
  if (dot == nullptr) return false;
  const char* codeset = dot + 1;
  const char* end = codeset + std::strcspn(codeset, "@");
  std::size_t length = static_cast<std::size_t>(end - codeset);
  // The exact length keeps longer names out: "xx.UTF-80" gives 6.
  if (length == 5 && StartsWithFolded(codeset, "utf-8")) return true;
  return length == 4 && StartsWithFolded(codeset, "utf8");
}

const char* CharacterLocale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return nullptr;
}

bool TerminalSpeaksUtf8() {
  return LocaleIsUtf8(CharacterLocale());
}
