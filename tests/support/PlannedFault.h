#pragma once

#include "sim/Simulator.h"

#include <gtest/gtest.h>
#include <string>

// A simulator fault from its text form ("checksum#2:refuse=2"); a text that
// does not parse fails the assertion with the parser's reason.
inline ::testing::AssertionResult parsedFault (const std::string& text, sim::Fault& fault)
{
    std::string error;
    if (sim::parseFault (text, fault, error))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "fault '" << text << "': " << error;
}
