#include "tools/update/Worker.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <windows.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace
{
// The worker's output, read on a thread of its own (a pipe cannot be watched
// by the message loop), handed to the message thread line by line. Shared
// with the messages posted for it, which may arrive after the worker is gone.
struct Output
{
    std::mutex lock;
    std::deque<std::string> lines;
    bool ended = false;
    Worker::LineHandler onLine; // message thread; cleared when the worker goes

    void deliver()
    {
        for (;;)
        {
            std::string line;
            {
                const std::lock_guard<std::mutex> hold (lock);
                if (lines.empty() || ! onLine)
                    return;
                line = std::move (lines.front());
                lines.pop_front();
            }
            onLine (line);
        }
    }
};

void readLines (HANDLE from, std::shared_ptr<Output> output)
{
    std::string pending;
    char chunk[4096];
    DWORD n = 0;
    auto post = [&output] (std::string line) {
        {
            const std::lock_guard<std::mutex> hold (output->lock);
            output->lines.push_back (std::move (line));
        }
        juce::MessageManager::callAsync ([output] { output->deliver(); });
    };
    while (ReadFile (from, chunk, sizeof chunk, &n, nullptr) && n > 0)
    {
        pending.append (chunk, n);
        for (size_t end; (end = pending.find ('\n')) != std::string::npos; pending.erase (0, end + 1))
            post (pending.substr (0, end > 0 && pending[end - 1] == '\r' ? end - 1 : end));
    }
    if (! pending.empty())
        post (pending);
    const std::lock_guard<std::mutex> hold (output->lock);
    output->ended = true;
}

// Windows' rules for one argument of a command line (CommandLineToArgvW):
// quotes around it, a quote inside escaped, backslashes doubled before a quote.
std::wstring quoted (const std::wstring& arg)
{
    if (! arg.empty() && arg.find_first_of (L" \t\"") == std::wstring::npos)
        return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg)
    {
        if (c == L'\\')
        {
            ++backslashes;
            continue;
        }
        out.append (c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append (backslashes * 2, L'\\');
    return out + L"\"";
}

std::wstring commandLineOf (const std::vector<std::string>& args)
{
    const juce::File self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    std::wstring line = quoted (self.getFullPathName().toWideCharPointer());
    for (const auto& a : args)
        line += L" " + quoted (juce::String (a).toWideCharPointer());
    return line;
}

} // namespace

struct Worker::Platform
{
    bool spawn (const std::vector<std::string>& args);
    bool start (std::wstring line, HANDLE in, HANDLE out, HANDLE err);

    PROCESS_INFORMATION process {};
    HANDLE toChild = nullptr, fromChild = nullptr;
    std::shared_ptr<Output> output = std::make_shared<Output>();
    std::thread reader;
    bool exited = false;
    int status = -1;
    bool stopOrdered = false;
    ULONGLONG stopDeadline = 0; // GetTickCount64's, once stopOrdered
};

// Only the child's ends of its two pipes are inherited; its standard error
// is its output's pipe too (Fleet shows it above the progress lines).
bool Worker::Platform::spawn (const std::vector<std::string>& args)
{
    SECURITY_ATTRIBUTES inherited { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
    HANDLE childIn = nullptr, childOut = nullptr;
    if (! CreatePipe (&childIn, &toChild, &inherited, 0) || ! CreatePipe (&fromChild, &childOut, &inherited, 0))
        return false;
    SetHandleInformation (toChild, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation (fromChild, HANDLE_FLAG_INHERIT, 0);
    const bool ok = start (commandLineOf (args), childIn, childOut, childOut);
    for (HANDLE h : { childIn, childOut })
        if (h != nullptr)
            CloseHandle (h);
    if (ok)
        reader = std::thread (readLines, fromChild, output);
    return ok;
}

namespace
{
// The handles a child may inherit: only those named (its standard handles),
// not every inheritable handle of this process, such as another worker's
// pipe ends being made at the same time, which would keep that worker's
// input open after the fleet let go of it.
struct InheritOnly
{
    std::vector<std::uint8_t> storage;
    LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
    std::vector<HANDLE> handles;

    explicit InheritOnly (std::vector<HANDLE> named) : handles (std::move (named))
    {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList (nullptr, 1, 0, &size);
        storage.resize (size);
        auto* made = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST> (storage.data());
        if (! InitializeProcThreadAttributeList (made, 1, 0, &size))
            return;
        if (UpdateProcThreadAttribute (made, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                       handles.size() * sizeof (HANDLE), nullptr, nullptr))
            list = made;
        else
            DeleteProcThreadAttributeList (made);
    }
    ~InheritOnly()
    {
        if (list != nullptr)
            DeleteProcThreadAttributeList (list);
    }
};
} // namespace

// A console of its own, without a window (CREATE_NO_WINDOW): the events of
// ours (Ctrl-C, Ctrl-Break, its closing) reach only the fleet, which decides
// for all and tells the workers on their input. In a process group of its
// own, a worker would still take Ctrl-Break and the close as its own stop.
bool Worker::Platform::start (std::wstring line, HANDLE in, HANDLE out, HANDLE err)
{
    // Each handle once: the list takes no duplicates, and the standard
    // error is the output's pipe.
    std::vector<HANDLE> named { in, out };
    if (err != out)
        named.push_back (err);
    InheritOnly inherit (std::move (named));
    STARTUPINFOEXW startup {};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in;
    startup.StartupInfo.hStdOutput = out;
    startup.StartupInfo.hStdError = err;
    startup.lpAttributeList = inherit.list;
    const DWORD flags = CREATE_NO_WINDOW | (inherit.list != nullptr ? EXTENDED_STARTUPINFO_PRESENT : 0);
    return CreateProcessW (nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                           &startup.StartupInfo, &process);
}

Worker::Worker (const std::vector<std::string>& args, LineHandler onLine) : m_platform (std::make_unique<Platform>())
{
    m_platform->output->onLine = std::move (onLine);
    if (! m_platform->spawn (args))
    {
        m_platform->exited = true;
        m_platform->output->ended = true;
    }
}

Worker::~Worker()
{
    auto& p = *m_platform;
    if (p.process.hProcess != nullptr && ! p.exited)
    {
        order (workerorder::kStop);
        const ULONGLONG now = GetTickCount64();
        const DWORD left = p.stopDeadline > now ? DWORD (p.stopDeadline - now) : 0;
        if (WaitForSingleObject (p.process.hProcess, left) != WAIT_OBJECT_0)
            TerminateProcess (p.process.hProcess, 130);
    }
    {
        const std::lock_guard<std::mutex> hold (p.output->lock);
        p.output->onLine = nullptr;
    }
    if (p.reader.joinable())
        p.reader.join();
    for (HANDLE h : { p.toChild, p.fromChild, p.process.hProcess, p.process.hThread })
        if (h != nullptr)
            CloseHandle (h);
}

bool Worker::started() const { return m_platform->process.hProcess != nullptr; }

// The stop starts the time the worker is given to end.
void Worker::order (const std::string& line)
{
    auto& p = *m_platform;
    if (line == workerorder::kStop && ! p.stopOrdered)
        p.stopOrdered = true, p.stopDeadline = GetTickCount64() + ULONGLONG (stopWaitMs());
    const std::string text = line + "\n";
    DWORD written = 0;
    if (m_platform->toChild != nullptr)
        WriteFile (m_platform->toChild, text.data(), (DWORD) text.size(), &written, nullptr);
}

bool Worker::ended()
{
    auto& p = *m_platform;
    DWORD code = 0;
    // Hung: told to stop and past its time. Its exit status is 130, as an
    // interrupted update's, and its output ends as the process does.
    if (! p.exited && p.stopOrdered && GetTickCount64() >= p.stopDeadline)
        TerminateProcess (p.process.hProcess, 130);
    if (! p.exited && WaitForSingleObject (p.process.hProcess, 0) == WAIT_OBJECT_0 && GetExitCodeProcess (p.process.hProcess, &code))
    {
        p.exited = true;
        p.status = (int) code;
    }
    p.output->deliver();
    const std::lock_guard<std::mutex> hold (p.output->lock);
    return p.exited && p.output->ended && p.output->lines.empty();
}

int Worker::exitStatus() const { return m_platform->status; }
