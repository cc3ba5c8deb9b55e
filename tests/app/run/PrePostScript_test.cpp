#include <gtest/gtest.h>

#include "app/run/PrePostScript.h"

namespace {

TEST(PrePostScript, OnlyLinesWithANameBeforeTheFirstEqualsBecomeCustomData) {
    const std::vector<std::string> lines = {"OWNER=Finance", "no equals here", "=value without name", "A=b=c",
                                            " Spaced = kept ", "EMPTY="};
    CPrePostScript::CustomData want = {{"OWNER", "Finance"}, {"A", "b=c"}, {" Spaced ", " kept "}, {"EMPTY", ""}};
    EXPECT_EQ(CPrePostScript::ParseCustomData(lines), want);
}

template <size_t N>
std::string Bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

std::string Wide(const std::string& ascii, bool bigEndian) {
    std::string bytes;
    for (char c : ascii) bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
}

TEST(PrePostScript, OutputLinesSurviveNulBytesAndWideText) {
    const std::vector<std::string> three = {"a=1", "b=two", "c=3"};
    const std::string text = "a=1\r\nb=two\r\nc=3";
    struct Case {
        const char* what;
        std::string output;
        std::vector<std::string> want;
    } cases[] = {
        {"plain", text, three},
        {"NUL inside a value", Bytes("a=1\r\nn=x\0y\r\nz=2"), {"a=1", "n=xy", "z=2"}},
        {"NUL at a line start", Bytes("\0a=1\n\0\0\nb=2"), {"a=1", "b=2"}},
        {"little endian with a mark", "\xFF\xFE" + Wide(text, false), three},
        {"big endian with a mark", "\xFE\xFF" + Wide(text, true), three},
        {"little endian without a mark", Wide(text, false), three},
        {"little endian, odd length", Wide(text, false) + "x", three},
        {"wide text beyond ASCII", "\xFF\xFE" + Bytes("n\0=\0\xE4\0"), {"n=\xE4"}},
        {"empty", "", {}},
        {"a mark only", "\xFF\xFE", {}},
        // Tools that print narrow and wide text in turn: each line keeps its own form.
        {"narrow, wide from an odd offset, narrow",
         "first=1\r\n" + Wide("a=1\r\nb=the wide stretch\r\n", false) + "last=9\r\n",
         {"first=1", "a=1", "b=the wide stretch", "last=9"}},
        {"narrow, big endian from an odd offset, narrow", "first=1\r\n" + Wide("a=1\r\n", true) + "last=9\r\n",
         {"first=1", "a=1", "last=9"}},
        {"a mark in the middle", "x=1\n\xFF\xFE" + Wide("w=\xE4\n", false) + "y=3\n", {"x=1", "w=\xE4", "y=3"}},
        {"wide, then narrow without an end", Wide("a=1\r\n", false) + "b=2", {"a=1", "b=2"}},
    };
    for (const Case& c : cases) EXPECT_EQ(CPrePostScript::OutputLines(c.output), c.want) << c.what;
}

TEST(PrePostScript, NoFolderOrMissingScriptRunsNothing) {
    std::vector<std::string> lines;
    EXPECT_EQ(CPrePostScript::Run("", true, lines), 0);
    EXPECT_EQ(CPrePostScript::Run("/no/such/scripts/folder", false, lines), 0);
    EXPECT_TRUE(lines.empty());
}

}  // namespace

#include <cstdio>
#include <filesystem>

#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/ScanLogger.h"
#include "support/TestSupport.h"

namespace {

// Logging into a scratch console, so a test can read what the step said.
class ScriptStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Console = tmpfile();
        ASSERT_NE(m_Console, nullptr);
        StartLogging(true, m_Console);
        tmtest::WriteFileText(m_Dir.File("postscan.cmd"), "@echo OWNER=Finance\r\n");
    }
    void TearDown() override {
        StopLogging();
        fclose(m_Console);
    }
    std::string Logged() {
        fflush(m_Console);
        rewind(m_Console);
        std::string text;
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, m_Console)) > 0) text.append(buf, n);
        return text;
    }
    // With its separator, which the step would otherwise add in the Windows form.
    std::string Folder() const { return (m_Dir.Path() / "").string(); }
    // The step's announcement, by text or, without a catalogue, by id.
    bool Announced() {
        std::string text = Logged();
        return text.find("running post-scan scripts") != std::string::npos ||
               text.find("msg_scn_action_postscan") != std::string::npos;
    }
    FILE* m_Console = nullptr;
    tmtest::TempDir m_Dir;
};

TEST_F(ScriptStepTest, ScriptTheUserMayNotReadIsNotRun) {
    std::vector<std::string> lines;
    auto denied = [](const std::string&, uint32_t& error) {
        error = 5;
        return CPrePostScript::EScriptState::kAccessDenied;
    };
    EXPECT_EQ(CPrePostScript::Run(Folder(), false, lines, denied), 0);
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(Announced());
}

TEST_F(ScriptStepTest, WorkingDirectoryIsRestoredAfterTheScript) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::vector<std::string> lines;
    CPrePostScript::Run(Folder(), false, lines);
    EXPECT_EQ(std::filesystem::current_path(), before);
    EXPECT_TRUE(Announced());
}

TEST(PrePostScript, EachPairIsOneCustomDataInstance) {
    if (g_HwDefinitions.GetAll().GetCount() == 0) {
        ASSERT_TRUE(CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
    }
    CHwRoot store;
    CPrePostScript::AddCustomData(store,
                                  CPrePostScript::ParseCustomData({"OWNER=Finance", "=x", "plain", "A=B=C"}));
    EXPECT_EQ(store.GetInstanceCount(0x182B), 2);
    const CHwIndex first = CHwIndex::Single(0), second = CHwIndex::Single(1);
    EXPECT_EQ(store.GetValueText(0x182B, &first), "OWNER");
    EXPECT_EQ(store.GetValueText(0x182C, &first), "Finance");
    EXPECT_EQ(store.GetValueText(0x182B, &second), "A");
    EXPECT_EQ(store.GetValueText(0x182C, &second), "B=C");
}

}  // namespace
