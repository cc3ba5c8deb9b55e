/*
 * Reads registry keys and values for the scanner over wxRegKey, in the default or the 64-bit view,
 * and in the 32-bit view for WinRegGetValue32. ViewOf turns the use64 flag into the framework's
 * view mode together with the matching REGSAM flag. OpenKeyInView opens the key, and
 * GetKeyValueInView turns the value into text. Value types the framework does not hand back as
 * text are read again as raw bytes through the ANSI API with the same view flag. CQuietLog keeps
 * the framework from logging missing keys or values while this runs, and WinRegWalkKeys reopens
 * each subkey by full name before handing it to a callback that may stop the walk.
 */
#include <windows.h>

#include <new>
#include <vector>

#include <wx/log.h>
#include <wx/msw/registry.h>

#include "core/CodePage.h"
#include "core/PathHelpers.h"
#include "core/ScanLogger.h"
#include "core/TextHelpers.h"
#include "core/win/Registry.h"

namespace {

// Converts between the scanner's code-page text and the framework's wide strings.
wxString ToWx(const std::string& s) { return wxString(AnsiToWide(s)); }
std::string FromWx(const wxString& s) { return WideToAnsi(s.ToStdWstring()); }

// Points the key at a name in the wanted view. The view of a key object is
// fixed when it is made, so a key in the other view is made anew in place.
void PointKey(wxRegKey* key, const wxString& name, wxRegKey::WOW64ViewMode view) {
    // The old key is destroyed before the new one is built in the same storage, so the caller's
    // pointer and object stay in use.
    if (key->GetView() == view) {
        key->SetName(name);
        return;
    }
    key->~wxRegKey();
    new (key) wxRegKey(name, view);
}

// Root handle and the path below it of a full key name; null root when the
// name starts with no known root.
HKEY SplitRoot(const std::string& name, std::string& rest) {
    static const struct {
        const char* longName;
        const char* shortName;
        HKEY root;
    } kRoots[] = {
        {"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT},     {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
        {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE},   {"HKEY_USERS", "HKU", HKEY_USERS},
        {"HKEY_PERFORMANCE_DATA", "HKPD", HKEY_PERFORMANCE_DATA}, {"HKEY_CURRENT_CONFIG", "HKCC", HKEY_CURRENT_CONFIG},
        {"HKEY_DYN_DATA", "HKDD", HKEY_DYN_DATA},
    };
    const size_t sep = CPathCharacters(name).Find('\\');
    const std::string head = name.substr(0, sep);
    rest = sep == std::string::npos ? std::string() : name.substr(sep + 1);
    for (const auto& r : kRoots)
        if (EqualNoCase(head, r.longName) || EqualNoCase(head, r.shortName)) return r.root;
    return nullptr;
}

// Raw bytes of a value through the ANSI interface, so multi-strings come in
// the active code page; the full length, zero bytes included.
bool ReadRawValue(const std::string& keyName, const std::string& valueName, REGSAM viewAccess, std::string& out) {
    std::string sub;
    HKEY root = SplitRoot(keyName, sub);
    if (!root) return false;
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, sub.c_str(), 0, KEY_READ | viewAccess, &h) != ERROR_SUCCESS)
        return false;
    bool ok = false;
    // The first query learns the size and the second reads into a buffer one byte larger.
    // ERROR_MORE_DATA means the value grew in between, so up to three tries are made; any other
    // error ends the attempts.
    for (int attempt = 0; attempt < 3 && !ok; ++attempt) {  // the value may grow between the calls
        DWORD type = 0, size = 0;
        if (RegQueryValueExA(h, valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
        std::vector<BYTE> buf(size + 1);
        DWORD got = size;
        const LONG rc = RegQueryValueExA(h, valueName.c_str(), nullptr, &type, buf.data(), &got);
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS) break;
        // The copy never takes more than the size the first query reported.
        out.assign(reinterpret_cast<const char*>(buf.data()), got <= size ? got : size);
        ok = true;
    }
    RegCloseKey(h);
    return ok;
}

// Logging off for as long as the object lives.
class CQuietLog {
public:
    // EnableLogging returns the previous state, which the destructor restores, so nested quiet
    // scopes end as they began.
    CQuietLog() : m_Was(wxLog::EnableLogging(false)) {}
    ~CQuietLog() { wxLog::EnableLogging(m_Was); }

private:
    bool m_Was;
};

// The view as the framework and the registry API name it.
struct SView {
    wxRegKey::WOW64ViewMode mode;
    REGSAM access;
};

SView ViewOf(bool use64) {
    // The default view adds no access flag, so each build reads the view the system gives a
    // program of its own bitness.
    return use64 ? SView{wxRegKey::WOW64ViewMode_64, KEY_WOW64_64KEY} : SView{wxRegKey::WOW64ViewMode_Default, 0};
}

// Returns false for a null key, a key that does not exist, or one that fails to open for reading.
// Exists is checked first, with logging off, so a missing key produces no message.
bool OpenKeyInView(wxRegKey* key, const std::string& name, SView view) {
    if (!key) return false;
    CQuietLog quiet;
    PointKey(key, ToWx(name), view.mode);
    if (!key->Exists()) return false;
    return key->Open(wxRegKey::Read);
}

std::string GetKeyValueInView(wxRegKey& key, const std::string& valueName, uint32_t* type, SView view) {
    // The full name is taken first because it is needed to reopen the key in the requested view
    // and again for the raw read below.
    const std::string name = FromWx(key.GetName(true));
    if (!OpenKeyInView(&key, name, view)) return {};
    CQuietLog quiet;
    const wxString value = ToWx(valueName);
    if (!key.HasValue(value)) return {};
    const wxRegKey::ValueType vt = key.GetValueType(value);
    if (type) *type = static_cast<uint32_t>(vt);
    switch (vt) {
        case wxRegKey::Type_String:
        case wxRegKey::Type_Expand_String: {
            wxString s;
            // QueryRawValue leaves expandable strings unexpanded.
            if (!key.QueryRawValue(value, s)) return {};
            return FromWx(s);
        }
        case wxRegKey::Type_Dword:
        case wxRegKey::Type_Dword_big_endian: {
            long n = 0;
            if (!key.QueryValue(value, &n)) return {};
            // The value is narrowed to 32 bits before printing, so a set top bit prints in
            // unsigned form; for example, 0xFFFFFFFF prints as 4294967295.
            return Format("%u", static_cast<unsigned>(static_cast<uint32_t>(n)));
        }
        default: {
            std::string raw;
            // Binary, multi-string and other types are read again by key and value name through
            // the plain API, with the same view flag, keeping every byte.
            if (!ReadRawValue(name, valueName, view.access, raw)) return {};
            return raw;
        }
    }
}

}  // namespace

