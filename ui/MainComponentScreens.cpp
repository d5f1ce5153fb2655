// The screen shown for each status: texts, controls, captions and title.
#include "ui/MainComponent.h"

#include "lang/TxtLoader.h"
#include "ui/FormatString.h"

namespace
{
const juce::String& text (StrIdTable_t id) { return TxtLoader::getInstance()->getString (id); }

// "\n\nError ID:\t0x0E21": the same in every language.
juce::String errorLine (int status)
{
    return "\n\nError ID:\t0x" + FormatString ("%04s", juce::String::toHexString (status).toUpperCase());
}

// A version "1.02" shows as its major part "1" and its minor part "02".
juce::String withVersion (StrIdTable_t id, const juce::String& version)
{
    return FormatString (text (id), version.substring (0, 1), version.substring (2, 4));
}

juce::String withModel (StrIdTable_t id) { return FormatString (text (id), text (SID_NAME_001)); }
}

void MainComponent::UpdateDrawing()
{
    const juce::String fontName = TxtLoader::getInstance()->getFont();
    const int status = m_status.load(); // once: the thread may move on meanwhile
    if (auto* window = getParentComponent())
        window->setName (text (SID_STR_0000));
    m_glyphs.clear();
    AddScreenText (status, fontName);
    ShowLanguageChoice (status == UPD_IDLE);
    ShowProgress (isTransferStatus (status));
    m_pOkButton->setFont (fontName);
    m_pCancelButton->setFont (fontName);
    SetButtons (status);
    // Before any paint: a Return that comes right after the screen changed
    // must find its button already focused.
    PlaceFocus (status);
    m_screenShown = CurrentScreenKey (status);
    repaint();
}

void MainComponent::AddScreenText (int status, const juce::String& font)
{
    const int w = getWidth(), h = getHeight();
    const juce::Rectangle<int> normal (20, 20, w - 40, h - 20), error (105, 20, w - 125, h - 20);

    if (status == UPD_IDLE)
        AddHeadedText (text (SID_STR_0005) + "\n\n", text (SID_STR_0006), true, font, normal);
    else if (status == UPD_READY && m_updFileValid == kUpdFileValidated)
        AddHeadedText (withModel (SID_STR_0009),
                       withVersion (SID_STR_0010, m_deviceVersion) + "\n" + withVersion (SID_STR_0011, m_fileVersion),
                       false, font, normal);
    else if (isTransferStatus (status))
        AddHeadedText (withModel (SID_STR_0012) + "\n\n", text (SID_STR_0013), true, font, normal);
    else if (status == UPD_COMPLETE)
        AddTextBlock (withModel (SID_STR_0014), font, false, normal);
    else if (status == ERR_NOT_CONNECTED)
        AddTextBlock (withModel (SID_STR_0008) + errorLine (status), font, false, error);
    else if (isFileError (status))
        AddTextBlock (text (SID_STR_0007) + errorLine (status), font, false, error);
    else if (status >= ERR_DEVICE_VERSION && status <= ERR_UNEXPECTED)
        AddTextBlock (text (SID_STR_0015) + "\n" + text (SID_STR_0016) + errorLine (status), font, false, error);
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
    m_glyphs.addFittedText (font, s, (float) area.getX(), (float) area.getY(), (float) area.getWidth(),
                            (float) area.getHeight(), juce::Justification::topLeft,
                            (int) ((float) area.getHeight() / 13.0f), 0.0f);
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
