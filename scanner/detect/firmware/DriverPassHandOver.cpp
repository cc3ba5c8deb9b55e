/*
 * Installs an adapter through which the bus step reads the store's PCI and EISA record lists, then
 * copies the store's BIOS image, SMBIOS copy and Keston strings into the firmware sources. It also
 * checks whether an SMBIOS copy carries an asset tag. The adapter holds only a reference to the
 * store, so the store must outlive every later read.
 */
#include "detect/firmware/DriverPassHandOver.h"

#include <memory>

#include "core/LittleEndian.h"
#include "detect/buses/DriverPassRecords.h"
#include "detect/firmware/BiosImage.h"
#include "detect/firmware/DriverPassStore.h"
#include "detect/firmware/FirmwareSources.h"
#include "detect/firmware/SmbiosTable.h"

namespace {

// The store's record lists as the bus step reads them.
class CStoreRecords : public IDriverPassRecords {
public:
    explicit CStoreRecords(const CDriverPassStore& store) : m_Store(store) {}
    size_t GetPciHeaderCount() const override { return m_Store.GetPciRecords().size(); }
    std::vector<uint8_t> GetPciHeader(size_t index) const override {
        const auto& records = m_Store.GetPciRecords();
        // An index past the end yields an empty vector instead of failing, and each call returns a
        // fresh copy of the 64-byte header.
        if (index >= records.size()) return {};
        return {records[index].begin(), records[index].end()};
    }
    size_t GetEisaRecordCount() const override { return m_Store.GetEisaRecords().size(); }
    std::vector<uint8_t> GetEisaRecord(size_t index) const override {
        const auto& records = m_Store.GetEisaRecords();
        if (index >= records.size()) return {};
        return {records[index].begin(), records[index].end()};
    }

private:
    const CDriverPassStore& m_Store;
};

}  // namespace

void HandOverDriverPassStore(const CDriverPassStore& store) {
    // Keeps the adapter alive after return, because the bus step is given only a raw pointer. The
    // new adapter is installed before the old one is destroyed, so the pointer in use never
    // dangles.
    static std::unique_ptr<CStoreRecords> s_Records;
    auto records = std::make_unique<CStoreRecords>(store);
    SetDriverPassRecords(records.get());
    s_Records = std::move(records);

    if (store.HasBiosImage()) {
        const std::vector<uint8_t>& image = store.GetBiosImage();
        CopyIntoBiosImage(CDriverPassStore::kBiosImageBase, image.data(), image.size());
    }
    const std::vector<uint8_t>& smbios = store.GetSmbiosCopy();
    // With kNone neither setter runs, so the SMBIOS getter is left as it was.
    if (store.GetSmbiosSource() == ESmbiosCopySource::kDriver) SetDriverSmbiosCopy(smbios.data(), smbios.size());
    if (store.GetSmbiosSource() == ESmbiosCopySource::kHelper) SetHelperSmbiosCopy(smbios.data(), smbios.size());
    if (store.HasKestonStrings()) SetDriverOemAssetStrings(store.GetKestonString(0), store.GetKestonString(1));
}

bool SmbiosCopyHasAssetTag(const std::vector<uint8_t>& copy) {
    if (copy.size() < kSmbiosEntrySize) return false;
    const uint8_t* dmi = copy.data() + kSmbiosDmiOffset;
    const size_t announced = LoadLe16(dmi + 6);
    // The walk trusts the entry's table length: only a copy that holds it is asked.
    if (announced > copy.size() - kSmbiosEntrySize) return false;
    return !GetSmbiosAssetTag(copy.data() + kSmbiosEntrySize, dmi).empty();
}
