// The 16-bit helper's data blocks (WM_COPYDATA): dwData 1 the SMBIOS entry
// record, 2 its table, C000h-F000h a real-mode segment's memory. A block is
// taken only when its size is the one its dwData announces and it lies
// wholly inside the BIOS image or the entry's table length.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class CDriverPassStore;

enum EHelperBlock : uint32_t {
    kHelperBlockEntry = 1,
    kHelperBlockTable = 2,
    kHelperBlockFirstSegment = 0xC000,
    kHelperBlockLastSegment = 0xF000,
};

class CHelperBlockSink {
public:
    explicit CHelperBlockSink(CDriverPassStore& store) : m_Store(store) {}

    // True when the block was taken.
    bool Accept(uint32_t dwData, const uint8_t* data, size_t size);

private:
    bool AcceptEntry(const uint8_t* data, size_t size);
    bool AcceptTable(const uint8_t* data, size_t size);
    bool AcceptSegment(uint32_t segment, const uint8_t* data, size_t size);

    CDriverPassStore& m_Store;
    bool m_HaveEntry = false;
};

// The helper's command-line word: "F", then "D" for SMBIOS, "X" for option ROMs.
std::string BuildHelperLetters(bool optionRoms, bool smbios);
