#pragma once

// Holds: LangLookAndFeel, ProgressLookAndFeel and BtnLookAndFeel, the
// window's three look-and-feel classes.

#include <juce_gui_basics/juce_gui_basics.h>

// The language combo box and the application's default look-and-feel: the
// box's text follows the font of the selected language, and every language
// name in the drop-down list is drawn in that language's own font.
class LangLookAndFeel : public juce::LookAndFeel_V2
{
public:
    ~LangLookAndFeel() override;

    // JUCE asks the default look-and-feel for the typeface of every font
    // drawn anywhere; on Linux it is always one compiled into the program,
    // never one of the system's.
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted,
                            bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

private:
    void setItemColour (juce::Graphics&, const juce::Rectangle<int>& r, bool isActive, bool isHighlighted,
                        const juce::Colour* textColour);
    void drawSeparator (juce::Graphics&, const juce::Rectangle<int>& area);
    juce::Font itemFont (const juce::String& text, int itemHeight);
    void drawItemMark (juce::Graphics&, juce::Rectangle<int>& r, bool isTicked,
                       const juce::Drawable* icon);
    void drawSubMenuArrow (juce::Graphics&, juce::Rectangle<int>& r);
    void drawItemText (juce::Graphics&, juce::Rectangle<int>& r, const juce::String& text,
                       const juce::String& shortcutKeyText);
    void drawShortcut (juce::Graphics&, const juce::Rectangle<int>& r,
                       const juce::String& shortcutKeyText);
};

// The progress bar: a flat bar whose filled part is a grey gradient inside a
// 2-pixel rim of the background colour, with the percentage in white.
class ProgressLookAndFeel : public juce::LookAndFeel_V2
{
public:
    ~ProgressLookAndFeel() override;

    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height,
                          double progress, const juce::String& textToShow) override;
};

// The body of AlineButton: a pill with a vertical white-grey-white shade and
// a dark outline, blue shades while held down. Hovering changes nothing.
class BtnLookAndFeel : public juce::LookAndFeel_V2
{
public:
    ~BtnLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    static void drawBackground (juce::Graphics&, float x, float y, float width, float height,
                                const juce::Colour& colour, float outlineThickness, float cornerSize,
                                bool flatOnLeft, bool flatOnRight, bool flatOnTop, bool flatOnBottom,
                                bool isButtonDown);
};
