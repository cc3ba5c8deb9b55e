/*
 * Tests CPrePostScript. Custom-data lines split at their first '=' with the spaces kept, and lines
 * with no name before the '=' are dropped. Running with an empty or nonexistent scripts folder
 * returns 0 and adds no output lines.
 */
#include <gtest/gtest.h>

#include "app/PrePostScript.h"

namespace {

TEST(PrePostScript, OnlyLinesWithANameBeforeTheFirstEqualsBecomeCustomData) {
    // "A=b=c" shows the split at the first '=', and "EMPTY=" shows that an empty value is kept.
    const std::vector<std::string> lines = {"OWNER=Finance", "no equals here", "=value without name", "A=b=c",
                                            " Spaced = kept ", "EMPTY="};
    CPrePostScript::CustomData want = {{"OWNER", "Finance"}, {"A", "b=c"}, {" Spaced ", " kept "}, {"EMPTY", ""}};
    EXPECT_EQ(CPrePostScript::ParseCustomData(lines), want);
}

TEST(PrePostScript, NoFolderOrMissingScriptRunsNothing) {
    std::vector<std::string> lines;
    EXPECT_EQ(CPrePostScript::Run("", true, lines), 0);
    EXPECT_EQ(CPrePostScript::Run("/no/such/scripts/folder", false, lines), 0);
    EXPECT_TRUE(lines.empty());
}

}  // namespace
