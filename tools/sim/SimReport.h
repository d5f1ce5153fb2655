#pragma once

#include "sim/Simulator.h"

#include <cstdio>
#include <string>
#include <vector>

// What qdxvemo4-sim prints after the command has exited.
void printSummary (std::FILE* out, const sim::Simulator& sim);

// Compares the regions an update writes; true when they match. An update
// writes image 0 only when the device's date stamp (before) differs from the
// file's, and then image 2 in full; otherwise only the first 4 KiB of image 2.
bool compareWithExpected (std::FILE* out, const std::vector<std::uint8_t>& flash, std::uint32_t dateBefore,
                          const std::vector<std::uint8_t>& expected);
