/*
 * Evaluates a sequence asset field. It walks the record's hardware ids in order and, for each id,
 * its stored values in store order, and takes the first value whose text is long enough and not on
 * the ignore list. IsIgnored splits the ignore list at semicolons and matches each piece either
 * exactly or, for a "*text*" piece, as a substring.
 */
#include "app/assets/AssetSequence.h"

#include "core/HwIndex.h"
#include "core/HwItemEnumerator.h"
#include "core/HwRoot.h"
#include "core/Parameters.h"

bool CQSEAssetSequence::IsIgnored(const std::string& value, const std::string& ignoreList) {
    size_t pos = 0;
    // The <= tests a final empty piece as well. An empty list, or one ending in ";", therefore
    // ignores an empty value. A "**" piece is too short for the wildcard form and matches only
    // exactly.
    while (pos <= ignoreList.size()) {
        size_t end = ignoreList.find(';', pos);
        if (end == std::string::npos) end = ignoreList.size();
        const std::string piece = ignoreList.substr(pos, end - pos);
        if (value == piece) return true;
        if (piece.size() >= 3 && piece.front() == '*' && piece.back() == '*' &&
            value.find(piece.substr(1, piece.size() - 2)) != std::string::npos)
            return true;
        pos = end + 1;
    }
    return false;
}

std::string CQSEAssetSequence::GetDerivedValue(const CHwRoot& store) const {
    for (int32_t id : m_Record.m_HwIds) {
        if (id == 0) continue;
        CHwItemEnumerator values(store, id, nullptr);
        for (bool more = values.First(); more; more = values.Next()) {
            CParameters value;
            std::unique_ptr<CHwIndex> index = values.GetCurrentIndex(value);
            if (!index || value.GetType() == CParameters::kNone) continue;
            const std::string text = value.ToString();
            if (text.size() >= m_Record.m_MinLength && !IsIgnored(text, m_Record.m_Ignore))
                return ApplyExtraction(text);
        }
    }
    // When no value is acceptable, the empty text goes through extraction and yields the default.
    return ApplyExtraction(std::string());
}
