// The device installer's driver-file queues and the service manager behind
// the driver-file detection.
#include <winsock2.h>
#include <windows.h>
#include <setupapi.h>

#include <cstdio>
#include <cstring>

#include "core/OSUtils.h"
#include "core/ScanLogger.h"
#include "detect/detector/win/DllBindings.h"
#include "detect/os/DriverFileDetection.h"
#include "detect/os/win/OsHandles.h"
#include "detect/os/win/ServiceConfigWin.h"

namespace {

// Used only as the prefixes of debug log lines.
constexpr char kListMethod[] = "CDeviceDriverFileDetection::ListDriverFiles";
constexpr char kDetectMethod[] = "CDeviceDriverFileDetection::DoDetection";
// The longest queued target path kept; a path with no NUL within this length is cut there.
constexpr size_t kMaxQueuedPath = 32768;

// The GUID in registry form, such as {00000001-0002-0003-0405-060708090A0B}: 38 characters plus
// the NUL fit the 40-byte buffer.
std::string FormatGuid(const GUID& g) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                  g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

// A string value into a fixed field, always terminated inside it.
bool ReadRegText(HKEY key, const char* name, char* field, DWORD fieldSize) {
    // One byte is held back from the size passed, so even a value that fills it leaves room for
    // the terminator written below. On failure the field is made empty.
    DWORD size = fieldSize - 1;
    DWORD type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(field), &size) != ERROR_SUCCESS) {
        field[0] = 0;
        return false;
    }
    field[size < fieldSize ? size : fieldSize - 1] = 0;
    return true;
}

// Setup calls this for each queued file. For the scan notification param1 is the target path,
// which is appended to the vector passed as context. Returning 0 lets the scan go on.
UINT CALLBACK CollectQueueTarget(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR) {
    if (notification == SPFILENOTIFY_QUEUESCAN && param1) {
        const auto* target = reinterpret_cast<const char*>(param1);
        static_cast<std::vector<std::string>*>(context)->emplace_back(target, strnlen(target, kMaxQueuedPath));
    }
    return 0;
}

class CWinDriverFilePlatform : public IDriverFilePlatform {
public:
    // Closing here releases whatever Open acquired even when the caller never calls Close.
    ~CWinDriverFilePlatform() override { Close(); }

