/*
 * Renders BtnLookAndFeel button backgrounds and ProgressLookAndFeel progress bars into cleared
 * ARGB images and checks chosen pixels: colours at the middle, edges and corners, what stays
 * transparent, and how the fill width follows the progress value. The draw helpers build a
 * component of the requested size so the look-and-feel can read its bounds, connected edges or
 * background colour. They then call the drawing method directly with a Graphics on the image.
 * Pixel comparisons come from PixelTools.h.
 */
#include <gtest/gtest.h>

#include "PixelTools.h"
#include "ui/CustomLookAndFeel.h"

namespace
{
const juce::Colour buttonColour (234, 234, 234);
const juce::Colour outlineColour (137, 137, 137); // buttonColour.darker (0.7)
const juce::Colour normalMiddle (195, 195, 195);  // buttonColour.darker (0.2)
const juce::Colour pressedMiddle (82, 156, 231);

juce::Image drawButton (int w, int h, bool down, bool hover = false, int connectedEdges = 0)
{
    juce::TextButton button;
    button.setSize (w, h);
    button.setConnectedEdges (connectedEdges);
    BtnLookAndFeel lnf;
    // jmax keeps the image at least one pixel each way, so even a zero-sized request gives an
    // image to inspect.
    juce::Image image (juce::Image::ARGB, juce::jmax (w, 1), juce::jmax (h, 1), true);
    juce::Graphics g (image);
    // buttonColour goes in, and outlineColour and normalMiddle are the shades the checks expect
    // derived from it.
    lnf.drawButtonBackground (g, button, buttonColour, hover, down);
    return image;
}
} // namespace

TEST (BtnLookAndFeel, PillBodyWithShadeAndOutline)
{
    const auto image = drawButton (100, 20, false);

    EXPECT_TRUE (pixelNear (image, 50, 10, normalMiddle));
    EXPECT_TRUE (pixelNear (image, 50, 0, outlineColour, 10));   // top edge at y 0.5
    EXPECT_TRUE (pixelNear (image, 50, 19, outlineColour, 10));  // bottom edge at y 19.5
    EXPECT_TRUE (pixelNear (image, 50, 2, juce::Colours::white, 30)); // pale near the top
    // Fully rounded ends: the corners stay empty, the middle of each end is outline.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (99, 19).getAlpha(), 0);
    // (0, 10) is where the left half-circle of radius 10 meets the image edge, so it is outline,
    // blended by up to 40 through anti-aliasing.
    EXPECT_TRUE (pixelNear (image, 0, 10, outlineColour, 40));
}

TEST (BtnLookAndFeel, PressedBodyIsBlueAndHoverChangesNothing)
{
    const auto pressed = drawButton (100, 20, true);
    EXPECT_TRUE (pixelNear (pressed, 50, 10, pressedMiddle));
    EXPECT_TRUE (pixelNear (pressed, 50, 0, outlineColour, 10));

    // The same pressed state drawn with hover on and off; pixel-identical images show hover is
    // ignored.
    EXPECT_TRUE (sameImages (drawButton (100, 20, false, true), drawButton (100, 20, false, false)));
    EXPECT_TRUE (sameImages (drawButton (100, 20, true, true), pressed));
}

TEST (BtnLookAndFeel, ConnectedSideHasSharpCorners)
{
    // Connected on the left: that end is squared off to the image edge, so its corner pixels are
    // painted, while the right end stays round.
    const auto image = drawButton (100, 20, false, false, juce::Button::ConnectedOnLeft);

    EXPECT_GT (image.getPixelAt (0, 0).getAlpha(), 0);     // left corners sharp
    EXPECT_GT (image.getPixelAt (0, 19).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (99, 0).getAlpha(), 0);    // right end still round
}

TEST (BtnLookAndFeel, NothingDrawnWhenNoLargerThanTheOutline)
{
    // A width or height of 2 or less leaves no room inside the outline, so each of these must
    // paint nothing, while 3 × 20 below must paint something.
    const struct { int w, h; } sizes[] = { { 2, 20 }, { 1, 20 }, { 100, 2 }, { 100, 1 }, { 2, 2 } };

    for (const auto& s : sizes)
        EXPECT_TRUE (isTransparentEverywhere (drawButton (s.w, s.h, false))) << s.w << " x " << s.h;

    EXPECT_FALSE (isTransparentEverywhere (drawButton (3, 20, false)));
}

