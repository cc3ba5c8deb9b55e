// The run-state values live under the machine's Options key only: the
// user's own hive is writable by the user and is never consulted. The key is
// the one of the 32-bit registry view, where the 32-bit scanner and its
// supervisor meet; the 64-bit build uses the same view.
#include "app/run/RunStateChannel.h"

#include <windows.h>

#include <vector>

namespace {
const char kOptionsKey[] = "SOFTWARE\\Corvane Systems\\Varnex\\V1\\Options";
constexpr DWORD kMaxValueBytes = 64 * 1024;

class CRegKeyHandle {
public:
    CRegKeyHandle(REGSAM access) {
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kOptionsKey, 0, access | KEY_WOW64_32KEY, &m_Key) != ERROR_SUCCESS)
            m_Key = nullptr;
    }
    ~CRegKeyHandle() {
        if (m_Key) RegCloseKey(m_Key);
    }
    HKEY Get() const { return m_Key; }

private:
    HKEY m_Key = nullptr;
};

void SetText(HKEY key, const std::string& name, const std::string& value) {
    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
}
}  // namespace

void RunStateRegistryWrite(const CRunStateValue& value) {
    // The key is the supervisor's to create; a missing key means no supervisor.
    CRegKeyHandle key(KEY_SET_VALUE);
    if (!key.Get()) return;
    SetText(key.Get(), value.m_Name, value.m_Value);
    SetText(key.Get(), "VARNEX_SCAN_UPTIME", value.m_Uptime);
}

std::string RunStateRegistryRead(const std::string& name) {
    CRegKeyHandle key(KEY_QUERY_VALUE);
    if (!key.Get()) return {};
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key.Get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || size == 0 || size > kMaxValueBytes) return {};
    std::vector<char> buf(size + 1, 0);
    DWORD got = size;
    if (RegQueryValueExA(key.Get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got) !=
        ERROR_SUCCESS)
        return {};
    if (got > size) got = size;
    std::string text(buf.data(), got);
    size_t end = text.find('\0');
    if (end != std::string::npos) text.resize(end);
    return text;
}
