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

const char* hidAccessHint()
{
    return "The udev rule packaging/70-qdxvemo4.rules grants the desktop user access to it.";
}