    bool FileExists(const std::string& path) override {
        return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    std::string GetWindowsDirectory() override { return WinGetWindowsDirectory(false); }
    std::string GetSystemDirectory() override { return WinGetSystemDirectory(false); }

    // Only a failed service-manager open makes Open fail. Without the device list it still returns
    // true, and SelectDevice then returns false for every index.
    bool Open() override {
        m_Manager.Reset(OpenSCManagerA(nullptr, nullptr, GENERIC_READ));
        if (!m_Manager) return false;
        m_ConfigBuffer.Resize(512);
        m_Devices = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
        if (m_Devices == INVALID_HANDLE_VALUE) LogDebug("%s,failed to SetupDiGetClassDevs", kDetectMethod);
        return true;
    }

    void Close() override {
        // The handle is reset to INVALID_HANDLE_VALUE so a second Close, such as the one in the
        // destructor, does nothing.
        if (m_Devices != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(m_Devices);
        m_Devices = INVALID_HANDLE_VALUE;
        if (m_Manager) {
            m_Manager.Reset();
            // The binding is released only when the manager was open, so Close after a failed
            // Open, or a second Close, releases nothing.
            ReleaseCfgMgr32Binding();
        }
    }

    // n indexes the list of present devices. On success m_Device is the device that every later
    // call works on until the next SelectDevice.
    bool SelectDevice(uint32_t n) override {
        if (m_Devices == INVALID_HANDLE_VALUE) return false;
        m_Device = {};
        m_Device.cbSize = sizeof m_Device;
        if (SetupDiEnumDeviceInfo(m_Devices, n, &m_Device)) return true;
        LogDebug("%s,failed to SetupDiEnumDeviceInfo, break the while", kDetectMethod);
        return false;
    }

    bool ScanDeviceFileQueue(std::vector<std::string>& targets) override;
    void GetDeviceService(std::string& name, std::string& binaryPath) override;

private:
    bool BuildDriverList(SP_DEVINSTALL_PARAMS_A& params, SP_DRVINFO_DATA_A& driver, const std::string& guid);
    bool ScanQueue(SP_DEVINSTALL_PARAMS_A& params, std::vector<std::string>& targets);

    CServiceHandle m_Manager;
    HDEVINFO m_Devices = INVALID_HANDLE_VALUE;
    SP_DEVINFO_DATA m_Device = {};
    CSystemBuffer m_ConfigBuffer;
};

// The device's own INF only, excluded drivers allowed; the provider named
// so the device's driver can be selected from the list.
bool CWinDriverFilePlatform::BuildDriverList(SP_DEVINSTALL_PARAMS_A& params, SP_DRVINFO_DATA_A& driver,
                                             const std::string& guid) {
    CRegKeyHandle key(SetupDiOpenDevRegKey(m_Devices, &m_Device, DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_READ));
    if (!key.Valid()) {
        LogDebug("%s,SetupDiOpenDevRegKey return invalid handle", kListMethod);
        return false;
    }
    // The INF path goes straight into the install parameters so the driver list below is built
    // from that one file.
    if (!ReadRegText(key.Get(), "InfPath", params.DriverPath, sizeof params.DriverPath)) {
        LogDebug("%s,RegQueryValueEx infoPath failed,ClassGuid is  %s", kListMethod, guid.c_str());
        return false;
    }
    // DI_ENUMSINGLEINF limits the list to the INF in DriverPath. Excluded drivers are allowed so
    // the device's driver is listed even when marked excluded.
    params.Flags |= DI_ENUMSINGLEINF;
    params.FlagsEx |= DI_FLAGSEX_ALLOWEXCLUDEDDRVS;
    if (!SetupDiSetDeviceInstallParamsA(m_Devices, &m_Device, &params)) return false;
    if (!SetupDiBuildDriverInfoList(m_Devices, &m_Device, SPDIT_CLASSDRIVER)) return false;
    // A missing provider name is only logged; ProviderName then stays empty and the list is still
    // used.
    if (!ReadRegText(key.Get(), "ProviderName", driver.ProviderName, sizeof driver.ProviderName) ||
        !driver.ProviderName[0])
        LogDebug("%s,RegQueryValueEx ProviderName failed,ClassGuid is  %s", kListMethod, guid.c_str());
    return true;
}

bool CWinDriverFilePlatform::ScanQueue(SP_DEVINSTALL_PARAMS_A& params, std::vector<std::string>& targets) {
    HSPFILEQ queue = SetupOpenFileQueue();
    if (queue == INVALID_HANDLE_VALUE) return false;
    bool scanned = false;
    // With DI_NOVCP and this queue, the class installer puts the device's files into the queue
    // instead of copying them, and the queue is then only scanned.
    params.Flags |= DI_NOVCP;
    params.FileQueue = queue;
    if (SetupDiSetDeviceInstallParamsA(m_Devices, &m_Device, &params)) {
        if (SetupDiCallClassInstaller(DIF_INSTALLDEVICEFILES, m_Devices, &m_Device)) {
            DWORD result = 0;
            scanned = true;
            // The scan's own result is not checked; scanned is true once the class installer
            // filled the queue, even when no target came back.
            SetupScanFileQueueA(queue, SPQ_SCAN_USE_CALLBACK, nullptr, CollectQueueTarget, &targets, &result);
        }
        // The flag and queue are cleared again before the queue is closed, so the device's install
        // parameters no longer name a closed queue.
        params.Flags &= ~DI_NOVCP;
        params.FileQueue = nullptr;
        SetupDiSetDeviceInstallParamsA(m_Devices, &m_Device, &params);
    }
    SetupCloseFileQueue(queue);
    return scanned;
}

bool CWinDriverFilePlatform::ScanDeviceFileQueue(std::vector<std::string>& targets) {
    const std::string guid = FormatGuid(m_Device.ClassGuid);
    LogDebug("%s class GUID is %s", kListMethod, guid.c_str());
    SP_DEVINSTALL_PARAMS_A params = {};
    params.cbSize = sizeof params;
    if (!SetupDiGetDeviceInstallParamsA(m_Devices, &m_Device, &params)) {
        LogDebug("%s,SetupDiGetDeviceInstallParams return false", kListMethod);
        return false;
    }
    SP_DRVINFO_DATA_A driver = {};
    driver.cbSize = sizeof driver;
    driver.DriverType = SPDIT_CLASSDRIVER;
    if (!BuildDriverList(params, driver, guid)) return false;

    bool scanned = false;
    DWORD type = 0;
    // The manufacturer and description fill the driver record that SetupDiSetSelectedDriverA
    // matches in the built list. Each read leaves one byte spare, and the last byte is set to NUL
    // below.
    const bool mfg = SetupDiGetDeviceRegistryPropertyA(m_Devices, &m_Device, SPDRP_MFG, &type,
                                                       reinterpret_cast<BYTE*>(driver.MfgName),
                                                       sizeof driver.MfgName - 1, nullptr);
    const bool desc = SetupDiGetDeviceRegistryPropertyA(m_Devices, &m_Device, SPDRP_DEVICEDESC, &type,
                                                        reinterpret_cast<BYTE*>(driver.Description),
                                                        sizeof driver.Description - 1, nullptr);
    driver.MfgName[sizeof driver.MfgName - 1] = 0;
    driver.Description[sizeof driver.Description - 1] = 0;
    // When either property is missing the queue is still scanned, without selecting a driver. When
    // selection fails, no queue is scanned and false is returned.
    if (mfg && desc) {
        if (SetupDiSetSelectedDriverA(m_Devices, &m_Device, &driver)) scanned = ScanQueue(params, targets);
    } else {
        LogDebug("%s,SetupDiGetDeviceRegistryProperty return false,ClassGuid is  %s", kListMethod, guid.c_str());
        scanned = ScanQueue(params, targets);
    }
    // The driver list built by BuildDriverList is freed on every path that reaches here.
    SetupDiDestroyDriverInfoList(m_Devices, &m_Device, SPDIT_CLASSDRIVER);
    return scanned;
}

// name is left untouched when the device names no service. binaryPath is also left untouched when
// the service cannot be opened or its configuration cannot be read.
void CWinDriverFilePlatform::GetDeviceService(std::string& name, std::string& binaryPath) {
    char service[MAX_PATH] = {};
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyA(m_Devices, &m_Device, SPDRP_SERVICE, &type,
                                           reinterpret_cast<BYTE*>(service), sizeof service - 1, nullptr))
        return;
    name = service;
    CServiceHandle handle(OpenServiceA(m_Manager.Get(), service, GENERIC_READ));
    SServiceConfig config;
    // The configuration read reuses m_ConfigBuffer, sized in Open, for every device.
    if (handle && WinQueryServiceConfig(handle.Get(), m_ConfigBuffer, config)) binaryPath = config.binaryPath;
}

}  // namespace

void CollectDeviceDriverFiles(DriverFileProgress progress, void* context) {
    // Returns at once when GetDeviceDriverFileDetection returns true. Otherwise it runs the shared
    // collection over a new Windows platform, whose destructor closes it.
    if (GetDeviceDriverFileDetection()) return;
    CWinDriverFilePlatform platform;
    CollectDeviceDriverFilesFrom(platform, progress, context);
}
