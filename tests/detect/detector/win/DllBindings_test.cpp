#include <gtest/gtest.h>

#include <windows.h>

#include "detect/cpu/Wow64Redirection.h"
#include "detect/detector/win/DllBindings.h"

namespace {

TEST(DllBindings, OneObjectUntilReleasedThenLoadedAgain) {
    CDllBinding* first = GetIpHlpApiBinding();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetIpHlpApiBinding(), first);
    EXPECT_NE(first->m_Module, nullptr);
    EXPECT_EQ(first->m_LoadedByUs, 1);
    EXPECT_TRUE(first->Has(kGetAdaptersAddresses));
    ReleaseIpHlpApiBinding();
    CDllBinding* again = GetIpHlpApiBinding();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->m_Module, nullptr);
    EXPECT_TRUE(again->Has(kGetAdaptersAddresses));
    ReleaseIpHlpApiBinding();
}

TEST(DllBindings, MissingLibraryLeavesEveryEntryNull) {
    static const char* const kNames[] = {"SendASPI32Command", "GetVersion"};
    CDllBinding missing;
    missing.Load("tallymond-no-such-library.dll", true);
    missing.Resolve(kNames, 2);
    EXPECT_EQ(missing.m_Module, nullptr);
    EXPECT_FALSE(missing.Has(0));
    EXPECT_FALSE(missing.Has(1));
    missing.Free();
}

// A library of a binding's name beside the program is never the one loaded:
// bindings take the system folder's only.
TEST(DllBindings, ALibraryBesideTheProgramIsNotBound) {
    static const char* const kNames[] = {"TmPlanted"};
    CDllBinding planted;
    planted.Load("tm_planted.dll", true);
    planted.Resolve(kNames, 1);
    EXPECT_EQ(planted.m_Module, nullptr);
    EXPECT_FALSE(planted.Has(0));
    planted.Free();
    // Afterwards: a module already loaded would be found again by its name alone.
    HMODULE control = LoadLibraryA("tm_planted.dll");
    ASSERT_NE(control, nullptr) << "the planted library must be loadable by the standard search";
    FreeLibrary(control);
}

TEST(DllBindings, ReleasingIsSafeWhenNothingWasMade) {
    ReleaseWnAspi32Binding();  // never created: nothing happens
    CDllBinding* aspi = GetWnAspi32Binding();
    ASSERT_NE(aspi, nullptr);
    EXPECT_EQ(GetWnAspi32Binding(), aspi);  // made once, whether the library is there or not
    ReleaseWnAspi32Binding();
    ReleaseWnAspi32Binding();
}

TEST(DllBindings, LookedUpModulesAreNeverFreed) {
    HMODULE ours = LoadLibraryA("rasapi32.dll");
    ASSERT_NE(ours, nullptr);
    CDllBinding lookup;
    lookup.Load("rasapi32.dll", false);
    EXPECT_EQ(lookup.m_Module, ours);
    EXPECT_EQ(lookup.m_LoadedByUs, 0);
    lookup.Free();
    EXPECT_EQ(lookup.m_Module, nullptr);
    // Our own reference is the only one: had Free released it, the module would be gone.
    EXPECT_EQ(GetModuleHandleA("rasapi32.dll"), ours);
    FreeLibrary(ours);

    const CDllBinding* kernel = GetKernel32Binding();
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(kernel->m_LoadedByUs, 0);
    EXPECT_TRUE(kernel->Has(kIsWow64Process));
    EXPECT_TRUE(kernel->Has(kGetNativeSystemInfo));
    EXPECT_TRUE(GetNtDllBinding()->Has(kNtQuerySymbolicLinkObject));
}

TEST(DllBindings, UnknownEntryIndexReadsAsMissing) {
    const CDllBinding* kernel = GetKernel32Binding();
    EXPECT_FALSE(kernel->Has(CDllBinding::kMaxEntries));
    EXPECT_EQ(kernel->Entry<void (*)()>(CDllBinding::kMaxEntries + 3), nullptr);
}

TEST(DllBindings, RedirectionSwitchesAreHarmlessOutsideWow64) {
    void* previous = WinDisableWow64FsRedirection();
    WinRevertWow64FsRedirection(previous);
    EXPECT_NE(GetFileAttributesA("C:\\windows\\system32\\kernel32.dll"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
