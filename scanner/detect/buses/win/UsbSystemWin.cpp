/*
 * Maps the USB walk's requests onto DeviceIoControl over handles opened with CreateFileA, and
 * finds a device description by walking the configuration manager's device tree, whose functions
 * come from a DLL binding at run time. The static_asserts tie usblayout's byte offsets and sizes
 * to the SDK structures, so the walk's hand-built buffers match what the driver reads.
 * CWinUsbDevice owns its handle through CHandle, which closes it when the device is destroyed.
 * GetDeviceDescFromDriverKey takes the binding, searches the tree depth first, and releases the
 * binding after the search whether or not the binding was found.
 */
#include "detect/buses/win/UsbSystemWin.h"

#include <windows.h>
#include <winioctl.h>

#include <cfgmgr32.h>
#include <cstddef>
#include <usbioctl.h>

#include "detect/detector/win/DllBindings.h"

// If any SDK structure differs from usblayout, the build fails here instead of the walk reading
// wrong bytes at run time.
static_assert(offsetof(USB_HCD_DRIVERKEY_NAME, DriverKeyName) == usblayout::kNameOffset);
static_assert(sizeof(USB_HCD_DRIVERKEY_NAME) <= usblayout::kNameQuery);
static_assert(offsetof(USB_ROOT_HUB_NAME, RootHubName) == usblayout::kNameOffset);
static_assert(offsetof(USB_NODE_CONNECTION_NAME, NodeName) == usblayout::kConnectionNameOffset);
static_assert(offsetof(USB_NODE_CONNECTION_DRIVERKEY_NAME, DriverKeyName) == usblayout::kConnectionNameOffset);
static_assert(sizeof(USB_NODE_CONNECTION_NAME) <= usblayout::kConnectionNameQuery);
static_assert(sizeof(USB_NODE_INFORMATION) == usblayout::kNodeInformation);
static_assert(offsetof(USB_NODE_INFORMATION, u.HubInformation.HubDescriptor.bNumberOfPorts) ==
              usblayout::kNumberOfPorts);
static_assert(sizeof(USB_NODE_CONNECTION_INFORMATION) == usblayout::kConnectionInformation);
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION, DeviceDescriptor) == usblayout::kDeviceDescriptor);
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION, DeviceIsHub) == usblayout::kDeviceIsHub);
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION, ConnectionStatus) == usblayout::kConnectionStatus);
static_assert(offsetof(USB_DESCRIPTOR_REQUEST, Data) == usblayout::kDescriptorRequest);

