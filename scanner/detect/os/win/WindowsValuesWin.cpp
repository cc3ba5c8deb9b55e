/*
 * Reads small values of the installation. These are a file's version and description from its
 * version resource, plus registry strings under Setup and CurrentVersion, each empty when absent.
 */
#include "detect/os/win/WindowsValuesWin.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "core/win/Registry.h"
#include "detect/os/OsValues.h"

namespace {

const char kCurrentVersionNT[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// A string of the version resource; empty when absent or not terminated
// inside the resource.
std::string QueryVersionString(const std::vector<char>& data, const std::string& subBlock) {
    char* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), subBlock.c_str(), reinterpret_cast<void**>(&value), &length) || !value ||
        length == 0)
        return std::string();
    const char* begin = data.data();
    // The pointer returned by VerQueryValueA must lie inside the copied resource. Copying stops at
    // the first NUL, at length, or at the buffer end, whichever comes first: length 6 for "1.2.3"
    // plus its NUL gives 5 characters.
    if (value < begin || value >= begin + data.size()) return std::string();
    const size_t room = static_cast<size_t>(begin + data.size() - value);
    size_t n = 0;
    while (n < room && n < length && value[n] != '\0') ++n;
    return std::string(value, n);
}

}  // namespace

bool GetFileVersionStrings(const std::string& path, std::string* version, std::string* description) {
    if (version) version->clear();
    if (description) description->clear();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    // A size of 0 means the file has no version resource or could not be read.
    if (size == 0) return false;
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return false;

    WORD* translation = nullptr;
    UINT length = 0;
    // The translation table must hold at least one pair of WORDs. Without it the result is still
    // true, but both outputs stay empty.
    if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
        !translation || length < 4)
        return true;
    char prefix[64];
    // Only the first language and code-page pair is used, each as four lowercase hex digits:
    // 0x0409 and 0x04b0 give "\StringFileInfo\040904b0".
    snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04hx%04hx", translation[0], translation[1]);
    if (description) *description = QueryVersionString(data, std::string(prefix) + "\\FileDescription");
    if (version) *version = CutVersionText(QueryVersionString(data, std::string(prefix) + "\\FileVersion"));
    return true;
}

char WinGetBootDriveLetter() {
    const std::string bootDir =
        WinRegGetValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", "BootDir", nullptr,
                       false);
    // ' ' marks a missing value; otherwise no check is made that the character is a drive letter.
    return bootDir.empty() ? ' ' : bootDir[0];
}

std::string WinGetRegisteredOwner() { return WinRegGetValue(kCurrentVersionNT, "RegisteredOwner", nullptr, false); }

std::string WinGetRegisteredOrganization() {
    return WinRegGetValue(kCurrentVersionNT, "RegisteredOrganization", nullptr, false);
}
