/*
 * Checks that a directory symlink planted at the save folder's name is rejected, together with any
 * path below it, and that TakeUniqueSaveFolder then picks a numbered name that is no link.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/scanfile/ScanMachine.h"
#include "support/TestSupport.h"

namespace {

// A link planted where the save folder would go must not redirect it.
TEST(ScanMachineLinks, SaveFolderNeverFollowsALink) {
    tmtest::TempDir dir;
    std::string elsewhere = dir.File("elsewhere");
    std::filesystem::create_directory(elsewhere);
    std::string planted = dir.File("save");
    std::filesystem::create_directory_symlink(elsewhere, planted);
    EXPECT_FALSE(IsGoodDirectory(planted));
    EXPECT_FALSE(IsGoodDirectory(planted + "/below"));
    std::string folder;
    EXPECT_EQ(CScanMachine::TakeUniqueSaveFolder(planted, folder), 0);
    // The link holds the plain name, so the first numbered suffix is the one taken.
    EXPECT_EQ(folder, planted + ".001");
    EXPECT_FALSE(std::filesystem::is_symlink(folder));
}

}  // namespace
