#include "hid/linux/HidRecords.h"

#include <cerrno>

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
        default:      return kHidErrorOther;
    }
}

// A busy node is held by another program (most often our own lock: another
// updater has it), whatever the rights.
const char* hidAccessHint (HidResult refusal)
{
    if (refusal == kHidErrorBusy)
        return "Another program holds it (another updater window or qdxvemo4-update): let it end, then try again.";
    return "The udev rule packaging/70-qdxvemo4.rules grants the desktop user access to it.";
}

// The rule's uaccess serves the user at the desktop only: over SSH, or as a
// service account, the group form of the rule is what gives access.
const char* hidAccountAccessHint (HidResult refusal)
{
    if (refusal != kHidErrorNoAccess)
        return "";
    return "the udev rule gives the controller to the user at the desktop; for other accounts "
           "install it with install-udev-rule.sh --group GROUP";
}