bool WinRegOpenKey(wxRegKey* key, const std::string& name, bool use64) {
    return OpenKeyInView(key, name, ViewOf(use64));
}

std::string WinRegGetKeyValue(wxRegKey& key, const std::string& valueName, uint32_t* type, bool use64) {
    return GetKeyValueInView(key, valueName, type, ViewOf(use64));
}

std::string WinRegGetValue32(const std::string& keyName, const std::string& valueName, uint32_t* type) {
#ifdef _WIN64
    // A 64-bit build must request the 32-bit view explicitly, both from the framework and from the
    // raw API.
    const SView view{wxRegKey::WOW64ViewMode_32, KEY_WOW64_32KEY};
#else
    const SView view = ViewOf(false);  // a 32-bit program's own view
#endif
    wxRegKey key;
    if (!OpenKeyInView(&key, keyName, view)) return {};
    return GetKeyValueInView(key, valueName, type, view);
}

std::string WinRegGetValue(const std::string& keyName, const std::string& valueName, uint32_t* type, bool use64) {
    wxRegKey key;
    if (!WinRegOpenKey(&key, keyName, use64)) return {};
    return WinRegGetKeyValue(key, valueName, type, use64);
}

SRegWalkContext WinRegWalkKeys(const std::string& keyName, int32_t levels, RegWalkCallback callback,
                               SRegWalkContext context, bool use64) {
    CQuietLog quiet;
    wxRegKey top;
    // Without a callback or an openable key, the context comes back exactly as passed.
    if (!callback || !WinRegOpenKey(&top, keyName, use64)) return context;
    wxString sub;
    long index = 0;
    // index is the framework's enumeration cursor, advanced by GetNextKey.
    for (bool more = top.GetFirstKey(sub, index); more; more = top.GetNextKey(sub, index)) {
        const std::string subName = FromWx(sub);
        const std::string subPath = keyName + "\\" + subName;
        wxRegKey subKey;
        // A subkey that cannot be opened is skipped and never reaches the callback.
        if (!WinRegOpenKey(&subKey, subPath, use64)) continue;
        // Any levels value other than 1 walks two levels deep.
        if (levels == 1) {
            callback(subKey, subName, std::string(), context);
            // Setting m_Stop in a callback returns at once, with the context as it then stands.
            if (context.m_Stop) return context;
            continue;
        }
        wxString subSub;
        long index2 = 0;
        for (bool more2 = subKey.GetFirstKey(subSub, index2); more2; more2 = subKey.GetNextKey(subSub, index2)) {
            const std::string subSubName = FromWx(subSub);
            wxRegKey leaf;
            if (!WinRegOpenKey(&leaf, subPath + "\\" + subSubName, use64)) continue;
            callback(leaf, subName, subSubName, context);
            if (context.m_Stop) return context;
        }
    }
    return context;
}

// Counts each key the walk hands over, at whichever level was requested.
void CountKeysCallback(wxRegKey&, const std::string&, const std::string&, SRegWalkContext& context) {
    ++context.m_Count;
}
