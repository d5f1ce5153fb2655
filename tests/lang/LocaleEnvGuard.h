#pragma once

#include <cstdlib>
#include <optional>
#include <string>

// Sets the locale variables for one test and puts the previous ones back.
class LocaleEnvGuard
{
public:
    static constexpr const char* kNames[] = { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" };

    LocaleEnvGuard()
    {
        for (int i = 0; i < 4; ++i)
            if (const char* v = std::getenv (kNames[i]))
                saved[i] = v;
        clear();
    }

    ~LocaleEnvGuard()
    {
        for (int i = 0; i < 4; ++i)
            put (kNames[i], saved[i]);
    }

    static void clear()
    {
        for (const char* name : kNames)
            put (name, std::nullopt);
    }

    // The C runtime's environment, which getenv reads. Windows' runtime has
    // no setenv; there an empty value removes the variable, which the
    // detection reads as it reads an empty one.
    static void put (const char* name, const std::optional<std::string>& value)
    {
#ifdef _WIN32
        _putenv_s (name, value ? value->c_str() : "");
#else
        if (value)
            setenv (name, value->c_str(), 1);
        else
            unsetenv (name);
#endif
    }

private:
    std::optional<std::string> saved[4];
};
