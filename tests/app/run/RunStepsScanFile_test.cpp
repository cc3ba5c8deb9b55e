// What the run's own steps put into the data store reaches the scan file's
// hardware data: the post-scan script's pairs and the masked command line.
#include <gtest/gtest.h>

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

}  // namespace
