/*
 * Steps a position through a definition list and stops only at non-null entries that pass the
 * filter: any entry when m_All is set, otherwise those whose VHasData(nullptr) is true.
 */
#include "core/HwDefinitionsEnumerator.h"

#include "core/HwBaseDefinition.h"
#include "core/HwDefinitionList.h"

bool CHwDefinitionsEnumerator::SkipFiltered() {
    // Cleared first so that a failed search leaves no current definition.
    m_Current = nullptr;
    if (!m_List) return false;
    for (; m_Position < m_List->GetCount(); ++m_Position) {
        CHwBaseDefinition* d = m_List->GetAt(m_Position);
        if (d && (m_All || d->VHasData(nullptr))) {
            m_Current = d;
            return true;
        }
    }
    return false;
}

bool CHwDefinitionsEnumerator::First() {
    m_Position = 0;
    return SkipFiltered();
}

bool CHwDefinitionsEnumerator::Next() {
    // At the end the position is not advanced further, so repeated calls keep returning false.
    if (!m_List || m_Position >= m_List->GetCount()) {
        m_Current = nullptr;
        return false;
    }
    ++m_Position;
    return SkipFiltered();
}

// -1 stands for no current definition.
int32_t CHwDefinitionsEnumerator::GetCurrentId() const { return m_Current ? m_Current->GetId() : -1; }
