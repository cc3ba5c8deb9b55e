// What the hardware detector asks of the application: the configuration's
// test and virtual-machine sets, temporary files, the embedded driver and
// the user-context switch.
#pragma once
#include "detect/detector/DetectorHost.h"

class CScanConfiguration;

// The host keeps a reference to the configuration, which must outlive it, and the returned sets
// refer into that configuration.
class CScanDetectorHost : public IDetectorHost {
public:
    CScanDetectorHost(const CScanConfiguration& config, IStorageHandOver* storageHandOver,
                      CPackageInfo* packages = nullptr)
        : m_Config(config), m_StorageHandOver(storageHandOver), m_pPackages(packages) {}

    const CHardwareTests& GetConfigHwExclude() const override;
    const CHardwareTests& GetCmdLineHwExclude() const override;
    const CVMTypes& GetExitScannerVMs() const override;
    std::string CreateTempFileName(const char* prefix) override;
    int32_t ExtractDriver(const std::string& path) override;
    void SwitchUserContext(bool toSystem) override;
    bool IsImpersonatingUser() const override;
    IStorageHandOver* GetStorageHandOver() override { return m_StorageHandOver; }
    int32_t RunPrivileged(void (*job)(void* arg), void* arg) override;
    bool CollectsSoftware() const override;
    bool ScansByFileAssociations() const override;
    // Null unless packages were given at construction.
    CPackageInfo* GetPackageInfo() override { return m_pPackages; }

private:
    const CScanConfiguration& m_Config;
    // Not owned; the hand-over and package objects are handed out as given, and either may be
    // null.
    IStorageHandOver* m_StorageHandOver;
    CPackageInfo* m_pPackages;
};
