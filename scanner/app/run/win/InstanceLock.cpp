#include "app/run/InstanceLock.h"

#include <windows.h>

CInstanceLock::CInstanceLock(const std::string& name) : m_Name(name) {
    // One create: an existing mapping means another scanner got there
    // first, so two scanners started together cannot both win.
    HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, m_Name.c_str());
    DWORD error = GetLastError();
    if (h && error == ERROR_ALREADY_EXISTS) m_HeldByAnother = 1;
    if (!h && error == ERROR_ACCESS_DENIED) m_HeldByAnother = 1;  // made by another account
    if (!h && !m_HeldByAnother) m_CreateError = error != 0 ? error : ERROR_INVALID_NAME;
    m_Handle = h;
}

CInstanceLock::~CInstanceLock() {
    if (m_Handle) CloseHandle(static_cast<HANDLE>(m_Handle));
}