//==============================================================================
namespace
{
juce::Image drawProgress (double progress, const juce::String& text,
                          juce::Colour background, int w = 366, int h = 20)
{
    // ProgressBar is constructed with a reference to a double, so a local one must outlive the
    // bar; the drawing itself uses the progress argument.
    double value = progress;
    juce::ProgressBar bar (value);
    bar.setSize (w, h);
    bar.setColour (juce::ProgressBar::backgroundColourId, background);
    ProgressLookAndFeel lnf;
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    lnf.drawProgressBar (g, bar, w, h, progress, text);
    return image;
}

// Rightmost column of row `y` that differs from the background, or -1.
int lastFilledColumn (const juce::Image& image, int y, juce::Colour background)
{
    // Scans from the right, comparing whole colours including alpha, so the first mismatch is the
    // fill's last column.
    for (int x = image.getWidth() - 1; x >= 0; --x)
        if (image.getPixelAt (x, y) != background)
            return x;
    return -1;
}
} // namespace

TEST (ProgressLookAndFeel, FillGrowsFromTheLeftInsideTheRim)
{
    const juce::Colour background (8, 8, 8);
    // The 366-wide bar has a 2-pixel rim, leaving 362 columns: 0.5 fills 181, ending at column 2 +
    // 181 − 1 = 182, and a full fill ends at 363. Values at or below 0 fill nothing, and values
    // above 1 fill as 1.0.
    const struct { double progress; int lastFilled; } cases[] = {
        { 0.0, -1 }, { -0.5, -1 }, { 0.5, 2 + 181 - 1 }, { 1.0, 2 + 362 - 1 }, { 3.0, 2 + 362 - 1 },
    };

    for (const auto& c : cases)
    {
        const auto image = drawProgress (c.progress, {}, background);
        EXPECT_EQ (lastFilledColumn (image, 10, background), c.lastFilled) << "progress " << c.progress;
    }
}

TEST (ProgressLookAndFeel, RimKeepsTheBackgroundColour)
{
    const juce::Colour pink (250, 50, 200);
    const auto image = drawProgress (1.0, {}, pink);

    // Columns 0, 1, 364, 365 and rows 0, 1, 18, 19 form the 2-pixel rim, which must keep exactly
    // the background colour even at full progress.
    for (const auto& [x, y] : { std::pair { 0, 10 }, { 1, 10 }, { 364, 10 }, { 365, 10 }, { 100, 0 }, { 100, 1 }, { 100, 18 }, { 100, 19 } })
        EXPECT_TRUE (pixelNear (image, x, y, pink, 0)) << x << ", " << y;

    // The grey gradient: light at the top edge of the fill, darker in the middle.
    EXPECT_TRUE (pixelNear (image, 100, 2, juce::Colour (167, 167, 167), 12));
    EXPECT_TRUE (pixelNear (image, 100, 9, juce::Colour (100, 100, 100), 12));
}

TEST (ProgressLookAndFeel, TextIsWhiteCentredAndOnlyWhenGiven)
{
    const juce::Colour background (8, 8, 8);
    const auto whiteSpan = [] (const juce::Image& image)
    {
        juce::Range<int> span;
        bool any = false;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) == juce::Colours::white)
                {
                    // The first white pixel starts the range and later ones widen it, so span runs
                    // from the leftmost to the rightmost white column.
                    span = any ? span.getUnionWith (juce::Range<int> (x, x + 1)) : juce::Range<int> (x, x + 1);
                    any = true;
                }
        return span;
    };

    EXPECT_TRUE (whiteSpan (drawProgress (0.0, {}, background)).isEmpty());

    const auto span = whiteSpan (drawProgress (0.3, "42%", background));
    ASSERT_FALSE (span.isEmpty());
    // The middle of the white text must lie within 3 pixels of the bar's centre, column 183.
    EXPECT_NEAR ((span.getStart() + span.getEnd()) / 2, 366 / 2, 3);
}

TEST (ProgressLookAndFeel, PaintsNothingOutsideTheBar)
{
    double value = 0.5;
    juce::ProgressBar bar (value);
    bar.setSize (100, 20);
    bar.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (8, 8, 8));
    ProgressLookAndFeel lnf;
    // The image is 20 pixels wider and 10 taller than the bar, so any painting past its 100 × 20
    // bounds would show.
    juce::Image image (juce::Image::ARGB, 120, 30, true);
    juce::Graphics g (image);
    lnf.drawProgressBar (g, bar, 100, 20, 0.5, "50%");

    // (99, 19) is the bar's last pixel and keeps the background; (100, 10) and (50, 20) lie just
    // outside and must stay transparent.
    EXPECT_TRUE (pixelNear (image, 99, 19, juce::Colour (8, 8, 8), 0));
    EXPECT_EQ (image.getPixelAt (100, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (50, 20).getAlpha(), 0);
}
