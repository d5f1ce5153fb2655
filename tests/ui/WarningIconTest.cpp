#include <gtest/gtest.h>

#include "BinaryData.h"
#include "PixelTools.h"

// The embedded icon as the error screens decode it: a yellow warning triangle
// with a black exclamation mark, on a transparent background.
TEST (WarningIcon, DecodesToATransparentYellowTriangle)
{
    const auto icon = juce::ImageCache::getFromMemory (BinaryData::warning_png, BinaryData::warning_pngSize);
    ASSERT_TRUE (icon.isValid());
    EXPECT_EQ (icon.getWidth(), 56);
    EXPECT_EQ (icon.getHeight(), 55);
    EXPECT_TRUE (icon.hasAlphaChannel());

    for (const auto& [x, y] : { std::pair { 0, 0 }, { 55, 0 }, { 0, 30 }, { 55, 30 } })
        EXPECT_EQ (icon.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;

    EXPECT_TRUE (pixelNear (icon, 14, 46, juce::Colour (255, 204, 0), 10)); // triangle body
    EXPECT_TRUE (pixelNear (icon, 28, 25, juce::Colours::black, 10));       // the mark's bar
    EXPECT_TRUE (pixelNear (icon, 28, 44, juce::Colours::black, 10));       // its dot
}
