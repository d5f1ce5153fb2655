/*
 * Checks FormatString, which fills a printf-style template with up to four string arguments,
 * against a table of cases and against the byte limit formatStringMaxBytes. The table sets how
 * flags, width and precision act on %s, and shows that other conversions stay as written. The
 * later tests show that a result over the limit is cut at a character boundary.
 */
#include <gtest/gtest.h>

#include "ui/FormatString.h"

namespace
{
struct FormatCase
{
    const char* what;
    const char* templateText;
    // Entries left out of an initializer are null pointers, so most cases give fewer than four
    // arguments.
    const char* args[4];
    const char* expected;
};

// Here the 0 flag pads a string with zeros: "%02s" with "2" gives "02". The space flag in "% s"
// adds nothing.
const FormatCase formatCases[] = {
    { "plain %s", "Your %s is not connected.", { "QDX-Vemo4" }, "Your QDX-Vemo4 is not connected." },
    { "version padded", "Ver. %s.%02s", { "1", "2" }, "Ver. 1.02" },
    { "version full", "Ver. %s.%02s", { "1", "02" }, "Ver. 1.02" },
    { "empty version", "Ver. %s.%02s", { "", "" }, "Ver. .00" },
    { "longer than field", "Ver. %s.%02s", { "1", "123" }, "Ver. 1.123" },
    { "error id", "0x%04s", { "E21" }, "0x0E21" },
    { "error id short", "0x%04s", { "7" }, "0x0007" },
    { "error id long", "0x%04s", { "12345" }, "0x12345" },
    { "space flag is %s", "do seu% s.", { "QDX-Vemo4" }, "do seuQDX-Vemo4." },
    { "left aligned", "[%-4s]", { "ab" }, "[ab  ]" },
    { "precision cuts", "[%.2s]", { "abcdef" }, "[ab]" },
    { "unused arguments", "%s only", { "a", "b", "c", "d" }, "a only" },
    { "beyond the fourth", "%s%s%s%s%s!", { "a", "b", "c", "d" }, "abcd!" },
    { "percent sign", "100%% %s", { "done" }, "100% done" },
    { "other conversions kept", "%d %x %s", { "a" }, "%d %x a" },
    { "lone percent at end", "50%", { "a" }, "50%" },
    { "no conversions", "OK", { "a" }, "OK" },
    { "utf-8 template and argument", u8"日本語の%sです", { u8"ビ" }, u8"日本語のビです" },
};
} // namespace

TEST (FormatString, FollowsPrintfRulesForStrings)
{
    for (const auto& c : formatCases)
    {
        const auto result = FormatString (juce::String::fromUTF8 (c.templateText),
                                          juce::String::fromUTF8 (c.args[0]), juce::String::fromUTF8 (c.args[1]),
                                          juce::String::fromUTF8 (c.args[2]), juce::String::fromUTF8 (c.args[3]));
        EXPECT_EQ (result.toStdString(), std::string (c.expected)) << c.what;
    }
}

TEST (FormatString, ResultLongerThanTheBufferIsCutAtTheLimit)
{
    const auto longArgument = juce::String::repeatedString ("x", 1000);
    const auto result = FormatString ("Ver. %s!", longArgument);

    // The 1000-byte argument overflows, so the result stops at exactly the limit and loses the
    // trailing "!".
    EXPECT_EQ (result.getNumBytesAsUTF8(), formatStringMaxBytes);
    EXPECT_TRUE (result.startsWith ("Ver. xxx"));
    EXPECT_FALSE (result.endsWith ("!"));
}

TEST (FormatString, ResultFittingExactlyIsWhole)
{
    // One byte short of the limit plus "!" fills it exactly, so nothing is cut.
    const auto argument = juce::String::repeatedString ("y", (int) formatStringMaxBytes - 1);
    EXPECT_EQ (FormatString ("%s!", argument), argument + "!");
}

TEST (FormatString, CutNeverSplitsACharacter)
{
    // 3-byte characters: 85 fit in 255 bytes exactly, 84 when one ASCII byte leads.
    const auto kana = juce::String::repeatedString (juce::String::fromUTF8 (u8"ア"), 200);

    const auto aligned = FormatString ("%s", kana);
    EXPECT_EQ (aligned.length(), 85);
    EXPECT_EQ (aligned.getNumBytesAsUTF8(), 255u);

    // The leading "a" takes one byte: 1 + 84 × 3 = 253, and an 85th kana would reach 256, so it is
    // dropped whole.
    const auto shifted = FormatString ("a%s", kana);
    EXPECT_EQ (shifted.length(), 1 + 84);
    EXPECT_EQ (shifted.getNumBytesAsUTF8(), 253u);
    EXPECT_TRUE (shifted.endsWith (juce::String::fromUTF8 (u8"ア")));
}

TEST (FormatString, HugeFieldWidthStaysBounded)
{
    // The width is far past the limit, so the output is only padding spaces, with "z" and "|" cut
    // away.
    const auto result = FormatString ("%999999999999s|", "z");
    EXPECT_EQ (result.getNumBytesAsUTF8(), formatStringMaxBytes);
    EXPECT_TRUE (result.containsOnly (" "));
}
