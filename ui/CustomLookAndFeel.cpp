/*
 * Draws the window's custom looks: the progress bar's flat shaded fill, the push buttons'
 * pill-shaped body, and the language list's fonts and popup items. BtnLookAndFeel turns a button's
 * connected sides into insets and flat sides, then its static drawBackground builds the outline
 * with bodyOutline and fills it with bodyShade. LangLookAndFeel::drawPopupMenuItem splits each
 * item into helpers that share one rectangle by reference: the mark strip is cut from the left,
 * the submenu arrow from the right, and the text takes what is left. Typefaces come from
 * EmbeddedFonts on Linux, BSD and Windows, and names from TxtLoader and the StrRes tables.
 */
#include "ui/CustomLookAndFeel.h"

#include "lang/EmbeddedFonts.h"
#include "lang/TxtLoader.h"
#include "lang/StrRes.h"

//==============================================================================
ProgressLookAndFeel::~ProgressLookAndFeel() = default;

void ProgressLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                           double progress, const juce::String& textToShow)
{
    g.setColour (bar.findColour (juce::ProgressBar::backgroundColourId));
    g.fillRect (0, 0, width, height);

    const auto w = (float) width;
    const auto h = (float) height;
    // A vertical grey shade, lighter at the top, darkest at the middle stop, over the filled
    // part's own height.
    juce::ColourGradient shade (juce::Colour (167, 167, 167), 2.0f, 2.0f,
                                juce::Colour (108, 108, 108), 2.0f, h - 4.0f, false);
    shade.addColour (0.5, juce::Colour (100, 100, 100));
    g.setGradientFill (shade);

    // Clamped so that a progress outside 0..1 neither draws backwards nor over the rim.
    const auto fillWidth = juce::jmin (juce::jmax ((float) progress * (w - 4.0f), 0.0f), w - 4.0f);
    // The fill starts inside the 2-pixel rim: a 200-pixel bar at 0.25 fills 0.25 * 196 = 49 pixels
    // from x 2; at 1.5 the 294 pixels are clamped to 196.
    g.fillRect (2.0f, 2.0f, fillWidth, h - 4.0f);

    if (textToShow.isNotEmpty())
    {
        g.setColour (juce::Colours::white);
        // The text height follows the bar: a 20-pixel bar gets 16-pixel text.
        g.setFont (juce::Font (0.8f * h));
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

//==============================================================================
BtnLookAndFeel::~BtnLookAndFeel() = default;

void BtnLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                           const juce::Colour& backgroundColour,
                                           bool /*shouldDrawButtonAsHighlighted*/,
                                           bool shouldDrawButtonAsDown)
{
    // A side joined to a neighbouring button is drawn flat instead of rounded (the flags go to
    // drawBackground as its flat sides).
    const bool left = button.isConnectedOnLeft();
    const bool right = button.isConnectedOnRight();
    const bool top = button.isConnectedOnTop();
    const bool bottom = button.isConnectedOnBottom();

    // A connected side runs nearly to the edge so that neighbours join up.
    const float insetL = left ? 0.1f : 0.5f;
    const float insetR = right ? 0.1f : 0.5f;
    const float insetT = top ? 0.1f : 0.5f;
    const float insetB = bottom ? 0.1f : 0.5f;

    // Outline thickness 1 with a half-pixel inset puts the stroke's outer edge on the component's
    // edge; a corner size of -1 lets drawBackground round the ends fully. An unconnected 100 by 20
    // button gets a 99 by 19 body.
    drawBackground (g, insetL, insetT,
                    (float) button.getWidth() - insetL - insetR,
                    (float) button.getHeight() - insetT - insetB,
                    backgroundColour, 1.0f, -1.0f,
                    left, right, top, bottom, shouldDrawButtonAsDown);
}

namespace
{
// A quarter of the circle of diameter d whose square starts at (x, y), from
// the given quarter to the next. Angles run clockwise from twelve o'clock.
void addQuarterArc (juce::Path& p, float x, float y, float d, int fromQuarter)
{
    constexpr auto quarter = juce::MathConstants<float>::halfPi;
    // Quarter 3 runs from nine to twelve o'clock (the top-left corner), 0 the top right, 1 the
    // bottom right, 2 the bottom left; addArc joins each arc to the current point with a line.
    p.addArc (x, y, d, d, (float) fromQuarter * quarter, (float) (fromQuarter + 1) * quarter);
}

// Clockwise from the top left; a corner is a quarter circle of diameter 2 cs
// unless one of its two sides is flat.
juce::Path bodyOutline (float x, float y, float w, float h, float cs,
                        bool flatL, bool flatR, bool flatT, bool flatB)
{
    const float d = 2.0f * cs;
    juce::Path p;

    // Each corner is square when either side meeting there is flat. For a 99 by 19 body, cs is 9.5
    // and d is 19, so the top-left arc lies in the 19 by 19 square at (x, y) and meets the top
    // edge at x + 9.5.
    if (flatL || flatT) p.startNewSubPath (x, y);
    else { p.startNewSubPath (x, y + cs); addQuarterArc (p, x, y, d, 3); }

    if (flatT || flatR) p.lineTo (x + w, y);
    else { p.lineTo (x + w - cs, y); addQuarterArc (p, x + w - d, y, d, 0); }

    if (flatR || flatB) p.lineTo (x + w, y + h);
    else { p.lineTo (x + w, y + h - cs); addQuarterArc (p, x + w - d, y + h - d, d, 1); }

    if (flatL || flatB) p.lineTo (x, y + h);
    else { p.lineTo (x + cs, y + h); addQuarterArc (p, x, y + h - d, d, 2); }

    p.closeSubPath();
    return p;
}

// White above and below, the colour darkened between; pressed, shades of blue.
juce::ColourGradient bodyShade (const juce::Colour& colour, float y, float height, bool isButtonDown)
{
    // Pressed, the given colour is ignored; released, only the middle stop uses it.
    const auto top = isButtonDown ? juce::Colour (185, 200, 240) : juce::Colours::white;
    const auto middle = isButtonDown ? juce::Colour (82, 156, 231) : colour.darker (0.2f);
    const auto bottom = isButtonDown ? juce::Colour (140, 222, 253) : juce::Colours::white;

    // Both points share x 0, so the shade runs only top to bottom across the body's own height.
    juce::ColourGradient shade (top, 0.0f, y, bottom, 0.0f, y + height, false);
    shade.addColour (0.5, middle);
    return shade;
}
} // namespace

void BtnLookAndFeel::drawBackground (juce::Graphics& g, float x, float y, float width, float height,
                                     const juce::Colour& colour, float outlineThickness, float cornerSize,
                                     bool flatOnLeft, bool flatOnRight, bool flatOnTop, bool flatOnBottom,
                                     bool isButtonDown)
{
    // A body no wider or taller than its outline would be all stroke, so nothing is drawn.
    if (width <= outlineThickness || height <= outlineThickness)
        return;

    // A negative corner size means half the smaller side: 99 by 19 gives 9.5, ends that are full
    // half circles.
    if (cornerSize < 0.0f)
        cornerSize = juce::jmin (width / 2.0f, height / 2.0f);

    const auto outline = bodyOutline (x, y, width, height, cornerSize,
                                      flatOnLeft, flatOnRight, flatOnTop, flatOnBottom);

    g.setGradientFill (bodyShade (colour, y, height, isButtonDown));
    g.fillPath (outline);

    g.setColour (colour.darker (0.7f));
    // The stroke is centred on the path, so half of it lies outside the body.
    g.strokePath (outline, juce::PathStrokeType (outlineThickness));
}

//==============================================================================
LangLookAndFeel::~LangLookAndFeel() = default;

juce::Typeface::Ptr LangLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
   #if JUCE_LINUX || JUCE_BSD || JUCE_WINDOWS // the faces compiled in (see FLG_FONT_PLATFORM)
    return EmbeddedFonts::typefaceFor (font);
   #else
    return LookAndFeel_V2::getTypefaceForFont (font);
   #endif
}

