// The screen shown for each status: texts, controls, captions and title.
#include "ui/MainComponent.h"

#include "lang/TxtLoader.h"

namespace
{
const juce::String& text (StrIdTable_t id) { return TxtLoader::getInstance()->getString (id); }
}

void MainComponent::TellErrorShown (int status)
{
    if (! isErrorStatus (status) || status == m_errorTold)
        return;
    m_errorTold = status;
    if (m_onErrorShown)
        m_onErrorShown (status);
}

void MainComponent::UpdateDrawing()
{
    const juce::String fontName = TxtLoader::getInstance()->getFont();
    const int status = m_status.load(); // once: the thread may move on meanwhile
    TellErrorShown (status);
    const ScreenText screen = screenText (CurrentScreenFacts (status));
    if (auto* window = getParentComponent())
        window->setName (text (SID_STR_0000));
    UpdateAccessibleTitles (text (SID_STR_0000));
    m_glyphs.clear();
    m_lineBoxes.clear();
    AddScreenText (screen, fontName);
    ShowLanguageChoice (status == UPD_IDLE);
    ShowProgress (isTransferStatus (status));
    m_pOkButton->setFont (fontName);
    m_pCancelButton->setFont (fontName);
    SetButtons (status);
    UpdateSpokenLines (screen);
    // Before any paint: a Return that comes right after the screen changed
    // must find its button already focused.
    PlaceFocus (status);
    AnnounceScreen (status, screen);
    m_screenShown = CurrentScreenKey (status);
    repaint();
}

ScreenFacts MainComponent::CurrentScreenFacts (int status) const
{
    return { status, m_updFileValid, m_deviceVersion, m_fileVersion };
}

// The screen's blocks in their areas, beside the icon on the error screens.
void MainComponent::AddScreenText (const ScreenText& t, const juce::String& font)
{
    const int w = getWidth(), h = getHeight();
    const juce::Rectangle<int> normal (20, 20, w - 40, h - 20), error (105, 20, w - 125, h - 20);
    using L = ScreenText::Layout;
    if (t.layout == L::Headed || t.layout == L::HeadedWithGap)
        AddHeadedText (t.heading, t.body, t.layout == L::HeadedWithGap, font, normal);
    else if (t.layout == L::Plain || t.layout == L::Error)
        AddTextBlock (t.body, font, false, t.layout == L::Plain ? normal : error);
}

// A bold heading in the area, then the body indented below where the
// heading's glyphs end (see SecondBlockY for replaceZero).
void MainComponent::AddHeadedText (const juce::String& heading, const juce::String& body, bool replaceZero,
                                   const juce::String& font, juce::Rectangle<int> area)
{
    AddTextBlock (heading, font, true, area);
    const int y = SecondBlockY (replaceZero);
    AddTextBlock (body, font, false, juce::Rectangle<int> (40, y, getWidth() - 60, getHeight() - y));
}

void MainComponent::AddTextBlock (const juce::String& s, const juce::String& fontName, bool bold, juce::Rectangle<int> area)
{
    const juce::Font font (fontName, 13.0f, bold ? juce::Font::bold : juce::Font::plain);
    const int firstGlyph = m_glyphs.getNumGlyphs();
    m_glyphs.addFittedText (font, s, (float) area.getX(), (float) area.getY(), (float) area.getWidth(),
                            (float) area.getHeight(), juce::Justification::topLeft,
                            (int) ((float) area.getHeight() / 13.0f), 0.0f);
    AddLineBoxes (firstGlyph);
}

// A box for each line of the block, as spokenLines cuts the text: a line
// break ends a line, a blank line has none.
void MainComponent::AddLineBoxes (int firstGlyph)
{
    const int end = m_glyphs.getNumGlyphs();
    int start = firstGlyph;
    for (int i = firstGlyph; i <= end; ++i)
    {
        if (i < end && m_glyphs.getGlyph (i).getCharacter() != '\n')
            continue;
        const auto box = m_glyphs.getBoundingBox (start, i - start, false);
        if (! box.isEmpty())
            m_lineBoxes.add (box.getSmallestIntegerContainer());
        start = i + 1;
    }
}

