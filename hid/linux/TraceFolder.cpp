#include "hid/HidTrace.h"

#include <cstdlib>

// The XDG base directory rules: state that should outlive a restart but is
// not worth a backup (logs, reports) goes under XDG_STATE_HOME, an absolute
// path, else ~/.local/state.
std::string hidtrace::stateFolder()
{
    const char* state = std::getenv ("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/')
        return std::string (state) + "/qdxvemo4";
    const char* home = std::getenv ("HOME");
    return std::string (home != nullptr ? home : "") + "/.local/state/qdxvemo4";
}
