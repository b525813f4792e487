// Whether the terminal's character set is UTF-8, as the locale says: the
// first of LC_ALL, LC_CTYPE and LANG that is set and not empty names it
// (its codeset, "UTF-8" or "utf8" in any case). Anything else, or nothing
// set, is taken for plain ASCII.
#pragma once

// True when `locale` (a locale name such as "en_GB.UTF-8"; null allowed)
// names the UTF-8 codeset.
bool LocaleIsUtf8(const char* locale);

// The locale name that sets the character type: LC_ALL, LC_CTYPE, LANG,
// the first set and not empty; null when none is.
const char* CharacterLocale();

// LocaleIsUtf8(CharacterLocale()).
bool TerminalSpeaksUtf8();
