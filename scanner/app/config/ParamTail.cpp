/*
 * Locates and decodes the parameter tail, a fixed-size record appended to the scanner executable.
 * When the file is a PE image with a certificate table, the record sits just before that table,
 * possibly followed by up to 14 padding bytes, and is found by checking for its magic at each
 * candidate position; otherwise it is taken as the file's last kSize bytes. Read then decodes
 * every field little-endian and accepts the record only when its magic matches.
 */
#include "app/config/ParamTail.h"

#include <cstddef>
#include <cstring>

#include "core/QSEStream.h"

namespace {

// Offsets inside the PE headers that the search reads.
constexpr uint32_t kDosHeaderSize = 64;
constexpr uint32_t kPeOffsetField = 60;
constexpr uint32_t kPeSignature = 0x00004550u;
constexpr uint32_t kOptionalHeaderStart = 24;  // signature + file header
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
// Data directories start at 96 (PE32) or 112 (PE32+) into the optional
// header; the count of directories sits 4 bytes before them.
constexpr uint32_t kPe32Directories = 96;
constexpr uint32_t kPe32PlusDirectories = 112;
constexpr uint32_t kSecurityDirectory = 4;
// Covers the PE signature, file header and a PE32+ optional header through all 16 data
// directories: 24 + 112 + 16 * 8 = 264 bytes; PE32 needs fewer.
constexpr uint32_t kPeHeaderReadSize = kOptionalHeaderStart + kPe32PlusDirectories + 16 * 8;
constexpr uint32_t kMinCertificateOffset = 72;
constexpr uint32_t kMaxPadding = 14;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Reads up to n bytes at position; returns how many are valid (0 on error).
size_t ReadAt(CQSEStream& stream, int64_t position, uint8_t* buffer, size_t n, int64_t length) {
    // Reads are clamped to the bytes left in the file, so a read near the end returns fewer than n
    // and callers comparing against the full size reject it; the error flag is cleared so one
    // failed read does not spoil later seeks.
    if (position < 0 || position >= length) return 0;
    if (static_cast<int64_t>(n) > length - position) n = static_cast<size_t>(length - position);
    stream.Seek(position);
    stream.Read(buffer, n);
    bool ok = stream.IsGood();
    stream.ResetError();
    return ok ? n : 0;
}

// The certificate table's file offset, or 0 when the file is no PE file or
// carries no signature.
uint32_t FindCertificateTable(CQSEStream& stream, int64_t length) {
    uint8_t dos[kDosHeaderSize];
    if (ReadAt(stream, 0, dos, sizeof dos, length) != sizeof dos) return 0;
    // 0x5A4D is the "MZ" DOS signature; the PE header offset at byte 60 must point past the DOS
    // header and inside the file.
    if (Le16(dos) != 0x5A4D) return 0;
    uint32_t peOffset = Le32(dos + kPeOffsetField);
    if (peOffset < kDosHeaderSize || peOffset >= length) return 0;

    uint8_t pe[kPeHeaderReadSize] = {};
    size_t got = ReadAt(stream, peOffset, pe, sizeof pe, length);
    // At least the signature, the file header and the optional-header magic must have been read.
    if (got < kOptionalHeaderStart + 2 || Le32(pe) != kPeSignature) return 0;
    uint16_t magic = Le16(pe + kOptionalHeaderStart);
    uint32_t directories = magic == kPe32PlusMagic ? kPe32PlusDirectories
                           : magic == kPe32Magic   ? kPe32Directories
                                                   : 0;
    if (directories == 0) return 0;
    // For PE32+ the count sits at 24 + 112 - 4 = 132 and the security entry at 24 + 112 + 4 * 8 =
    // 168; a count of 4 or fewer means the security directory is absent.
    uint32_t countAt = kOptionalHeaderStart + directories - 4;
    uint32_t entryAt = kOptionalHeaderStart + directories + kSecurityDirectory * 8;
    if (got < entryAt + 8 || Le32(pe + countAt) <= kSecurityDirectory) return 0;
    // The security directory holds a file offset, not a virtual address.
    return Le32(pe + entryAt);
}

}  // namespace

uint32_t FindParamTailOffset(CQSEStream& stream) {
    int64_t length = stream.GetLength();
    stream.ResetError();
    // Offsets are 32-bit, so files over 4 GiB and files shorter than the record give 0.
    if (length < CParamTail::kSize || length > UINT32_MAX) return 0;
    // Without a usable certificate table the record is the file's last kSize bytes.
    const uint32_t fallback = static_cast<uint32_t>(length - CParamTail::kSize);

    uint32_t table = FindCertificateTable(stream, length);
    if (table == 0 || table < kMinCertificateOffset || table >= length) return fallback;
    // Tries records ending 0 to 14 bytes before the table: with the table at 8000 and k 3, the
    // record starts at 8000 - kSize - 3. Only the three version bytes and the magic are read, and
    // the magic alone accepts a candidate.
    for (uint32_t k = 0; k <= kMaxPadding; ++k) {
        if (table < CParamTail::kSize + k) break;
        uint32_t position = table - CParamTail::kSize - k;
        uint8_t head[7];
        if (ReadAt(stream, position, head, sizeof head, length) != sizeof head) continue;
        if (Le32(head + 3) == CParamTail::kMagic) return position;
    }
    return fallback;
}

bool CParamTail::Read(CQSEStream& stream) {
    int64_t length = stream.GetLength();
    stream.ResetError();
    if (length < kSize) return false;
    uint32_t position = FindParamTailOffset(stream);
    uint8_t raw[kSize];
    stream.Seek(position);
    stream.Read(raw, sizeof raw);
    if (!stream.IsGood()) return false;

    // Fields are decoded even when the magic is wrong, which the caller learns only from the false
    // return; the item loop runs kItemCount times whatever the count field holds.
    m_ProductMajor = raw[0];
    m_ProductMinor = raw[1];
    m_ProductRevision = raw[2];
    m_Magic = Le32(raw + 3);
    m_ConfigOffset = Le32(raw + 7);
    m_Reserved1 = Le32(raw + 11);
    m_ItemCountField = Le32(raw + 15);
    for (int32_t i = 0; i < kItemCount; ++i) m_ItemOffsets[i] = Le32(raw + 19 + 4 * i);
    m_Reserved2 = Le32(raw + 51);
    return m_Magic == kMagic;
}
