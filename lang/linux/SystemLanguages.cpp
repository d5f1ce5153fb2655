// A Linux desktop keeps the user's languages in the environment.
#include "lang/PreferredLanguages.h"

std::vector<std::string> systemPreferredLanguages()
{
    return preferredLanguages (readLocaleEnv());
}
