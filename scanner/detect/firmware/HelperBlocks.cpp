/*
 * Takes the 16-bit helper's data blocks, each tagged by a number, and routes them into the
 * driver-pass store: the SMBIOS entry, then its table, and BIOS segments as pieces of the image. A
 * block that fails its size or signature check is refused. The file also builds the helper's
 * letter string and logs the outcome of a run.
 */
#include "detect/firmware/HelperBlocks.h"

#include <vector>

#include "core/ScanLogger.h"
#include "detect/firmware/DriverPassStore.h"

namespace {

constexpr size_t kSegmentF000Size = 0x10000;
constexpr size_t kRomBlockSize = 512;

}  // namespace

bool CHelperBlockSink::Accept(uint32_t dwData, const uint8_t* data, size_t size) {
    if (!data || size == 0) return false;
    if (dwData == kHelperBlockEntry) return AcceptEntry(data, size);
    if (dwData == kHelperBlockTable) return AcceptTable(data, size);
    if (dwData >= kHelperBlockFirstSegment && dwData <= kHelperBlockLastSegment)
        return AcceptSegment(dwData, data, size);
    return false;
}

bool CHelperBlockSink::AcceptEntry(const uint8_t* data, size_t size) {
    if (size != CDriverPassStore::kSmbiosEntrySize) return false;
    // A new entry replaces any earlier copy, table included, and marks this sink as having
    // received one.
    m_Store.SetSmbiosCopy(std::vector<uint8_t>(data, data + size), ESmbiosCopySource::kHelper);
    m_HaveEntry = true;
    return true;
}

bool CHelperBlockSink::AcceptTable(const uint8_t* data, size_t size) {
    // Only after this helper's entry, and exactly the length it announced.
    if (!m_HaveEntry || m_Store.GetSmbiosSource() != ESmbiosCopySource::kHelper) return false;
    const std::vector<uint8_t>& current = m_Store.GetSmbiosCopy();
    // The entry's u16 at byte 22 fixes the size: an entry announcing 0150h accepts only a 336-byte
    // table.
    if (size != m_Store.GetAnnouncedTableLength()) return false;
    std::vector<uint8_t> copy(current.begin(), current.begin() + CDriverPassStore::kSmbiosEntrySize);
    copy.insert(copy.end(), data, data + size);
    m_Store.SetSmbiosCopy(std::move(copy), ESmbiosCopySource::kHelper);
    return true;
}

bool CHelperBlockSink::AcceptSegment(uint32_t segment, const uint8_t* data, size_t size) {
    // The last segment must arrive whole as 64 KiB. Any other segment must be a complete option
    // ROM; for example, size byte 40h requires exactly 32768 bytes.
    if (segment == kHelperBlockLastSegment) {
        if (size != kSegmentF000Size) return false;
    } else {
        // An option ROM: its header's size byte counts 512-byte blocks.
        if (size < 3 || data[0] != 0x55 || data[1] != 0xAA || size != data[2] * kRomBlockSize) return false;
    }
    // Segments count 16-byte paragraphs, so a segment 1000h past the first lands at image offset
    // 10000h. CopyToBiosImage refuses a piece that runs past the image.
    const size_t offset = size_t(segment - kHelperBlockFirstSegment) * 16;
    return m_Store.CopyToBiosImage(offset, data, size);
}

std::string BuildHelperLetters(bool optionRoms, bool smbios) {
    // The string always starts with F, adding D for SMBIOS and X for option ROMs, so both together
    // give "FDX".
    std::string letters = "F";
    if (smbios) letters += 'D';
    if (optionRoms) letters += 'X';
    return letters;
}

void LogHelperRun(const SHelperRunResult& result) {
    const char* method = "RunHelperProgram";
    LogDebug("%s: helper started: %s, blocks accepted: %lu, refused: %lu", method, result.started ? "yes" : "no",
             static_cast<unsigned long>(result.blocksAccepted), static_cast<unsigned long>(result.blocksRefused));
    if (result.timedOut) LogDebug("%s: the helper did not end in time and was stopped", method);
    if (result.started && result.blocksAccepted == 0)
        LogWarning("%s: the 16-bit helper started but delivered no block (%lu refused); the scan has no BIOS image "
                   "from it",
                   method, static_cast<unsigned long>(result.blocksRefused));
}
