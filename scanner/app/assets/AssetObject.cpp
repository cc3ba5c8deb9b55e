/*
 * Holds what all asset field kinds share: cutting and cleaning a raw value by the record's
 * extraction settings, reading a derived value from the hardware store, storing a value under the
 * record's definition id, and building the kind-specific object for a record. Kinds that compute
 * their own text override GetValue. Derived kinds either pick one stored attribute through
 * GetSelectedHwId or override GetDerivedValue. Both paths pass their raw text through
 * ApplyExtraction.
 */
#include "app/assets/AssetObject.h"

#include <cctype>

#include "app/assets/AssetConcat.h"
#include "app/assets/AssetEnvironment.h"
#include "app/assets/AssetFromFile.h"
#include "app/assets/AssetOSScan.h"
#include "app/assets/AssetRegistry.h"
#include "app/assets/AssetSequence.h"
#include "app/assets/AssetWMI.h"
#include "core/CodePage.h"
#include "core/HwIndex.h"
#include "core/HwItemEnumerator.h"
#include "core/HwRoot.h"
#include "core/Parameters.h"
#include "core/TextHelpers.h"

namespace {
// Bit positions within the record's extraction flags.
enum EExtractBit : int32_t { kUpperCase = 0, kFromEnd = 1, kDeleteInvalid = 2 };
}

bool IsDirectAssetKind(uint32_t kind) {
    switch (kind) {
        case 1: case 2: case 3: case 5: case 11: case 16: case 17: case 22: return true;
        default: return false;
    }
}

bool IsDerivedAssetKind(uint32_t kind) { return kind == 6 || kind == 18 || kind == 19; }

std::string CQSEAssetObject::ApplyExtraction(const std::string& raw) const {
    const size_t skip = m_Record.m_Skip;
    const size_t width = m_Record.m_MaxWidth;
    std::string part;
    // Without the from-end bit, skip bytes are dropped from the front and at most width bytes are
    // kept. For example, "ABCDEFGH" with skip 2 and width 3 gives "CDE". A width of 0 keeps
    // nothing.
    if (!m_Record.m_ExtractFlags.IsSet(kFromEnd)) {
        if (skip < raw.size()) part = raw.substr(skip, width);
    } else if (skip < raw.size()) {
        // From the end, skip bytes are dropped from the back and the last width bytes of what
        // remains are kept. "ABCDEFGH" with skip 2 and width 3 gives remain 6, take 3 and the
        // result "DEF". A skip at or past the length leaves the part empty in both directions.
        const size_t remain = raw.size() - skip;
        const size_t take = width < remain ? width : remain;
        part = raw.substr(remain - take, take);
    }
    if (m_Record.m_ExtractFlags.IsSet(kUpperCase)) part = FoldCase(part);
    const bool deleteInvalid = m_Record.m_ExtractFlags.IsSet(kDeleteInvalid);
    if (m_Record.m_ReplaceChar != 0 || deleteInvalid) {
        std::string cleaned;
        for (size_t i = 0; i < part.size(); ++i) {
            const uint8_t byte = static_cast<uint8_t>(part[i]);
            // A double-byte lead byte is copied together with its trail byte unchecked, so a trail
            // byte is never replaced on its own. A lead byte in the last position is checked as a
            // single byte.
            if (PlatformIsLeadByte(byte) && i + 1 < part.size()) {
                cleaned += part[i];
                cleaned += part[++i];
            } else if (IsValidFileNameChar(byte)) {
                cleaned += part[i];
            } else if (!deleteInvalid) {
                cleaned += static_cast<char>(m_Record.m_ReplaceChar);
            }
        }
        part.swap(cleaned);
    }
    // An empty result, from a zero width, a skip past the end or an empty raw value, falls back to
    // the configured default.
    return part.empty() ? m_Record.m_ExtractDefault : part;
}

std::string CQSEAssetObject::GetDerivedValue(const CHwRoot& store) const {
    const int32_t id = GetSelectedHwId();
    // With no selected id the result is an empty text, and the extraction default is not applied.
    if (id == -1) return std::string();
    return ApplyExtraction(store.GetValueText(id, nullptr));
}

void CQSEAssetObject::StoreValue(CHwRoot* store, const std::string& value) const {
    if (!store) return;
    // A null store is ignored.
    store->SetString(m_Record.m_StdId, nullptr, CHwRoot::CutText(value, CHwRoot::kMaxStringLength));
}

std::string GetFirstNonEmptyValue(int32_t id, const CHwRoot& store) {
    // Id 0 is not looked up and gives an empty text.
    if (id == 0) return std::string();
    CHwItemEnumerator values(store, id, nullptr);
    for (bool more = values.First(); more; more = values.Next()) {
        CParameters value;
        std::unique_ptr<CHwIndex> index = values.GetCurrentIndex(value);
        // Entries without an index or without a typed value are passed over, and so are entries
        // whose text is empty.
        if (!index || value.GetType() == CParameters::kNone) continue;
        std::string text = value.ToString();
        if (!text.empty()) return text;
    }
    return std::string();
}

std::unique_ptr<CQSEAssetObject> CreateAssetObject(const CAssetFieldRecord& record) {
    // The object keeps a reference to record, so the record must outlive it. A kind outside this
    // switch, including a valid but unevaluated one, yields null.
    switch (record.m_Kind) {
        case CAssetFieldRecord::kSequence: return std::make_unique<CQSEAssetSequence>(record);
        case CAssetFieldRecord::kEnvironment: return std::make_unique<CQSEAssetEnvironment>(record);
        case CAssetFieldRecord::kFileExtract: return std::make_unique<CQSEAssetFromFile>(record);
        case CAssetFieldRecord::kRegistry: return std::make_unique<CQSEAssetRegistry>(record);
        case CAssetFieldRecord::kOSScan: return std::make_unique<CQSEAssetOSScan>(record);
        case CAssetFieldRecord::kCombined: return std::make_unique<CQSEAssetConcat>(record);
        case CAssetFieldRecord::kWMI: return std::make_unique<CQSEAssetWMI>(record);
        default: return nullptr;
    }
}
