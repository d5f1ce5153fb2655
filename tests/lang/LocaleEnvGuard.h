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
            unsetenv (name);
    }

    static void put (const char* name, const std::optional<std::string>& value)
    {
        if (value)
            setenv (name, value->c_str(), 1);
        else
            unsetenv (name);
    }

private:
    std::optional<std::string> saved[4];
};
