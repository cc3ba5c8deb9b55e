/*
 * Lists modems on Windows by walking the device-class keys. GetModemName restarts the walk for
 * each index and counts only keys whose Settings subkey passes IsModemSettings, and GetModems asks
 * for index 0, 1, 2 and so on until a name comes back empty or kMaxModems is reached. Each modem
 * found becomes one instance carrying its display name. VDetectPeripherals runs printers, then
 * sound card, then modems.
 */
#include <windows.h>

#include <memory>

#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/ScanLogger.h"
#include "core/win/Registry.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/devices/Modems.h"
#include "detect/devices/win/PeripheralsWin.h"

namespace {

constexpr int32_t kIdModems = 0x190C;
constexpr int32_t kIdModemName = 0x1445;
// More modems than this are a registry that cannot be trusted.
constexpr int32_t kMaxModems = 1000;
const char kClassKey[] = "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Class";

struct SModemSearch {
    int32_t wanted = 0;
    int32_t seen = 0;
    std::string name;
};

void VisitClassKey(wxRegKey& key, const std::string& subKey, const std::string& subSubKey, SRegWalkContext& context) {
    auto& search = *static_cast<SModemSearch*>(context.m_Data);
    // The Settings path is rebuilt beneath kClassKey from the two key names the walk hands over.
    const std::string settings = std::string(kClassKey) + "\\" + subKey + "\\" + subSubKey + "\\Settings";
    std::string pulse = WinRegGetValue(settings, "Pulse", nullptr, false);
    // Tone is read only when Pulse is empty.
    std::string tone = pulse.empty() ? WinRegGetValue(settings, "Tone", nullptr, false) : std::string();
    if (!IsModemSettings(pulse, tone)) return;
    // seen counts every modem passed, so only the wanted-th one is named before the walk stops;
    // earlier matches are merely counted.
    if (search.seen++ != search.wanted) return;
    search.name = ModemDisplayName(WinRegGetKeyValue(key, "FriendlyName", nullptr, false),
                                   WinRegGetKeyValue(key, "DriverDesc", nullptr, false),
                                   WinRegGetKeyValue(key, "AttachedTo", nullptr, false));
    context.m_Stop = 1;
}

}  // namespace

std::string GetModemName(int32_t index) {
    SModemSearch search;
    search.wanted = index;
    SRegWalkContext context;
    context.m_Data = &search;
    WinRegWalkKeys(kClassKey, 2, VisitClassKey, context, false);
    return search.name;
}

void CHWWin32::GetModems() {
    LogMsg("msg_hwd_GetModems");
    for (int32_t n = 0; n < kMaxModems; ++n) {
        const std::string name = GetModemName(n);
        if (name.empty()) break;
        std::unique_ptr<CHwIndex> modem = GetStore().NewInstance(kIdModems, nullptr);
        // A failed instance ends the loop, leaving later modems unstored.
        if (!modem) break;
        GetStore().AddString(kIdModemName, modem.get(), name);
    }
}

int32_t CHWWin32::VDetectPeripherals() {
    DetectPrinters();
    GetSoundCard();
    GetModems();
    return 0;
}
