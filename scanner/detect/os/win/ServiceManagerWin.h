// The service manager seam over an open manager handle (not owned).
#pragma once
#include <winsock2.h>
#include <windows.h>

#include "detect/network/win/SystemBuffers.h"
#include "detect/os/ServiceEnumeration.h"

class CWinServiceManager : public IServiceManager {
public:
    explicit CWinServiceManager(SC_HANDLE manager) : m_Manager(manager) {}
    SAnswer Enumerate(size_t bufferBytes, uint32_t resume) override;
    void ReadConfig(SServiceRecord& record) override;

private:
    SC_HANDLE m_Manager;
    CSystemBuffer m_Buffer;
    CSystemBuffer m_ConfigBuffer;
};
