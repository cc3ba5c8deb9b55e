/*
 * Implements the device-registry seam over the Windows registry helpers. SubKeys walks one key and
 * gathers subkey names through a callback. Value and KeyExists read a value and open a key
 * directly. WinIsWine looks for Wine's export in ntdll.
 */
#include "detect/buses/win/DeviceRegistryWin.h"

#include <windows.h>

#include "core/win/Registry.h"

namespace {

// Walk callback. context.m_Data must point at the caller's vector of names, and each subkey passed
// in is appended to it.
void CollectName(wxRegKey&, const std::string& subKey, const std::string&, SRegWalkContext& context) {
    static_cast<std::vector<std::string>*>(context.m_Data)->push_back(subKey);
}

}  // namespace

std::vector<std::string> CWinDeviceRegistry::SubKeys(const std::string& key) const {
    std::vector<std::string> names;
    SRegWalkContext context;
    context.m_Data = &names;
    WinRegWalkKeys(key, 1, &CollectName, context, false);
    return names;
}

std::string CWinDeviceRegistry::Value(const std::string& key, const std::string& name) const {
    return WinRegGetValue(key, name, nullptr, false);
}

bool CWinDeviceRegistry::KeyExists(const std::string& key) const {
    wxRegKey opened;
    return WinRegOpenKey(&opened, key, false);
}

bool WinIsWine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    // Wine's ntdll exports wine_get_version and a native ntdll does not, so finding the export
    // means the process runs under Wine.
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
