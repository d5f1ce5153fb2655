// hid_probe: a Windows program that finds the controller as the Windows
// device link does (SetupAPI and the HID class), and exchanges reports with it.
//
//   hid_probe.exe [--wait-ms N] [--trips N] [--restart]
//
//   --wait-ms N  how long to look for the controller (default 20000): under
//                Wine its HID bus finds the node a moment after Wine starts
//   --trips N    then N more mode queries, timed: the report round trip
//   --restart    then the end-of-update request; waits until the controller
//                has left and is back, and asks its mode again
//
// Output: "controller at PATH", "attributes vendor VVVV product PPPP version
// NNNN", "found after N ms", "answer 65 bytes: 00 F0 80 ...", "trips N: ...".
// Exit status: 0 done, 1 not found or a wrong or missing answer, 2 usage.
#include "hid/MakerIds.h"

#include <windows.h>

#include <setupapi.h>
extern "C" { // mingw-w64's header declares hid.dll's functions without C linkage
#include <hidsdi.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr DWORD kReportBytes = 1 + kHidReportSize; // report ID 0, then the report
constexpr DWORD kAnswerWaitMs = 5000;
using Report = std::vector<BYTE>;

struct Options
{
    int waitMs = 20000;
    int trips = 0;
    bool restart = false;
};

bool parse (int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        const bool valued = (a == "--wait-ms" || a == "--trips") && i + 1 < argc;
        if (a == "--restart")
            o.restart = true;
        else if (! valued)
            return false;
        else
            (a == "--trips" ? o.trips : o.waitMs) = std::atoi (argv[++i]);
    }
    return o.waitMs >= 0 && o.trips >= 0;
}

double nowMs()
{
    static LARGE_INTEGER frequency {};
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency (&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter (&now);
    return double (now.QuadPart) * 1000.0 / double (frequency.QuadPart);
}

// The path of every present HID interface.
std::vector<std::wstring> hidPaths()
{
    GUID hid;
    HidD_GetHidGuid (&hid);
    std::vector<std::wstring> paths;
    HDEVINFO set = SetupDiGetClassDevsW (&hid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE)
        return paths;
    SP_DEVICE_INTERFACE_DATA iface {};
    iface.cbSize = sizeof iface;
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces (set, nullptr, &hid, i, &iface); ++i)
    {
        DWORD size = 0;
        SetupDiGetDeviceInterfaceDetailW (set, &iface, nullptr, 0, &size, nullptr);
        std::vector<BYTE> buffer (std::max<DWORD> (size, sizeof (SP_DEVICE_INTERFACE_DETAIL_DATA_W)));
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*> (buffer.data());
        detail->cbSize = sizeof *detail;
        if (SetupDiGetDeviceInterfaceDetailW (set, &iface, detail, DWORD (buffer.size()), nullptr, nullptr))
            paths.emplace_back (detail->DevicePath);
    }
    SetupDiDestroyDeviceInfoList (set);
    return paths;
}

