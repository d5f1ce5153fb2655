/*
 * Keeps one process-wide TxtLoader. Construction copies the build platform's font table and every
 * language's display name. createInstance then detects the preferred language and copies that
 * language's texts. setLocale switches the language later and copies the texts again. Every getter
 * returns a reference into the loader's own arrays, or the empty m_nullStr for an id out of range.
 */
#include "lang/TxtLoader.h"

#include "lang/PreferredLanguages.h"

TxtLoader* TxtLoader::m_pinstance = nullptr;

namespace
{
const juce::String* fontTable (FlgTable_t flag)
{
    switch (flag)
    {
        case FLG_FONT_WIN:   return StrRes::DEFAULT_FONT_WIN;
        case FLG_FONT_MAC:   return StrRes::DEFAULT_FONT_MAC;
        case FLG_FONT_LINUX: return StrRes::DEFAULT_FONT_LINUX;
        default:             return nullptr;
    }
}

bool inRange (int id, int count)
{
    return id >= 0 && id < count;
}
}

TxtLoader::TxtLoader()
{
    Load (FLG_FONT_PLATFORM);
    Load (FLG_LANGUAGE);
}

void TxtLoader::createInstance()
{
    // A second call keeps the existing loader and the language already chosen.
    if (m_pinstance != nullptr)
        return;
    m_pinstance = new TxtLoader();
    const LangIdTable_t detected = m_pinstance->chkLocale();
    // When detection yields LANG_MAX, m_langId stays LANG_MAX and m_str stays empty until
    // setLocale is called.
    if (detected < LANG_MAX)
    {
        m_pinstance->m_langId = detected;
        m_pinstance->Load (FLG_STRING);
    }
}

TxtLoader* TxtLoader::getInstance()
{
    createInstance();
    return m_pinstance;
}

void TxtLoader::releaseInstance()
{
    delete m_pinstance;
    m_pinstance = nullptr;
}

LangIdTable_t TxtLoader::chkLocale()
{
    for (bool& enabled : m_langEnable)
        enabled = true;

    return firstKnownLanguage (systemPreferredLanguages());
}

void TxtLoader::setLocale (LangIdTable_t id)
{
    // An id out of range keeps the current language and its texts.
    if (! inRange (id, LANG_MAX))
        return;
    m_langId = id;
    Load (FLG_STRING);
}

void TxtLoader::Load (FlgTable_t flag)
{
    if (const juce::String* fonts = fontTable (flag))
        std::copy (fonts, fonts + LANG_MAX, m_font);
    else if (flag == FLG_LANGUAGE)
        std::copy (StrRes::LANGUAGE_SELECTION, StrRes::LANGUAGE_SELECTION + LANG_MAX, m_langName);
    else if (flag == FLG_STRING && inRange (m_langId, LANG_MAX))
        for (int j = 0; j < SID_MAX; ++j)
            m_str[j] = StrRes::textTable (j)[m_langId];
}

const juce::String& TxtLoader::getFont() const
{
    // Before any language is set (m_langId is LANG_MAX), this gives the empty string.
    return inRange (m_langId, LANG_MAX) ? m_font[m_langId] : m_nullStr;
}

const juce::String& TxtLoader::getFont (LangIdTable_t id) const
{
    return inRange (id, LANG_MAX) ? m_font[id] : m_nullStr;
}

const juce::String& TxtLoader::getLang (LangIdTable_t id) const
{
    return inRange (id, LANG_MAX) ? m_langName[id] : m_nullStr;
}

const juce::String& TxtLoader::getString (StrIdTable_t id) const
{
    return inRange (id, SID_MAX) ? m_str[id] : m_nullStr;
}
