#pragma once

// Holds: LangIdTable_t (the language index) and langList, the languages'
// own names.

#include <juce_core/juce_core.h>
#include <cstdint>

// The language index. Its order is also the column order of every string
// table in StrRes.
enum LangIdTable_t : std::int32_t
{
    LANG_EN = 0,
    LANG_FR,
    LANG_DE,
    LANG_ES,
    LANG_IT,
    LANG_NL,
    LANG_RU,
    LANG_PT,
    LANG_ZH_HANS,
    LANG_ZH_HANT,
    LANG_KO,
    LANG_JA,
    LANG_MAX // the number of languages; also "no language chosen yet"
};

// The language codes ("en" ... "ja") in LangIdTable_t order; the array itself
// is private to Table.cpp and reached through this pointer.
extern const juce::String* plangList;
