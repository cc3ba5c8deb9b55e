/*
 * Runs WQL queries through WMI over COM and turns each row's requested properties into text cells.
 * CWmiQuery initialises COM for its thread in the constructor and undoes that in the destructor.
 * Execute connects through Connect, which uses g_pfnWmiConnect when set and WmiConnectTo
 * otherwise. It then pulls rows one at a time and appends one cell per name in m_Properties, row
 * after row. The outcome tells rows, no rows and failure apart, and m_TimedOut marks a result cut
 * short by the time limit.
 */
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <wbemcli.h>

#include "core/CodePage.h"
#include "core/ScanLogger.h"
#include "core/WmiQuery.h"

namespace {

// The class and interface ids, spelled out so no import library is needed.
const CLSID kClsidWbemLocator = {0x4590F811, 0x1D3A, 0x11D0, {0x89, 0x1F, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
const IID kIidWbemLocator = {0xDC12A687, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
const IID kIidClientSecurity = {0x0000013D, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kIidEnumWbemClassObject = {0x027947E1, 0xD731, 0x11CE, {0xA3, 0x57, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};

// Nulls the pointer after releasing it, so a second call does nothing.
template <typename T>
void Release(T*& p) {
    if (p) {
        p->Release();
        p = nullptr;
    }
}

// A COM string for as long as the object lives.
class CBstr {
public:
    // The object owns its BSTR and cannot be copied, so the string is freed exactly once.
    explicit CBstr(const std::wstring& s) : m_Value(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
    ~CBstr() { SysFreeString(m_Value); }
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;
    BSTR Get() const { return m_Value; }

private:
    BSTR m_Value;
};

}  // namespace

CWmiQuery::CWmiQuery(const std::string& nameSpace, const std::string& query, uint32_t timeout, bool allRows)
    : m_Query(AnsiToWide(query, true)), m_Namespace(AnsiToWide(nameSpace, true)), m_Timeout(timeout),
      m_AllRows(allRows) {
    const HRESULT hr = CoInitialize(nullptr);
    // Only a successful CoInitialize, S_OK or S_FALSE, is later matched by CoUninitialize.
    // RPC_E_CHANGED_MODE, from a thread already in another apartment mode, counts as failure and
    // is not undone.
    m_ComInitialised = SUCCEEDED(hr);  // a thread already in another mode is left alone
}

CWmiQuery::~CWmiQuery() {
    if (m_ComInitialised) CoUninitialize();
}

// Sets connect-level authentication with impersonation on the object's proxy. Returns the
// QueryInterface failure, or otherwise SetBlanket's result.
int32_t WmiSetProxyBlanket(IUnknown* object) {
    if (!object) return E_POINTER;
    IClientSecurity* security = nullptr;
    HRESULT hr = object->QueryInterface(kIidClientSecurity, reinterpret_cast<void**>(&security));
    if (FAILED(hr)) return hr;
    hr = security->SetBlanket(object, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CONNECT,
                              RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    security->Release();
    return hr;
}

int32_t CWmiQuery::Connect(IEnumWbemClassObject** enumerator) {
    // When set, g_pfnWmiConnect replaces the real connection and receives the same arguments.
    if (g_pfnWmiConnect) return g_pfnWmiConnect(WideToAnsi(m_Namespace), WideToAnsi(m_Query), enumerator);
    return WmiConnectTo(WideToAnsi(m_Namespace), WideToAnsi(m_Query), enumerator);
}

int32_t WmiConnectTo(const std::string& nameSpace, const std::string& queryText, IEnumWbemClassObject** enumerator) {
    // The output is cleared first, so it stays null when a step fails before the last one.
    if (!enumerator) return E_POINTER;
    *enumerator = nullptr;
    IWbemLocator* locator = nullptr;
    IWbemServices* services = nullptr;
    IEnumWbemClassObject* result = nullptr;
    // Each step runs only if every earlier one succeeded, and hr carries the first failure out.
    // Every interface obtained here is released at the end; the caller owns only *enumerator.
    HRESULT hr = CoCreateInstance(kClsidWbemLocator, nullptr, CLSCTX_INPROC_SERVER, kIidWbemLocator,
                                  reinterpret_cast<void**>(&locator));
    if (SUCCEEDED(hr)) {
        CBstr ns(AnsiToWide(nameSpace, true));
        hr = locator->ConnectServer(ns.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services);
    }
    if (SUCCEEDED(hr))
        hr = CoSetProxyBlanket(services, RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CONNECT,
                               RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    if (SUCCEEDED(hr)) {
        CBstr language(L"WQL");
        CBstr query(AnsiToWide(queryText, true));
        // Semi-synchronous and forward-only: rows are delivered as Next asks for them and cannot
        // be rewound.
        hr = services->ExecQuery(language.Get(), query.Get(), WBEM_FLAG_RETURN_IMMEDIATELY | WBEM_FLAG_FORWARD_ONLY,
                                 nullptr, &result);
    }
    // The returned enumerator is a separate proxy and gets its own security blanket.
    if (SUCCEEDED(hr)) hr = WmiSetProxyBlanket(result);
    // QueryInterface adds the reference the caller receives, so result can be released below.
    if (SUCCEEDED(hr)) hr = result->QueryInterface(kIidEnumWbemClassObject, reinterpret_cast<void**>(enumerator));
    Release(result);
    Release(services);
    Release(locator);
    return hr;
}

bool CWmiQuery::Execute() {
    // Resets every result of a previous run, so the same object can be executed again.
    m_Cells.clear();
    m_RowCount = 0;
    m_TimedOut = false;
    m_Outcome = EWmiOutcome::kFailed;
    IEnumWbemClassObject* rows = nullptr;
    const HRESULT connected = Connect(&rows);
    if (FAILED(connected) || !rows) {
        if (rows) rows->Release();
        return false;
    }
    bool failed = false;
    // m_Timeout counts seconds while Next waits in milliseconds, so 5 becomes 5000; kNoTimeLimit
    // waits without end.
    const long wait = m_Timeout == kNoTimeLimit ? static_cast<long>(WBEM_INFINITE) : static_cast<long>(m_Timeout * 1000);
    while (true) {
        IWbemClassObject* row = nullptr;
        ULONG got = 0;
        const HRESULT hr = rows->Next(wait, 1, &row, &got);
        // A timeout is logged with the number of rows received so far. It also ends the loop
        // below, because WBEM_S_TIMEDOUT is not WBEM_S_NO_ERROR.
        if (hr == WBEM_S_TIMEDOUT) {
            m_TimedOut = true;
            LogDebug("%s: WMI query '%s' timed out after %d rows; the result is incomplete", "CWmiQuery::Execute",
                     WideToAnsi(m_Query).c_str(), m_RowCount);
        }
        if (hr != WBEM_S_NO_ERROR || got == 0 || !row) {
            // A query is often refused only at its first row; one that timed
            // out before any row gave no answer either.
            if (FAILED(hr) || hr == WBEM_S_TIMEDOUT) failed = true;
            Release(row);
            break;
        }
        ++m_RowCount;
        // Each row adds one cell per requested property, empty when Get fails, so it always
        // contributes m_Properties.size() cells in order.
        for (const auto& name : m_Properties) {
            VARIANT v;
            VariantInit(&v);
            CIMTYPE cim = 0;
            const std::wstring wname = AnsiToWide(name);
            if (SUCCEEDED(row->Get(wname.c_str(), 0, &v, &cim, nullptr)))
                m_Cells.push_back(WmiVariantToText(v, cim));
            else
                m_Cells.push_back(std::string());
            VariantClear(&v);
        }
        row->Release();
        // Without m_AllRows, only the first row is read.
        if (!m_AllRows) break;
    }
    rows->Release();
    // Rows take precedence over any failure. Without rows, a refusal or a timeout gives kFailed
    // and a clean end gives kNoRows.
    m_Outcome = m_RowCount > 0 ? EWmiOutcome::kRows : failed ? EWmiOutcome::kFailed : EWmiOutcome::kNoRows;
    return m_RowCount > 0;
}

// Only the variant types listed are converted; any other type, such as VT_NULL or an array, gives
// empty text. Integers and booleans go in the integer argument, floats in the double, and strings
// as a wide string, with a null BSTR passed as empty.
std::string WmiVariantToText(const tagVARIANT& value, int32_t cimType) {
    const VARIANT& v = value;
    switch (V_VT(&v)) {
        case VT_I2: return WmiScalarText(VT_I2, cimType, V_I2(&v), 0, {});
        case VT_I4: return WmiScalarText(VT_I4, cimType, V_I4(&v), 0, {});
        case VT_R4: return WmiScalarText(VT_R4, cimType, 0, V_R4(&v), {});
        case VT_R8: return WmiScalarText(VT_R8, cimType, 0, V_R8(&v), {});
        case VT_BSTR: {
            const BSTR b = V_BSTR(&v);
            return WmiScalarText(VT_BSTR, cimType, 0, 0, b ? std::wstring(b) : std::wstring());
        }
        case VT_BOOL: return WmiScalarText(VT_BOOL, cimType, V_BOOL(&v) ? 1 : 0, 0, {});
        case VT_UI1: return WmiScalarText(VT_UI1, cimType, V_UI1(&v), 0, {});
        default: return {};
    }
}