// The bottom of the last glyph laid out so far, whitespace included.
int MainComponent::SecondBlockY (bool replaceZero) const
{
    const int n = m_glyphs.getNumGlyphs();
    const int y = n == 0 ? 0 : (int) m_glyphs.getBoundingBox (n - 1, 1, true).getBottom();
    return (replaceZero && y == 0) ? 46 : y;
}

void MainComponent::ShowLanguageChoice (bool shown)
{
    if (shown)
        m_pLangComboBox->setSelectedId (TxtLoader::getInstance()->m_langId + 1, juce::sendNotificationAsync);
    m_pLangComboBox->setVisible (shown);
    if (shown)
        m_pLangComboBox->resized();
}

// The bar's rim turns pink while image 0 is written and stays so for the rest
// of an update that included it.
void MainComponent::ShowProgress (bool shown)
{
    m_pProgressBar->setVisible (shown);
    if (! shown)
    {
        m_progressFollower.stopTimer();
        return;
    }
    if (! m_progressFollower.isTimerRunning())
        m_progressFollower.startTimer (40);
    if (m_curUpdKind.load() == 0)
        m_pProgressBar->setColour (juce::ProgressBar::backgroundColourId, juce::Colour (250, 50, 200));
    else if (! m_mainFwIncluded.load())
        m_pProgressBar->setColour (juce::ProgressBar::backgroundColourId, juce::Colour (8, 8, 8));
}

void MainComponent::SetButtons (int status)
{
    auto set = [] (AlineButton* b, bool visible, StrIdTable_t caption) {
        b->setVisible (visible);
        if (visible)
            b->setButtonText (text (caption));
    };
    if (status == UPD_IDLE)
        set (m_pOkButton, true, SID_STR_0001), set (m_pCancelButton, true, SID_STR_0003);
    else if (status == UPD_READY)
        set (m_pOkButton, true, SID_STR_0002), set (m_pCancelButton, true, SID_STR_0004);
    else if (isTransferStatus (status))
        set (m_pOkButton, false, SID_NULL_STR), set (m_pCancelButton, false, SID_NULL_STR);
    else if (status == UPD_COMPLETE)
        set (m_pOkButton, false, SID_NULL_STR), set (m_pCancelButton, true, SID_STR_0001);
    else if (isErrorStatus (status))
        set (m_pOkButton, false, SID_NULL_STR), set (m_pCancelButton, true, SID_STR_0004);
    else
        return; // status 2 and values never written leave the buttons as they are
    PlaceButtons();
}

MainComponent::ScreenKey MainComponent::CurrentScreenKey (int status) const
{
    return { status, (int) TxtLoader::getInstance()->m_langId, m_curUpdKind.load(), m_updFileValid,
             m_mainFwIncluded.load(), getParentComponent() != nullptr };
}

// Every cycle of the update thread asks for a redraw, a thousand times a
// second while the user decides. A screen that would come out the same is
// not rebuilt: only the progress value is handed to the bar.
void MainComponent::handleAsyncUpdate()
{
    if (! isRunningStatus (m_status.load())) // completed, or ended on an error
        TellTransfer (false);
    const juce::ScopedLock sl (m_lock);
    m_progressShown = m_progress.load();
    if (CurrentScreenKey (m_status.load()) == m_screenShown)
        return;
    UpdateDrawing();
}

void MainComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box != m_pLangComboBox)
        return;
    auto* loader = TxtLoader::getInstance();
    const int chosen = box->getSelectedId() - 1;
    if (chosen != loader->m_langId)
        loader->setLocale ((LangIdTable_t) chosen);
    box->resized();
    UpdateDrawing();
}
