#pragma once

// USB identity of the controller. The vendor ID comes from the build
// (CMake cache variable QDX_VENDOR_ID) so a maker can set its own.
#ifndef QDX_VENDOR_ID
 #define QDX_VENDOR_ID 0x1209
#endif

constexpr int kMakerVendorId = QDX_VENDOR_ID;
constexpr int kQdxVemo4ProductId = 0x01A0;

// Every input and output report of the controller, report ID not counted.
constexpr unsigned long kHidReportSize = 64;

// The device type a HidCtrl is initialised with: the index of the
// controller's product ID in HidUtil::HidDeviceType (0 matches nothing).
constexpr int kQdxVemo4DeviceType = 1;
