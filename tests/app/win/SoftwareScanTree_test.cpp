// The software walk of a real folder through the scanner's own classes, with
// the scan file written from it. The native fixture-tree test builds the tree,
// runs this under Wine and compares the file with what the system's tools list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/ConfigDocumentReader.h"
#include "app/ScanCmdLine.h"
#include "app/ScanConfiguration.h"
#include "app/ScanMachine.h"
#include "app/ScannerXmlSaver.h"
#include "core/DataFile.h"
#include "core/FileCompressOutputStream.h"
#include "core/HwDefinitions.h"
#include "swscan/QSESoftwareScanStatus.h"
#include "support/TestSupport.h"

namespace {

TEST(SoftwareScanTree, WritesTheScanFileOfTheNamedTree) {
    const char* tree = std::getenv("TM_SWSCAN_TREE");
    const char* xsf = std::getenv("TM_SWSCAN_XSF");
    const char* cfg = std::getenv("TM_SWSCAN_CFG");
    if (!tree || !xsf || !cfg) GTEST_SKIP() << "run by the native fixture-tree test";
    if (g_HwDefinitions.GetAll().GetCount() == 0) {
        ASSERT_TRUE(CDataFile().ReadHwDefinitions(
            tmtest::WindowsPath(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt")));
    }
    std::unique_ptr<CScanConfiguration> config;
    ASSERT_EQ(LoadConfigurationDocument(cfg, config), 0);
    config->BuildStoredFileMatchers();
    CQSEScanCmdLine cmdLine{{"tallymond"}};
    cmdLine.m_ScanPaths = tree;
    CScanMachine machine(cmdLine, *config);
    machine.UpdateDirectoryScanList();

    tmtest::TempDir dir;
    const std::string container = dir.File("records.scx");
    CQSESoftwareScanStatus status(machine, *config);
    {
        CFileCompressOutputStream out(container);
        ASSERT_TRUE(out.IsOk());
        status.SetOutputStream(&out);
        int32_t steps = 0;
        while (status.ScanFile() == 0) ASSERT_LT(++steps, 1000000);
        status.SetOutputStream(nullptr);
        ASSERT_TRUE(out.Close());
    }
    ASSERT_EQ(WriteScanFile(xsf, machine, *config, container, &status), 0);
}

}  // namespace
