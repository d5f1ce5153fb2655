#pragma once

// The names of the command's JSON lines, declared once: Report.cpp writes
// them (--json, and a worker's lines to the command that runs it, Worker.h),
// WorkerLine.cpp reads a worker's back. Scripts read the same names (the
// README's "From a terminal"), so a name changes here or nowhere.
namespace json
{
// Every line: which event, and the controller's location.
constexpr char kEvent[] = "event";
constexpr char kLocation[] = "location";

// The events.
constexpr char kFound[] = "found";
constexpr char kProgress[] = "progress";
constexpr char kResult[] = "result";
constexpr char kSummary[] = "summary";

// A firmware: version text and date stamp ("2026-12-12").
constexpr char kVersion[] = "version";
constexpr char kDate[] = "date";

// found
constexpr char kDevice[] = "device";
constexpr char kFile[] = "file";
constexpr char kPath[] = "path";
constexpr char kReason[] = "reason";
constexpr char kErrorId[] = "error_id"; // also of result and summary
constexpr char kSignature[] = "signature"; // "valid" or "not required" (a refused one is a failure)
constexpr char kKeyId[] = "key_id";       // the key that signed it, when valid

// progress
constexpr char kImage[] = "image";
constexpr char kBlock[] = "block";
constexpr char kBlocks[] = "blocks";
constexpr char kPercent[] = "percent";
constexpr char kSecondsLeft[] = "seconds_left";

// result (and each controller of summary)
constexpr char kOutcome[] = "outcome";
constexpr char kExitStatus[] = "exit_status";
constexpr char kFirmware[] = "firmware";
constexpr char kDetail[] = "detail";
constexpr char kKeptAwake[] = "kept_awake"; // whether the system agreed to keep the machine awake
constexpr char kReport[] = "report"; // the failure report's path, when one was written

// summary
constexpr char kControllers[] = "controllers";
} // namespace json
