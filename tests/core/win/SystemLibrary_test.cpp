// Optional libraries come from the system folder only: a library of the same
// name beside the program or in the current folder is never loaded.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/win/SystemLibrary.h"
#include "support/TestSupport.h"

namespace {

std::string PlantedBesideTheTests() {
    return tmtest::WindowsPath(std::string(TM_BINARY_DIR) + "/tests/tm_planted.dll");
}

std::string ModulePath(HMODULE module) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, MAX_PATH);
    return path;
}

TEST(SystemLibrary, ComesFromTheSystemFolder) {
    HMODULE dns = WinLoadSystemLibrary("dnsapi.dll");
    ASSERT_NE(dns, nullptr);
    char system[MAX_PATH] = {};
    ASSERT_NE(GetSystemDirectoryA(system, MAX_PATH), 0u);
    EXPECT_EQ(_strnicmp(ModulePath(dns).c_str(), system, strlen(system)), 0) << ModulePath(dns);
    FreeLibrary(dns);
    EXPECT_EQ(WinLoadSystemLibrary("tallymond-no-such-library.dll"), nullptr);
    EXPECT_EQ(WinLoadSystemLibrary(""), nullptr);
    EXPECT_EQ(WinLoadSystemLibrary(PlantedBesideTheTests().c_str()), nullptr);  // a path is refused
}

TEST(SystemLibrary, APlantedLibraryIsNotLoaded) {
    // Beside the program: the standard search would find it first.
    EXPECT_EQ(WinLoadSystemLibrary("tm_planted.dll"), nullptr);
    HMODULE control = LoadLibraryA("tm_planted.dll");
    ASSERT_NE(control, nullptr) << "the planted library must be loadable by the standard search";
    FreeLibrary(control);

    // In the current folder, under a name nothing else has.
    tmtest::TempDir dir;
    const std::string planted = dir.File("tm_planted_cwd.dll");
    ASSERT_TRUE(CopyFileA(PlantedBesideTheTests().c_str(), planted.c_str(), FALSE));
    char previous[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(dir.Path().string().c_str()));
    // Ours first: a module already loaded is found again by its name alone.
    HMODULE ours = WinLoadSystemLibrary("tm_planted_cwd.dll");
    HMODULE fromCurrent = LoadLibraryA("tm_planted_cwd.dll");
    SetCurrentDirectoryA(previous);
    ASSERT_NE(fromCurrent, nullptr) << "the current folder must be on the standard search path";
    FreeLibrary(fromCurrent);
    EXPECT_EQ(ours, nullptr);
    if (ours) FreeLibrary(ours);
}

}  // namespace
