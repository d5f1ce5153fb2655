#pragma once

#include <string>
#include <vector>

// Windows names a device's place as a location path, one element per step
// from the root: "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)#USBMI(0)".
// These turn it into the location text the device link chooses and sorts
// by ("1-2.3"). Pure text: no Windows call, so they are tested everywhere.

struct UsbPortChain
{
    std::string host;                 // the host controller's own path, "PCIROOT(0)#PCI(1400)"
    std::vector<unsigned long> ports; // from the root hub down
};

// The host controller and the ports of the first element chain that goes
// through a USB root hub; false when there is none (not on USB) or a port is
// not a number from 1.
bool hidParseLocationPath (const std::string& path, UsbPortChain& chain);

// "bus-port.port": the bus is the host controller's place among the
// machine's host controllers (their paths, sorted), counted from 1, as a
// root hub's bus number is; a host not in the list comes after all of them.
std::string hidLocationFromChain (const UsbPortChain& chain, std::vector<std::string> hosts);
