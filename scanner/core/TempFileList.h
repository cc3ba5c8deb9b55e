// The application's delete list as the lower layers reach it: a temporary
// file registered here is removed at exit if it is still present. Until the
// application installs its functions, registering does nothing and removing
// deletes the file.
#pragma once
#include <string>

using AddTempFileFn = void (*)(const std::string& path);
using RemoveTempFileFn = void (*)(const std::string& path, bool deleteFile);
extern AddTempFileFn g_pfnAddTempFile;
extern RemoveTempFileFn g_pfnRemoveTempFile;

void RegisterTempFile(const std::string& path);
void UnregisterTempFile(const std::string& path, bool deleteFile);
