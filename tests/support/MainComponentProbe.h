/*
 * Gives tests direct, by-reference access to MainComponent's private state and handlers. A test
 * can set a status or a version, call the drawing, file or button methods, and then read what they
 * left. Getters return references, so assigning through them changes the component itself. Atomic
 * members are read with load() and set by plain assignment.
 */
#pragma once

#include "ui/MainComponent.h"

// White-box access to MainComponent for the tests (it is the class's friend).
// One shared definition, so every suite sees the same class.
class MainComponentProbe
{
public:
    explicit MainComponentProbe (MainComponent& mc) : m (mc) {}

    StatusCell& status()               { return m.m_status; }
    juce::int32& updFileValid()        { return m.m_updFileValid; }
    juce::uint32& fileDate()           { return m.m_fileDate; }
    juce::String& fileVersion()        { return m.m_fileVersion; }
    juce::String& deviceVersion()      { return m.m_deviceVersion; }
    // i is used unchecked as an index, so it must lie within the component's image array.
    UpdImage& image (int i)            { return m.m_updImage[i]; }
    juce::int64 totalSize() const      { return m.m_totalSize; }
    double progress() const            { return m.m_progress.load(); }
    bool mainFwIncluded() const        { return m.m_mainFwIncluded.load(); }
    int curUpdKind() const             { return m.m_curUpdKind.load(); }
    HidCtrl& hidCtrl()                 { return *m.m_pHidCtrl; }
    ReportBuffer& recvBuf()            { return m.m_recvBuf; }

    juce::ComboBox& combo()            { return *m.m_pLangComboBox; }
    juce::ProgressBar& progressBar()   { return *m.m_pProgressBar; }
    AlineButton& okButton()            { return *m.m_pOkButton; }
    AlineButton& cancelButton()        { return *m.m_pCancelButton; }
    juce::GlyphArrangement& glyphs()   { return m.m_glyphs; }
    void setCurUpdKind (int k)         { m.m_curUpdKind = k; }
    void setMainFwIncluded (bool b)    { m.m_mainFwIncluded = b; }
    void setProgress (double p)        { m.m_progress = p; }
    ScreenAnnouncer& announcer()       { return m.m_announcer; }
    void updateDrawing()               { m.UpdateDrawing(); }
    // Calls the async-update handler directly on the calling thread rather than through the
    // message loop, so the bar takes the new progress at once.
    void asyncRedraw()                 { m.handleAsyncUpdate(); }

    // The laid-out characters, in order.
    juce::String glyphText()
    {
        juce::String out;
        // One character per glyph, in layout order: glyphs for "A", "b" and "c" give "Abc".
        for (int i = 0; i < m.m_glyphs.getNumGlyphs(); ++i)
            out += juce::String::charToString (m.m_glyphs.getGlyph (i).getCharacter());
        return out;
    }

    void checkUpdFileIn (const juce::File& dir)    { m.CheckUpdFileIn (dir); }
    void applyUpdFile (const juce::File& chosen)   { m.ApplyUpdFile (chosen); }
    void setUpdFileDirectory (const juce::File& d) { m.m_updFileDirectory = d; }
    void setUpdateKeys (const updfile::KeyRing& k) { m.m_updateKeys = k; }
    const updfile::SignatureVerdict& fileSignature() const { return m.m_fileSignature; }
    const juce::MemoryBlock& updFileData() const   { return m.m_updFileData; }
    void pressMainButton()                         { m.MainButtonClicked(); }

private:
    // A reference: the probe copies nothing, sees each change at once and must not outlive the
    // component.
    MainComponent& m;
};
