#include "core/DynamicIdStringContainer.h"

int32_t CDynamicIdStringContainer::AddString(const std::string& text) {
    if (const auto* entry = m_Strings.FindByText(text)) return entry->id;
    // An id past the range would be served by the next container.
    if (m_NextId >= m_EndId) return -1;
    int32_t id = m_NextId++;
    m_Strings.Put(id, text);
    return id;
}
