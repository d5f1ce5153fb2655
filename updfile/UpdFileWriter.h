#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Builds well-formed update files: deterministic pseudo-random image bytes,
// the version text, the date stamp and the CRC in place.
namespace updfile
{
// Parses "CCYYMMDD" into the four BCD bytes of a date stamp; false when the
// text is not eight digits or a byte is above its bound.
bool parseDateText (const std::string& text, std::uint8_t stamp[4]);

// "X.YY": digit, point, digit, digit.
bool isVersionText (const std::string& text);

std::vector<std::uint8_t> makeUpdFile (const std::string& version, const std::uint8_t stamp[4], std::uint64_t seed);

// Rewrites the CRC of a 2 MiB image after its bytes were changed.
void sealUpdFile (std::vector<std::uint8_t>& image);
}
