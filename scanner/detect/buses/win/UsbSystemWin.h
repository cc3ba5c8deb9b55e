// The USB seam over the host-controller and hub devices and the
// configuration manager's device tree.
#pragma once
#include "detect/buses/UsbTree.h"

class CWinUsbSystem : public IUsbSystem {
public:
    std::unique_ptr<IUsbDevice> Open(const std::string& path) override;
    std::string GetDeviceDescFromDriverKey(const std::string& driverKey) override;
};
