#include "sim/HidrawIoctls.h"

#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>

namespace sim
{
const std::vector<std::uint8_t>& hidrawReportDescriptor()
{
    static const std::vector<std::uint8_t> descriptor {
        0x06, 0x00, 0xFF, // Usage Page (vendor-defined, 0xFF00)
        0x09, 0x01,       // Usage (vendor usage 1): the controller's update interface
        0xA1, 0x01,       // Collection (Application)
        0x15, 0x00,       //   Logical Minimum (0)
        0x26, 0xFF, 0x00, //   Logical Maximum (255): every byte value
        0x75, 0x08,       //   Report Size (8 bits a field)
        0x95, 0x40,       //   Report Count (64 fields)
        0x09, 0x02,       //   Usage (vendor usage 2): the answers
        0x81, 0x02,       //   Input (Data, Variable, Absolute): 64 bytes to the host
        0x09, 0x03,       //   Usage (vendor usage 3): the requests
        0x91, 0x02,       //   Output (Data, Variable, Absolute): 64 bytes to the device
        0xC0,             // End Collection
    };
    return descriptor;
}

// Every handler below runs on umockdev's worker thread, which serves the
// testbed's ioctl sockets from its own GLib main context: never on the bus's
// service threads nor on the thread that plugs devices. It reads only the
// identity it was attached with, which no one changes afterwards, and the
// atomic mark of a device that has left.
namespace
{
constexpr unsigned long kSizeBits = static_cast<unsigned long> (_IOC_SIZEMASK) << _IOC_SIZESHIFT;

// `size` bytes of the client's memory at its argument, as a local copy that
// the completion writes back; null where the client gave no memory.
UMockdevIoctlData* clientMemory (UMockdevIoctlClient* client, std::size_t size)
{
    GError* error = nullptr;
    UMockdevIoctlData* data = umockdev_ioctl_data_resolve (umockdev_ioctl_client_get_arg (client), 0, size, &error);
    g_clear_error (&error);
    return data;
}

// Copies the bytes to the client's argument and ends the ioctl with `result`.
void give (UMockdevIoctlClient* client, const void* bytes, std::size_t size, long result)
{
    UMockdevIoctlData* data = size > 0 ? clientMemory (client, size) : nullptr;
    if (size > 0 && data == nullptr)
        return umockdev_ioctl_client_complete (client, -1, EFAULT);
    if (data != nullptr)
        std::memcpy (data->data, bytes, size);
    umockdev_ioctl_client_complete (client, result, 0);
    if (data != nullptr)
        g_object_unref (data);
}

// As the driver does: the text and its end, cut to the room the request
// names, whose length is the result.
void giveText (UMockdevIoctlClient* client, const std::string& text, unsigned long request)
{
    const std::size_t size = std::min<std::size_t> (text.size() + 1, _IOC_SIZE (request));
    give (client, text.c_str(), size, long (size));
}

// The client says how much of the descriptor it wants in the first field.
void giveDescriptor (UMockdevIoctlClient* client)
{
    UMockdevIoctlData* data = clientMemory (client, sizeof (hidraw_report_descriptor));
    if (data == nullptr)
        return umockdev_ioctl_client_complete (client, -1, EFAULT);
    std::uint32_t wanted = 0;
    std::memcpy (&wanted, data->data, sizeof wanted);
    const auto& descriptor = hidrawReportDescriptor();
    if (wanted >= HID_MAX_DESCRIPTOR_SIZE)
        umockdev_ioctl_client_complete (client, -1, EINVAL);
    else
    {
        std::memcpy (data->data + offsetof (hidraw_report_descriptor, value), descriptor.data(),
                     std::min<std::size_t> (wanted, descriptor.size()));
        umockdev_ioctl_client_complete (client, 0, 0);
    }
    g_object_unref (data);
}

// The kernel answers these for every open file before any driver sees them:
// they act on the client's own descriptor.
bool isForEveryFile (unsigned long request)
{
    return request == FIONBIO || request == FIOASYNC || request == FIOCLEX || request == FIONCLEX;
}

void runInClient (UMockdevIoctlClient* client)
{
    int error = 0;
    GError* failure = nullptr;
    const int result = umockdev_ioctl_client_execute (client, &error, &failure);
    g_clear_error (&failure);
    umockdev_ioctl_client_complete (client, result, error);
}

// The request answered as the hidraw driver does, or as the kernel does for
// those of every file.
void answerRequest (UMockdevIoctlClient* client, const HidrawIdentity& id, unsigned long request)
{
    const int descriptorSize = int (hidrawReportDescriptor().size());
    const hidraw_devinfo info { BUS_USB, __s16 (id.vendorId), __s16 (id.productId) };
    if (request == HIDIOCGRDESCSIZE)
        give (client, &descriptorSize, sizeof descriptorSize, 0);
    else if (request == HIDIOCGRDESC)
        giveDescriptor (client);
    else if (request == HIDIOCGRAWINFO)
        give (client, &info, sizeof info, 0);
    else if ((request & ~kSizeBits) == HIDIOCGRAWNAME (0))
        giveText (client, id.name, request);
    else if ((request & ~kSizeBits) == HIDIOCGRAWPHYS (0))
        giveText (client, id.phys, request);
    else if ((request & ~kSizeBits) == HIDIOCGRAWUNIQ (0))
        giveText (client, id.uniq, request);
    else if (isForEveryFile (request))
        runInClient (client);
    else
        umockdev_ioctl_client_complete (client, -1, ENOTTY);
}

gboolean answer (UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer answers)
{
    const auto& node = **static_cast<const std::shared_ptr<HidrawNode>*> (answers);
    const unsigned long request = umockdev_ioctl_client_get_request (client);
    // A node that has left fails all but the requests of every file.
    if (node.gone && ! isForEveryFile (request))
        umockdev_ioctl_client_complete (client, -1, ENODEV);
    else
        answerRequest (client, node.identity, request);
    return TRUE;
}
} // namespace

std::shared_ptr<HidrawNode> answerHidrawIoctls (UMockdevTestbed* testbed, const std::string& root,
                                                const std::string& node, const HidrawIdentity& identity,
                                                bool everyone)
{
    auto answers = std::make_shared<HidrawNode>();
    answers->identity = identity;
    // The handler shares the answers: umockdev keeps the handler while it is
    // attached and while an open made meanwhile is still served.
    using Shared = std::shared_ptr<HidrawNode>;
    UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
    g_signal_connect_data (handler, "handle-ioctl", G_CALLBACK (answer), new Shared (answers),
                           [] (gpointer data, GClosure*) { delete static_cast<Shared*> (data); }, GConnectFlags (0));
    GError* error = nullptr;
    const bool attached = umockdev_testbed_attach_ioctl (testbed, node.c_str(), handler, &error);
    g_object_unref (handler);
    if (! attached)
    {
        const std::string message = error != nullptr ? error->message : "unknown error";
        g_clear_error (&error);
        throw std::runtime_error ("umockdev cannot answer the ioctls of " + node + ": " + message);
    }
    if (everyone) // a client must be allowed to connect to the socket
        chmod ((root + "/ioctl" + node).c_str(), 0777);
    return answers;
}

void stopAnsweringHidrawIoctls (UMockdevTestbed* testbed, const std::string& node, HidrawNode& answers)
{
    answers.gone = true;
    GError* error = nullptr;
    umockdev_testbed_detach_ioctl (testbed, node.c_str(), &error);
    g_clear_error (&error);
}
} // namespace sim
