/*
 * Routes each text id to one of five containers over fixed, adjacent id ranges. Three ranges get a
 * dynamic container and two get a constant one, all built once in the constructor. Lookups by id
 * find the container by its range, while adding a text and finding one by text take the range
 * index directly.
 */
#include "core/StringRepository.h"

#include "core/ConstantIdStringContainer.h"
#include "core/DynamicIdStringContainer.h"

CStringRepository g_StringRepository;

namespace {
const std::string kEmpty;

struct SRange {
    int32_t first;
    int32_t end;
    bool constant;
};
// The ranges touch without overlapping, each end being the next range's first id. Ids below
// 0x1000, such as -1, fall in no range, so ContainerFor gives null.
constexpr SRange kRanges[CStringRepository::kRangeCount] = {
    {0x1000, 0x200000, true},
    {0x200000, 0x600000, false},
    {0x600000, 0x700000, false},
    {0x700000, 0xA00000, false},
    {0xA00000, 0x7FFFFFFF, true},
};
}  // namespace

CStringRepository::CStringRepository() {
    for (int32_t r = 0; r < kRangeCount; ++r) {
        const SRange& range = kRanges[r];
        if (range.constant)
            m_Containers[r] = std::make_unique<CConstantIdStringContainer>(r, range.first, range.end);
        else
            m_Containers[r] = std::make_unique<CDynamicIdStringContainer>(r, range.first, range.end);
    }
}

CStringRepository::~CStringRepository() = default;

CStringContainer* CStringRepository::ContainerFor(int32_t id) const {
    for (const auto& container : m_Containers)
        if (container->Holds(id)) return container.get();
    return nullptr;
}

const std::string& CStringRepository::GetString(int32_t id) const {
    const CStringContainer* container = ContainerFor(id);
    return container ? container->GetString(id) : kEmpty;
}

bool CStringRepository::SetString(int32_t id, const std::string& text) {
    CStringContainer* container = ContainerFor(id);
    return container ? container->SetString(id, text) : false;
}

int32_t CStringRepository::AddString(int32_t range, const std::string& text) {
    // A range index outside 0 to 4 gives -1, the same as a miss.
    if (range < 0 || range >= kRangeCount) return -1;
    return m_Containers[range]->AddString(text);
}

int32_t CStringRepository::FindId(int32_t range, const std::string& text) const {
    if (range < 0 || range >= kRangeCount) return -1;
    return m_Containers[range]->FindId(text);
}
