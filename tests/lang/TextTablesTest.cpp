/*
 * Checks the static text, language-name and font tables that StrRes holds, indexed by text id and
 * then by language id. The helper text finds an id's row through StrRes::textTable and turns one
 * language's entry into a std::string, so every comparison is on UTF-8 bytes. The tests pin exact
 * texts, the printf placeholders each text must keep, each language's own name, the font names per
 * platform, and what textTable returns for ids outside its range.
 */
#include "lang/StrRes.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
// The row that textTable returns is indexed without a check, so this helper is only called with
// ids in range; the last test shows that an out-of-range id gives a null row.
std::string text (int id, int lang)
{
    return StrRes::textTable (id)[lang].toStdString();
}

// Each new search starts one byte after the previous match rather than after its end, so matches
// may overlap: "%%" in "%%%" is found at 0 and at 1, giving 2.
int count (const std::string& haystack, const std::string& needle)
{
    int n = 0;
    for (auto pos = haystack.find (needle); pos != std::string::npos; pos = haystack.find (needle, pos + 1))
        ++n;
    return n;
}

// One expected text: the language and text id used as the two indexes, and the exact UTF-8 text.
struct TextCase
{
    LangIdTable_t lang;
    StrIdTable_t id;
    const char* expected;
};

// Every English text, and the texts whose wording, spacing or punctuation is
// easiest to get wrong in the other languages.
const TextCase textCases[] = {
    { LANG_EN, SID_STR_0000, u8"Updater Program" },
    { LANG_EN, SID_STR_0001, u8"OK" },
    { LANG_EN, SID_STR_0002, u8"Start" },
    { LANG_EN, SID_STR_0003, u8"Cancel" },
    { LANG_EN, SID_STR_0004, u8"Close" },
    { LANG_EN, SID_STR_0005, u8"Language Selections" },
    { LANG_EN, SID_STR_0006, u8"Please select a language." },
    { LANG_EN, SID_STR_0007, u8"There is an error in the update file." },
    { LANG_EN, SID_STR_0008, u8"Your %s is not connected." },
    { LANG_EN, SID_STR_0009, u8"Updates the version of your %s firmware." },
    { LANG_EN, SID_STR_0010, u8"Current Version: Ver. %s.%02s" },
    { LANG_EN, SID_STR_0011, u8"Update Version: Ver. %s.%02s" },
    { LANG_EN, SID_STR_0012, u8"Updating your %s firmware." },
    { LANG_EN, SID_STR_0013, u8"Please wait for a few moments until the update process is complete." },
    { LANG_EN, SID_STR_0014, u8"The update of your version of the %s firmware is now complete." },
    { LANG_EN, SID_STR_0015, u8"An error has occurred." },
    { LANG_EN, SID_STR_0016, u8"It was not possible to update the program." },
    { LANG_FR, SID_STR_0013, u8"Veuillez patienter un instant jusqu'à ce que le processus de mise à jour se termine." },
    { LANG_FR, SID_STR_0016, u8"La mise à jour du programme s'est révélé impossible." },
    { LANG_DE, SID_STR_0004, u8"Schließen" },
    { LANG_DE, SID_STR_0012, u8"Ihre %s-Firmware wird aktualisiert." },
    { LANG_ES, SID_STR_0001, u8"Aceptar" },
    { LANG_ES, SID_STR_0007, u8"Se ha producido un error en el archivo de actualización." },
    { LANG_IT, SID_STR_0010, u8"Versione attualmente installata: %s.%02s" },
    { LANG_IT, SID_STR_0011, u8"Versione aggiornata: %s.%02s" },
    { LANG_NL, SID_STR_0012, u8"De firmware van uw %swordt bijgewerkt." },
    { LANG_NL, SID_STR_0015, u8"Er is en fout opgetreden." },
    { LANG_RU, SID_STR_0001, u8"ОК" },
    { LANG_RU, SID_STR_0010, u8"Настоящая версия: Версия %s.%02s" },
    { LANG_PT, SID_STR_0006, u8"Seleccione um idioma." },
    { LANG_PT, SID_STR_0012, u8"Atualizando o firmware do seu% s." },
    { LANG_PT, SID_STR_0014, u8"A versão foi actualizada." },
    { LANG_ZH_HANS, SID_STR_0008, u8"没有连接 %s。" },
    { LANG_ZH_HANS, SID_STR_0013, u8"请稍候，等待更新过程完成。" },
    { LANG_ZH_HANT, SID_STR_0010, u8"目前版本: %s.%02s版" },
    { LANG_ZH_HANT, SID_STR_0011, u8"更新版本: %s.%02s版" },
    { LANG_ZH_HANT, SID_STR_0002, u8"開始" },
    { LANG_KO, SID_STR_0005, u8"언어" },
    { LANG_KO, SID_STR_0014, u8"버전 업데이트 되었습니다." },
    { LANG_JA, SID_STR_0008, u8"%sが接続されていません。" },
    { LANG_JA, SID_STR_0010, u8"現在のバージョン: Ver%s.%02s" },
    { LANG_JA, SID_STR_0016, u8"アップデートは行われませんでした。" },
};
}

