// The scan's hardware data store: per definition one run of encoded records
// (instance index + value), the runs spread over a list of memory blocks.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/HwDefinitions.h"

class CEncoder;
class CHwBaseDefinition;
class CHwIndex;
class CParameters;

class CHwRoot {
public:
    // A definition's records as they lie in the store.
    struct SRun {
        const uint8_t* data = nullptr;
        int32_t length = 0;
    };

    static constexpr int32_t kMaxStringLength = 4000;
    static constexpr int32_t kEncodeBufferSize = 4096;
    static constexpr int32_t kBlockSize = 1024;
    // The logical byte space ends below this offset.
    static constexpr int64_t kByteSpaceLimit = 0x7FFFFFF;

    explicit CHwRoot(CHwDefinitions& definitions = g_HwDefinitions);
    virtual ~CHwRoot();
    CHwRoot(const CHwRoot&) = delete;
    CHwRoot& operator=(const CHwRoot&) = delete;

    virtual bool HasData(int32_t id) const;

    void AddInt(int32_t id, const CHwIndex* index, int64_t value);
    void AddDate(int32_t id, const CHwIndex* index, int64_t ms);
    void AddFloat(int32_t id, const CHwIndex* index, double value);
    void AddString(int32_t id, const CHwIndex* index, const std::string& text);
    void AddEnum(int32_t id, const CHwIndex* index, int32_t value);
    void AddBitmap(int32_t id, const CHwIndex* index, int64_t bits);
    bool SetString(int32_t id, const CHwIndex* index, const std::string& text);
    bool AddFromString(int32_t id, const CHwIndex* index, const std::string& text);
    // Index of the next instance of id under parent; null for an unknown id or wrong depth.
    std::unique_ptr<CHwIndex> NewInstance(int32_t id, const CHwIndex* parent) const;

    bool GetValue(int32_t id, const CHwIndex* index, CParameters& p) const;
    bool GetValue(const CHwBaseDefinition* definition, const CHwIndex* index, CParameters& p) const;
    std::string GetValueText(int32_t id, const CHwIndex* index) const;
    std::string GetValueText(const CHwBaseDefinition* definition, const CHwIndex* index) const;
    int32_t GetInstanceCount(int32_t id) const;
    int32_t GetMaxIndex(const CHwBaseDefinition& definition, const CHwIndex* parent) const;
    int32_t GetMemoryUsage() const;
    void MarkDefinitionsInUse(bool inUse);
    bool IsMarkedInUse() const { return m_InUse; }

    // Services of the definitions and the enumerators.
    bool HasItemRecord(int32_t id) const;
    bool ReadDataItem(const CHwBaseDefinition& definition, const CHwIndex* index, CParameters& p) const;
    int32_t CountRecords(const CHwBaseDefinition& definition) const;
    bool ReplaceString(const CHwBaseDefinition& definition, const std::string& text);
    // Byte position in the definition's run of the first record whose index
    // is exactly index; -1 when there is none. Repeated look-ups in one run
    // (an export visits every instance) cost a single walk of it.
    int32_t FindRecord(const CHwBaseDefinition& definition, const CHwIndex& index) const;
    bool GetRun(int32_t id, SRun* run) const;
    // The run of a definition's records; none for a definition that a later one
    // of the same id hides (its records would be read in the wrong format).
    bool GetRun(const CHwBaseDefinition& definition, SRun* run) const;
    CHwDefinitions& Definitions() const { return m_Definitions; }

    // Cuts a text to at most limit bytes without splitting a UTF-8 sequence.
    static std::string CutText(const std::string& text, size_t limit);

private:
    struct SItem {
        int32_t id;
        int32_t offset;  // -1: no data yet
        int32_t length;
    };
    struct SBlock {
        std::unique_ptr<uint8_t[]> data;
        int32_t size = 0;
        int32_t used = 0;
        int32_t base = 0;
        int32_t lastItem = -1;
    };

    void AddDataFromBase(int32_t id, const CHwIndex* index, int32_t valueType, const CParameters& value);
    bool StoreRecord(int32_t id, const uint8_t* bytes, int32_t n, bool replace);
    std::unique_ptr<CHwIndex> NextInstance(const CHwBaseDefinition& definition, const CHwIndex* parent) const;
    // Raises child's last level to the highest number in use there under parent.
    void RaiseToHighest(const CHwBaseDefinition& definition, const CHwIndex* parent, CHwIndex& child) const;

    const SItem* FindItem(int32_t id) const;
    SItem* FindOrAddItem(int32_t id);
    size_t ItemPosition(int32_t id) const;

    int32_t ChooseBlock(int32_t n);
    bool GrowBlock(int32_t blockIndex, int32_t n);
    void AppendBlock(int32_t size);
    int32_t BlockOf(int32_t offset) const;
    const uint8_t* Address(int32_t offset) const;
    void ShiftItems(int32_t from, int32_t to, int32_t delta);
    int64_t ByteSpaceEnd() const;

    // First record position by index, per definition; valid while no record
    // was stored since it was built.
    struct SRecordPositions {
        uint64_t builtAt = 0;
        std::unordered_map<std::string, int32_t> first;
    };

    CHwDefinitions& m_Definitions;
    std::vector<SItem> m_Items;
    uint64_t m_StoreCount = 1;
    mutable std::unordered_map<int32_t, SRecordPositions> m_RecordPositions;
    std::vector<SBlock> m_Blocks;
    int32_t m_Current = 0;
    mutable int32_t m_Cache = 0;
    bool m_InUse = false;
    std::vector<CHwBaseDefinition*> m_Marked;
};
