/*
 * Tests how the program picks its interface language from the user's preferences. Off Windows, the
 * locale variables are set under a LocaleEnvGuard, and the TxtLoader singleton is recreated so
 * that it reads them. The test then checks its m_langId. Other tables drive preferredLanguages,
 * which turns Windows names or a LocaleEnv into an ordered list of tags with their shorter
 * fallbacks, and firstKnownLanguage, which picks the first tag the program knows. The last tests
 * check readLocaleEnv, the language codes and the enumeration values.
 */
#include "lang/TxtLoader.h"
#include "lang/PreferredLanguages.h"
#include "LocaleEnvGuard.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// Windows takes the user's languages from Windows itself (below).
#if ! JUCE_WINDOWS
namespace
{
// apply and describe pair these four fields by index with LocaleEnvGuard::kNames, so their order
// must match that array; a null field means the variable is unset.
struct EnvCase
{
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
};

void apply (const EnvCase& e)
{
    const char* values[] = { e.language, e.lcAll, e.lcMessages, e.lang };
    // A null value is put as nullopt, while an empty string is put as set and empty, which the
    // LC_ALL "" case below relies on.
    for (int i = 0; i < 4; ++i)
        LocaleEnvGuard::put (LocaleEnvGuard::kNames[i],
                             values[i] ? std::optional<std::string> (values[i]) : std::nullopt);
}

std::string describe (const EnvCase& e)
{
    std::string s;
    const char* values[] = { e.language, e.lcAll, e.lcMessages, e.lang };
    for (int i = 0; i < 4; ++i)
        if (values[i])
            s += std::string (LocaleEnvGuard::kNames[i]) + "=" + values[i] + " ";
    return s.empty() ? "(nothing set)" : s;
}

// The instance is released first so that createInstance builds a fresh loader under the
// environment just applied, and released again so the next case starts with none.
LangIdTable_t detectUnder (const EnvCase& e)
{
    LocaleEnvGuard guard;
    apply (e);
    TxtLoader::releaseInstance();
    TxtLoader::createInstance();
    const LangIdTable_t id = TxtLoader::getInstance()->m_langId;
    TxtLoader::releaseInstance();
    return id;
}

struct EnvLanguage
{
    EnvCase env;
    LangIdTable_t expected;
};

// Worked cases: with LANG=en_US.UTF-8, LANGUAGE "xx:de" skips the unknown xx and gives German, and
// "::nl" skips the empty entries. LC_ALL=C overrides LANG=fr_FR and LANGUAGE=de, giving English. A
// set LC_ALL beats LC_MESSAGES and LANG, but an empty LC_ALL does not.
const EnvLanguage envLanguages[] = {
    { { "ja:en", nullptr, nullptr, "en_US.UTF-8" }, LANG_JA },
    { { "ja:en", nullptr, nullptr, nullptr }, LANG_EN },          // no locale set: C, LANGUAGE ignored
    { { nullptr, nullptr, nullptr, "fr_FR.UTF-8" }, LANG_FR },
    { { nullptr, nullptr, nullptr, "FR" }, LANG_FR },
    { { nullptr, nullptr, nullptr, "de_AT.UTF-8" }, LANG_DE },
    { { nullptr, nullptr, nullptr, "pt_PT.UTF-8" }, LANG_PT },
    { { nullptr, nullptr, nullptr, "pt_BR.UTF-8" }, LANG_PT },
    { { "PT_pt", nullptr, nullptr, "en_US.UTF-8" }, LANG_PT },
    { { nullptr, nullptr, nullptr, "zh_TW.UTF-8" }, LANG_ZH_HANT },
    { { nullptr, nullptr, nullptr, "zh_HK.UTF-8" }, LANG_ZH_HANT },
    { { nullptr, nullptr, nullptr, "zh_CN.UTF-8" }, LANG_ZH_HANS },
    { { nullptr, nullptr, nullptr, "zh_SG.GB2312" }, LANG_ZH_HANS },
    { { nullptr, nullptr, nullptr, "C" }, LANG_EN },
    { { "de", nullptr, nullptr, "C" }, LANG_EN },
    { { "fr", nullptr, nullptr, "POSIX" }, LANG_EN },
    { { "fr", nullptr, nullptr, "C.UTF-8" }, LANG_EN },
    { { "de", "C", nullptr, "fr_FR.UTF-8" }, LANG_EN },
    { { nullptr, nullptr, nullptr, nullptr }, LANG_EN },
    { { "xx:de", nullptr, nullptr, "en_US.UTF-8" }, LANG_DE },
    { { "::nl", nullptr, nullptr, "en_US.UTF-8" }, LANG_NL },
    { { "xx", nullptr, nullptr, "ru_RU.KOI8-R" }, LANG_RU },
    { { "ko:ja", nullptr, nullptr, "en_US.UTF-8" }, LANG_KO },
    { { nullptr, "ko_KR.UTF-8", "it_IT.UTF-8", "fr_FR.UTF-8" }, LANG_KO },
    { { nullptr, "", "it_IT.UTF-8", "fr_FR.UTF-8" }, LANG_IT },
    { { nullptr, nullptr, nullptr, "es_ES.UTF-8@euro" }, LANG_ES },
    { { nullptr, nullptr, nullptr, "xx_YY.UTF-8" }, LANG_EN },
    // Longer than 15 characters once canonical: matches nothing, not even by its language.
    { { "ja_JAPANESEREGION1:de", nullptr, nullptr, "en_US.UTF-8" }, LANG_DE },
    // A long codeset or modifier is dropped before the length counts.
    { { "ja_JP.UTF-8@averyverylongmodifier", nullptr, nullptr, "en_US.UTF-8" }, LANG_JA },
};
}

