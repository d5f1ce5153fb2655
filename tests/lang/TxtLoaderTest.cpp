/*
 * Tests the TxtLoader singleton. Creating it detects the language from the locale environment, or
 * from Windows' setting, and copies the texts, font names and language names out of the StrRes
 * tables; setLocale and Load later overwrite those copies in place. The fixture builds each
 * instance under LANG=ja_JP.UTF-8. Its LocaleEnvGuard member clears the locale variables before
 * SetUp and restores them after TearDown has released the instance.
 */
#include "lang/TxtLoader.h"
#include "LocaleEnvGuard.h"

#include <gtest/gtest.h>

namespace
{
// A loader created under a known environment (LANG=ja_JP.UTF-8), released
// afterwards so that every test starts without one. On Windows the language
// is Windows' setting instead, which ctest makes Japanese for the suite under
// Wine (LC_ALL=ja_JP.UTF-8 of the Wine process).
class TxtLoaderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // createInstance keeps an instance that already exists (see OneInstanceUntilReleased), so
        // an instance left over from an earlier test would skip detection unless it is released
        // first.
        TxtLoader::releaseInstance();
        // env's constructor has already cleared LANGUAGE, LC_ALL, LC_MESSAGES and LANG, so LANG is
        // the only locale variable the detection sees.
        LocaleEnvGuard::put ("LANG", "ja_JP.UTF-8");
        TxtLoader::createInstance();
        loader = TxtLoader::getInstance();
    }

    void TearDown() override { TxtLoader::releaseInstance(); }

    LocaleEnvGuard env;
    TxtLoader* loader = nullptr;
};
}

TEST_F (TxtLoaderTest, CreationDetectsTheLanguageAndLoadsItsTexts)
{
    ASSERT_NE (loader, nullptr);
    // The language comes from the fixture's LANG; the current font is the Japanese entry of the
    // Linux font table.
    EXPECT_EQ (loader->m_langId, LANG_JA);
    EXPECT_EQ (loader->getFont(), "Noto Sans CJK JP");
    EXPECT_EQ (loader->getString (SID_STR_0004).toStdString(), std::string (u8"終了"));
    for (bool enabled : loader->m_langEnable)
        EXPECT_TRUE (enabled);
}

TEST_F (TxtLoaderTest, OneInstanceUntilReleased)
{
    TxtLoader::createInstance();
    EXPECT_EQ (TxtLoader::getInstance(), loader);
    EXPECT_EQ (TxtLoader::m_pinstance, loader);

    TxtLoader::releaseInstance();
    EXPECT_EQ (TxtLoader::m_pinstance, nullptr);
    // A second release, with no instance left, must leave the pointer null and do nothing else.
    TxtLoader::releaseInstance();
    EXPECT_EQ (TxtLoader::m_pinstance, nullptr);

    // getInstance creates a fresh one, detected anew.
    LocaleEnvGuard::put ("LANG", "de_DE.UTF-8");
    // getInstance creates a new instance on demand, and detection reads the environment again at
    // that moment.
    TxtLoader* fresh = TxtLoader::getInstance();
    ASSERT_NE (fresh, nullptr);
   #if JUCE_WINDOWS
    EXPECT_EQ (fresh->m_langId, LANG_JA); // Windows' setting, which the environment does not change
   #else
    EXPECT_EQ (fresh->m_langId, LANG_DE);
   #endif
}

TEST_F (TxtLoaderTest, FontsAndNamesOfEveryLanguageAreLoadedAtCreation)
{
    for (int i = 0; i < LANG_MAX; ++i)
    {
        const auto id = static_cast<LangIdTable_t> (i);
        EXPECT_EQ (loader->getFont (id), StrRes::DEFAULT_FONT_LINUX[i]);
        EXPECT_EQ (loader->getLang (id), StrRes::LANGUAGE_SELECTION[i]);
    }
    EXPECT_EQ (loader->getLang (LANG_RU).toStdString(), std::string (u8"Русский"));
    EXPECT_EQ (loader->getFont (LANG_KO), "Noto Sans CJK KR");
}

