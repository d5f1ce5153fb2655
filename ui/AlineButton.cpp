#include "ui/AlineButton.h"

#include "ui/AccessibleControls.h"
#include "ui/CustomLookAndFeel.h"

AlineButton::AlineButton (const juce::String& name)
    : juce::Button (name),
      m_fontName (juce::Font::getDefaultSansSerifFontName())
{
    m_pLookAndFeel = new BtnLookAndFeel();
    setLookAndFeel (m_pLookAndFeel);
    setColour (juce::TextButton::buttonColourId, juce::Colours::white);
    setColour (juce::TextButton::buttonOnColourId, juce::Colours::white);
}

AlineButton::~AlineButton()
{
    // Detach first: the base class must not reach a deleted look-and-feel.
    setLookAndFeel (nullptr);
    delete m_pLookAndFeel;
    m_pLookAndFeel = nullptr;
}

void AlineButton::setButtonText (const juce::String& newText)
{
    if (newText == getButtonText())
    {
        repaint();
        return;
    }
    juce::Button::setButtonText (newText);
    notifyTitleChanged (*this); // a screen reader names the button by its caption
}

void AlineButton::setFont (const juce::String& fontName)
{
    m_fontName = fontName;
}

void AlineButton::setStyle (const int& style)
{
    m_style = style;
}

bool AlineButton::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::returnKey || key.getModifiers().isAnyModifierKeyDown())
        return false;

    // The click waits for the release, which paintButton notices.
    m_enterPressed = true;
    repaint();
    return true;
}

void AlineButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown)
{
    const auto colour = findColour (getToggleState() ? juce::TextButton::buttonOnColourId
                                                     : juce::TextButton::buttonColourId);
    getLookAndFeel().drawButtonBackground (g, *this, colour, shouldDrawButtonAsHighlighted,
                                           shouldDrawButtonAsDown || m_enterPressed);

    const int w = getWidth();
    const int h = getHeight();
    g.setFont (juce::Font (m_fontName, juce::jmin (0.8f * (float) h, 13.0f), m_style));
    g.setColour (juce::Colour (16, 16, 16));
    g.drawFittedText (getButtonText(), 4, 4, w - 8, h - 8, juce::Justification (m_justification), 1);

    if (hasKeyboardFocus (true))
    {
        g.setColour (juce::Colour (128, 128, 128));
        g.drawRect (juce::Rectangle<float> (0.05f * (float) w, 0.15f * (float) h,
                                            0.9f * (float) w, 0.7f * (float) h), 0.5f);
    }

    pollReturnKey();
}

void AlineButton::pollReturnKey()
{
    // While Return is held each paint asks for the next, so the pressed look
    // lasts until the first paint after the release, which then clicks once.
    if (isReturnKeyHeld())
    {
        repaint();
    }
    else if (m_enterPressed)
    {
        m_enterPressed = false;
        triggerClick();
    }
}

bool AlineButton::isReturnKeyHeld() const
{
    if (getPeer() == nullptr)
        return false;

    return juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::returnKey);
}
