/*
 * Forwards temporary-file registration to hooks that the application installs. Without a remove
 * hook, the file is deleted directly with std::remove, and its result is ignored.
 */
#include "core/TempFileList.h"

#include <cstdio>

AddTempFileFn g_pfnAddTempFile = nullptr;
RemoveTempFileFn g_pfnRemoveTempFile = nullptr;

void RegisterTempFile(const std::string& path) {
    if (g_pfnAddTempFile) g_pfnAddTempFile(path);
}

void UnregisterTempFile(const std::string& path, bool deleteFile) {
    if (g_pfnRemoveTempFile) {
        g_pfnRemoveTempFile(path, deleteFile);
    } else if (deleteFile) {
        std::remove(path.c_str());
    }
}
