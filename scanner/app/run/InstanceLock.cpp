#include "app/run/InstanceLock.h"

#ifndef _WIN32
// Only the Windows scanner is ever run by a supervisor; elsewhere no lock.
CInstanceLock::CInstanceLock(const std::string& name) : m_Name(name) {}
CInstanceLock::~CInstanceLock() = default;
#endif
