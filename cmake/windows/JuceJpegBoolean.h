// Read ahead of JUCE's modules in a mingw-w64 build (cmake/JuceLibrary.cmake).
//
// On Windows libjpeg takes its `boolean` from the platform's RPC headers,
// which windows.h has already brought into the global namespace by the time
// JUCE includes jpeglib.h inside juce::jpeglibNamespace. JUCE's JPEG loader
// then names jpeglibNamespace::boolean, which does not exist. Declaring the
// same type under that name too lets it compile.
#pragma once

namespace juce::jpeglibNamespace
{
typedef unsigned char boolean;
}