TEST (LanguageDetection, LanguageFollowsTheEnvironment)
{
    for (const auto& c : envLanguages)
        EXPECT_EQ (detectUnder (c.env), c.expected) << describe (c.env);
}
#endif

namespace
{
struct WindowsLanguage
{
    std::vector<std::string> names;
    LangIdTable_t expected;
};

// The first known name wins, and English is the answer when none is known, as for "nb-NO" then
// "sv-SE". Names match in any case ("FR-fr"), an empty name is skipped, and a bare "zh" gives
// Simplified.
const WindowsLanguage windowsLanguages[] = {
    { { "ja-JP" }, LANG_JA },
    { { "ru-RU", "en-US" }, LANG_RU },
    { { "zh-Hant-TW" }, LANG_ZH_HANT },
    { { "zh-Hans-HK" }, LANG_ZH_HANS },  // the script named beats the region's
    { { "zh-Hant" }, LANG_ZH_HANT },
    { { "zh-CN" }, LANG_ZH_HANS },
    { { "zh-SG" }, LANG_ZH_HANS },
    { { "zh-TW" }, LANG_ZH_HANT },
    { { "zh-HK" }, LANG_ZH_HANT },
    { { "zh-MO" }, LANG_ZH_HANT },
    { { "zh" }, LANG_ZH_HANS },
    { { "pt-BR" }, LANG_PT },
    { { "pt-PT" }, LANG_PT },
    { { "ko-KR", "ja-JP" }, LANG_KO },
    { { "nb-NO", "de-DE" }, LANG_DE },   // not ours: the next one counts
    { { "nb-NO", "sv-SE" }, LANG_EN },
    { { "xx-Yyyy-ZZ" }, LANG_EN },
    { { "", "fr-CA" }, LANG_FR },
    { { "FR-fr" }, LANG_FR },
    { { "ja-JP-x-averyverylongname", "nl-NL" }, LANG_NL }, // longer than 15: nothing
    { {}, LANG_EN },
};
} // namespace

// The user's display languages as Windows names them, most preferred first.
TEST (LanguageDetection, LanguageFollowsTheWindowsNames)
{
    for (const auto& c : windowsLanguages)
    {
        std::string all;
        for (const auto& n : c.names)
            all += "\"" + n + "\" ";
        // The names are first widened into their fallback list, so "ru-RU" also offers "ru" before
        // "en-US" is reached.
        EXPECT_EQ (firstKnownLanguage (preferredLanguages (c.names)), c.expected) << all;
    }
}

