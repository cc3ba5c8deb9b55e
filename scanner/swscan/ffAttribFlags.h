// Attributes of one entry of the software scan: file-system bits and the
// scanner's own marks, 17 bits.
#pragma once
#include <cstdint>

class CffAttribFlags {
public:
    enum EBit : uint32_t {
        kReadOnly = 0,
        kHidden = 1,
        kSystem = 2,
        kDirectory = 3,
        kArchive = 4,
        kVolumeLabel = 5,
        kHoldsArchive = 6,       // directory holds an identified archive / the archive itself
        kArchiveMember = 7,
        kHoldsExecutable = 8,
        kCompressed = 9,
        kLink = 10,
        kFilteredDirectory = 11,
        kExecutable = 12,
        kEncrypted = 13,
        kDeviceDriver = 14,
        kJavaClassCrc = 15,
        kHasPackageIndex = 16,
    };
    static constexpr int32_t kBitCount = 17;

    CffAttribFlags() = default;
    explicit CffAttribFlags(int32_t bitCount) : m_BitCount(bitCount) {}

    void SetBit(uint32_t n) {
        if (n < 32) m_Bits |= 1u << n;
    }
    void ClearBit(uint32_t n) {
        if (n < 32) m_Bits &= ~(1u << n);
    }
    bool IsSet(uint32_t n) const { return n < 32 && (m_Bits >> n) & 1u; }
    void ClearAll() { m_Bits = 0; }
    bool IsEmpty() const { return m_Bits == 0; }
    uint32_t GetValue() const { return m_Bits; }
    int32_t GetBitCount() const { return m_BitCount; }
    bool operator==(const CffAttribFlags& other) const {
        return m_BitCount == other.m_BitCount && m_Bits == other.m_Bits;
    }

    // Translation to and from the own attribute bits of the file-find record.
    static CffAttribFlags FromFindAttributes(uint32_t own);
    uint32_t ToFindAttributes() const;

private:
    uint32_t m_Bits = 0;
    int32_t m_BitCount = kBitCount;
};
