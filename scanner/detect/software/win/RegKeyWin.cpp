/*
 * Wraps a registry key handle for reading in a chosen 32-bit, 64-bit or default view. A key opens
 * either from a root or from an already open parent, and every reader returns empty or false while
 * no key is open. Value reads ask for the size first, then read, and retry when the value grew in
 * between. Strings are cut at their first zero byte.
 */
#include "detect/software/win/RegKeyWin.h"

#include <cstring>

#include "core/CodePage.h"

namespace {
// Values grow between the size query and the read; a few retries suffice.
constexpr int kReadAttempts = 3;
}  // namespace

REGSAM CRegKeyReader::ViewAccess(ERegView view) {
    switch (view) {
    case ERegView::k32: return KEY_WOW64_32KEY;
    case ERegView::k64: return KEY_WOW64_64KEY;
    // No flag means the view the running program sees by default.
    default: return 0;
    }
}

bool CRegKeyReader::Open(HKEY root, const std::string& path, ERegView view) {
    // Releases any handle still held, so reopening the same reader never leaks a key.
    Close();
    m_View = ViewAccess(view);
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | m_View, &key) != ERROR_SUCCESS) return false;
    m_Key = key;
    return true;
}

bool CRegKeyReader::Open(const CRegKeyReader& parent, const std::string& name) {
    Close();
    if (!parent.m_Key) return false;
    // The child keeps the parent's view, so its own child opens use the same flag.
    m_View = parent.m_View;
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent.m_Key, name.c_str(), 0, KEY_READ | m_View, &key) != ERROR_SUCCESS) return false;
    m_Key = key;
    return true;
}

void CRegKeyReader::Close() {
    if (m_Key) RegCloseKey(m_Key);
    m_Key = nullptr;
}

std::vector<std::string> CRegKeyReader::SubKeyNames() const {
    std::vector<std::string> names;
    if (!m_Key) return names;
    for (DWORD i = 0;; ++i) {
        char name[256];  // key names are at most 255 characters
        DWORD length = sizeof name;
        const LONG rc = RegEnumKeyExA(m_Key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        // An entry that fails to read is skipped, and the walk goes on to the next index.
        if (rc != ERROR_SUCCESS) continue;
        // The length is clamped to the buffer, so a bad count cannot read past it.
        names.emplace_back(name, length < sizeof name ? length : sizeof name - 1);
        if (i == 0xFFFFFFFEu) break;
    }
    return names;
}

std::vector<std::pair<std::string, std::string>> CRegKeyReader::StringValues() const {
    std::vector<std::pair<std::string, std::string>> values;
    if (!m_Key) return values;
    DWORD maxName = 0, maxData = 0, count = 0;
    if (RegQueryInfoKeyA(m_Key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &maxName, &maxData,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return values;
    // The query's maxima count no terminator, so two spare units leave room for one.
    std::vector<char> name(maxName + 2);
    std::vector<uint8_t> data(maxData + 2);
    for (DWORD i = 0; i < count; ++i) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataLength = static_cast<DWORD>(data.size());
        DWORD type = 0;
        const LONG rc = RegEnumValueA(m_Key, i, name.data(), &nameLength, nullptr, &type, data.data(), &dataLength);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        // Only string types are kept, and expandable strings keep their unexpanded text.
        if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) continue;
        const std::vector<uint8_t> bytes(data.begin(), data.begin() + (dataLength < data.size() ? dataLength : data.size()));
        values.emplace_back(std::string(name.data(), nameLength < name.size() ? nameLength : name.size()),
                            RegStringFromBytes(bytes));
    }
    return values;
}

bool CRegKeyReader::Query(const char* name, DWORD& type, std::vector<uint8_t>& data) const {
    if (!m_Key) return false;
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        DWORD size = 0;
        if (RegQueryValueExA(m_Key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
        data.assign(size + 2, 0);
        DWORD got = size;
        const LONG rc = RegQueryValueExA(m_Key, name, nullptr, &type, data.data(), &got);
        // The value grew after its size was read, so the size is asked again, up to kReadAttempts
        // times, and then the read gives up with false.
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS) return false;
        // Only the bytes written are kept, never more than the size asked for.
        data.resize(got <= size ? got : size);
        return true;
    }
    return false;
}

std::string CRegKeyReader::GetString(const char* name) const {
    DWORD type = 0;
    std::vector<uint8_t> data;
    if (!Query(name, type, data)) return {};
    if (type == REG_SZ || type == REG_EXPAND_SZ) return RegStringFromBytes(data);
    // A DWORD is shown in decimal from its four bytes in host order, so 0x0000000A gives "10". Any
    // other type gives empty.
    if (type == REG_DWORD && data.size() >= 4) {
        uint32_t value = 0;
        std::memcpy(&value, data.data(), 4);
        return std::to_string(value);
    }
    return {};
}

std::wstring CRegKeyReader::GetWideString(const char* name) const {
    if (!m_Key) return {};
    const std::wstring wideName = AnsiToWide(name);
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(m_Key, wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
        // Room for what was asked and a terminator, whatever the data holds.
        std::vector<wchar_t> text(size / sizeof(wchar_t) + 2, 0);
        DWORD got = size;
        const LONG rc =
            RegQueryValueExW(m_Key, wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &got);
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
        // An odd byte count drops its last byte, and the text ends at the first zero unit or at
        // the returned end.
        const size_t units = (got <= size ? got : size) / sizeof(wchar_t);
        size_t length = 0;
        while (length < units && text[length] != 0) ++length;
        return std::wstring(text.data(), length);
    }
    return {};
}

bool CRegKeyReader::GetBinary(const char* name, std::vector<uint8_t>& data) const {
    DWORD type = 0;
    return Query(name, type, data);
}

std::string RegStringFromBytes(const std::vector<uint8_t>& data) {
    size_t length = 0;
    while (length < data.size() && data[length] != 0) ++length;
    return std::string(reinterpret_cast<const char*>(data.data()), length);
}