TEST_F (TxtLoaderTest, SetLocaleSwitchesTheTextsBehindTheSameReferences)
{
    // These are references, not copies. setLocale must rewrite the same String objects that
    // getString handed out, so start changes. getFont() instead returns the current language's
    // entry in the per-language font array, so font keeps pointing at the Japanese entry.
    const juce::String& start = loader->getString (SID_STR_0002);
    const juce::String& font = loader->getFont();
    EXPECT_EQ (start.toStdString(), std::string (u8"開始"));

    loader->setLocale (LANG_ES);
    EXPECT_EQ (loader->m_langId, LANG_ES);
    EXPECT_EQ (start, "Iniciar");
    EXPECT_EQ (&loader->getString (SID_STR_0002), &start);
    EXPECT_EQ (loader->getString (SID_STR_0015), "Se ha producido un error.");
    EXPECT_EQ (loader->getFont(), "Noto Sans");
    EXPECT_EQ (font, "Noto Sans CJK JP"); // the reference is to the Japanese entry, which does not change
}

TEST_F (TxtLoaderTest, SetLocaleIgnoresIdsOutOfRange)
{
    loader->setLocale (LANG_FR);
    // LANG_MAX and negative ids are both rejected, leaving the language and the French texts in
    // place.
    for (int bad : { (int) LANG_MAX, -1, 100 })
    {
        loader->setLocale (static_cast<LangIdTable_t> (bad));
        EXPECT_EQ (loader->m_langId, LANG_FR) << bad;
        EXPECT_EQ (loader->getString (SID_STR_0004), "Fermer");
    }
}

TEST_F (TxtLoaderTest, GettersGiveTheEmptyStringForIdsOutOfRange)
{
    // Every out-of-range id, of either kind, returns a reference to the single m_nullStr member,
    // which is checked by address.
    const juce::String* null = &loader->m_nullStr;
    for (int bad : { -1, -100, (int) LANG_MAX })
    {
        EXPECT_EQ (&loader->getFont (static_cast<LangIdTable_t> (bad)), null) << bad;
        EXPECT_EQ (&loader->getLang (static_cast<LangIdTable_t> (bad)), null) << bad;
    }
    for (int bad : { -1, (int) SID_MAX, 1000 })
        EXPECT_EQ (&loader->getString (static_cast<StrIdTable_t> (bad)), null) << bad;
    EXPECT_TRUE (loader->m_nullStr.isEmpty());
    EXPECT_NE (&loader->getString (SID_NULL_STR), null); // a text of its own, which happens to be empty
}

TEST_F (TxtLoaderTest, WithoutALanguageTheCurrentFontIsEmpty)
{
    // Setting the id straight to LANG_MAX makes getFont() behave as it does for any out-of-range
    // language.
    loader->m_langId = LANG_MAX; // the state between construction and detection
    EXPECT_EQ (&loader->getFont(), &loader->m_nullStr);
}

TEST_F (TxtLoaderTest, LoadCopiesTheSelectedGroup)
{
    // Load copies one group of tables into the loader. FLG_FONT_MAC and FLG_FONT_WIN replace every
    // language's font, while 0 and 99 are no group and change nothing, so the Windows font stays
    // until FLG_FONT_LINUX brings back the Linux names.
    loader->Load (FLG_FONT_MAC);
    EXPECT_EQ (loader->getFont(), "Hiragino Sans W5");
    EXPECT_EQ (loader->getFont (LANG_RU), "Geneva CY");
    loader->Load (FLG_FONT_WIN);
    EXPECT_EQ (loader->getFont(), "MS PGothic");
    loader->Load (static_cast<FlgTable_t> (0));
    loader->Load (static_cast<FlgTable_t> (99));
    EXPECT_EQ (loader->getFont(), "MS PGothic");
    loader->Load (FLG_FONT_LINUX);
    EXPECT_EQ (loader->getFont(), "Noto Sans CJK JP");
    EXPECT_EQ (FLG_FONT_PLATFORM, FLG_FONT_LINUX);
}

TEST_F (TxtLoaderTest, ChkLocaleReportsWithoutSwitching)
{
    // chkLocale only reports the language it would detect now and leaves m_langId at French; on
    // Windows it reads Windows' setting, so the change to LANG is not seen.
    loader->setLocale (LANG_FR);
    LocaleEnvGuard::put ("LANG", "ko_KR.UTF-8");
   #if JUCE_WINDOWS
    EXPECT_EQ (loader->chkLocale(), LANG_JA);
   #else
    EXPECT_EQ (loader->chkLocale(), LANG_KO);
   #endif
    EXPECT_EQ (loader->m_langId, LANG_FR);
}
