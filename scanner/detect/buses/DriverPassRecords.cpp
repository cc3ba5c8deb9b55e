#include "detect/buses/DriverPassRecords.h"

#include "detect/buses/EisaSlot.h"
#include "detect/buses/PciHeader.h"

namespace {

// The loop tests size - at rather than at + recordSize, and at never passes size, so nothing
// wraps. For example, 150 bytes in 64-byte records give two records, and the last 22 bytes are
// dropped. Null data adds nothing, and each call appends to what is already held.
void Split(const uint8_t* data, size_t size, size_t recordSize, std::vector<std::vector<uint8_t>>& into) {
    if (!data) return;
    for (size_t at = 0; size - at >= recordSize; at += recordSize) into.emplace_back(data + at, data + at + recordSize);
}

// Returns a copy of the record, so callers never hold references into the list; an index past the
// end gives an empty vector.
std::vector<uint8_t> At(const std::vector<std::vector<uint8_t>>& list, size_t index) {
    return index < list.size() ? list[index] : std::vector<uint8_t>();
}

// The empty default that g_Records points at until a driver pass installs its own list, and again
// after SetDriverPassRecords(nullptr).
CDriverPassRecordList g_NoRecords;
IDriverPassRecords* g_Records = &g_NoRecords;

}  // namespace

void CDriverPassRecordList::AddPciHeaders(const uint8_t* data, size_t size) { Split(data, size, kPciHeaderSize, m_Pci); }

void CDriverPassRecordList::AddEisaRecords(const uint8_t* data, size_t size) {
    Split(data, size, kEisaRecordSize, m_Eisa);
}

// Needed before refilling, since the Add calls append rather than replace.
void CDriverPassRecordList::Clear() {
    m_Pci.clear();
    m_Eisa.clear();
}

std::vector<uint8_t> CDriverPassRecordList::GetPciHeader(size_t index) const { return At(m_Pci, index); }
std::vector<uint8_t> CDriverPassRecordList::GetEisaRecord(size_t index) const { return At(m_Eisa, index); }

IDriverPassRecords& GetDriverPassRecords() { return *g_Records; }
void SetDriverPassRecords(IDriverPassRecords* records) { g_Records = records ? records : &g_NoRecords; }
