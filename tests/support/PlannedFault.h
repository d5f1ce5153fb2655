#pragma once

#include "sim/Simulator.h"

#include <gtest/gtest.h>
#include <string>

// A simulator fault from its plan ("checksum#2:refuse=2"); a plan that does
// not parse fails the assertion with the parser's reason.
inline ::testing::AssertionResult parsedFault (const std::string& plan, sim::Fault& fault)
{
    std::string error;
    if (sim::parseFault (plan, fault, error))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "fault '" << plan << "': " << error;
}
