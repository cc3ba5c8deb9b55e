// The set of files the drivers of the present devices consist of: built once
// per process from each device's driver-file queue, or from its service's
// binary when the queue gives nothing. The device installer and the service
// manager sit behind IDriverFilePlatform so the decisions run on recorded
// devices too.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "detect/os/DeviceDriverFiles.h"

class IDriverFilePlatform {
public:
    virtual ~IDriverFilePlatform() = default;

    virtual bool FileExists(const std::string& path) = 0;
    // Both without a trailing separator.
    virtual std::string GetWindowsDirectory() = 0;
    virtual std::string GetSystemDirectory() = 0;
    // Opens the service manager and the device list; false: nothing to walk.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // Makes device n the current one; false past the last device.
    virtual bool SelectDevice(uint32_t n) = 0;
    // The target paths of the current device's driver-file queue; false when
    // no queue could be built and scanned.
    virtual bool ScanDeviceFileQueue(std::vector<std::string>& targets) = 0;
    // The current device's service name (empty: none) and that service's
    // binary path (empty when it cannot be read).
    virtual void GetDeviceService(std::string& name, std::string& binaryPath) = 0;
};

class CDeviceDriverFileDetection {
public:
    void DoDetection(IDriverFilePlatform& platform, DriverFileProgress progress, void* context);
    void ListDriverFiles();
    void ListServiceFile();
    void AddResolvedFile(const std::string& path);
    bool AddFileIfExists(const std::string& path);

    // Letter case is ignored: the service manager and the walk spell the same
    // folders differently ("system32\DRIVERS", "System32\drivers").
    bool Contains(const std::string& path) const;
    uint32_t GetFileCount() const { return m_FileCount; }
    size_t GetSetSize() const { return m_Files.size(); }

    // "X:\..." or "\\server\...": the only paths taken as they are.
    static bool IsAbsolutePath(const std::string& path);
    // dir + one separator + path.
    static std::string JoinPath(const std::string& dir, const std::string& path);

private:
    void Add(const std::string& path);

    IDriverFilePlatform* m_Platform = nullptr;  // during a detection only
    uint32_t m_FileCount = 0;
    std::vector<std::string> m_Files;  // sorted, letter case folded
    DriverFileProgress m_Progress = nullptr;
    void* m_Context = nullptr;
};

// Builds the process-wide set from platform unless it exists already.
void CollectDeviceDriverFilesFrom(IDriverFilePlatform& platform, DriverFileProgress progress, void* context);
// The process-wide set; null before it was collected.
const CDeviceDriverFileDetection* GetDeviceDriverFileDetection();
// Drops the set, so the next collection builds it afresh (tests).
void ForgetDeviceDriverFiles();
