#include "updfile/UpdFileDiscovery.h"

namespace updfile
{
int nameVersionNumber (const juce::String& fileName)
{
    const juce::String digits = fileName.substring (11, 14);
    int i = 0;
    while (i < digits.length() && digits[i] == ' ')
        ++i;
    const bool negative = i < digits.length() && digits[i] == '-';
    if (negative)
        ++i;
    int value = 0;
    for (; i < digits.length() && digits[i] >= '0' && digits[i] <= '9'; ++i)
        value = value * 10 + (int) (digits[i] - '0');
    return negative ? -value : value;
}

bool isCandidateName (const juce::String& fileName)
{
    return fileName.matchesWildcard (kNamePattern, true);
}

juce::File pickUpdFile (const juce::File& directory)
{
    juce::File chosen;
    int best = 0;
    // Listed one by one, in directory order; JUCE's own wildcard filter would
    // compare case-sensitively on Linux, so every plain file is looked at.
    for (const auto& entry : juce::RangedDirectoryIterator (directory, false, "*", juce::File::findFiles))
    {
        const juce::String name = entry.getFile().getFileName();
        if (! isCandidateName (name) || name.length() != kNameLength)
            continue;
        const int number = nameVersionNumber (name);
        if (number > best)
        {
            best = number;
            chosen = entry.getFile();
        }
    }
    return chosen;
}

// The executable as the kernel knows it (/proc/self/exe): JUCE's
// currentExecutableFile is built from argv[0], which for a program started by
// bare name through PATH names a file in the current directory instead.
juce::File updateFileDirectory()
{
    return juce::File::getSpecialLocation (juce::File::hostApplicationPath).getParentDirectory();
}
}
