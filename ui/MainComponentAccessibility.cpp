// The window as a screen reader finds it: the window's title, the screen's
// lines as static text in reading order, then the language list or the
// progress bar, then the main button and the second button (JUCE's tree
// follows the explicit focus order). The words are the painted ones
// (ui/ScreenText.h), and announcements tell what changed (ScreenAnnouncer).
#include "ui/MainComponent.h"

#include "lang/TxtLoader.h"

namespace
{
// Room for every screen's lines before the controls; the list and the bar
// share a place, since only one of them is ever shown.
constexpr int kFirstLineOrder = 1;
constexpr int kControlRowOrder = 20;
constexpr int kMainButtonOrder = 21;
constexpr int kSecondButtonOrder = 22;
}

std::unique_ptr<juce::AccessibilityHandler> MainComponent::createAccessibilityHandler()
{
    return createIgnoredAccessibilityHandler (*this);
}

// The keyboard's order too, which passes over the lines and the list (they
// take no keyboard focus): when the window gains the focus, JUCE hands it to
// the first control in that order, which must be the main button rather than
// the leftmost, the second button, on which Return quits.
void MainComponent::SetFocusOrder()
{
    m_pLangComboBox->setExplicitFocusOrder (kControlRowOrder);
    m_pProgressBar->setExplicitFocusOrder (kControlRowOrder);
    m_pOkButton->setExplicitFocusOrder (kMainButtonOrder);
    m_pCancelButton->setExplicitFocusOrder (kSecondButtonOrder);
}

// One static text per line; a line the layout could not be matched to (text
// squeezed by the fitting rules) is placed over the whole text.
void MainComponent::UpdateSpokenLines (const ScreenText& text)
{
    const juce::StringArray lines = spokenLines (text);
    const bool boxed = m_lineBoxes.size() == lines.size();
    const auto whole = m_glyphs.getBoundingBox (0, -1, true).getSmallestIntegerContainer();
    bool changed = false;
    for (int i = 0; i < lines.size(); ++i)
    {
        changed = changed || i >= m_spokenLines.size() || ! m_spokenLines[i]->isVisible()
                  || m_spokenLines[i]->getTitle() != lines[i];
        PlaceSpokenLine (i, lines[i], boxed ? m_lineBoxes[i] : whole);
    }
    for (int i = lines.size(); i < m_spokenLines.size(); ++i)
    {
        changed = changed || m_spokenLines[i]->isVisible();
        m_spokenLines[i]->setVisible (false);
    }
    if (auto* window = getParentComponent(); changed && window != nullptr)
        if (auto* handler = window->getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::structureChanged);
}

void MainComponent::PlaceSpokenLine (int index, const juce::String& line, juce::Rectangle<int> box)
{
    if (index == m_spokenLines.size())
    {
        auto* added = m_spokenLines.add (new SpokenLine());
        added->setExplicitFocusOrder (kFirstLineOrder + index);
        addChildComponent (added);
    }
    auto* spoken = m_spokenLines[index];
    spoken->setLine (line);
    spoken->setBounds (box);
    spoken->setVisible (true);
}

// The window is named by its title, the language list by what it chooses.
void MainComponent::UpdateAccessibleTitles (const juce::String& windowTitle)
{
    auto* window = getParentComponent();
    if (window != nullptr && window->getTitle() != windowTitle)
    {
        window->setTitle (windowTitle);
        notifyTitleChanged (*window);
    }
    const auto& listTitle = TxtLoader::getInstance()->getString (SID_STR_0005);
    if (m_pLangComboBox->getTitle() != listTitle)
    {
        m_pLangComboBox->setTitle (listTitle);
        notifyTitleChanged (*m_pLangComboBox);
    }
}

void MainComponent::AnnounceScreen (int status, const ScreenText& text)
{
    m_announcer.screenShown (status, spokenText (text));
}