juce::Font LangLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    const auto* loader = TxtLoader::getInstance();
    // The box's item IDs are the language index plus one, so ID 1 reads language 0.
    const auto id = (LangIdTable_t) (box.getSelectedId() - 1);
    // Without a loader instance the name stays empty and the default typeface is used, as when no
    // language is chosen.
    const auto name = loader != nullptr ? loader->getFont (id) : juce::String();

    // No language yet (nothing selected): the default typeface stands in.
    return juce::Font (name.isNotEmpty() ? name : juce::Font::getDefaultSansSerifFontName(),
                       juce::jmin (0.85f * (float) box.getHeight(), 15.0f), juce::Font::plain);
}

void LangLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                         bool isSeparator, bool isActive, bool isHighlighted,
                                         bool isTicked, bool hasSubMenu,
                                         const juce::String& text, const juce::String& shortcutKeyText,
                                         const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        drawSeparator (g, area);
        return;
    }

    auto r = area.reduced (1);
    // Any highlight fill happens before the 0.3 opacity is applied, so only the mark, arrow and
    // text of an inactive item fade.
    setItemColour (g, r, isActive, isHighlighted, textColour);

    // Set before the text is drawn: drawShortcut derives its smaller font from the graphics
    // context's current font.
    const auto font = itemFont (text, area.getHeight());
    g.setFont (font);
    drawItemMark (g, r, isTicked, icon);

    // The arrow is cut from the right before the text, so the label never runs under it.
    if (hasSubMenu)
        drawSubMenuArrow (g, r);

    drawItemText (g, r, text, shortcutKeyText);
}

