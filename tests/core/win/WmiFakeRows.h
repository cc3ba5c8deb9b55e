// Scripted WMI rows for tests: rows of named cells handed out by a fake
// enumerator, and a stand-in for every query's connection.
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <wbemcli.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/WmiQuery.h"

namespace wmitest {

// One scripted cell. vt picks which of i, d or s Get copies into the VARIANT, and cim is the CIM
// type Get reports, which may differ from vt, as with a CIM_UINT32 carried in a VT_I4. i carries
// the VT_I2, VT_I4, VT_BOOL and VT_UI1 values and is narrowed on the way out.
struct SCell {
    VARTYPE vt;
    CIMTYPE cim;
    LONG i;
    double d;
    const wchar_t* s;
};
using Row = std::map<std::wstring, SCell>;

// One result row as an IWbemClassObject: reference counting and Get do the work, and every other
// method answers E_NOTIMPL.
class CFakeRow final : public IWbemClassObject {
public:
    explicit CFakeRow(const Row& row) : m_Row(row) {}
    virtual ~CFakeRow() = default;
    // Every interface query is refused, so a caller can use only the pointer it was handed.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The count starts at one for whoever receives the row from Next. The last Release deletes the
    // row, so it must be created with new.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_Refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG r = --m_Refs;
        if (r == 0) delete this;
        return r;
    }
    // Looks the property up by exact, case-sensitive name; an unknown name returns
    // WBEM_E_NOT_FOUND and leaves v untouched. A VT_BSTR is copied with SysAllocString so the
    // caller can VariantClear it, while other types, such as VT_NULL, get only the type tag. The
    // flags, flavor and origin arguments are ignored.
    HRESULT STDMETHODCALLTYPE Get(LPCWSTR name, LONG, VARIANT* v, CIMTYPE* type, LONG*) override {
        auto it = m_Row.find(name);
        if (it == m_Row.end()) return WBEM_E_NOT_FOUND;
        const SCell& c = it->second;
        VariantInit(v);
        V_VT(v) = c.vt;
        switch (c.vt) {
            // Keeps the low 16 bits, so -1 stays -1 as a SHORT.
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
    // Takes the rows by value; m_Next marks the next row to hand out.
    CFakeRows(std::vector<Row> rows, HRESULT end) : m_Rows(std::move(rows)), m_End(end) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_Refs; }
    // Counts down but never deletes, so a CFakeRows on the stack outlives the query, and a test
    // can read m_Refs to check what the query released.
    ULONG STDMETHODCALLTYPE Release() override { return --m_Refs; }
    HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
    // Records the timeout and the call count for tests. Only one row per call is served: any other
    // count, or a call after the last row, returns m_End with *got 0. For two rows ending in
    // WBEM_S_FALSE, calls 1 and 2 return rows and call 3 returns WBEM_S_FALSE. Each row is a new
    // CFakeRow whose single reference passes to the caller.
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

    // Public so tests can inspect them after a query.
    ULONG m_Refs = 1;
    LONG m_LastTimeout = 0;
    int m_Calls = 0;

private:
    std::vector<Row> m_Rows;
    size_t m_Next = 0;
    // Returned on every call once the rows run out.
    HRESULT m_End;
};

// A text cell.
inline SCell TextCell(const wchar_t* text) { return {VT_BSTR, CIM_STRING, 0, 0, text}; }
// A signed 32-bit cell.
inline SCell IntCell(LONG value) { return {VT_I4, CIM_SINT32, value, 0, nullptr}; }

// Every query of its lifetime is answered by answer(namespace, query, rows):
// an HRESULT, with *rows set to a new CFakeRows on success.
class CWmiStandIn {
public:
    using Answer = std::function<HRESULT(const std::string&, const std::string&, IEnumWbemClassObject**)>;
    explicit CWmiStandIn(Answer answer) {
        Current() = std::move(answer);
        g_pfnWmiConnect = Connect;
    }
    ~CWmiStandIn() {
        g_pfnWmiConnect = nullptr;
        Current() = nullptr;
    }
    CWmiStandIn(const CWmiStandIn&) = delete;
    CWmiStandIn& operator=(const CWmiStandIn&) = delete;

    // Answers: these rows, then `end` (the end of the result by default).
    static Answer Rows(std::vector<Row> rows, HRESULT end = WBEM_S_FALSE) {
        // Each query gets a new COwnedRows with its own copy of the rows, so repeated queries each
        // start at the first row.
        return [rows, end](const std::string&, const std::string&, IEnumWbemClassObject** out) {
            *out = new COwnedRows(rows, end);
            return S_OK;
        };
    }
    // Answers: this failure, at the connection.
    static Answer Fails(HRESULT hr) {
        // The connection fails with hr and hands back no enumerator.
        return [hr](const std::string&, const std::string&, IEnumWbemClassObject** out) {
            *out = nullptr;
            return hr;
        };
    }
    // Answers: what the system answers for a namespace that does not exist.
    static Answer RealFailure() {
        return [](const std::string&, const std::string& query, IEnumWbemClassObject** out) {
            // Forwards the asked query to WmiConnectTo, but in root\nowhere in place of the asked
            // namespace.
            return WmiConnectTo("root\\nowhere", query, out);
        };
    }
    // Answers: what the system answers for a query that matches nothing.
    static Answer RealEmpty() {
        return [](const std::string&, const std::string&, IEnumWbemClassObject** out) {
            // Ignores the asked query and runs a fixed one whose WHERE clause matches nothing.
            return WmiConnectTo("root\\cimv2", "SELECT * FROM Win32_Processor WHERE Name = 'no such cpu'", out);
        };
    }
    // The queries asked, "namespace|query".
    static std::vector<std::string>& Asked() {
        static std::vector<std::string> asked;
        return asked;
    }

private:
    // Rows that delete themselves with their last reference.
    class COwnedRows final : public CFakeRows {
    public:
        using CFakeRows::CFakeRows;
        ULONG STDMETHODCALLTYPE Release() override {
            const ULONG r = CFakeRows::Release();
            if (r == 0) delete this;
            return r;
        }
    };
    // Function-local statics let this header-only class keep shared state without a separate
    // definition.
    static Answer& Current() {
        static Answer answer;
        return answer;
    }
    static int32_t Connect(const std::string& nameSpace, const std::string& query, IEnumWbemClassObject** rows) {
        Asked().push_back(nameSpace + "|" + query);
        return Current()(nameSpace, query, rows);
    }
};

}  // namespace wmitest
