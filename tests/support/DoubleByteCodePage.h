// Code-page text read as a double-byte code page reads it, on any machine:
// the lead bytes of code pages 932, 936 and 950 in place of the active
// code page's while the object lives.
#pragma once
#include <cstdint>

#include "core/CodePage.h"

namespace tmtest {

inline bool IsLeadByte932(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// 936 and 950 share their lead bytes.
inline bool IsLeadByte936(uint8_t b) { return b >= 0x81 && b <= 0xFE; }

class ScopedLeadBytes {
public:
    explicit ScopedLeadBytes(LeadByteTest test) : m_Previous(g_pfnIsLeadByte) { g_pfnIsLeadByte = test; }
    ~ScopedLeadBytes() { g_pfnIsLeadByte = m_Previous; }
    ScopedLeadBytes(const ScopedLeadBytes&) = delete;
    ScopedLeadBytes& operator=(const ScopedLeadBytes&) = delete;

private:
    LeadByteTest m_Previous;
};

}  // namespace tmtest
