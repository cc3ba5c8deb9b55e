// What the driver pass and the 16-bit helper read, kept for the rest of the
// run: PCI headers, EISA slot records, the BIOS image, the SMBIOS copy and
// the Keston asset strings. Filled once on the main thread, read later
// without locks.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The EISA reader's cursor: the record index in, the slot's compressed id
// and its type text out.
struct SEisaCursor {
    uint32_t index = 0;
    uint32_t id = 0;
    std::string type;
};

enum class ESmbiosCopySource { kNone, kDriver, kHelper };

class CDriverPassStore {
public:
    static constexpr size_t kPciRecordSize = 64;
    static constexpr size_t kEisaRecordSize = 128;
    // C0000h-FFFFFh: option ROMs, the E0000h and the F0000h segments.
    static constexpr size_t kBiosImageSize = 0x40000;
    static constexpr uint32_t kBiosImageBase = 0xC0000;
    static constexpr size_t kSmbiosEntrySize = 32;
    static constexpr size_t kKestonTextLength = 20;

    using SPciRecord = std::array<uint8_t, kPciRecordSize>;
    using SEisaRecord = std::array<uint8_t, kEisaRecordSize>;

    // Appends the whole records in data; a trailing part record is dropped.
    // Returns the number of records appended.
    size_t AppendPciRecords(const uint8_t* data, size_t length);
    size_t AppendEisaRecords(const uint8_t* data, size_t length);
    const std::vector<SPciRecord>& GetPciRecords() const { return m_Pci; }
    const std::vector<SEisaRecord>& GetEisaRecords() const { return m_Eisa; }
    // False when the cursor's index is past the last record.
    bool ReadEisaRecord(SEisaCursor& cursor) const;

    // The image is empty until something is copied into it; a copy that
    // does not lie wholly inside it is refused.
    bool CopyToBiosImage(size_t offset, const uint8_t* data, size_t length);
    bool HasBiosImage() const { return !m_BiosImage.empty(); }
    const std::vector<uint8_t>& GetBiosImage() const { return m_BiosImage; }
    void FreeBiosImage() { m_BiosImage.clear(); }

    // Entry record (32 bytes) followed by the structure table.
    void SetSmbiosCopy(std::vector<uint8_t> copy, ESmbiosCopySource source);
    const std::vector<uint8_t>& GetSmbiosCopy() const { return m_Smbios; }
    ESmbiosCopySource GetSmbiosSource() const { return m_SmbiosSource; }
    // The table length the entry record announces (u16 at byte 22), 0 without an entry.
    uint32_t GetAnnouncedTableLength() const;

    // field 0: BIOS function D820h, 1: E819h; cut to 20 characters.
    void SetKestonString(int field, const std::string& text);
    const std::string& GetKestonString(int field) const { return m_Keston[field ? 1 : 0]; }
    bool HasKestonStrings() const { return m_HasKeston; }

    void Clear();

private:
    std::vector<SPciRecord> m_Pci;
    std::vector<SEisaRecord> m_Eisa;
    std::vector<uint8_t> m_BiosImage;
    std::vector<uint8_t> m_Smbios;
    ESmbiosCopySource m_SmbiosSource = ESmbiosCopySource::kNone;
    std::string m_Keston[2];
    bool m_HasKeston = false;
};

CDriverPassStore& GetDriverPassStore();
// The EISA reader of the bus step, over the process-wide store.
bool ReadEisaRecord(SEisaCursor& cursor);
