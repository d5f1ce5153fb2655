#include "tools/Utf8Arguments.h"

#include <juce_core/juce_core.h>

#include <windows.h>

#include <cstdlib>
#include <shellapi.h>

namespace
{
// The console's own code page, given back when the program ends: it is the
// console's, and the shell that started the program goes on using it.
UINT gConsoleCodePage = 0;

void restoreConsoleCodePage()
{
    SetConsoleOutputCP (gConsoleCodePage);
}

void showUtf8InTheConsole()
{
    gConsoleCodePage = GetConsoleOutputCP();
    if (gConsoleCodePage == 0 || gConsoleCodePage == CP_UTF8 || ! SetConsoleOutputCP (CP_UTF8))
        return; // no console (a pipe, a file), or it shows UTF-8 already
    std::atexit (restoreConsoleCodePage);
}
} // namespace

// The wide command line, split by Windows' own rules, which are the C
// runtime's for every line a shell or CreateProcess makes; should the two
// ever count differently, the ANSI argv stands.
Utf8Arguments::Utf8Arguments (int argc, char** argv)
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW (GetCommandLineW(), &count);
    if (wide != nullptr && count == argc)
        for (int i = 0; i < count; ++i)
            m_text.push_back (juce::String (wide[i]).toStdString());
    else
        m_text.assign (argv, argv + argc);
    LocalFree (wide);
    pointAtText();
    showUtf8InTheConsole();
}
