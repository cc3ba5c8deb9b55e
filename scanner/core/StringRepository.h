// The process-wide text store: texts under 32-bit ids in five fixed ranges.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "core/StringContainer.h"

class CStringRepository {
public:
    enum : int32_t {
        kRangeCaptions = 0,
        kRangeAssetTexts = 1,
        kRangeEnumTexts = 2,
        kRangeFormats = 3,
        kRangeNames = 4,
        kRangeCount = 5,
    };
    static constexpr int32_t kNoText = -1;
    // A definition's name lies under its id plus this.
    static constexpr int32_t kNameOffset = 0x9FF000;

    CStringRepository();
    ~CStringRepository();
    CStringRepository(const CStringRepository&) = delete;
    CStringRepository& operator=(const CStringRepository&) = delete;

    const std::string& GetString(int32_t id) const;
    bool SetString(int32_t id, const std::string& text);
    int32_t AddString(int32_t range, const std::string& text);
    int32_t FindId(int32_t range, const std::string& text) const;

    // The container serving the id, or null (also for -1).
    CStringContainer* ContainerFor(int32_t id) const;

private:
    std::unique_ptr<CStringContainer> m_Containers[kRangeCount];
};

// The name id of a definition id (wraps like the 32-bit sum it is).
inline int32_t NameIdOf(int32_t id) {
    return static_cast<int32_t>(static_cast<uint32_t>(id) + static_cast<uint32_t>(CStringRepository::kNameOffset));
}

extern CStringRepository g_StringRepository;
