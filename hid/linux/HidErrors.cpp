#include "hid/HidTrace.h"
#include "hid/linux/HidRecords.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

HidResult hidResultFromErrno (int err)
{
    switch (err)
    {
        case 0:       return kHidSuccess;
        case EACCES:
        case EPERM:   return kHidErrorNoAccess;
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case EIO:
        case ESHUTDOWN: return kHidErrorNoDevice;
        case EBUSY:   return kHidErrorBusy;
        case EAGAIN:  return kHidErrorWouldBlock;
        case EMFILE:
        case ENFILE:
        case ENOMEM:  return kHidErrorNoResources;
        case EBADF:
        case EINVAL:
        case EFAULT:  return kHidErrorBadArgument;
        case ETIMEDOUT: return kHidErrorTimedOut;
        // What the USB host controller reports of a transfer that failed on
        // the wire: a stalled endpoint, a protocol, CRC or buffer error.
        case EPIPE:
        case EPROTO:
        case EILSEQ:
        case ECOMM:
        case ENOSR:
        case EOVERFLOW:
        case EREMOTEIO: return kHidErrorTransfer;
        default:      return kHidErrorOther;
    }
}

namespace
{
// The errno's own name beside the system's words, so that a line pasted
// into a question can be looked up.
const char* errnoName (int err)
{
    switch (err)
    {
        case ETIMEDOUT: return "ETIMEDOUT";
        case EPIPE:     return "EPIPE";
        case EPROTO:    return "EPROTO";
        case EILSEQ:    return "EILSEQ";
        case ECOMM:     return "ECOMM";
        case ENOSR:     return "ENOSR";
        case EOVERFLOW: return "EOVERFLOW";
        case EREMOTEIO: return "EREMOTEIO";
        default:        return nullptr;
    }
}

// What the failure means for the user, after the system's words.
const char* writeErrorMeaning (int err)
{
    if (err == ETIMEDOUT)
        return "the controller did not take the report within the kernel's 5 s, twice";
    if (hidResultFromErrno (err) == kHidErrorTransfer)
        return "the controller did not take the report (a cable, hub or power problem, or the controller hangs)";
    return "the report did not reach the controller";
}
} // namespace

// One line per failed send, in words. A gone device is not told: its
// removal notification says it.
void hidLogWriteError (const char* nodePath, int err)
{
    if (hidResultFromErrno (err) == kHidErrorNoDevice)
        return;
    const char* name = errnoName (err);
    char line[512];
    std::snprintf (line, sizeof line, "HidUtil: writing to the controller's node %s failed: %s%s%s%s: %s.", nodePath,
                   std::strerror (err), name != nullptr ? " (" : "", name != nullptr ? name : "",
                   name != nullptr ? ")" : "", writeErrorMeaning (err));
    std::fprintf (stderr, "%s\n", line);
    // The failure report of the run keeps it beside the exchanges it cut short.
    hidtrace::note (line);
}

namespace
{
// Where udev reads rules from: the administrator's, the runtime's, a local
// install's and a package's folders.
const std::vector<std::string> kUdevRuleFolders { "/etc/udev/rules.d", "/run/udev/rules.d",
                                                  "/usr/local/lib/udev/rules.d", "/usr/lib/udev/rules.d",
                                                  "/lib/udev/rules.d" };

// The rule's installer beside this program (the bundle, the installed
// updater's folder), or "" when there is none.
std::string installerBesideThisProgram()
{
    char path[4096];
    const ssize_t n = ::readlink ("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    std::string installer (path, static_cast<std::size_t> (n));
    installer = installer.substr (0, installer.rfind ('/') + 1) + "install-udev-rule.sh";
    return ::access (installer.c_str(), F_OK) == 0 ? installer : std::string();
}

// The installer's group form, as a command to type where the installer is
// known (the package's /usr/lib/qdxvemo4, the bundle's folder).
std::string groupCommand (const std::string& installer)
{
    return installer.empty() ? "install-udev-rule.sh --group GROUP, in the updater's folder"
                             : "sudo " + installer + " --group GROUP";
}
} // namespace

std::string hidNoAccessHint (const std::vector<std::string>& ruleFolders, const std::string& installer)
{
    for (const auto& folder : ruleFolders)
    {
        const std::string rule = folder + "/70-qdxvemo4.rules";
        if (::access (rule.c_str(), F_OK) == 0)
            return "The udev rule " + rule + " gives it to the user at the desktop once applied: unplug the "
                   "controller and plug it in again (another session, such as SSH, needs a group's access: "
                   + groupCommand (installer) + ").";
    }
    return "No udev rule gives access to it: "
           + (installer.empty() ? std::string ("install-udev-rule.sh, in the updater's folder,") : "sudo " + installer)
           + " installs 70-qdxvemo4.rules.";
}

// A busy node is held by another program (most often our own lock: another
// updater has it), whatever the rights. Message thread: the text lives until
// the next call.
const char* hidAccessHint (HidResult refusal)
{
    if (refusal == kHidErrorBusy)
        return "Another program holds it (another updater window or qdxvemo4-update): let it end, then try again.";
    static std::string hint;
    hint = hidNoAccessHint (kUdevRuleFolders, installerBesideThisProgram());
    return hint.c_str();
}

// The rule's uaccess serves the user at the desktop only: over SSH, or as a
// service account, the group form of the rule is what gives access. udev 258
// and later take only a system group in GROUP=.
std::string hidGroupAccessHint (const std::string& installer)
{
    return "the udev rule gives the controller to the user at the desktop; for other accounts make a system "
           "group (sudo groupadd --system GROUP), put the account in it and give the group access: "
           + groupCommand (installer);
}

const char* hidAccountAccessHint (HidResult refusal)
{
    if (refusal != kHidErrorNoAccess)
        return "";
    static const std::string hint = hidGroupAccessHint (installerBesideThisProgram());
    return hint.c_str();
}