// An item that cannot be chosen keeps its colours, faded.
void LangLookAndFeel::setItemColour (juce::Graphics& g, const juce::Rectangle<int>& r, bool isActive,
                                     bool isHighlighted, const juce::Colour* textColour)
{
    if (isHighlighted)
    {
        // A fixed dark blue, whatever highlight colour the look-and-feel carries.
        g.setColour (juce::Colour (0, 0, 64));
        g.fillRect (r);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
        g.setColour (textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId));

    if (! isActive)
        g.setOpacity (0.3f);
}

void LangLookAndFeel::drawSeparator (juce::Graphics& g, const juce::Rectangle<int>& area)
{
    auto r = area.reduced (5, 0);
    // Centres a two-pixel line pair: in a 10-pixel item, 4 rows are removed, the dark line falls
    // on row 4 and the light one on row 5.
    r.removeFromTop (r.getHeight() / 2 - 1);

    g.setColour (juce::Colour (0x33000000));
    g.fillRect (r.removeFromTop (1));
    g.setColour (juce::Colour (0x66ffffff));
    g.fillRect (r.removeFromTop (1));
}

juce::Font LangLookAndFeel::itemFont (const juce::String& text, int itemHeight)
{
    // Each language name in its own typeface, read from the table itself so
    // that it does not depend on the language currently shown.
    auto font = getPopupMenuFont();
    const auto& fonts = StrRes::platformFontTable();

    // The first language whose display name matches the item text sets the font; any other item
    // keeps the popup menu font.
    for (int c = 0; c < LANG_MAX; ++c)
    {
        if (text == StrRes::LANGUAGE_SELECTION[c])
        {
            font = juce::Font (fonts[c], 17.0f, juce::Font::plain);
            break;
        }
    }

    // An item 26 pixels high allows 20, so 17 stays; one 20 pixels high allows about 15.4, and the
    // font shrinks to it.
    const auto maxHeight = (float) itemHeight / 1.3f;
    if (font.getHeight() > maxHeight)
        font.setHeight (maxHeight);

    return font;
}

void LangLookAndFeel::drawItemMark (juce::Graphics& g, juce::Rectangle<int>& r, bool isTicked,
                                    const juce::Drawable* icon)
{
    // The strip is five quarters of the item height, at most the whole width: a 20-pixel item
    // reserves 25 pixels, even with no mark.
    const auto strip = r.removeFromLeft (juce::jmin (r.getHeight() * 5 / 4, r.getWidth()));
    const auto iconArea = strip.reduced (3).toFloat();

    // An icon is drawn in place of the tick even when the item is ticked.
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea, true));
    }
}

void LangLookAndFeel::drawSubMenuArrow (juce::Graphics& g, juce::Rectangle<int>& r)
{
    // Sized from the base class's popup font, not the language font, so every arrow is the same
    // size.
    const auto a = 0.6f * LookAndFeel_V2::getPopupMenuFont().getAscent();
    const auto c = (float) r.getCentreY();
    const auto x = (float) r.removeFromRight (juce::jmin ((int) a, r.getWidth())).getX();

    juce::Path arrow;
    // A right-pointing triangle as tall as a and 0.6 a wide, on the item's vertical centre, at the
    // left edge of the strip cut from the right.
    arrow.addTriangle (x, c - a / 2.0f, x, c + a / 2.0f, x + 0.6f * a, c);
    g.fillPath (arrow);
}

// The label clear of the right edge, the shortcut right-aligned over it.
void LangLookAndFeel::drawItemText (juce::Graphics& g, juce::Rectangle<int>& r, const juce::String& text,
                                    const juce::String& shortcutKeyText)
{
    r.removeFromRight (3);
    // Squeezed onto one line; the shortcut is then drawn right-aligned in the same rectangle, so
    // long labels and shortcuts can overlap.
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
        drawShortcut (g, r, shortcutKeyText);
}

void LangLookAndFeel::drawShortcut (juce::Graphics& g, const juce::Rectangle<int>& r,
                                    const juce::String& shortcutKeyText)
{
    auto font = g.getCurrentFont();
    // Three quarters of the label's height, slightly narrowed; drawText may cut it with an
    // ellipsis.
    font.setHeight (font.getHeight() * 0.75f);
    font.setHorizontalScale (0.95f);
    g.setFont (font);
    g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
}
