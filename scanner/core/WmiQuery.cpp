/*
 * Formats WMI property values as text and joins query results into one delimited string. Results
 * are kept row after row in m_Cells, so the cell for a given row and property sits at row times
 * the property count plus the property. WmiQueryText copies the property list into the query
 * before Execute, which fills the cells. Outside Windows the query class connects to nothing, and
 * Execute always ends with no rows and a failed outcome.
 */
#include "core/WmiQuery.h"

#include "core/CodePage.h"
#include "core/ScanLogger.h"

namespace {
// VARIANT and CIM type codes used below.
constexpr uint16_t kVtI2 = 2, kVtI4 = 3, kVtR4 = 4, kVtR8 = 5, kVtBstr = 8, kVtBool = 11, kVtUi1 = 17;
// A CIM type code. VT_I4 values of this CIM type print as unsigned, and all others print as
// signed.
constexpr int32_t kCimUint32 = 19;
}  // namespace

// Picks a format by the VARIANT type code alone. Any type not listed gives empty text.
std::string WmiScalarText(uint16_t vt, int32_t cimType, int64_t integer, double real, const std::wstring& text) {
    switch (vt) {
        // The value is cut to 16 bits and printed unsigned, so an integer of -1 gives "65535".
        case kVtI2: return Format("%hu", static_cast<unsigned short>(integer));
        case kVtI4:
            // The same 32 bits print two ways. An integer of -1 gives "4294967295" for a uint32
            // CIM type and "-1" otherwise.
            if (cimType == kCimUint32) return Format("%lu", static_cast<unsigned long>(static_cast<uint32_t>(integer)));
            return Format("%ld", static_cast<long>(static_cast<int32_t>(integer)));
        case kVtR4:
        // The value is padded to a width of 10 with four decimals, so 3.5 gives "    3.5000".
        case kVtR8: return Format("%10.4f", real);
        case kVtBstr: return WideToAnsi(text);
        case kVtBool: return integer != 0 ? "true" : "false";
        case kVtUi1: {
            const unsigned v = static_cast<uint8_t>(integer);
            // Control bytes become hex text and any other byte becomes one character: 10 gives
            // "0xA", and 65 gives "A".
            if (v < 32) return Format("0x%X", v);
            return std::string(1, static_cast<char>(v));
        }
        default: return {};
    }
}

// A query that Execute reports as failed, or one that read no rows, gives empty text. With
// properties A and B, a propertySep of ",", a rowSep of ";" and two rows, the result is
// "a1,b1;a2,b2".
std::string WmiQueryText(const std::string& query, const std::string& nameSpace, const std::string& propertySep,
                         const std::string& rowSep, const std::vector<std::string>& properties, uint32_t timeout,
                         bool allRows) {
    CWmiQuery q(nameSpace, query, timeout, allRows);
    q.m_Properties = properties;
    std::string text;
    if (!q.Execute()) return text;
    for (int32_t row = 0; row < q.GetRowCount(); ++row) {
        if (!text.empty()) text += rowSep;
        for (size_t p = 0; p < properties.size(); ++p) {
            if (p > 0) text += propertySep;
            text += q.GetCell(row, static_cast<int32_t>(p));
        }
    }
    return text;
}

// Null unless something assigns it.
WmiConnectFn g_pfnWmiConnect = nullptr;

// A negative index or a property beyond the list gives empty text. The row is checked only against
// the stored cells, so 3 properties, row 2 and property 1 read m_Cells[7], or give empty text when
// fewer cells exist.
std::string CWmiQuery::GetCell(int32_t row, int32_t property) const {
    if (row < 0 || property < 0 || static_cast<size_t>(property) >= m_Properties.size()) return {};
    const size_t i = static_cast<size_t>(row) * m_Properties.size() + static_cast<size_t>(property);
    return i < m_Cells.size() ? m_Cells[i] : std::string();
}

#if !defined(_WIN32)
// Outside Windows there is no WMI: every query is empty.
CWmiQuery::CWmiQuery(const std::string& nameSpace, const std::string& query, uint32_t timeout, bool allRows)
    : m_Query(AnsiToWide(query, true)), m_Namespace(AnsiToWide(nameSpace, true)), m_Timeout(timeout),
      m_AllRows(allRows) {}
CWmiQuery::~CWmiQuery() = default;
// Clears the caller's pointer so it never holds an old value. The return value is the
// not-implemented HRESULT.
int32_t WmiConnectTo(const std::string&, const std::string&, IEnumWbemClassObject** rows) {
    if (rows) *rows = nullptr;
    return static_cast<int32_t>(0x80004001u);  // not implemented
}
int32_t CWmiQuery::Connect(IEnumWbemClassObject** enumerator) { return WmiConnectTo({}, {}, enumerator); }
// Resets the cells, the row count and the outcome on every call, so a reused object never keeps
// rows from before.
bool CWmiQuery::Execute() {
    m_Cells.clear();
    m_RowCount = 0;
    m_Outcome = EWmiOutcome::kFailed;
    return false;
}
int32_t WmiSetProxyBlanket(IUnknown*) { return static_cast<int32_t>(0x80004001u); }
#endif
