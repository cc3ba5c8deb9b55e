/*
 * The lookups report a miss as -1 or as a shared empty text that outlives every call. The base
 * setters refuse every change, returning false or -1.
 */
#include "core/StringContainer.h"

namespace {
const std::string kEmpty;
}

CStringContainer::CStringContainer(int32_t range, int32_t firstId, int32_t endId)
    : m_Range(range), m_FirstId(firstId), m_EndId(endId) {}

CStringContainer::~CStringContainer() = default;

int32_t CStringContainer::FindId(const std::string& text) const {
    const auto* entry = m_Strings.FindByText(text);
    return entry ? entry->id : -1;
}

const std::string& CStringContainer::GetString(int32_t id) const {
    const auto* entry = m_Strings.FindById(id);
    return entry ? entry->text : kEmpty;
}

bool CStringContainer::SetString(int32_t, const std::string&) { return false; }

int32_t CStringContainer::AddString(const std::string&) { return -1; }
