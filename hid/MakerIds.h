#pragma once

// USB identity of the controller, from the build (CMakeLists.txt:
// QDX_VENDOR_ID, which a maker sets to its own, and QDX_PRODUCT_ID), which
// writes the same into the udev rule and the metainfo.
#if ! defined(QDX_VENDOR_ID) || ! defined(QDX_PRODUCT_ID)
 #error "QDX_VENDOR_ID and QDX_PRODUCT_ID come from the build: link qdx_usb_ids"
#endif

constexpr int kMakerVendorId = QDX_VENDOR_ID;
constexpr int kQdxVemo4ProductId = QDX_PRODUCT_ID;

// Every input and output report of the controller, report ID not counted.
constexpr unsigned long kHidReportSize = 64;

// The device type a HidCtrl is initialised with: the index of the
// controller's product ID in HidUtil::HidDeviceType (0 matches nothing).
constexpr int kQdxVemo4DeviceType = 1;
