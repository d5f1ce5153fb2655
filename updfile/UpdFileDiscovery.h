#pragma once

#include <juce_core/juce_core.h>

// Finding the update file: among the plain files of a directory named
// "qdxvemo4__v" + three characters + ".bin" (any case), the one whose three
// characters read as the highest number above 0; the first listed wins a tie.
namespace updfile
{
constexpr const char* kNamePattern = "qdxvemo4__v*.bin";
constexpr int kNameLength = 18;

// The number carried by characters 11..13 of a candidate name: leading spaces
// skipped, an optional minus, then digits up to the first other character.
int nameVersionNumber (const juce::String& fileName);

bool isCandidateName (const juce::String& fileName);

// The chosen file, or a default juce::File when there is none. The directory
// is listed in the order the file system gives.
juce::File pickUpdFile (const juce::File& directory);

// The directory the updater looks in: the one holding its own executable.
juce::File updateFileDirectory();
}
