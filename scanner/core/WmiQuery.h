// One WQL query in one WMI namespace, with the text of each requested
// property of each returned row.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct IEnumWbemClassObject;
struct IUnknown;
struct tagVARIANT;

// What a query came to: rows, an answer without rows, or no answer at all.
enum class EWmiOutcome { kRows, kNoRows, kFailed };

class CWmiQuery {
public:
    static constexpr uint32_t kNoTimeLimit = 0xFFFFFFFFu;

    // timeout in seconds; allRows false stops after the first row.
    CWmiQuery(const std::string& nameSpace, const std::string& query, uint32_t timeout, bool allRows);
    virtual ~CWmiQuery();
    CWmiQuery(const CWmiQuery&) = delete;
    CWmiQuery& operator=(const CWmiQuery&) = delete;

    // The caller releases the enumerator. An HRESULT. Tests hand in their own.
    virtual int32_t Connect(IEnumWbemClassObject** enumerator);
    // true when at least one row was read; Outcome() tells a failed query
    // from one without rows.
    bool Execute();
    EWmiOutcome Outcome() const { return m_Outcome; }
    std::string GetCell(int32_t row, int32_t property) const;
    int32_t GetRowCount() const { return m_RowCount; }
    // The last Next answered with a time-out: the rows are incomplete.
    bool TimedOut() const { return m_TimedOut; }

    std::vector<std::string> m_Properties;  // filled by the caller before Execute
    std::vector<std::string> m_Cells;       // row after row

private:
    std::wstring m_Query;
    std::wstring m_Namespace;
    uint32_t m_Timeout;
    bool m_AllRows;
    int32_t m_RowCount = 0;
    bool m_TimedOut = false;
    EWmiOutcome m_Outcome = EWmiOutcome::kFailed;
    bool m_ComInitialised = false;
};

// The connection every query makes, unless g_pfnWmiConnect stands in for
// it (tests hand in their own rows or failures). HRESULTs.
using WmiConnectFn = int32_t (*)(const std::string& nameSpace, const std::string& query,
                                 IEnumWbemClassObject** rows);
extern WmiConnectFn g_pfnWmiConnect;
int32_t WmiConnectTo(const std::string& nameSpace, const std::string& query, IEnumWbemClassObject** rows);

int32_t WmiSetProxyBlanket(IUnknown* object);
// A property's value as text. cimType tells unsigned 32-bit values (which
// come as signed integers) from signed ones.
std::string WmiVariantToText(const tagVARIANT& value, int32_t cimType = 0);
// The formatting rules of WmiVariantToText on plain values.
std::string WmiScalarText(uint16_t vt, int32_t cimType, int64_t integer, double real, const std::wstring& text);
std::string WmiQueryText(const std::string& query, const std::string& nameSpace, const std::string& propertySep,
                         const std::string& rowSep, const std::vector<std::string>& properties, uint32_t timeout,
                         bool allRows);
