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

namespace {

struct SCell {
    VARTYPE vt;
    CIMTYPE cim;
    LONG i;
    double d;
    const wchar_t* s;
};
using Row = std::map<std::wstring, SCell>;

class CFakeRow final : public IWbemClassObject {
public:
    explicit CFakeRow(const Row& row) : m_Row(row) {}
    virtual ~CFakeRow() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_Refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG r = --m_Refs;
        if (r == 0) delete this;
        return r;
    }
    HRESULT STDMETHODCALLTYPE Get(LPCWSTR name, LONG, VARIANT* v, CIMTYPE* type, LONG*) override {
        auto it = m_Row.find(name);
        if (it == m_Row.end()) return WBEM_E_NOT_FOUND;
        const SCell& c = it->second;
        VariantInit(v);
        V_VT(v) = c.vt;
        switch (c.vt) {
            case VT_I2: V_I2(v) = static_cast<SHORT>(c.i); break;
            case VT_I4: V_I4(v) = c.i; break;
            case VT_R8: V_R8(v) = c.d; break;
            case VT_BOOL: V_BOOL(v) = c.i ? VARIANT_TRUE : VARIANT_FALSE; break;
            case VT_UI1: V_UI1(v) = static_cast<BYTE>(c.i); break;
            case VT_BSTR: V_BSTR(v) = SysAllocString(c.s); break;
            default: break;
        }
        if (type) *type = c.cim;
        return WBEM_S_NO_ERROR;
    }
    // Not used by the query.
    HRESULT STDMETHODCALLTYPE GetQualifierSet(IWbemQualifierSet**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Put(LPCWSTR, LONG, VARIANT*, CIMTYPE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Delete(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNames(LPCWSTR, LONG, VARIANT*, SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BeginEnumeration(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Next(LONG, BSTR*, VARIANT*, CIMTYPE*, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndEnumeration() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPropertyQualifierSet(LPCWSTR, IWbemQualifierSet**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetObjectText(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SpawnDerivedClass(LONG, IWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SpawnInstance(LONG, IWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CompareTo(LONG, IWbemClassObject*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPropertyOrigin(LPCWSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InheritsFrom(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMethod(LPCWSTR, LONG, IWbemClassObject**, IWbemClassObject**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE PutMethod(LPCWSTR, LONG, IWbemClassObject*, IWbemClassObject*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DeleteMethod(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BeginMethodEnumeration(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NextMethod(LONG, BSTR*, IWbemClassObject**, IWbemClassObject**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EndMethodEnumeration() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMethodQualifierSet(LPCWSTR, IWbemQualifierSet**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMethodOrigin(LPCWSTR, BSTR*) override { return E_NOTIMPL; }

private:
    Row m_Row;
    ULONG m_Refs = 1;
};

// Hands out the rows, then answers with `end` (no more rows, or a time-out).
class CFakeRows : public IEnumWbemClassObject {
public:
    CFakeRows(std::vector<Row> rows, HRESULT end) : m_Rows(std::move(rows)), m_End(end) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_Refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_Refs; }
    HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Next(LONG timeout, ULONG count, IWbemClassObject** out, ULONG* got) override {
        m_LastTimeout = timeout;
        ++m_Calls;
        if (count != 1 || m_Next >= m_Rows.size()) {
            *got = 0;
            return m_End;
        }
        out[0] = new CFakeRow(m_Rows[m_Next++]);
        *got = 1;
        return WBEM_S_NO_ERROR;
    }
    HRESULT STDMETHODCALLTYPE NextAsync(ULONG, IWbemObjectSink*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IEnumWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Skip(LONG, ULONG) override { return E_NOTIMPL; }

    ULONG m_Refs = 1;
    LONG m_LastTimeout = 0;
    int m_Calls = 0;

private:
    std::vector<Row> m_Rows;
    size_t m_Next = 0;
    HRESULT m_End;
};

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
    std::vector<std::string> expect = {"3221225472", "-1", "65535", "    2.5000", "Caf\xE9", "true", "0x7", "", ""};
    if (GetACP() != 1252) expect[4] = first[4];
    EXPECT_EQ(first, expect);
    EXPECT_EQ(q.GetCell(1, 4), "two");
    EXPECT_EQ(q.GetCell(1, 0), "");
    EXPECT_EQ(rows.m_LastTimeout, 7000);
    EXPECT_FALSE(q.TimedOut());
    EXPECT_EQ(rows.m_Refs, 1u);  // the query released what it took
}

TEST(WmiScriptedRows, FirstRowOnlyWithoutTheFlag) {
    CFakeRows rows({kFirst, kSecond}, WBEM_S_FALSE);
    CScriptedQuery q(&rows, CWmiQuery::kNoTimeLimit, false);
    q.m_Properties = {"Text"};
    ASSERT_TRUE(q.Execute());
    EXPECT_EQ(q.GetRowCount(), 1);
    EXPECT_EQ(rows.m_Calls, 1);
    EXPECT_EQ(rows.m_LastTimeout, static_cast<LONG>(WBEM_INFINITE));
}

TEST(WmiScriptedRows, TimeOutIsReportedAsIncomplete) {
    CLogCapture log;
    CFakeRows rows({kSecond}, WBEM_S_TIMEDOUT);
    CScriptedQuery q(&rows, 1, true);
    q.m_Properties = {"Text"};
    EXPECT_TRUE(q.Execute());  // the row that came is kept
    EXPECT_EQ(q.GetRowCount(), 1);
    EXPECT_TRUE(q.TimedOut());
    EXPECT_NE(log.Text().find("result is incomplete"), std::string::npos) << log.Text();
}

}  // namespace
