/*
 * Language codes in LangIdTable_t order, reached only through plangList.
 */
#include "lang/Table.h"

namespace
{
const juce::String langList[LANG_MAX] = {
    "en", "fr", "de", "es", "it", "nl", "ru", "pt", "zh-Hans", "zh-Hant", "ko", "ja",
};
}

const juce::String* plangList = langList;
