/*
 * Walks one definition's items. A derived definition delegates to a derived-item enumerator;
 * otherwise an encoder steps through the store's packed run record by record, with m_Position as
 * the byte offset of the current record. GetCurrent keeps the decoded index, while GetCurrentIndex
 * hands it to the caller.
 */
#include "core/AllItemsEnumerator.h"

#include "core/Encoder.h"
#include "core/HwBaseDefinition.h"
#include "core/HwDerivedItemEnumerator.h"
#include "core/HwIndex.h"
#include "core/Parameters.h"

CAllItemsEnumerator::CAllItemsEnumerator(const CHwRoot& store, int32_t id) : m_Store(store) {
    m_Definition = store.Definitions().FindDefinition(id);
    if (!m_Definition) return;
    if (m_Definition->VGetKind() == CHwBaseDefinition::kDerived) {
        m_Inner = std::make_unique<CHwDerivedItemEnumerator>(store, *m_Definition, nullptr);
        return;
    }
    m_Encoder = CEncoder::ForType(m_Definition->VGetDataType());
    // Without an encoder or a run for the id the enumerator is empty; without a definition every
    // call fails.
    m_HasItem = m_Encoder && store.GetRun(id, &m_Run);
}

CAllItemsEnumerator::~CAllItemsEnumerator() = default;

int32_t CAllItemsEnumerator::RecordSizeAt(int32_t position) const {
    if (!m_HasItem || position < 0 || position >= m_Run.length) return 0;
    return m_Encoder->RecordSize(m_Run.data + position, m_Run.length - position, m_Definition->VGetIndexDepth());
}

bool CAllItemsEnumerator::First() {
    m_Position = 0;
    if (m_Inner) return !m_Inner->IsAtEnd();
    return m_HasItem && m_Run.length > 0;
}

bool CAllItemsEnumerator::Next() {
    if (m_Inner) return m_Inner->Next();
    int32_t size = RecordSizeAt(m_Position);
    // A size of 0 would not move the offset, so it ends the walk. With records of 4 and 6 bytes in
    // a 10-byte run, Next goes from 0 to 4 (true), then to 10 (false).
    if (size <= 0) return false;
    m_Position += size;
    return m_Position < m_Run.length;
}

std::unique_ptr<CHwIndex> CAllItemsEnumerator::ReadCurrent(CParameters& p) {
    if (!m_Definition) return nullptr;
    std::unique_ptr<CHwIndex> index;
    if (m_Inner) {
        index = m_Inner->GetCurrentIndex(p);
    } else if (int32_t size = RecordSizeAt(m_Position); size > 0) {
        p.SetType(m_Definition->VGetDataType());
        index = m_Encoder->Decode(m_Run.data + m_Position, size, m_Definition->VGetIndexDepth(), p);
    }
    // Text is resolved only when something was decoded.
    if (index) m_Definition->VResolveText(p);
    return index;
}

bool CAllItemsEnumerator::GetCurrent(CParameters& p) {
    m_CurrentIndex = ReadCurrent(p);
    return m_CurrentIndex != nullptr;
}

std::unique_ptr<CHwIndex> CAllItemsEnumerator::GetCurrentIndex(CParameters& p) {
    m_CurrentIndex.reset();
    return ReadCurrent(p);
}

std::string CAllItemsEnumerator::GetCurrentText() {
    CParameters p;
    return GetCurrent(p) ? p.ToString() : std::string();
}
