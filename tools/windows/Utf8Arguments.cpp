#include "tools/Utf8Arguments.h"

#include <windows.h>

#include <cstdlib>
#include <shellapi.h>

namespace
{
std::string utf8Of (const wchar_t* wide)
{
    const int size = WideCharToMultiByte (CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string text (std::size_t (size - 1), '\0');
    WideCharToMultiByte (CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
    return text;
}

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
            m_text.push_back (utf8Of (wide[i]));
    else
        m_text.assign (argv, argv + argc);
    LocalFree (wide);
    for (auto& text : m_text)
        m_values.push_back (text.data());
    m_values.push_back (nullptr);
    showUtf8InTheConsole();
}
