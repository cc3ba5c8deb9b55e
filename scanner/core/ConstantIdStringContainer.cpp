/*
 * Stores a text under an id the container holds, once; any second set is refused.
 */
#include "core/ConstantIdStringContainer.h"

bool CConstantIdStringContainer::SetString(int32_t id, const std::string& text) {
    if (!Holds(id) || m_Strings.FindById(id)) return false;
    m_Strings.Put(id, text);
    return true;
}
