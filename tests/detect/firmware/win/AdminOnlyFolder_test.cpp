// The admin-only folder's descriptor and the checks the driver pass makes
// before and after its files: who acts, and what counts as gone.
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "detect/firmware/win/AdminOnlyFolder.h"

namespace {

std::string TempPath(const std::string& name) {
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    return std::string(temp) + name + "_" + std::to_string(GetCurrentProcessId());
}

bool IsWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

// Whoever makes it, the administrators own it: never the user a failed
// switch back left the thread acting as.
TEST(AdminOnlyFolder, IsOwnedByTheAdministrators) {
    const std::string path = TempPath("tm_adminowner");
    CAdminOnlyFolder folder(path);
    ASSERT_TRUE(folder.IsCreated());
    // Wine keeps no descriptor on a file: it answers the Unix owner's SID.
    if (IsWine()) GTEST_SKIP() << "Wine keeps no owner on files";
    DWORD needed = 0;
    GetFileSecurityA(path.c_str(), OWNER_SECURITY_INFORMATION, nullptr, 0, &needed);
    ASSERT_GT(needed, 0u);
    std::vector<uint8_t> descriptor(needed);
    ASSERT_TRUE(GetFileSecurityA(path.c_str(), OWNER_SECURITY_INFORMATION, descriptor.data(), needed, &needed));
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted));
    ASSERT_NE(owner, nullptr);
    uint8_t admins[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof admins;
    ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size));
    char* text = nullptr;
    ConvertSidToStringSidA(owner, &text);
    EXPECT_TRUE(EqualSid(owner, admins)) << (text ? text : "?");
    LocalFree(text);
}

TEST(AdminOnlyFolder, ThreadTokenTellsWhetherTheThreadImpersonates) {
    EXPECT_TRUE(WinThreadUsesProcessToken());
    ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
    EXPECT_FALSE(WinThreadUsesProcessToken());
    ASSERT_TRUE(RevertToSelf());
    EXPECT_TRUE(WinThreadUsesProcessToken());
}

// Only "file not found" and "path not found" mean gone.
TEST(AdminOnlyFolder, OnlyNotFoundMeansGone) {
    const std::string file = TempPath("tm_gone_probe");
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    const struct {
        std::string path;
        bool gone;
    } cases[] = {
        {file, false},
        {file + "_missing", true},
        {file + "_missing\\inside", true},
        // A name the system refuses to look at may still stand for a file.
        {std::string(300, 'x'), false},
    };
    for (const auto& c : cases) EXPECT_EQ(WinIsPathGone(c.path), c.gone) << c.path.substr(0, 80);
    DeleteFileA(file.c_str());
    EXPECT_TRUE(WinIsPathGone(file));
}

}  // namespace