// The comparison is byte for byte, so a changed space, accent or apostrophe fails, and the message
// names the language and id of the failing case.
TEST (TextTables, TextsAreStoredByteForByte)
{
    for (const auto& c : textCases)
        EXPECT_EQ (text (c.id, c.lang), std::string (c.expected)) << "language " << c.lang << ", id " << c.id;
}

// The expected value is written as escaped bytes, so it doesn't depend on how this file's literals
// are read; the second check makes sure the Russian entry is not the same text as the English one.
TEST (TextTables, RussianOkIsWrittenInCyrillic)
{
    EXPECT_EQ (text (SID_STR_0001, LANG_RU), "\xD0\x9E\xD0\x9A");
    EXPECT_NE (text (SID_STR_0001, LANG_RU), text (SID_STR_0001, LANG_EN));
}

TEST (TextTables, EmptyTextAndProductNamesAreTheSameInEveryLanguage)
{
    // Runs over every language id from 0 to LANG_MAX - 1, so each of these tables must have an
    // entry for every language.
    for (int lang = 0; lang < LANG_MAX; ++lang)
    {
        EXPECT_TRUE (StrRes::NULL_STR[lang].isEmpty());
        EXPECT_EQ (text (SID_NULL_STR, lang), "");
        EXPECT_EQ (text (SID_NAME_000, lang), "QDX");
        EXPECT_EQ (text (SID_NAME_001, lang), "QDX-Vemo4");
    }
}

// The user interface fills the placeholders with printf-style formatting, so
// their number per text is part of each text's contract.
TEST (TextTables, PlaceholdersInEveryLanguage)
{
    for (int lang = 0; lang < LANG_MAX; ++lang)
    {
        SCOPED_TRACE (lang);
        // pt and ko mark the two languages whose texts differ from the rest: Portuguese writes the
        // 0012 placeholder as "% s", which printf reads as %s with the space flag, and Portuguese
        // and Korean 0014 have no placeholder at all.
        const bool pt = lang == LANG_PT, ko = lang == LANG_KO;
        EXPECT_EQ (count (text (SID_STR_0008, lang), "%s"), 1);
        EXPECT_EQ (count (text (SID_STR_0009, lang), "%s"), 1);
        // The pair "%s.%02s" is counted as one needle, so the two version parts must stay next to
        // each other, in that order.
        EXPECT_EQ (count (text (SID_STR_0010, lang), "%s.%02s"), 1);
        EXPECT_EQ (count (text (SID_STR_0011, lang), "%s.%02s"), 1);
        EXPECT_EQ (count (text (SID_STR_0012, lang), "%s"), pt ? 0 : 1);
        EXPECT_EQ (count (text (SID_STR_0012, lang), "% s"), pt ? 1 : 0);
        EXPECT_EQ (count (text (SID_STR_0014, lang), "%s"), (pt || ko) ? 0 : 1);
        // Texts given no arguments must contain no "%" at all, because printf would read one as
        // the start of a conversion.
        for (int id : { SID_STR_0000, SID_STR_0001, SID_STR_0002, SID_STR_0003, SID_STR_0004, SID_STR_0005,
                        SID_STR_0006, SID_STR_0007, SID_STR_0013, SID_STR_0015, SID_STR_0016 })
            EXPECT_EQ (count (text (id, lang), "%"), 0) << "id " << id;
    }
}

