// The closing step of a successful installation: tells Windows to ignore the
// USB serial numbers of the handset models, so that every handset of a model
// is treated as the same device.
#pragma once

#include <windows.h>

#include <string>

struct UsbId {
  WORD vendorId;
  WORD productId;
};

// The handset models: 26 of the first vendor, then 11 of the second, product
// IDs ascending within a vendor, no pair twice.
extern const UsbId HandsetUsbIds[37];

// HKEY_LOCAL_MACHINE key of the USB stack's per-device flags.
extern const char UsbFlagsKeyPath[];

// "IgnoreHWSerNum" + vendor and product ID as 4 lower-case hex digits each
// (22 characters).
std::string UsbSerialValueName(const UsbId& id);

// Logs the step's line, then writes a one-byte REG_BINARY 1 named by each
// model's value name under UsbFlagsKeyPath, in table order. The key is only
// opened, never created; failures are logged by the registry layer and do
// not stop the remaining writes.
void DisableUsbSerialNumbers();
