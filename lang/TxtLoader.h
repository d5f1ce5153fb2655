#pragma once

// Holds: TxtLoader (the current language, its texts, names and fonts) and
// FlgTable_t, the selectors of what it copies from the string tables.

#include "lang/StrRes.h"
#include "lang/Table.h"

#include <juce_core/juce_core.h>
#include <cstdint>

// What Load copies from the string tables.
enum FlgTable_t : std::int32_t
{
    FLG_FONT_WIN = 1,
    FLG_FONT_MAC = 2,
    FLG_LANGUAGE = 3,
    FLG_STRING = 4,
    FLG_FONT_LINUX = 5
};

// The font table loaded at creation: the one of the build platform. Linux
// and Windows draw with the faces compiled into the program (FLG_FONT_LINUX
// names them): neither system can be relied on to hold every language's
// face (a Windows without the Japanese supplemental fonts has no MS PGothic).
#if JUCE_LINUX || JUCE_BSD || JUCE_WINDOWS
constexpr FlgTable_t FLG_FONT_PLATFORM = FLG_FONT_LINUX;
#else
constexpr FlgTable_t FLG_FONT_PLATFORM = FLG_FONT_MAC;
#endif

// The process-wide holder of the user-interface language: detects it from
// the user's preferred languages when created, and keeps the typeface and
// display name of every language and the texts of the current one. Used on
// the message thread only.
class TxtLoader
{
public:
    static void createInstance();
    static TxtLoader* getInstance();
    static void releaseInstance();

    virtual ~TxtLoader() = default;

    // Marks every language as offered and returns the first preferred
    // language that has a table, English when none has.
    LangIdTable_t chkLocale();
    void setLocale (LangIdTable_t id);
    void Load (FlgTable_t flag);

    // References into the loader: after setLocale they show the new language.
    const juce::String& getFont() const;
    const juce::String& getFont (LangIdTable_t id) const;
    const juce::String& getLang (LangIdTable_t id) const;
    const juce::String& getString (StrIdTable_t id) const;

    LangIdTable_t m_langId = LANG_MAX;
    const juce::String m_nullStr;
    bool m_langEnable[LANG_MAX] = {};

    static TxtLoader* m_pinstance;

private:
    TxtLoader();

    juce::String m_font[LANG_MAX];
    juce::String m_langName[LANG_MAX];
    juce::String m_str[SID_MAX];

    JUCE_DECLARE_NON_COPYABLE (TxtLoader)
};
