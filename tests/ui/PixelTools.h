/*
 * Pixel assertions shared by the UI tests, each reading an image through getPixelAt. They cover a
 * near-colour check that also demands near-full opacity, a check that nothing was painted, and a
 * pixel-by-pixel comparison of two images.
 */
#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Pixel checks for drawings made into an image; a small tolerance (on every
// channel, alpha included) absorbs the rounding of gradients and anti-aliasing.
inline ::testing::AssertionResult pixelNear (const juce::Image& image, int x, int y,
                                             juce::Colour expected, int tolerance = 6)
{
    const auto p = image.getPixelAt (x, y);
    const auto diff = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b); };
    const int worst = juce::jmax (diff (p.getRed(), expected.getRed()),
                                  diff (p.getGreen(), expected.getGreen()),
                                  diff (p.getBlue(), expected.getBlue()));

    // Because of the alpha check, a translucent pixel fails even when its colour matches; with
    // tolerance 0 the pixel must be fully opaque and exact.
    if (p.getAlpha() >= 255 - tolerance && worst <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is " << p.toDisplayString (true)
           << ", expected about " << expected.toDisplayString (true);
}

inline bool isTransparentEverywhere (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

inline bool sameImages (const juce::Image& a, const juce::Image& b)
{
    // Images of different sizes are unequal at once, before any pixel is read.
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
