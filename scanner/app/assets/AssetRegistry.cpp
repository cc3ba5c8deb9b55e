/*
 * Reads a registry asset field. ParseReference splits the configured reference into an optional
 * view prefix, a key and a value name. GetValue then reads that value from each allowed registry
 * view in order until one gives text, and turns binary and 64-bit integer data into hex before the
 * shared extraction. Off Windows nothing is read, so the field takes its extraction default.
 */
#include "app/assets/AssetRegistry.h"

#include "core/PathHelpers.h"
#include "core/TextHelpers.h"
#ifdef _WIN32
#include <windows.h>

#include "core/win/Registry.h"
#endif

namespace {

// A 64-bit build can only be running on 64-bit Windows. A 32-bit build asks whether it runs under
// WOW64.
bool Is64BitWindows() {
#if defined(_WIN64)
    return true;
#elif defined(_WIN32)
    BOOL wow = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow) && wow;
#else
    return false;
#endif
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

CQSEAssetRegistry::SReference CQSEAssetRegistry::ParseReference(const std::string& reference, bool is64) {
    SReference r;
    std::string rest = reference;
    // "3264:" tries the 32-bit view then the 64-bit view, and "6432:" the reverse. "32:" keeps the
    // default of the 32-bit view only, and "64:" tries the 64-bit view only. Without 64-bit
    // Windows each 64-bit view becomes -1, so "64:" there tries nothing.
    if (StartsWith(rest, "3264:")) {
        rest.erase(0, 5);
        r.views[0] = 0;
        r.views[1] = is64 ? 1 : -1;
    } else if (StartsWith(rest, "6432:")) {
        rest.erase(0, 5);
        r.views[0] = is64 ? 1 : 0;
        r.views[1] = is64 ? 0 : -1;
    } else if (StartsWith(rest, "32:")) {
        rest.erase(0, 3);
    } else if (StartsWith(rest, "64:")) {
        rest.erase(0, 3);
        r.views[0] = is64 ? 1 : -1;
    }
    if (!rest.empty() && rest[0] == '\\') rest.erase(0, 1);
    // Read by characters: a key may hold a character whose second byte is a
    // backslash.
    const CPathCharacters chars(rest);
    size_t split = chars.Find('\\');
    while (split != std::string::npos && !chars.IsAt(split + 1, '\\')) split = chars.Find('\\', split + 1);
    if (split != std::string::npos) {
        r.key = rest.substr(0, split);
        r.valueName = rest.substr(split + 2);
    } else {
        // With no doubled backslash, the last backslash splits key from value name. With no
        // backslash at all, the whole text is the value name and the key stays empty.
        split = chars.FindLast('\\');
        if (split == std::string::npos) {
            r.valueName = rest;
        } else {
            r.key = rest.substr(0, split);
            r.valueName = rest.substr(split + 1);
        }
    }
    return r;
}

std::string CQSEAssetRegistry::GetValue() const {
    SReference r = ParseReference(m_Record.m_Parameter, Is64BitWindows());
    std::string raw;
#ifdef _WIN32
    for (int32_t view : r.views) {
        // A view marked -1 is skipped, and so is every view after one that gave text.
        if (view < 0 || !raw.empty()) continue;
        uint32_t type = 0;
        raw = view == 1 ? WinRegGetValue(r.key, r.valueName, &type, true) : WinRegGetValue32(r.key, r.valueName, &type);
        // Binary and QWORD data are turned into hex text of their raw bytes.
        if (type == REG_BINARY || type == REG_QWORD)
            raw = BytesToHex(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
    }
#endif
    return ApplyExtraction(raw);
}
