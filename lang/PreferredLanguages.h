#pragma once

#include "lang/Table.h"

#include <string>
#include <vector>

// Where a Linux desktop keeps the user's preferred languages: the variables
// gettext reads. An unset variable is an empty string.
struct LocaleEnv
{
    std::string language;   // LANGUAGE, colon-separated, most preferred first
    std::string lcAll;      // LC_ALL
    std::string lcMessages; // LC_MESSAGES
    std::string lang;       // LANG
};

// Reads the four variables of the running process.
LocaleEnv readLocaleEnv();

// The ordered list of preferred language identifiers, most preferred first.
// LANGUAGE counts only when the effective locale (the first set of LC_ALL,
// LC_MESSAGES, LANG) is not C/POSIX, as in gettext; the effective locale
// follows it. Each entry such as "fr_FR.UTF-8@euro" gives its canonical form
// "fr-FR", then its bare language "fr"; Chinese gives its script form
// ("zh-Hans" or "zh-Hant", named by the entry or told by its region) before
// the bare "zh". Entries whose canonical form is longer than 15 characters
// give nothing.
std::vector<std::string> preferredLanguages (const LocaleEnv& env);

// The same identifiers for a list of language names as Windows gives them
// ("ja-JP", "zh-Hant-TW", "pt-BR"), most preferred first, entry by entry by
// the rules above.
std::vector<std::string> preferredLanguages (const std::vector<std::string>& names);

// The running system's list: the environment on Linux, the user's interface
// languages on Windows (lang/linux, lang/windows).
std::vector<std::string> systemPreferredLanguages();

// The language of the first identifier that names one of ours as a whole,
// ignoring case ("pt-pt" counts as Portuguese); English when none does.
LangIdTable_t firstKnownLanguage (const std::vector<std::string>& ids);
