/*
 * Turns locale settings or language names into an ordered list of language identifiers and picks
 * the first one the program knows. Each entry goes through addEntry, which strips the codeset and
 * modifier, drops C/POSIX and over-long entries, then appends the full form, a Chinese script form
 * and the bare language. Duplicates are kept, and firstKnownLanguage reads the list front to back,
 * so position is preference.
 */
#include "lang/PreferredLanguages.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <juce_core/juce_core.h>

namespace
{
// The identifier buffer of the platform API these rules come from held 15
// characters: anything longer is not a language of ours.
constexpr std::size_t kMaxIdLength = 15;

std::string upper (std::string s)
{
    // The cast to unsigned char keeps std::toupper defined for bytes above 127.
    std::transform (s.begin(), s.end(), s.begin(), [] (unsigned char c) { return (char) std::toupper (c); });
    return s;
}

// "fr_FR.UTF-8@euro" -> "fr-FR": the codeset and modifier say nothing about
// the language.
std::string canonical (const std::string& entry)
{
    // With neither '.' nor '@', find_first_of gives npos and substr keeps the whole entry.
    std::string id = entry.substr (0, entry.find_first_of (".@"));
    std::replace (id.begin(), id.end(), '_', '-');
    return id;
}

bool isCLocale (const std::string& entry)
{
    const std::string id = canonical (entry);
    return id.empty() || id == "C" || id == "POSIX";
}

// Simplified or traditional script for a region, empty for one that is not
// Chinese.
std::string regionScript (const std::string& region)
{
    const std::string r = upper (region);
    // A bare "zh" has no region and counts as simplified.
    if (r.empty() || r == "CN" || r == "SG")
        return "zh-Hans";
    if (r == "TW" || r == "HK" || r == "MO")
        return "zh-Hant";
    return {};
}

// The script of a Chinese identifier from what follows "zh-": the script it
// names ("Hant-TW"), else its region's ("TW"), else simplified ("").
std::string chineseScript (const std::string& subtags)
{
    const std::string first = subtags.substr (0, subtags.find ('-'));
    if (upper (first) == "HANS")
        return "zh-Hans";
    if (upper (first) == "HANT")
        return "zh-Hant";
    // Any other four-letter subtag followed by more is taken as a script: the text after "Xxxx-"
    // is read as the region, so "Latn-TW" gives zh-Hant.
    if (first.size() == 4 && first.size() < subtags.size())
        return regionScript (subtags.substr (5)); // another script, then the region
    return regionScript (first);
}

void addEntry (const std::string& entry, std::vector<std::string>& out)
{
    if (isCLocale (entry))
        return;
    const std::string id = canonical (entry);
    if (id.size() > kMaxIdLength)
        return;
    const std::size_t dash = id.find ('-');
    const std::string bare = id.substr (0, dash);
    if (dash != std::string::npos)
        out.push_back (id);
    if (upper (bare) == "ZH")
    {
        const std::string script = chineseScript (dash == std::string::npos ? "" : id.substr (dash + 1));
        // "zh_TW" gives "zh-TW", "zh-Hant", "zh"; an id that is already "zh-Hant" is not pushed
        // twice.
        if (! script.empty() && script != id)
            out.push_back (script);
    }
    out.push_back (bare);
}

const std::string& effectiveLocale (const LocaleEnv& env)
{
    for (const std::string* v : { &env.lcAll, &env.lcMessages, &env.lang })
        if (! v->empty())
            return *v;
    // With all three unset this is the empty LANG, which isCLocale treats as C, so the list comes
    // out empty.
    return env.lang;
}

std::string getEnv (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? value : "";
}
}

LocaleEnv readLocaleEnv()
{
    // The order follows LocaleEnv's fields: language, lcAll, lcMessages, lang.
    return { getEnv ("LANGUAGE"), getEnv ("LC_ALL"), getEnv ("LC_MESSAGES"), getEnv ("LANG") };
}

std::vector<std::string> preferredLanguages (const LocaleEnv& env)
{
    std::vector<std::string> out;
    const std::string& locale = effectiveLocale (env);
    if (isCLocale (locale))
        return out;

    std::size_t start = 0;
    // For "fr:de" the fields are [0,2) and [3,5), and start 6 ends the loop. An empty field, from
    // "::" or an empty LANGUAGE, reaches addEntry as "" and is dropped as a C locale.
    while (start <= env.language.size())
    {
        const std::size_t colon = std::min (env.language.find (':', start), env.language.size());
        addEntry (env.language.substr (start, colon - start), out);
        start = colon + 1;
    }
    addEntry (locale, out);
    return out;
}

std::vector<std::string> preferredLanguages (const std::vector<std::string>& names)
{
    std::vector<std::string> out;
    for (const std::string& name : names)
        addEntry (name, out);
    return out;
}

LangIdTable_t firstKnownLanguage (const std::vector<std::string>& ids)
{
    for (const std::string& id : ids)
    {
        if (id.size() > kMaxIdLength)
            continue;
        const juce::String text (juce::CharPointer_UTF8 (id.c_str()));
        if (text.equalsIgnoreCase ("pt-pt"))
            return LANG_PT;
        // Position i of plangList is taken as language i.
        for (int i = 0; i < LANG_MAX; ++i)
            if (text.equalsIgnoreCase (plangList[i]))
                return static_cast<LangIdTable_t> (i);
    }
    return LANG_EN;
}
