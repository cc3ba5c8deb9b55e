/*
 * Keeps the driver pass and helper results as fixed-size records and byte buffers, parses EISA
 * records on demand through a cursor, and bounds every write into the BIOS image.
 * GetDriverPassStore serves one process-wide instance.
 */
#include "detect/firmware/DriverPassStore.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kEisaIdOffset = 8;
constexpr size_t kEisaTypeOffset = 47;
constexpr size_t kEisaTypeLength = 80;
static_assert(kEisaTypeOffset + kEisaTypeLength <= CDriverPassStore::kEisaRecordSize);

template <size_t N>
size_t AppendRecords(std::vector<std::array<uint8_t, N>>& list, const uint8_t* data, size_t length) {
    if (!data) return 0;
    // Integer division drops a partial tail: 200 bytes of 64-byte PCI records give 3 records, and
    // the last 8 bytes are ignored.
    const size_t count = length / N;
    for (size_t i = 0; i < count; ++i) {
        std::array<uint8_t, N> record;
        std::memcpy(record.data(), data + i * N, N);
        list.push_back(record);
    }
    return count;
}

}  // namespace

size_t CDriverPassStore::AppendPciRecords(const uint8_t* data, size_t length) {
    return AppendRecords(m_Pci, data, length);
}

size_t CDriverPassStore::AppendEisaRecords(const uint8_t* data, size_t length) {
    return AppendRecords(m_Eisa, data, length);
}

bool CDriverPassStore::ReadEisaRecord(SEisaCursor& cursor) const {
    if (cursor.index >= m_Eisa.size()) return false;
    const SEisaRecord& record = m_Eisa[cursor.index];
    const uint8_t* p = record.data() + kEisaIdOffset;
    // The slot id is the little-endian u32 at byte 8. The type text runs from byte 47 to its first
    // NUL, and is at most 80 bytes.
    cursor.id = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    const char* text = reinterpret_cast<const char*>(record.data() + kEisaTypeOffset);
    cursor.type.assign(text, std::find(text, text + kEisaTypeLength, '\0'));
    return true;
}

bool CDriverPassStore::CopyToBiosImage(size_t offset, const uint8_t* data, size_t length) {
    // Comparing length against kBiosImageSize - offset keeps offset + length from overflowing. For
    // example, offset 30000h with 10000h bytes fits exactly, and one byte more is refused.
    if (!data || length == 0 || offset > kBiosImageSize || length > kBiosImageSize - offset) return false;
    // The first accepted copy allocates the whole 256 KiB zero-filled, so parts never copied read
    // as zero.
    if (m_BiosImage.empty()) m_BiosImage.assign(kBiosImageSize, 0);
    std::memcpy(m_BiosImage.data() + offset, data, length);
    return true;
}

void CDriverPassStore::SetSmbiosCopy(std::vector<uint8_t> copy, ESmbiosCopySource source) {
    m_Smbios = std::move(copy);
    m_SmbiosSource = m_Smbios.empty() ? ESmbiosCopySource::kNone : source;
}

uint32_t CDriverPassStore::GetAnnouncedTableLength() const {
    if (m_Smbios.size() < kSmbiosEntrySize) return 0;
    return uint32_t(m_Smbios[22]) | uint32_t(m_Smbios[23]) << 8;
}

void CDriverPassStore::SetKestonString(int field, const std::string& text) {
    // Any nonzero field selects slot 1.
    m_Keston[field ? 1 : 0] = text.substr(0, kKestonTextLength);
    m_HasKeston = true;
}

void CDriverPassStore::Clear() { *this = CDriverPassStore(); }

CDriverPassStore& GetDriverPassStore() {
    static CDriverPassStore s_Store;
    return s_Store;
}

bool ReadEisaRecord(SEisaCursor& cursor) { return GetDriverPassStore().ReadEisaRecord(cursor); }
