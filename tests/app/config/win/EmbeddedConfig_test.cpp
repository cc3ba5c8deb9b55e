// tallymond.exe under Wine: which configuration source a run takes.
#include <gtest/gtest.h>

#include <windows.h>
#include <zlib.h>

#include <filesystem>

#include "support/TestSupport.h"

namespace {

// Writes text as a gzip file at path; if it cannot be opened, the ASSERT_NE fails the test and
// leaves only this helper.
void WriteGzip(const std::string& path, const std::string& text) {
    gzFile f = gzopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
    gzclose(f);
}

// Each test runs its own copy of the built tallymond.exe in its own temporary folder, so a ".cxz"
// placed beside the copy reaches only that test.
class EmbeddedConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string built = std::string(TM_BINARY_DIR) + "/scanner/app/tallymond.exe";
        m_Exe = m_Dir.File("tallymond.exe");
        std::filesystem::copy_file(built, m_Exe);
        m_Log = m_Dir.File("scan");
    }
    // Every run gets a "-l:" option naming m_Log, so its log is found at m_Log plus ".log".
    DWORD RunHere(const std::string& args) {
        return tmtest::RunProgram(m_Exe, args + " \"-l:" + m_Log + "\"");
    }
    tmtest::TempDir m_Dir;
    std::string m_Exe;
    std::string m_Log;
};

TEST_F(EmbeddedConfigTest, EmbeddedConfigurationWithoutCxzOrCfg) {
    EXPECT_EQ(RunHere(""), 0u);
    std::string log = tmtest::ReadFileText(m_Log + ".log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.find("Error: "), std::string::npos) << log;
    // A -cfg: naming no file is an error, not a scan with the embedded one.
    EXPECT_EQ(RunHere("-cfg:Z:\\no\\such.cxz"), static_cast<DWORD>(-1));
}

TEST_F(EmbeddedConfigTest, CxzBesideTheProgramIsReadInstead) {
    // A ".cxz" that is not gzip makes the run fail with -1, which shows the file named after the
    // program was read; a valid gzip document then lets the run succeed.
    tmtest::WriteFileText(m_Exe + ".cxz", "not a gzip file");
    EXPECT_EQ(RunHere(""), static_cast<DWORD>(-1));
    WriteGzip(m_Exe + ".cxz", "<configurationdata><cfgCollectData value=\"0x02\"/>"
                              "<cfgFlags value=\"0x08\"/></configurationdata>");
    EXPECT_EQ(RunHere(""), 0u);
}

TEST_F(EmbeddedConfigTest, CfgOptionNamesTheDocument) {
    std::string doc = m_Dir.File("my.cxz");
    WriteGzip(doc, "<configurationdata><cfgScannerCmdLine>-log:loud</cfgScannerCmdLine></configurationdata>");
    // The configured arguments are parsed: the bad log level shows the document was read.
    EXPECT_EQ(RunHere("\"-cfg:" + doc + "\""), static_cast<DWORD>(-1));
    WriteGzip(doc, "<configurationdata><cfgScannerCmdLine>-nosuchoption</cfgScannerCmdLine></configurationdata>");
    // An unknown option in the configured command line gives exit code 3, and a document with
    // unclosed XML gives -99.
    EXPECT_EQ(RunHere("\"-cfg:" + doc + "\""), 3u);
    WriteGzip(doc, "<configurationdata><broken>");
    EXPECT_EQ(RunHere("\"-cfg:" + doc + "\""), static_cast<DWORD>(-99));
}

}  // namespace
