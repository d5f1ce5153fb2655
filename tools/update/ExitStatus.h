#pragma once

// The exit statuses of qdxvemo4-update (also in its --help, manual page and
// the README). A failed update exits with the low byte of its error ID.
namespace exitstatus
{
constexpr int kVerified = 0;
constexpr int kDeclined = 10;
constexpr int kUsage = 64;
constexpr int kNotVerified = 70;
constexpr int kInterrupted = 130;

constexpr int ofError (int errorId) { return errorId & 0xFF; }
}
