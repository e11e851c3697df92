#include "app/usb_serial.h"

#include "diag/logger.h"
#include "sys/registry.h"
#include "sys/text.h"

// Deployment data: the handset models of this product line. A product line
// with other handsets replaces this table (keep the order rules above).
const UsbId HandsetUsbIds[37] = {
    {0x2e8d, 0x0a01}, {0x2e8d, 0x0a02}, {0x2e8d, 0x0a03}, {0x2e8d, 0x0a04},
    {0x2e8d, 0x0a10}, {0x2e8d, 0x0a11}, {0x2e8d, 0x0a12}, {0x2e8d, 0x0a13},
    {0x2e8d, 0x0a20}, {0x2e8d, 0x0a21}, {0x2e8d, 0x0a22}, {0x2e8d, 0x0a23},
    {0x2e8d, 0x0b00}, {0x2e8d, 0x0b01}, {0x2e8d, 0x0b02}, {0x2e8d, 0x0b03},
    {0x2e8d, 0x0b0a}, {0x2e8d, 0x0b0b}, {0x2e8d, 0x0b0c}, {0x2e8d, 0x0b0d},
    {0x2e8d, 0x0c00}, {0x2e8d, 0x0c01}, {0x2e8d, 0x0c02}, {0x2e8d, 0x0c03},
    {0x2e8d, 0x0cf0}, {0x2e8d, 0x0cf1},
    {0x0b4c, 0x0021}, {0x0b4c, 0x0022}, {0x0b4c, 0x0023}, {0x0b4c, 0x0030},
    {0x0b4c, 0x0031}, {0x0b4c, 0x0032}, {0x0b4c, 0x004e}, {0x0b4c, 0x004f},
    {0x0b4c, 0x00a0}, {0x0b4c, 0x00a1}, {0x0b4c, 0x00fe},
};

const char UsbFlagsKeyPath[] = "SYSTEM\\CurrentControlSet\\Control\\UsbFlags";

std::string UsbSerialValueName(const UsbId& id) {
  return FormatString("IgnoreHWSerNum%04x%04x", static_cast<unsigned>(id.vendorId),
                      static_cast<unsigned>(id.productId));
}

void DisableUsbSerialNumbers() {
  WriteLogF(LOG_ERROR, "Set registry to disable device USB serial number");
  const RegistryLocation usbFlags(HKEY_LOCAL_MACHINE, UsbFlagsKeyPath);
  for (const UsbId& id : HandsetUsbIds) {
    // A handset whose value cannot be set keeps its serial number; that is
    // no reason to fail an installation that has succeeded.
    WriteRegistryByte(usbFlags, UsbSerialValueName(id), 1);
  }
}
