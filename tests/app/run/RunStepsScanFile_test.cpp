// What the run's own steps put into the data store reaches the scan file's
// hardware data: the post-scan script's pairs and the masked command line.
#include <gtest/gtest.h>

#include <chrono>

#include "app/config/ConfigDocumentReader.h"
#include "app/config/ScanCmdLine.h"
#include "app/config/ScanConfiguration.h"
#include "app/run/PrePostScript.h"
#include "app/scanfile/ScanInfo.h"
#include "app/scanfile/ScanMachine.h"
#include "app/scanfile/ScannerXmlSaver.h"
#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "support/TestSupport.h"

namespace {

TEST(RunStepsScanFile, ScriptPairsAndMaskedCommandLineAreHardwareData) {
    if (g_HwDefinitions.GetAll().GetCount() == 0) {
        ASSERT_TRUE(CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
    }
    CQSEScanCmdLine cmdLine{{"tallymond"}};
    CScanConfiguration config;
    tmtest::TempDir dir;
    CScanMachine machine(cmdLine, config);
    CScanInfo::Add(machine.GetHwRoot(), {"tallymond.exe", "-p:ftp://scan:s3cret@host/in"}, "", 0);
    CPrePostScript::AddCustomData(machine.GetHwRoot(), CPrePostScript::ParseCustomData({"OWNER=Finance"}));
    const std::string path = dir.File("local$.xsf");
    ASSERT_EQ(WriteScanFile(path, machine, config), 0);

    std::string xml = tmtest::ReadGzipText(path);
    size_t begin = xml.find("<hardwaredata"), end = xml.find("</hardwaredata>");
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    std::string hardware = xml.substr(begin, end - begin);
    EXPECT_NE(hardware.find("hwAssetCustomDataName"), std::string::npos);
    EXPECT_NE(hardware.find(">OWNER<"), std::string::npos);
    EXPECT_NE(hardware.find(">Finance<"), std::string::npos);
    EXPECT_NE(hardware.find("ftp://***:***@host/in"), std::string::npos);
    EXPECT_EQ(xml.find("s3cret"), std::string::npos);
}

// The scan file's copy of the configuration reads back to the configuration's
// values: multi-line texts keep every line, unindented; control characters are
// dropped; a URL's user and password never reach the file.
TEST(RunStepsScanFile, ConfigurationCopyReadsBackAndHoldsNoUrlPassword) {
    if (g_HwDefinitions.GetAll().GetCount() == 0) {
        ASSERT_TRUE(CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
    }
    CQSEScanCmdLine cmdLine{{"tallymond"}};
    CScanConfiguration config;
    config.m_OverrideIni = "[exclude]\nfile=*.tmp\n\n[include]\n  dir=C:\\Tools\n";
    config.m_Description = "Office\n\nsecond\x01 line";
    config.m_ScannerCmdLine = "-force -o:http://user:password@host/in";
    config.m_PCSavePath = "https://user:password@host/scans";
    tmtest::TempDir dir;
    CScanMachine machine(cmdLine, config);
    const std::string path = dir.File("copy.xsf");
    ASSERT_EQ(WriteScanFile(path, machine, config), 0);

    const std::string xml = tmtest::ReadGzipText(path);
    EXPECT_EQ(xml.find("password"), std::string::npos);
    const size_t begin = xml.find("<configurationdata"), end = xml.find("</configurationdata>");
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    std::unique_ptr<CScanConfiguration> back;
    ASSERT_EQ(LoadConfigurationText(xml.substr(begin, end + 20 - begin), back), 0);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_OverrideIni, config.m_OverrideIni);
    EXPECT_EQ(back->m_Description, "Office\n\nsecond line");
    EXPECT_EQ(back->m_ScannerCmdLine, "-force -o:http://***:***@host/in");
    EXPECT_EQ(back->m_PCSavePath, "https://***:***@host/scans");
}

// Seconds to add count script pairs and save the scan file; the file's text.
double AddAndSave(int count, std::string& xml) {
    CQSEScanCmdLine cmdLine{{"tallymond"}};
    CScanConfiguration config;
    tmtest::TempDir dir;
    CScanMachine machine(cmdLine, config);
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) lines.push_back("name" + std::to_string(i) + "=value" + std::to_string(i));
    const auto start = std::chrono::steady_clock::now();
    CPrePostScript::AddCustomData(machine.GetHwRoot(), CPrePostScript::ParseCustomData(lines));
    const std::string path = dir.File("local$.xsf");
    EXPECT_EQ(WriteScanFile(path, machine, config), 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    xml = tmtest::ReadGzipText(path);
    return seconds;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Eight times the pairs may take about eight times as long, not sixty-four.
TEST(RunStepsScanFile, ManyScriptPairsSaveInLinearTime) {
    if (g_HwDefinitions.GetAll().GetCount() == 0) {
        ASSERT_TRUE(CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
    }
    std::string xml;
    AddAndSave(500, xml);  // warms the allocator and the caches
    const double small = AddAndSave(1000, xml);
    const double large = AddAndSave(8000, xml);
    EXPECT_EQ(Count(xml, "</hwAssetCustomDataName>"), 8000u);
    EXPECT_NE(xml.find(">name0</hwAssetCustomDataName>"), std::string::npos);
    const size_t last = xml.find(">name7999</hwAssetCustomDataName>");
    ASSERT_NE(last, std::string::npos);
    EXPECT_NE(xml.find(">value7999</hwAssetCustomDataValue>", last), std::string::npos);
    EXPECT_LT(large, 24 * small + 0.5) << "1,000 pairs " << small << " s, 8,000 pairs " << large << " s";
}

}  // namespace
