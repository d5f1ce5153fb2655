#include "hid/HidTrace.h"

#include <windows.h>

#include <string>

// Local, not roaming: a report belongs to the machine where the controller
// was plugged in. Read as UTF-16 and handed on as UTF-8, so that a user
// name outside the system's code page still names the folder.
std::string hidtrace::stateFolder()
{
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW (L"LOCALAPPDATA", buffer, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return {};
    const int size = WideCharToMultiByte (CP_UTF8, 0, buffer, (int) n, nullptr, 0, nullptr, nullptr);
    std::string utf8 ((size_t) size, '\0');
    WideCharToMultiByte (CP_UTF8, 0, buffer, (int) n, utf8.data(), size, nullptr, nullptr);
    return utf8 + "\\QDX-Vemo4";
}
