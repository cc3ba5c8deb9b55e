/*
 * Iterates the raw record run the store holds for one definition, stepping by the record size the
 * encoder reports for the definition's data type and index depth. First and Next move a byte
 * position, and GetCurrentIndex decodes the record at that position against the parent copied at
 * construction. A parent shorter than the depth makes it scan forward for records under that
 * parent. A parent of full depth makes it look up that single record and then leaves the
 * enumeration finished.
 */
#include "core/HwDataItemEnumerator.h"

#include "core/Encoder.h"
#include "core/HwBaseDefinition.h"
#include "core/HwRoot.h"
#include "core/Parameters.h"

CHwDataItemEnumerator::CHwDataItemEnumerator(const CHwRoot& store, const CHwBaseDefinition& definition,
                                             const CHwIndex* parent)
    : m_Store(store),
      m_Parent(parent ? std::make_unique<CHwIndex>(*parent) : nullptr),
      m_Definition(definition),
      m_Encoder(CEncoder::ForType(definition.VGetDataType())),
      m_Depth(definition.VGetIndexDepth()) {
    // Without an encoder or a run the enumerator is empty from the start; every other method
    // checks this flag.
    m_HasItem = m_Encoder && store.GetRun(definition, &m_Run);
}

int32_t CHwDataItemEnumerator::RecordSizeAt(int32_t position) const {
    // An out-of-range position yields 0, which callers read as the end.
    if (!m_HasItem || position < 0 || position >= m_Run.length) return 0;
    return m_Encoder->RecordSize(m_Run.data + position, m_Run.length - position, m_Depth);
}

bool CHwDataItemEnumerator::First() {
    m_Position = 0;
    return m_HasItem && m_Run.length > 0;
}

bool CHwDataItemEnumerator::Next() {
    int32_t size = RecordSizeAt(m_Position);
    // A size of zero or less would never advance, so the position jumps to the end.
    if (size <= 0) {
        m_Position = m_Run.length;
        return false;
    }
    m_Position += size;
    return m_Position < m_Run.length;
}

bool CHwDataItemEnumerator::IsAtEnd() const { return !m_HasItem || m_Position >= m_Run.length; }

std::unique_ptr<CHwIndex> CHwDataItemEnumerator::GetCurrentIndex(CParameters& p) {
    p.SetType(m_Definition.VGetDataType());
    if (!m_HasItem) return nullptr;
    int32_t levels = m_Parent ? m_Parent->GetLevelCount() : 0;
    if (levels < m_Depth) {
        // The first record at or after the position that lies under the parent.
        for (int32_t size; (size = RecordSizeAt(m_Position)) > 0; m_Position += size) {
            std::unique_ptr<CHwIndex> index = m_Encoder->Decode(m_Run.data + m_Position, size, m_Depth, p);
            if (index && index->StartsWith(m_Parent.get())) return index;
        }
        m_Position = m_Run.length;
        return nullptr;
    }
    // A parent deeper than the definition matches no record.
    if (levels != m_Depth) return nullptr;
    // A full-depth parent names one record: that one is the whole enumeration.
    std::unique_ptr<CHwIndex> found;
    const CHwIndex empty;
    const CHwIndex& wanted = m_Parent ? *m_Parent : empty;
    CParameters value(p.GetType());
    // Set to the end before the lookup so that every return below leaves the enumeration finished.
    m_Position = m_Run.length;
    // The store knows where the index lies; the walk below is for a record
    // whose value cannot be read.
    const int32_t at = m_Store.FindRecord(m_Definition, wanted);
    // The store's answer is checked by decoding it; a position of -1 or a mismatching record falls
    // back to the linear scan.
    if (const int32_t size = RecordSizeAt(at); at >= 0 && size > 0) {
        found = m_Encoder->Decode(m_Run.data + at, size, m_Depth, value);
        if (found && *found == wanted) {
            // p is overwritten only on a match, so on failure it keeps the type set at the start.
            p = value;
            return found;
        }
        found.reset();
    }
    for (int32_t pos = 0, size; (size = RecordSizeAt(pos)) > 0; pos += size) {
        std::unique_ptr<CHwIndex> index = m_Encoder->Decode(m_Run.data + pos, size, m_Depth, value);
        if (index && *index == wanted) {
            p = value;
            found = std::move(index);
            break;
        }
    }
    m_Position = m_Run.length;
    return found;
}
