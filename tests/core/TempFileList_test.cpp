#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/TempFileList.h"
#include "support/TestSupport.h"

namespace {

std::vector<std::string> g_Calls;

TEST(TempFileList, WithoutApplicationRemovingDeletesOnlyWhenAsked) {
    g_pfnAddTempFile = nullptr;
    g_pfnRemoveTempFile = nullptr;
    tmtest::TempDir dir;
    std::string path = (dir.Path() / "unprelinked.tmp").string();
    tmtest::WriteFileText(path, "x");
    RegisterTempFile(path);
    UnregisterTempFile(path, false);
    EXPECT_TRUE(std::filesystem::exists(path));
    UnregisterTempFile(path, true);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(TempFileList, InstalledFunctionsReceiveEveryCall) {
    g_Calls.clear();
    g_pfnAddTempFile = [](const std::string& p) { g_Calls.push_back("add " + p); };
    g_pfnRemoveTempFile = [](const std::string& p, bool del) { g_Calls.push_back((del ? "delete " : "keep ") + p); };
    RegisterTempFile("a");
    UnregisterTempFile("a", true);
    UnregisterTempFile("b", false);
    g_pfnAddTempFile = nullptr;
    g_pfnRemoveTempFile = nullptr;
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"add a", "delete a", "keep b"}));
}

}  // namespace