namespace {

// Device tree walks stop here whatever the tree claims.
constexpr int32_t kMaxDevNodes = 100000;

// Owns one handle and closes it on destruction unless it is INVALID_HANDLE_VALUE; copying is
// deleted so two owners can never close the same handle.
class CHandle {
public:
    explicit CHandle(HANDLE handle) : m_Handle(handle) {}
    ~CHandle() {
        if (m_Handle != INVALID_HANDLE_VALUE) CloseHandle(m_Handle);
    }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    HANDLE Get() const { return m_Handle; }

private:
    HANDLE m_Handle;
};

// Every enumerator has a case, so the trailing 0 is reached only for a value outside the
// enumeration.
DWORD IoctlOf(EUsbRequest request) {
    switch (request) {
    case kUsbGetHcdDriverKeyName: return IOCTL_GET_HCD_DRIVERKEY_NAME;
    case kUsbGetRootHubName: return IOCTL_USB_GET_ROOT_HUB_NAME;
    case kUsbGetNodeInformation: return IOCTL_USB_GET_NODE_INFORMATION;
    case kUsbGetNodeConnectionInformation: return IOCTL_USB_GET_NODE_CONNECTION_INFORMATION;
    case kUsbGetNodeConnectionDriverKeyName: return IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME;
    case kUsbGetNodeConnectionName: return IOCTL_USB_GET_NODE_CONNECTION_NAME;
    case kUsbGetDescriptorFromNodeConnection: return IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION;
    }
    return 0;
}

class CWinUsbDevice : public IUsbDevice {
public:
    explicit CWinUsbDevice(HANDLE handle) : m_Handle(handle) {}
    bool Request(EUsbRequest request, const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize,
                 uint32_t& returned) override {
        DWORD n = 0;
        // The const_cast is there only because DeviceIoControl's input parameter is not const.
        const BOOL ok = DeviceIoControl(m_Handle.Get(), IoctlOf(request), const_cast<uint8_t*>(in),
                                        static_cast<DWORD>(inSize), out, static_cast<DWORD>(outSize), &n, nullptr);
        // returned is written even when the call fails, with whatever count DeviceIoControl
        // reported.
        returned = n;
        return ok != FALSE;
    }

private:
    CHandle m_Handle;
};

using LocateFn = CONFIGRET(WINAPI*)(PDEVINST, DEVINSTID_A, ULONG);
using PropertyFn = CONFIGRET(WINAPI*)(DEVINST, ULONG, PULONG, PVOID, PULONG, ULONG);
using RelativeFn = CONFIGRET(WINAPI*)(PDEVINST, DEVINST, ULONG);

// Reads one string property into a zeroed 1024-byte buffer. One byte less than the buffer is
// offered, so a NUL always ends the text, and strnlen bounds it as well. Any failure gives an
// empty string.
std::string Property(PropertyFn get, DEVINST node, ULONG property) {
    char buffer[1024] = {};
    ULONG length = sizeof buffer - 1;
    if (get(node, property, nullptr, buffer, &length, 0) != CR_SUCCESS) return {};
    return std::string(buffer, strnlen(buffer, sizeof buffer - 1));
}

std::string FindDeviceDesc(const CDllBinding& cm, const std::string& driverKey) {
    // Each binding index from 0 through kCM_Get_Parent must be present; one missing entry gives an
    // empty result before any call is made.
    for (size_t i = 0; i <= kCM_Get_Parent; ++i)
        if (!cm.Has(i)) return {};
    const auto locate = cm.Entry<LocateFn>(kCM_Locate_DevNodeA);
    const auto property = cm.Entry<PropertyFn>(kCM_Get_DevNode_Registry_PropertyA);
    const auto child = cm.Entry<RelativeFn>(kCM_Get_Child);
    const auto sibling = cm.Entry<RelativeFn>(kCM_Get_Sibling);
    const auto parent = cm.Entry<RelativeFn>(kCM_Get_Parent);
    DEVINST root = 0;
    // Locating with no device id gives the root of the tree, where the walk starts.
    if (locate(&root, nullptr, 0) != CR_SUCCESS) return {};
    DEVINST node = root;
    // kMaxDevNodes caps the number of nodes compared, whatever links the tree reports.
    for (int32_t visited = 0; visited < kMaxDevNodes; ++visited) {
        if (Property(property, node, CM_DRP_DRIVER) == driverKey) return Property(property, node, CM_DRP_DEVICEDESC);
        DEVINST next = 0;
        if (child(&next, node, 0) == CR_SUCCESS) {
            node = next;
            continue;
        }
        // No child: the sibling, else the nearest ancestor's sibling.
        while (sibling(&next, node, 0) != CR_SUCCESS) {
            // The climb stops at the root, because the whole tree has then been covered without a
            // match.
            if (node == root || parent(&next, node, 0) != CR_SUCCESS) return {};
            node = next;
            // Reaching the root by climbing also ends the walk, so the root's siblings are never
            // visited.
            if (node == root) return {};
        }
        node = next;
    }
    return {};
}

}  // namespace

std::unique_ptr<IUsbDevice> CWinUsbSystem::Open(const std::string& path) {
    // A failed open gives null, which lets the caller skip that controller or hub.
    const HANDLE handle =
        CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<CWinUsbDevice>(handle);
}

std::string CWinUsbSystem::GetDeviceDescFromDriverKey(const std::string& driverKey) {
    const CDllBinding* cm = GetCfgMgr32Binding();
    const std::string description = cm ? FindDeviceDesc(*cm, driverKey) : std::string();
    ReleaseCfgMgr32Binding();
    return description;
}
