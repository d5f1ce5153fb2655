#include <gtest/gtest.h>

#include "PixelTools.h"
#include "ui/AlineButton.h"

namespace
{
const juce::Colour pressedMiddle (82, 156, 231);
const juce::Colour normalMiddle (195, 195, 195);

// The button with the Return key's state under the test's control; the real
// one reads the keyboard through the window system.
class KeyboardButton : public AlineButton
{
public:
    KeyboardButton() : AlineButton ("OK") {}
    bool returnHeld = false;

protected:
    bool isReturnKeyHeld() const override { return returnHeld; }
};

class AlineButtonTest : public ::testing::Test, private juce::Button::Listener
{
protected:
    void SetUp() override
    {
        button.setSize (100, 20);
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (234, 234, 234));
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (234, 234, 234));
        button.addListener (this);
    }

    // Paints the button the way the window would and returns the picture.
    juce::Image paint() { return button.createComponentSnapshot (button.getLocalBounds()); }

    // Lets posted messages (the click of triggerClick) and timers arrive.
    void deliverMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil (150); }

    // The framework shows every delivered click as a short flash of the pressed
    // look (one paint, then a 100 ms timer); let it pass.
    void letClickFlashPass()
    {
        paint();
        deliverMessages();
    }

    // The caption sits in the middle: probe the body left of it, at its centre row.
    static ::testing::AssertionResult looksPressed (const juce::Image& image) { return pixelNear (image, 20, 10, pressedMiddle); }
    static ::testing::AssertionResult looksNormal (const juce::Image& image) { return pixelNear (image, 20, 10, normalMiddle); }

    KeyboardButton button;
    int clicks = 0;

private:
    void buttonClicked (juce::Button*) override { ++clicks; }
};

const juce::KeyPress returnKey (juce::KeyPress::returnKey);
} // namespace

TEST_F (AlineButtonTest, OnlyReturnWithoutModifiersIsUsed)
{
    using juce::ModifierKeys;
    const struct { const char* what; juce::KeyPress key; bool used; } cases[] = {
        { "return", returnKey, true },
        { "shift+return", juce::KeyPress (juce::KeyPress::returnKey, ModifierKeys::shiftModifier, 0), false },
        { "ctrl+return", juce::KeyPress (juce::KeyPress::returnKey, ModifierKeys::ctrlModifier, 0), false },
        { "alt+return", juce::KeyPress (juce::KeyPress::returnKey, ModifierKeys::altModifier, 0), false },
        { "command+return", juce::KeyPress (juce::KeyPress::returnKey, ModifierKeys::commandModifier, 0), false },
        { "space", juce::KeyPress (juce::KeyPress::spaceKey), false },
        { "escape", juce::KeyPress (juce::KeyPress::escapeKey), false },
        { "letter", juce::KeyPress ('a'), false },
    };

    for (const auto& c : cases)
    {
        KeyboardButton fresh;
        fresh.setSize (100, 20);
        EXPECT_EQ (fresh.keyPressed (c.key), c.used) << c.what;
    }
}

TEST_F (AlineButtonTest, ReturnPressDrawsPressedThenClicksOnce)
{
    ASSERT_TRUE (looksNormal (paint()));
    ASSERT_TRUE (button.keyPressed (returnKey));

    // Key already released: this paint still shows it pressed, then clicks.
    EXPECT_TRUE (looksPressed (paint()));
    deliverMessages();
    EXPECT_EQ (clicks, 1);

    letClickFlashPass();
    EXPECT_TRUE (looksNormal (paint()));
    deliverMessages();
    EXPECT_EQ (clicks, 1);
}

TEST_F (AlineButtonTest, HeldReturnKeepsItPressedAndClicksOnlyAfterRelease)
{
    button.returnHeld = true;
    ASSERT_TRUE (button.keyPressed (returnKey));

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE (looksPressed (paint()));
        EXPECT_TRUE (button.keyPressed (returnKey)); // auto-repeat changes nothing
        deliverMessages();
    }
    EXPECT_EQ (clicks, 0);

    button.returnHeld = false;
    EXPECT_TRUE (looksPressed (paint()));
    deliverMessages();
    EXPECT_EQ (clicks, 1);
    letClickFlashPass();
    EXPECT_TRUE (looksNormal (paint()));
    EXPECT_EQ (clicks, 1);
}

TEST_F (AlineButtonTest, NoClickUntilThePressIsPainted)
{
    ASSERT_TRUE (button.keyPressed (returnKey));
    deliverMessages();
    EXPECT_EQ (clicks, 0);

    paint();
    deliverMessages();
    EXPECT_EQ (clicks, 1);
}

TEST_F (AlineButtonTest, OtherKeysNeitherPressNorClick)
{
    EXPECT_FALSE (button.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FALSE (button.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0)));

    EXPECT_TRUE (looksNormal (paint()));
    deliverMessages();
    EXPECT_EQ (clicks, 0);
}

TEST_F (AlineButtonTest, ToggledOnUsesTheButtonOnColour)
{
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (120, 120, 240));
    button.setToggleState (true, juce::dontSendNotification);

    EXPECT_TRUE (pixelNear (paint(), 20, 10, juce::Colour (120, 120, 240).darker (0.2f)));
}

TEST (AlineButton, ReturnOffScreenIsNeverHeld)
{
    // The real keyboard poll: a button without a window cannot see Return held,
    // so a press off-screen still ends in exactly one click.
    AlineButton button ("OK");
    button.setSize (100, 20);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    ASSERT_TRUE (button.keyPressed (returnKey));
    button.createComponentSnapshot (button.getLocalBounds());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (clicks, 1);
}

TEST (AlineButton, CaptionDrawnInDarkInk)
{
    AlineButton button ("WWWW");
    button.setSize (100, 20);
    button.setStyle (juce::Font::bold);
    const auto image = button.createComponentSnapshot (button.getLocalBounds());

    int dark = 0;
    for (int y = 4; y < 16; ++y)
        for (int x = 30; x < 70; ++x)
            dark += image.getPixelAt (x, y).getBrightness() < 0.25f ? 1 : 0;
    EXPECT_GT (dark, 20);
}
