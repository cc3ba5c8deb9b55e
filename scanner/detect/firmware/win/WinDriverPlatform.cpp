/*
 * Carries out the driver pass's Windows steps behind IDriverPlatform: a service control manager
 * handle, a kernel-driver service under one fixed name, the device that service exposes, a DOS
 * name pointing at it, and I/O controls sent to it. OpenServiceManager must succeed before
 * RemoveService or CreateAndStartService do anything, and OpenDevice must succeed before Control
 * answers. The driver file handle from WinLockFileForLoading is held from CreateAndStartService
 * until DeleteDriverFile or destruction. The destructor closes the device, then the manager, then
 * that file handle.
 */
#include "detect/firmware/win/WinDriverPlatform.h"

#include <windows.h>

#include "core/ScanLogger.h"
#include "core/TempFileList.h"
#include "detect/detector/DetectorHost.h"
#include "detect/firmware/win/AdminOnlyFolder.h"

namespace {

// The service name, the path used to open the device, and the DOS name with its kernel target.
// DefineDosName and RemoveDosName pass the same name and target, so an exact-match removal finds
// the definition.
constexpr char kServiceName[] = "morvik";
constexpr char kDevicePath[] = "\\\\.\\morvik";
constexpr char kDosName[] = "morvik";
constexpr char kDeviceTarget[] = "\\Device\\morvik";

SC_HANDLE AsManager(void* handle) { return static_cast<SC_HANDLE>(handle); }

// Closes a service handle when its scope ends, so every early return in RemoveService and
// CreateAndStartService releases it. Copying is deleted so one handle is never closed twice.
class CServiceHandle {
public:
    explicit CServiceHandle(SC_HANDLE handle) : m_Handle(handle) {}
    ~CServiceHandle() {
        if (m_Handle) CloseServiceHandle(m_Handle);
    }
    CServiceHandle(const CServiceHandle&) = delete;
    CServiceHandle& operator=(const CServiceHandle&) = delete;
    SC_HANDLE Get() const { return m_Handle; }

private:
    SC_HANDLE m_Handle;
};

}  // namespace

CWinDriverPlatform::~CWinDriverPlatform() {
    CloseDevice();
    CloseServiceManager();
    WinCloseHandle(m_DriverLock);
}

void CWinDriverPlatform::SwitchUserContext(bool toSystem) {
    if (m_Host) m_Host->SwitchUserContext(toSystem);
}

bool CWinDriverPlatform::OpenServiceManager() {
    m_Manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!m_Manager) LogDebug("%s: OpenSCManager failed: %lu", "RunDriverPass", GetLastError());
    return m_Manager != nullptr;
}

void CWinDriverPlatform::CloseServiceManager() {
    if (m_Manager) CloseServiceHandle(AsManager(m_Manager));
    m_Manager = nullptr;
}

// Works on a best-effort basis: a missing manager or service ends quietly, and the stop and delete
// results are ignored. This lets it be called whether or not the service exists.
void CWinDriverPlatform::RemoveService() {
    if (!m_Manager) return;
    CServiceHandle service(OpenServiceA(AsManager(m_Manager), kServiceName, SERVICE_ALL_ACCESS));
    if (!service.Get()) return;
    SERVICE_STATUS status;
    ControlService(service.Get(), SERVICE_CONTROL_STOP, &status);
    DeleteService(service.Get());
}

bool CWinDriverPlatform::CreateAndStartService(const std::string& driverPath) {
    if (!m_Manager) return false;
    // The lock is taken before the service is created, so when it fails no service exists yet. On
    // a later failure m_DriverLock stays set until DeleteDriverFile or the destructor releases it.
    m_DriverLock = WinLockFileForLoading(driverPath);
    if (!m_DriverLock) {
        LogDebug("%s: cannot hold the driver file %s: %lu", "RunDriverPass", driverPath.c_str(), GetLastError());
        return false;
    }
    CServiceHandle service(CreateServiceA(AsManager(m_Manager), kServiceName, kServiceName, SERVICE_ALL_ACCESS,
                                          SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                          driverPath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!service.Get()) {
        LogDebug("%s: CreateService failed: %lu", "RunDriverPass", GetLastError());
        return false;
    }
    if (!StartServiceA(service.Get(), 0, nullptr)) {
        LogDebug("%s: StartService failed: %lu", "RunDriverPass", GetLastError());
        return false;
    }
    return true;
}

// Returns 0 on success, else the system error code, so the caller can tell why the device did not
// open. On failure m_Device keeps its earlier value.
uint32_t CWinDriverPlatform::OpenDevice() {
    HANDLE device = CreateFileA(kDevicePath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (device == INVALID_HANDLE_VALUE) return GetLastError();
    m_Device = device;
    return 0;
}

bool CWinDriverPlatform::DefineDosName() {
    return DefineDosDeviceA(DDD_RAW_TARGET_PATH, kDosName, kDeviceTarget) != 0;
}

void CWinDriverPlatform::RemoveDosName() {
    DefineDosDeviceA(DDD_RAW_TARGET_PATH | DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, kDosName,
                     kDeviceTarget);
}

void CWinDriverPlatform::CloseDevice() {
    if (m_Device) CloseHandle(m_Device);
    m_Device = nullptr;
}

// Returns the byte count the driver wrote. It returns 0 when no device is open, when the call
// fails, or when the count exceeds outputLength, so an empty answer and a failure look alike.
uint32_t CWinDriverPlatform::Control(uint32_t code, const void* input, uint32_t inputLength, void* output,
                                     uint32_t outputLength) {
    if (!m_Device) return 0;
    DWORD returned = 0;
    const BOOL ok = DeviceIoControl(m_Device, code, const_cast<void*>(input), inputLength, output, outputLength,
                                    &returned, nullptr);
    LogDebug("%s: control %08lx %s: %lu of %lu bytes", "RunDriverPass", static_cast<unsigned long>(code),
             ok ? "answered" : "failed", ok ? returned : 0ul, static_cast<unsigned long>(outputLength));
    if (!ok) return 0;
    return returned <= outputLength ? returned : 0;
}

// The held file handle is released first, so the file is no longer kept open when
// UnregisterTempFile gets the path.
void CWinDriverPlatform::DeleteDriverFile(const std::string& path) {
    WinCloseHandle(m_DriverLock);
    m_DriverLock = nullptr;
    UnregisterTempFile(path, true);
}

// Any product type other than workstation, such as server or domain controller, counts as a server
// edition. A failed version query answers false.
bool CWinDriverPlatform::IsServerEdition() {
    OSVERSIONINFOEXA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) return false;
    return info.wProductType != VER_NT_WORKSTATION;
}
