#pragma once

#include <juce_core/juce_core.h>

// The words of one screen, as the main component paints them and as a screen
// reader reads them: both take them from here, so what is heard can never
// differ from what is shown.

// What a screen's words depend on besides the language.
struct ScreenFacts
{
    int status = 0;
    int updFileValid = 0;
    juce::String deviceVersion, fileVersion;
};

struct ScreenText
{
    // Headed: a bold heading over a plain body indented below it; with
    // HeadedWithGap the heading ends in a blank line (the body starts at y 46
    // at least). Plain: one plain block in the normal area; Error: one plain
    // block beside the warning icon. None: no text.
    enum class Layout { None, Headed, HeadedWithGap, Plain, Error };

    Layout layout = Layout::None;
    juce::String heading; // the headed layouts only, their spacing included
    juce::String body;    // the body of a headed layout, else the one block
};

// The screen of a status in the current language (TxtLoader).
ScreenText screenText (const ScreenFacts& facts);

// The screen's lines in reading order: every line break of the painted text
// ends a line, blank lines are none, and a tab reads as a space, so the error
// line is read "Error ID: 0x0E36".
juce::StringArray spokenLines (const ScreenText& text);

// The whole screen as one announcement, line after line.
juce::String spokenText (const ScreenText& text);
