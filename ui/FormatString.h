#pragma once

#include <juce_core/juce_core.h>

// Fills the template's conversions with the arguments in order, as printf does
// with "%s": "%02s" and "%04s" pad a shorter argument on the left with '0',
// "% s" is a plain "%s", "%%" is a '%'. Arguments no conversion takes are
// ignored; a conversion beyond the fourth argument takes an empty string.
// Conversions other than 's' are copied unchanged, so a template can never
// read memory it was not given.
//
// The result holds at most 255 bytes of UTF-8 (the texts are formatted into a
// 256-byte buffer); a longer result is cut at the last whole character that
// fits, never in the middle of one.
juce::String FormatString (const juce::String& templateText,
                           const juce::String& arg1 = {}, const juce::String& arg2 = {},
                           const juce::String& arg3 = {}, const juce::String& arg4 = {});

// The byte limit of FormatString's result, terminator excluded.
constexpr size_t formatStringMaxBytes = 255;