// Asking a device's attributes needs no access to its reports: a keyboard or
// a mouse, which Windows keeps to itself, answers as well.
bool isController (const std::wstring& path, HIDD_ATTRIBUTES& attributes)
{
    HANDLE h = CreateFileW (path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    attributes = {};
    attributes.Size = sizeof attributes;
    const bool ok = HidD_GetAttributes (h, &attributes) && attributes.VendorID == kMakerVendorId
                    && attributes.ProductID == kQdxVemo4ProductId;
    CloseHandle (h);
    return ok;
}

// The first controller there is, opened for reports; overlapped, so that a
// read may give up after a while.
HANDLE openController (std::wstring& path, HIDD_ATTRIBUTES& attributes)
{
    for (const auto& p : hidPaths())
        if (isController (p, attributes))
        {
            path = p;
            return CreateFileW (p.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        }
    return INVALID_HANDLE_VALUE;
}

// Looks again every 50 ms until the controller is there (or, with
// `present` false, until it is gone), at most waitMs.
bool waitForController (bool present, int waitMs)
{
    const double end = nowMs() + waitMs;
    HIDD_ATTRIBUTES attributes;
    for (;;)
    {
        bool found = false;
        for (const auto& p : hidPaths())
            found = found || isController (p, attributes);
        if (found == present)
            return true;
        if (nowMs() > end)
            return false;
        Sleep (50);
    }
}

bool finish (HANDLE h, OVERLAPPED& o, BOOL started, DWORD& done)
{
    if (! started && GetLastError() != ERROR_IO_PENDING)
        return false;
    if (WaitForSingleObject (o.hEvent, kAnswerWaitMs) != WAIT_OBJECT_0)
    {
        CancelIoEx (h, &o);
        GetOverlappedResult (h, &o, &done, TRUE);
        return false;
    }
    return GetOverlappedResult (h, &o, &done, FALSE) != 0;
}

// One report each way; false when either fails or no answer comes in time.
bool transfer (HANDLE h, Report& bytes, bool write)
{
    OVERLAPPED o {};
    o.hEvent = CreateEventW (nullptr, TRUE, FALSE, nullptr);
    DWORD done = 0;
    const BOOL started = write ? WriteFile (h, bytes.data(), kReportBytes, nullptr, &o)
                               : ReadFile (h, bytes.data(), kReportBytes, nullptr, &o);
    const bool ok = finish (h, o, started, done) && done == kReportBytes;
    CloseHandle (o.hEvent);
    return ok;
}

Report request (BYTE command)
{
    Report r (kReportBytes, 0);
    r[1] = 0xF0;
    r[2] = command;
    return r;
}

bool askMode (HANDLE h, Report& answer)
{
    Report query = request (0x00);
    answer.assign (kReportBytes, 0);
    return transfer (h, query, true) && transfer (h, answer, false);
}

void printAnswer (const Report& answer)
{
    std::printf ("answer %u bytes:", unsigned (answer.size()));
    for (BYTE b : answer)
        std::printf (" %02X", b);
    std::printf ("\n");
}

bool isModeAnswer (const Report& a) { return a.size() == kReportBytes && a[0] == 0 && a[1] == 0xF0 && a[2] == 0x80; }

// Mode queries one after the other, each waiting for its answer.
bool timeTrips (HANDLE h, int trips)
{
    double total = 0, shortest = 1e9, longest = 0;
    Report answer;
    for (int i = 0; i < trips; ++i)
    {
        const double start = nowMs();
        if (! askMode (h, answer) || ! isModeAnswer (answer))
            return std::printf ("trip %d: no mode answer\n", i + 1), false;
        const double took = nowMs() - start;
        total += took;
        shortest = std::min (shortest, took);
        longest = std::max (longest, took);
    }
    std::printf ("trips %d: mean %.1f us, min %.1f us, max %.1f us, total %.0f ms\n", trips,
                 1000.0 * total / trips, 1000.0 * shortest, 1000.0 * longest, total);
    return true;
}

HANDLE findAndOpen (int waitMs)
{
    const double start = nowMs();
    if (! waitForController (true, waitMs))
        return std::printf ("no controller found in %d ms\n", waitMs), INVALID_HANDLE_VALUE;
    std::wstring path;
    HIDD_ATTRIBUTES a {};
    HANDLE h = openController (path, a);
    std::printf ("controller at %ls\n", path.c_str());
    std::printf ("attributes vendor %04X product %04X version %04X\n", a.VendorID, a.ProductID, a.VersionNumber);
    std::printf ("found after %.0f ms\n", nowMs() - start);
    if (h == INVALID_HANDLE_VALUE)
        std::printf ("cannot open it: error %lu\n", GetLastError());
    return h;
}

// The end of an update: the controller leaves the bus and comes back.
HANDLE restart (HANDLE h, int waitMs)
{
    Report end = request (0x06);
    const bool sent = transfer (h, end, true);
    CloseHandle (h);
    if (! sent)
        return std::printf ("end-of-update request not sent\n"), INVALID_HANDLE_VALUE;
    if (! waitForController (false, waitMs))
        return std::printf ("the controller did not leave\n"), INVALID_HANDLE_VALUE;
    std::printf ("left\n");
    return findAndOpen (waitMs);
}

bool askAndPrint (HANDLE h)
{
    Report answer;
    const bool answered = askMode (h, answer);
    printAnswer (answer);
    return answered && isModeAnswer (answer);
}

int run (const Options& o)
{
    HANDLE h = findAndOpen (o.waitMs);
    if (h == INVALID_HANDLE_VALUE)
        return 1;
    bool ok = askAndPrint (h) && (o.trips == 0 || timeTrips (h, o.trips));
    if (ok && o.restart)
    {
        h = restart (h, o.waitMs); // the handle of the controller that left is closed
        ok = h != INVALID_HANDLE_VALUE && askAndPrint (h);
    }
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle (h);
    return ok ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (! parse (argc, argv, options))
        return std::fprintf (stderr, "usage: hid_probe.exe [--wait-ms N] [--trips N] [--restart]\n"), 2;
    const int status = run (options);
    std::fflush (stdout);
    return status;
}
