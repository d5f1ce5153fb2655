#include "hid/linux/HidPlatform.h"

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

const char* hidResultText (HidResult result)
{
    switch (result)
    {
        case kHidSuccess:          return "success";
        case kHidErrorNoAccess:    return "permission denied";
        case kHidErrorNoDevice:    return "no such device";
        case kHidErrorBusy:        return "device busy";
        case kHidErrorWouldBlock:  return "would block";
        case kHidErrorShortWrite:  return "report only partly written";
        case kHidErrorNoResources: return "out of descriptors or memory";
        case kHidErrorBadArgument: return "bad argument";
        case kHidErrorOther:       break;
    }
    return "system error";
}
