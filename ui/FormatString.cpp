#include "ui/FormatString.h"

#include <cctype>
#include <cstring>
#include <string>

namespace
{
// One parsed "%...s" conversion: its flags, field width and precision.
struct Conversion
{
    bool leftAlign = false;
    bool zeroPad = false;
    size_t width = 0;
    bool hasPrecision = false;
    size_t precision = 0;
    char type = 0;
    size_t length = 0; // bytes of the template it spans, '%' included
};

// Saturates just above the result's limit: a wider field is cut anyway.
size_t readNumber (const std::string& s, size_t& pos)
{
    size_t n = 0;
    for (; pos < s.size() && std::isdigit ((unsigned char) s[pos]); ++pos)
        n = juce::jmin (n * 10 + (size_t) (s[pos] - '0'), formatStringMaxBytes + 1);
    return n;
}

Conversion parseConversion (const std::string& s, size_t start)
{
    Conversion c;
    size_t pos = start + 1;

    for (; pos < s.size() && s[pos] != 0 && std::strchr ("-0 +#", s[pos]) != nullptr; ++pos)
    {
        c.leftAlign |= (s[pos] == '-');
        c.zeroPad |= (s[pos] == '0');
    }

    c.width = readNumber (s, pos);

    if (pos < s.size() && s[pos] == '.')
    {
        c.hasPrecision = true;
        c.precision = readNumber (s, ++pos);
    }

    c.type = pos < s.size() ? s[pos] : 0;
    c.length = pos - start + (c.type != 0 ? 1 : 0);
    return c;
}

// printf's "%s" rules; a '0' flag on a string pads with zeros (what the texts
// rely on for minor version numbers), unless the field is left-aligned.
std::string formatArgument (const Conversion& c, std::string arg)
{
    if (c.hasPrecision && arg.size() > c.precision)
        arg.resize (c.precision);

    if (arg.size() >= c.width)
        return arg;

    const std::string padding (c.width - arg.size(), (c.zeroPad && ! c.leftAlign) ? '0' : ' ');
    return c.leftAlign ? arg + padding : padding + arg;
}

// Cuts to at most maxBytes without splitting a UTF-8 sequence.
void truncateUtf8 (std::string& s, size_t maxBytes)
{
    if (s.size() <= maxBytes)
        return;

    size_t end = maxBytes;
    while (end > 0 && ((unsigned char) s[end] & 0xC0) == 0x80)
        --end;
    s.resize (end);
}

// The template with its conversions filled in, stopped once past the byte
// limit.
std::string fillTemplate (const std::string& tpl, const std::string (&args)[4])
{
    size_t nextArg = 0;
    std::string out;

    for (size_t pos = 0; pos < tpl.size() && out.size() <= formatStringMaxBytes;)
    {
        if (tpl[pos] != '%') { out += tpl[pos++]; continue; }

        const auto c = parseConversion (tpl, pos);

        if (c.type == '%' && c.length == 2)  out += '%';
        else if (c.type == 's')              out += formatArgument (c, nextArg < 4 ? args[nextArg++] : std::string());
        else                                 out += tpl.substr (pos, c.length);

        pos += c.length;
    }
    return out;
}
} // namespace

juce::String FormatString (const juce::String& templateText,
                           const juce::String& arg1, const juce::String& arg2,
                           const juce::String& arg3, const juce::String& arg4)
{
    const std::string args[] = { arg1.toStdString(), arg2.toStdString(),
                                 arg3.toStdString(), arg4.toStdString() };
    std::string out = fillTemplate (templateText.toStdString(), args);
    truncateUtf8 (out, formatStringMaxBytes);
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}