TEST (TextTables, LanguageNamesAreWrittenInTheirOwnLanguage)
{
    // Indexed by language id, so these names must follow the order of the language ids from
    // LANG_EN to LANG_JA.
    const char* names[LANG_MAX] = { u8"English", u8"Français", u8"Deutsch", u8"Español", u8"Italiano",
                                    u8"Nederlands", u8"Русский", u8"Português", u8"简体中文", u8"繁體中文",
                                    u8"한국어", u8"日本語" };
    for (int lang = 0; lang < LANG_MAX; ++lang)
        EXPECT_EQ (StrRes::LANGUAGE_SELECTION[lang].toStdString(), std::string (names[lang]));
}

TEST (TextTables, FontTablesOfEachPlatform)
{
    // One name per language for each platform: on the Mac only Russian differs among the non-CJK
    // languages, and Linux uses one family with a CJK variant per script.
    const char* win[LANG_MAX] = { "Verdana", "Verdana", "Verdana", "Verdana", "Verdana", "Verdana",
                                  "Verdana", "Verdana", "SimHei", "SimHei", "Batang", "MS PGothic" };
    const char* mac[LANG_MAX] = { "Verdana", "Verdana", "Verdana", "Verdana", "Verdana", "Verdana",
                                  "Geneva CY", "Verdana", "STHeiti", "STHeiti", "Apple SD Gothic Neo",
                                  "Hiragino Sans W5" };
    const char* onLinux[LANG_MAX] = { "Noto Sans", "Noto Sans", "Noto Sans", "Noto Sans",
                                      "Noto Sans", "Noto Sans", "Noto Sans", "Noto Sans",
                                      "Noto Sans CJK SC", "Noto Sans CJK TC", "Noto Sans CJK KR",
                                      "Noto Sans CJK JP" };
    for (int lang = 0; lang < LANG_MAX; ++lang)
    {
        EXPECT_EQ (StrRes::DEFAULT_FONT_WIN[lang], win[lang]);
        EXPECT_EQ (StrRes::DEFAULT_FONT_MAC[lang], mac[lang]);
        EXPECT_EQ (StrRes::DEFAULT_FONT_LINUX[lang], onLinux[lang]);
    }
}

TEST (TextTables, BuildPlatformSelectsTheTablesOfTheEmbeddedFaces)
{
    // Compares addresses, so platformFontTable must return the Linux table object itself;
    // EXPECT_STREQ then compares the typeface by content.
    EXPECT_EQ (&StrRes::platformFontTable(), &StrRes::DEFAULT_FONT_LINUX);
    EXPECT_STREQ (StrRes::defaultTypeface(), StrRes::DEFAULT_TYPEFACE_LINUX);
}

TEST (TextTables, TextTableOfAnIdOutOfRangeIsNone)
{
    EXPECT_EQ (StrRes::textTable (SID_STR_0007), StrRes::STR_0007);
    // SID_MAX itself is out of range, so the valid ids are 0 to SID_MAX - 1; a negative id also
    // gives nullptr rather than indexing before the table.
    for (int id : { -1, (int) SID_MAX, 1000 })
        EXPECT_EQ (StrRes::textTable (id), nullptr) << id;
}
