#include "core/win/SystemLibrary.h"

#include <string>

namespace {

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

// The flag is understood where AddDllDirectory exists (Windows 8, or 7 and
// Vista with the loader update); older loaders reject it.
bool HasSystem32SearchFlag() {
    static const bool has = GetProcAddress(GetModuleHandleA("kernel32.dll"), "AddDllDirectory") != nullptr;
    return has;
}

}  // namespace

HMODULE WinLoadSystemLibrary(const char* fileName) {
    if (!fileName || !*fileName) return nullptr;
    const std::string name = fileName;
    // A bare file name only: a path would leave the system folder.
    if (name.find_first_of("\\/:") != std::string::npos) return nullptr;
    if (HasSystem32SearchFlag()) return LoadLibraryExA(fileName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    char folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    const std::string path = std::string(folder, length) + "\\" + name;
    // Its own imports are then searched from the system folder first too.
    return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
