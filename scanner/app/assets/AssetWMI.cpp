/*
 * Evaluates a WMI asset field. It runs the record's query with its namespace, separators, property
 * list and time-out, then passes the answer text through the shared extraction.
 */
#include "app/assets/AssetWMI.h"

#include "core/WmiQuery.h"

uint32_t CQSEAssetWMI::QueryTimeOut(int32_t seconds) {
    return seconds < 0 ? CWmiQuery::kNoTimeLimit : static_cast<uint32_t>(seconds);
}

std::string CQSEAssetWMI::GetValue() const {
    // Bit 0 of the record's WMI flags is passed as the query's last argument.
    constexpr int32_t kCollectAll = 0;
    const uint32_t timeout = QueryTimeOut(m_Record.m_WmiTimeOut);
    std::string raw = WmiQueryText(m_Record.m_WmiQuery, m_Record.m_WmiNamespace, m_Record.m_WmiPropertySeparator,
                                   m_Record.m_WmiInstanceSeparator, m_Record.m_WmiProperties, timeout,
                                   m_Record.m_WmiFlags.IsSet(kCollectAll));
    return ApplyExtraction(raw);
}
