/*
 * Builds each status's screen from the current language's strings, and from that same text the
 * lines a screen reader hears. screenText checks the status in a fixed order and returns an empty
 * ScreenText (Layout None) when nothing matches. spokenLines splits the heading and then the body
 * into their non-blank lines, and spokenText joins those lines into one announcement.
 */
#include "ui/ScreenText.h"

#include "status/UpdStatus.h"
#include "lang/TxtLoader.h"
#include "ui/FormatString.h"
#include "updfile/UpdImage.h"

namespace
{
const juce::String& text (StrIdTable_t id) { return TxtLoader::getInstance()->getString (id); }

// "\n\nError ID:\t0x0E21": the same in every language.
juce::String errorLine (int status)
{
    return "\n\nError ID:\t0x" + FormatString ("%04s", juce::String::toHexString (status).toUpperCase());
}

// A version "1.02" shows as its major part "1" and its minor part "02".
juce::String withVersion (StrIdTable_t id, const juce::String& version)
{
    // The positions are fixed: the major part is the first character and the minor part is the
    // third and fourth, so the text must be one digit, a separator and two digits.
    return FormatString (text (id), version.substring (0, 1), version.substring (2, 4));
}

// The string's placeholder is filled with the SID_NAME_001 text.
juce::String withModel (StrIdTable_t id) { return FormatString (text (id), text (SID_NAME_001)); }

ScreenText headed (ScreenText::Layout layout, const juce::String& heading, const juce::String& body)
{
    return { layout, heading, body };
}

ScreenText block (ScreenText::Layout layout, const juce::String& body) { return { layout, {}, body }; }

void addLines (juce::StringArray& lines, const juce::String& painted)
{
    // Lines that are empty or only whitespace are dropped, tabs become spaces, and each kept line
    // is trimmed at both ends.
    for (const auto& line : juce::StringArray::fromLines (painted))
        if (line.trim().isNotEmpty())
            lines.add (line.replaceCharacter ('\t', ' ').trim());
}
} // namespace

// Errors are told in this order: not connected, the update file, the rest.
ScreenText screenText (const ScreenFacts& f)
{
    using L = ScreenText::Layout;
    const int s = f.status;
    if (s == UPD_IDLE)
        return headed (L::HeadedWithGap, text (SID_STR_0005) + "\n\n", text (SID_STR_0006));
    // A ready status with an unvalidated file gets no versions screen and falls through to the
    // checks below.
    if (s == UPD_READY && f.updFileValid == kUpdFileValidated)
        return headed (L::Headed, withModel (SID_STR_0009),
                       withVersion (SID_STR_0010, f.deviceVersion) + "\n" + withVersion (SID_STR_0011, f.fileVersion));
    if (isTransferStatus (s))
        return headed (L::HeadedWithGap, withModel (SID_STR_0012) + "\n\n", text (SID_STR_0013));
    if (s == UPD_COMPLETE)
        return block (L::Plain, withModel (SID_STR_0014));
    if (s == ERR_NOT_CONNECTED)
        return block (L::Error, withModel (SID_STR_0008) + errorLine (s));
    if (isFileError (s))
        return block (L::Error, text (SID_STR_0007) + errorLine (s));
    // Every status in this range shares the same two lines of text; only the error line differs.
    if (s >= ERR_DEVICE_VERSION && s <= ERR_UNEXPECTED)
        return block (L::Error, text (SID_STR_0015) + "\n" + text (SID_STR_0016) + errorLine (s));
    // The result has Layout None and empty strings, so nothing is painted or spoken.
    return {};
}

juce::StringArray spokenLines (const ScreenText& t)
{
    juce::StringArray lines;
    // The heading goes before the body, which is the order in which they are painted.
    addLines (lines, t.heading);
    addLines (lines, t.body);
    return lines;
}

juce::String spokenText (const ScreenText& text)
{
    return spokenLines (text).joinIntoString ("\n");
}
