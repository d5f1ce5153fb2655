#pragma once

#include "sim/Simulator.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Turns a fuzz input into a controller for one update run: its date stamp and
// version text, its busy polls and a fault plan. The plan always opens with a
// refusal at a bounded request, so that no run reaches the ~19,000 exchanges
// of a whole update: a refused data piece still lets the rest of its block go
// out, anything else refused ends the run at once.
//
// Input layout (missing bytes read as zero):
//   0      device: bit 0 same date stamp as the update file, bit 1 date stamp
//          out of range, bits 2-3 version text ("1.00", blank, "1.0a", "9.99")
//   1      busy answers per block before "finished" (value % 3)
//   2..3   the closing refusal, little-endian: bit 15 set = late (request
//          2100 + bits 0-11 % 2400, around the first checksum and block
//          status), clear = early (request 3 + bits 0-11 % 64); bits 12-14
//          the reason (1 + value % 5)
//   4..    up to eight faults of five bytes: kind (% 11, 10 = any request),
//          count (16-bit little-endian, 0 = every one), action (% 9), value
//
// Faults that would cost the 10 s answer time-out are left out:
// - silence, also in the form of an answer whose first byte is below 0xF0,
//   which the device link drops (wrong echoes are kept to 0xF0..0xFF);
// - a controller leaving anywhere but at the update start, a block start, a
//   block checksum or a block status request. Only at those is the status
//   sure to be 1 to 6, where the removal is recorded and wakes the engine; at
//   the mode and version queries it is still 0, and data pieces go on being
//   sent after a refused piece has already stored an error ID;
// - busy answers to every block status request, or every one of them cut
//   before its status byte, which would poll for ever.
// Delays stay below 21 ms and fire once.
namespace fuzzplan
{
struct DeviceSetup
{
    bool sameDate = false;
    bool dateOutOfRange = false;
    std::string version = "1.00";
    int busyPolls = 0;
};

struct EnginePlan
{
    DeviceSetup device;
    std::vector<sim::Fault> faults; // the unplugging fault first
};

constexpr std::size_t kRecordSize = 5;
constexpr std::size_t kMaxFaults = 8;

EnginePlan decodePlan (const std::uint8_t* data, std::size_t size);

// The inverse for seeds: bytes that decode to the given device, end and faults
// (faults that decodePlan would drop stay dropped).
std::vector<std::uint8_t> encodePlan (std::uint8_t deviceByte, std::uint8_t busy, std::uint16_t end,
                                      const std::vector<sim::Fault>& faults);

std::string describePlan (const EnginePlan& plan);
}
