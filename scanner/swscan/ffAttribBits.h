// Bit numbers of CffAttribFlags, the attributes of one entry of the software
// scan, and their translation to and from the file-find record's own bits.
#pragma once
#include <cstdint>

#if __has_include("core/ffAttribFlags.h")
#include "core/ffAttribFlags.h"
#else
// Stand-in with the flag-set interface this folder uses, until the core's
// flag sets are on the main line.
class CffAttribFlags {
public:
    static constexpr int32_t kBitCount = 17;
    explicit CffAttribFlags(int32_t bitCount = kBitCount) : m_BitCount(bitCount) {}
    virtual ~CffAttribFlags() = default;
    CffAttribFlags(const CffAttribFlags&) = default;
    CffAttribFlags& operator=(const CffAttribFlags&) = default;
    void SetBit(int32_t n) {
        if (n >= 0 && n < 32) m_Bits |= 1u << n;
    }
    void ClearBit(int32_t n) {
        if (n >= 0 && n < 32) m_Bits &= ~(1u << n);
    }
    bool IsSet(int32_t n) const { return n >= 0 && n < 32 && ((m_Bits >> n) & 1u); }
    virtual void ClearAll() { m_Bits = 0; }
    virtual bool IsEmpty() const { return m_Bits == 0; }
    uint32_t GetValue() const { return m_Bits; }
    bool operator==(const CffAttribFlags& other) const {
        return m_BitCount == other.m_BitCount && m_Bits == other.m_Bits;
    }

private:
    uint32_t m_Bits = 0;
    int32_t m_BitCount;
};
#endif

enum EffAttribBit : int32_t {
    kAttrReadOnly = 0,
    kAttrHidden = 1,
    kAttrSystem = 2,
    kAttrDirectory = 3,
    kAttrArchive = 4,
    kAttrVolumeLabel = 5,
    kAttrHoldsArchive = 6,  // directory holds an identified archive; an archive's own entry
    kAttrArchiveMember = 7,
    kAttrHoldsExecutable = 8,
    kAttrCompressed = 9,
    kAttrLink = 10,
    kAttrFilteredDirectory = 11,
    kAttrExecutable = 12,
    kAttrEncrypted = 13,
    kAttrDeviceDriver = 14,
    kAttrJavaClassCrc = 15,
    kAttrHasPackageIndex = 16,
};

CffAttribFlags AttribFlagsFromFindAttributes(uint32_t own);
uint32_t AttribFlagsToFindAttributes(const CffAttribFlags& flags);
