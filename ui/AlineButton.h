#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class BtnLookAndFeel;

// The window's push button: draws its body through its own BtnLookAndFeel,
// writes the caption in the typeface and style its owner sets, marks keyboard
// focus with a thin grey rectangle, and answers the Return key: drawn pressed
// while Return is held, one click after Return is released.
class AlineButton : public juce::Button
{
public:
    explicit AlineButton (const juce::String& name);
    ~AlineButton() override;

    bool keyPressed (const juce::KeyPress&) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

    // Same name as the base class's: also repaints when the caption is unchanged.
    void setButtonText (const juce::String& newText);
    // Neither repaints; the owner sets them before the next paint.
    void setFont (const juce::String& fontName);
    void setStyle (const int& style);

protected:
    // Whether the Return key is down right now. Only a button on a native
    // window can receive it; one painted off-screen never sees it held.
    virtual bool isReturnKeyHeld() const;

private:
    void pollReturnKey();

    BtnLookAndFeel* m_pLookAndFeel = nullptr;
    int m_justification = juce::Justification::centred;
    juce::String m_fontName;
    int m_style = juce::Font::plain;
    bool m_enterPressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlineButton)
};
