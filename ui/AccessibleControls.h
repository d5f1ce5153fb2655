#pragma once

// Holds: SpokenLine, LanguageBox and PercentBar, the parts of the window as a
// screen reader finds them (JUCE's accessibility handlers: UI Automation on
// Windows; on Linux JUCE builds the same tree without a bridge to a reader).

#include <juce_gui_basics/juce_gui_basics.h>

// One line of the screen's text as static text. The main component paints
// the text itself, so this paints nothing and takes no mouse; it sits where
// its line is drawn, for a reader that shows where it reads.
class SpokenLine : public juce::Component
{
public:
    SpokenLine();

    // A reader that holds the old words is told of the new ones.
    void setLine (const juce::String& text);

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};

// The language list: named by what it chooses (its title), its value the
// chosen language. JUCE's own combo box reads the chosen item as its name,
// which would leave the list without one.
class LanguageBox : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};

// The progress bar, its value read as the percentage it paints ("25%", in a
// range of 0 to 100) rather than JUCE's fraction of one.
class PercentBar : public juce::ProgressBar
{
public:
    explicit PercentBar (double& progress) : juce::ProgressBar (progress), m_progress (progress) {}

    // The whole percent the bar paints, 0 to 100.
    int percent() const;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    double& m_progress;
};

// Tells a reader that the component's name changed, when it has a handler.
void notifyTitleChanged (juce::Component& component);
