// CWmiQuery over scripted rows: value conversion of real VARIANTs and a
// time-out in the middle of the result.
#include <windows.h>
#include <oleauto.h>
#include <wbemcli.h>

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/WmiQuery.h"
#include "core/win/LogCapture.h"
#include "core/win/WmiFakeRows.h"

namespace {

using namespace wmitest;

// Overrides Connect to hand the query a stack-owned CFakeRows instead of going to WMI. The AddRef
// gives the query one reference of its own to release, so m_Refs returns to 1 afterwards.
class CScriptedQuery : public CWmiQuery {
public:
    CScriptedQuery(CFakeRows* rows, uint32_t timeout, bool allRows)
        : CWmiQuery("root\\cimv2", "SELECT * FROM Fake", timeout, allRows), m_Rows(rows) {}
    int32_t Connect(IEnumWbemClassObject** out) override {
        m_Rows->AddRef();
        *out = m_Rows;
        return S_OK;
    }

private:
    CFakeRows* m_Rows;
};

// Each cell checks one conversion. Big is a CIM_UINT32 stored as the negative LONG of 0xC0000000,
// which must read back as 3221225472.
const Row kFirst = {
    {L"Big", {VT_I4, CIM_UINT32, static_cast<LONG>(0xC0000000u), 0, nullptr}},
    {L"Neg", {VT_I4, CIM_SINT32, -1, 0, nullptr}},
    {L"Short", {VT_I2, CIM_SINT16, -1, 0, nullptr}},
    {L"Real", {VT_R8, CIM_REAL64, 0, 2.5, nullptr}},
    {L"Text", {VT_BSTR, CIM_STRING, 0, 0, L"Caf\x00E9"}},
    {L"Flag", {VT_BOOL, CIM_BOOLEAN, 1, 0, nullptr}},
    {L"Byte", {VT_UI1, CIM_UINT8, 7, 0, nullptr}},
    {L"Null", {VT_NULL, CIM_STRING, 0, 0, nullptr}},
};
const Row kSecond = {{L"Text", {VT_BSTR, CIM_STRING, 0, 0, L"two"}}};

TEST(WmiScriptedRows, RealVariantsBecomeText) {
    CFakeRows rows({kFirst, kSecond}, WBEM_S_FALSE);
    CScriptedQuery q(&rows, 7, true);
    q.m_Properties = {"Big", "Neg", "Short", "Real", "Text", "Flag", "Byte", "Null", "Missing"};
    ASSERT_TRUE(q.Execute());
    EXPECT_EQ(q.GetRowCount(), 2);
    const std::vector<std::string> first(q.m_Cells.begin(), q.m_Cells.begin() + 9);
    // Short, a VT_I2 holding -1, reads as 65535; Byte 7 is written in hex; Null and the absent
    // "Missing" both give empty text.
    std::vector<std::string> expect = {"3221225472", "-1", "65535", "    2.5000", "Caf\xE9", "true", "0x7", "", ""};
    // The Text cell's narrow form depends on the ANSI code page, so outside 1252 whatever came
    // back is accepted.
    if (GetACP() != 1252) expect[4] = first[4];
    EXPECT_EQ(first, expect);
    EXPECT_EQ(q.GetCell(1, 4), "two");
    // Row 1 has no Big cell, so that cell is empty.
    EXPECT_EQ(q.GetCell(1, 0), "");
    // The timeout of 7 reaches Next as 7000.
    EXPECT_EQ(rows.m_LastTimeout, 7000);
    EXPECT_FALSE(q.TimedOut());
    EXPECT_EQ(rows.m_Refs, 1u);  // the query released what it took
}

TEST(WmiScriptedRows, FirstRowOnlyWithoutTheFlag) {
    CFakeRows rows({kFirst, kSecond}, WBEM_S_FALSE);
    // kNoTimeLimit reaches Next as WBEM_INFINITE, and without allRows Next is called only once.
    CScriptedQuery q(&rows, CWmiQuery::kNoTimeLimit, false);
    q.m_Properties = {"Text"};
    ASSERT_TRUE(q.Execute());
    EXPECT_EQ(q.GetRowCount(), 1);
    EXPECT_EQ(rows.m_Calls, 1);
    EXPECT_EQ(rows.m_LastTimeout, static_cast<LONG>(WBEM_INFINITE));
}

TEST(WmiScriptedRows, TimeOutIsReportedAsIncomplete) {
    CLogCapture log;
    // One row arrives, then WBEM_S_TIMEDOUT stands for the rest.
    CFakeRows rows({kSecond}, WBEM_S_TIMEDOUT);
    CScriptedQuery q(&rows, 1, true);
    q.m_Properties = {"Text"};
    EXPECT_TRUE(q.Execute());  // the row that came is kept
    EXPECT_EQ(q.GetRowCount(), 1);
    EXPECT_TRUE(q.TimedOut());
    EXPECT_NE(log.Text().find("result is incomplete"), std::string::npos) << log.Text();
}

}  // namespace

namespace {

using namespace wmitest;

// A failure is told from an answer without rows, at the connection and at
// the first row alike.
TEST(WmiScriptedRows, OutcomeTellsFailureFromNoRows) {
    // A time-out with no rows counts as kFailed, not kNoRows. A failure after some rows still
    // counts as kRows.
    const struct {
        HRESULT connect;  // S_OK: rows as given, then `end`
        std::vector<Row> rows;
        HRESULT end;
        EWmiOutcome outcome;
    } cases[] = {
        {S_OK, {kSecond}, WBEM_S_FALSE, EWmiOutcome::kRows},
        {S_OK, {}, WBEM_S_FALSE, EWmiOutcome::kNoRows},
        {static_cast<HRESULT>(WBEM_E_INVALID_NAMESPACE), {}, WBEM_S_FALSE, EWmiOutcome::kFailed},
        {S_OK, {}, static_cast<HRESULT>(WBEM_E_INVALID_CLASS), EWmiOutcome::kFailed},
        {S_OK, {}, WBEM_S_TIMEDOUT, EWmiOutcome::kFailed},
        {S_OK, {kSecond}, static_cast<HRESULT>(WBEM_E_FAILED), EWmiOutcome::kRows},  // the rows that came count
    };
    for (const auto& c : cases) {
        CWmiStandIn standIn(c.connect != S_OK ? CWmiStandIn::Fails(c.connect) : CWmiStandIn::Rows(c.rows, c.end));
        CWmiQuery q("root\\cimv2", "SELECT * FROM Fake", 5, true);
        q.m_Properties = {"Text"};
        EXPECT_EQ(q.Execute(), c.outcome == EWmiOutcome::kRows);
        EXPECT_EQ(q.Outcome(), c.outcome) << std::hex << c.connect << " " << c.end;
    }
}

}  // namespace
