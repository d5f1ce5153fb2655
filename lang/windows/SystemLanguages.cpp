// Windows keeps the user's display languages, most preferred first, as
// language names ("ja-JP", "zh-Hant-TW"); Wine answers from the locale of
// its process (LC_ALL).
#include "lang/PreferredLanguages.h"

#include <juce_core/juce_core.h>

#include <windows.h>

namespace
{
// The names in the order of the user's preference; none when Windows
// cannot tell.
std::vector<std::string> userInterfaceLanguages()
{
    ULONG count = 0, length = 0;
    if (! GetUserPreferredUILanguages (MUI_LANGUAGE_NAME, &count, nullptr, &length) || length == 0)
        return {};
    std::vector<wchar_t> buffer (length);
    if (! GetUserPreferredUILanguages (MUI_LANGUAGE_NAME, &count, buffer.data(), &length))
        return {};

    // A list of names, each ending in a zero, the whole ending in another.
    std::vector<std::string> names;
    for (const wchar_t* name = buffer.data(); name < buffer.data() + length && *name != 0; name += wcslen (name) + 1)
        names.push_back (juce::String (name).toStdString());
    return names;
}
}

std::vector<std::string> systemPreferredLanguages()
{
    return preferredLanguages (userInterfaceLanguages());
}
