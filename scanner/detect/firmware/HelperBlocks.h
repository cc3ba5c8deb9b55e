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

// How a run of the helper went.
struct SHelperRunResult {
    bool started = false;
    bool timedOut = false;  // still running at the end: terminated
    uint32_t blocksAccepted = 0;
    uint32_t blocksRefused = 0;
};

// The run's debug line; a warning too when a started helper delivered no
// block (a helper the 16-bit loader would not start ends just so, silently).
void LogHelperRun(const SHelperRunResult& result);
