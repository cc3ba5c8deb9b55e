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
    // Neither taken nor held by another (the system refused the name): the
    // run goes on without a lock; the system's error code, else 0.
    uint32_t GetCreateError() const { return m_CreateError; }

private:
    std::string m_Name;
    uint8_t m_HeldByAnother = 0;
    void* m_Handle = nullptr;
    uint32_t m_CreateError = 0;
};
