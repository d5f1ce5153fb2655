#include "hid/windows/HidPlugInNumbers.h"

#include <gtest/gtest.h>

#include <sstream>

// The Windows backend's plug-in numbers, which --watch and the window take
// with the location to tell a controller newly plugged in at a port from the
// one still there.

namespace
{
struct PlugInCase
{
    const char* name;
    std::vector<const char*> steps;   // "list a b", "arrive a", "arrive-held a", "remove a"
    std::vector<std::int32_t> ofA;    // path a's number after each step that names it, but removal
};

void PrintTo (const PlugInCase& c, std::ostream* os) { *os << c.name; }

// Runs the steps as the backend meets them; "arrive" is an arrival
// notification, "arrive-held" one while a link holds the earlier device open.
std::vector<std::int32_t> numbersOfA (const std::vector<const char*>& steps)
{
    HidPlugInNumbers numbers;
    std::vector<std::int32_t> ofA;
    for (const char* step : steps)
    {
        std::istringstream words (step);
        std::string verb, key;
        std::vector<std::string> keys;
        words >> verb;
        while (words >> key)
            keys.push_back (key);
        if (verb == "list")
            numbers.listed (keys);
        else if (verb == "remove")
            numbers.removed (keys.front());
        else
            numbers.arrived (keys.front(), verb == "arrive-held");
        for (const auto& named : keys)
            if (named == "a" && verb != "remove")
                ofA.push_back (numbers.numberOf (named));
    }
    return ofA;
}

class WindowsPlugInTest : public ::testing::TestWithParam<PlugInCase> {};

TEST_P (WindowsPlugInTest, NumberChangesOnlyWithANewPlugIn)
{
    EXPECT_EQ (numbersOfA (GetParam().steps), GetParam().ofA);
}

INSTANTIATE_TEST_SUITE_P (Events, WindowsPlugInTest, ::testing::Values (
    PlugInCase { "listed again while still there", { "list a", "list a" }, { 1, 1 } },
    PlugInCase { "arrival of a new path", { "list b", "arrive a", "list a b" }, { 2, 2 } },
    PlugInCase { "removal, then an arrival at the same path", { "list a", "remove a", "arrive a" }, { 1, 2 } },
    // Windows keeps the path of a controller swapped in at the same port.
    PlugInCase { "swap without a removal heard", { "list a", "arrive a", "list a" }, { 1, 2, 2 } },
    PlugInCase { "swap while a link holds the earlier one", { "list a", "arrive-held a" }, { 1, 1 } },
    PlugInCase { "gone from a listing, then back", { "list a", "list b", "list a" }, { 1, 3 } },
    PlugInCase { "another path's arrival", { "list a b", "arrive b", "list a b" }, { 1, 1 } }));
} // namespace
