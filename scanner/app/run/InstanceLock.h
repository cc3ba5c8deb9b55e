// Keeps a second scanner from running beside the first: a named page-file
// mapping that exists while a scanner holds it.
#pragma once
#include <cstdint>
#include <string>

class CInstanceLock {
public:
    explicit CInstanceLock(const std::string& name);
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // Another scanner holds the lock: this run ends with exit code 6.
    bool IsHeldByAnother() const { return m_HeldByAnother != 0; }

private:
    std::string m_Name;
    uint8_t m_HeldByAnother = 0;
    void* m_Handle = nullptr;
};
