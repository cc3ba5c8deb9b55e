// The PCI headers and EISA slot records that the driver pass read, as the
// bus step takes them. The default source holds none (no driver pass, as on
// 64-bit Windows); the driver pass installs its own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class IDriverPassRecords {
public:
    virtual ~IDriverPassRecords() = default;
    virtual size_t GetPciHeaderCount() const = 0;
    // The header's bytes; empty past the last.
    virtual std::vector<uint8_t> GetPciHeader(size_t index) const = 0;
    virtual size_t GetEisaRecordCount() const = 0;
    virtual std::vector<uint8_t> GetEisaRecord(size_t index) const = 0;
};

// Records held in memory, filled from the driver's raw answers.
class CDriverPassRecordList : public IDriverPassRecords {
public:
    // Split into 64-byte headers; a short tail is dropped.
    void AddPciHeaders(const uint8_t* data, size_t size);
    // Split into 128-byte records; a short tail is dropped.
    void AddEisaRecords(const uint8_t* data, size_t size);
    void Clear();

    size_t GetPciHeaderCount() const override { return m_Pci.size(); }
    std::vector<uint8_t> GetPciHeader(size_t index) const override;
    size_t GetEisaRecordCount() const override { return m_Eisa.size(); }
    std::vector<uint8_t> GetEisaRecord(size_t index) const override;

private:
    std::vector<std::vector<uint8_t>> m_Pci;
    std::vector<std::vector<uint8_t>> m_Eisa;
};

// The process-wide source; never null.
IDriverPassRecords& GetDriverPassRecords();
// Installs a source the caller keeps alive; null restores the empty default.
void SetDriverPassRecords(IDriverPassRecords* records);
