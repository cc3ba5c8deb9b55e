// The driver pass's service and device calls on Windows.
#pragma once
#include <string>

#include "detect/firmware/DriverPass.h"

class IDetectorHost;

class CWinDriverPlatform : public IDriverPlatform {
public:
    CWinDriverPlatform() = default;
    ~CWinDriverPlatform() override;
    CWinDriverPlatform(const CWinDriverPlatform&) = delete;
    CWinDriverPlatform& operator=(const CWinDriverPlatform&) = delete;

    void SwitchUserContext(bool toSystem) override;
    bool OpenServiceManager() override;
    void CloseServiceManager() override;
    void RemoveService() override;
    bool CreateAndStartService(const std::string& driverPath) override;
    uint32_t OpenDevice() override;
    bool DefineDosName() override;
    void RemoveDosName() override;
    void CloseDevice() override;
    uint32_t Control(uint32_t code, const void* input, uint32_t inputLength, void* output,
                     uint32_t outputLength) override;
    void DeleteDriverFile(const std::string& path) override;
    bool IsServerEdition() override;
    // Lent for one call of the detector's; without one, switches do nothing.
    void SetHost(IDetectorHost* host) { m_Host = host; }

private:
    IDetectorHost* m_Host = nullptr;
    void* m_Manager = nullptr;
    void* m_Device = nullptr;
    // The driver file, open with read sharing only from its start to its deletion.
    void* m_DriverLock = nullptr;
};