TEST (LanguageDetection, PreferredListOfWindowsNames)
{
    using List = std::vector<std::string>;
    // Each name is followed by its shorter forms before the next name starts. For Chinese the
    // script is added from the region (CN gives zh-Hans), and a form already listed, like
    // "zh-Hant" from "zh-Hant-TW", is not repeated.
    EXPECT_EQ (preferredLanguages (List { "zh-Hant-TW", "en-US" }), (List { "zh-Hant-TW", "zh-Hant", "zh", "en-US", "en" }));
    EXPECT_EQ (preferredLanguages (List { "zh-CN" }), (List { "zh-CN", "zh-Hans", "zh" }));
    EXPECT_EQ (preferredLanguages (List { "zh-Hant" }), (List { "zh-Hant", "zh" }));
    EXPECT_EQ (preferredLanguages (List { "pt-BR", "ja" }), (List { "pt-BR", "pt", "ja" }));
    EXPECT_EQ (preferredLanguages (List {}), List {});
}

namespace
{
struct EnvList
{
    LocaleEnv env;
    std::vector<std::string> expected;
};

// LANGUAGE entries come first, then the one locale variable that wins. The codeset and modifier
// are dropped and the underscore becomes a hyphen, so "fr_FR.UTF-8@euro" gives "fr-FR" and "fr". C
// and POSIX entries are skipped, and a C or empty locale empties the whole list, LANGUAGE
// included. The region keeps its case ("zh-sg").
const EnvList envLists[] = {
    { { "fr_FR.UTF-8@euro", "", "", "de_DE" }, { "fr-FR", "fr", "de-DE", "de" } },
    { { "", "", "", "pt_PT.UTF-8" }, { "pt-PT", "pt" } },
    { { "", "", "", "zh_TW.UTF-8" }, { "zh-TW", "zh-Hant", "zh" } },
    { { "", "", "", "zh_MO" }, { "zh-MO", "zh-Hant", "zh" } },
    { { "", "", "", "zh_sg" }, { "zh-sg", "zh-Hans", "zh" } },
    { { "zh", "", "", "en" }, { "zh-Hans", "zh", "en" } },
    { { "zh_Hant_TW", "", "", "en" }, { "zh-Hant-TW", "zh-Hant", "zh", "en" } },
    { { "C:POSIX::ja", "", "", "en_US" }, { "ja", "en-US", "en" } },
    { { "ja_JAPANESEREGION1:de", "", "", "en" }, { "de", "en" } },
    { { "", "", "it_IT", "fr_FR" }, { "it-IT", "it" } },
    { { "ja", "", "", "C" }, {} },
    { { "ja", "", "", "" }, {} },
    { { "", "", "", "" }, {} },
};
} // namespace

TEST (LanguageDetection, PreferredListOfAnEnvironment)
{
    for (const auto& c : envLists)
        EXPECT_EQ (preferredLanguages (c.env), c.expected)
            << c.env.language << " | " << c.env.lcAll << " | " << c.env.lcMessages << " | " << c.env.lang;
}

TEST (LanguageDetection, EnvironmentIsReadAsItStands)
{
    LocaleEnvGuard guard;
    LocaleEnvGuard::put ("LANGUAGE", "nl:de");
    LocaleEnvGuard::put ("LC_MESSAGES", "it_IT.UTF-8");
    // Values come back as they were put: "nl:de" is not split and the codeset stays; the two
    // variables not put here are expected as empty strings.
    const LocaleEnv env = readLocaleEnv();
    EXPECT_EQ (env.language, "nl:de");
    EXPECT_EQ (env.lcAll, "");
    EXPECT_EQ (env.lcMessages, "it_IT.UTF-8");
    EXPECT_EQ (env.lang, "");
}

// The codes are checked in enumeration order, so plangList[i] is the code of language i. The fixed
// numbers make any reordering of these enumerations fail here.
TEST (LanguageDetection, CodesAndEnumerationValues)
{
    const char* codes[LANG_MAX] = { "en", "fr", "de", "es", "it", "nl", "ru", "pt", "zh-Hans", "zh-Hant", "ko", "ja" };
    for (int i = 0; i < LANG_MAX; ++i)
        EXPECT_EQ (plangList[i], codes[i]);
    EXPECT_EQ (LANG_PT, 7);
    EXPECT_EQ (LANG_JA, 11);
    EXPECT_EQ (LANG_MAX, 12);
    EXPECT_EQ (SID_STR_0000, 3);
    EXPECT_EQ (SID_STR_0016, 19);
    EXPECT_EQ (SID_MAX, 20);
    EXPECT_EQ (FLG_FONT_WIN, 1);
    EXPECT_EQ (FLG_FONT_MAC, 2);
    EXPECT_EQ (FLG_LANGUAGE, 3);
    EXPECT_EQ (FLG_STRING, 4);
}
