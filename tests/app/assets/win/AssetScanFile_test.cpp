// Writes a scan file from asset fields whose sources the native test
// AssetFieldsWine seeded (registry in both views, environment, text files)
// plus WMI; the native side reads the file back. Skipped when run alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/assets/AssetFieldRecord.h"
#include "app/config/ScanCmdLine.h"
#include "app/config/ScanConfiguration.h"
#include "app/scanfile/ScanMachine.h"
#include "app/scanfile/ScannerXmlSaver.h"
#include "core/DataFile.h"
#include "core/HwDefinitions.h"

namespace {

enum { kUpper = 0, kFromEnd = 1, kDeleteInvalid = 2 };

CAssetFieldRecord Field(uint32_t kind, int32_t stdId, uint16_t width = 255) {
    CAssetFieldRecord r;
    r.m_Kind = kind;
    r.m_StdId = stdId;
    r.m_MaxWidth = width;
    r.m_ExtractDefault = "DEFAULT";
    return r;
}

CAssetFieldRecord Registry(int32_t stdId, const std::string& reference) {
    CAssetFieldRecord r = Field(CAssetFieldRecord::kRegistry, stdId);
    r.m_Parameter = reference;
    return r;
}

CAssetFieldRecord Wmi(int32_t stdId, const std::string& query, std::initializer_list<const char*> properties) {
    CAssetFieldRecord r = Field(CAssetFieldRecord::kWMI, stdId);
    r.m_WmiQuery = query;
    r.m_WmiNamespace = "root\\cimv2";
    r.m_WmiPropertySeparator = "|";
    r.m_WmiInstanceSeparator = ";";
    r.m_WmiTimeOut = 30;
    for (const char* p : properties) r.m_WmiProperties.push_back(p);
    return r;
}

TEST(AssetScanFile, SeededSourcesLandInTheScanFile) {
    const char* outDir = getenv("TM_ASSET_SCAN_DIR");
    if (!outDir) GTEST_SKIP() << "the native test AssetFieldsWine seeds the sources and runs this";
    if (g_HwDefinitions.GetAll().GetCount() == 0) {
        ASSERT_TRUE(CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
    }

    const std::string key = "HKEY_LOCAL_MACHINE\\Software\\TmAssetTest\\";
    CScanConfiguration config;
    std::vector<CAssetFieldRecord>& f = config.m_AssetFields;
    f.push_back(Registry(0x15FB, "32:" + key + "Only32"));   // hwAssetTag
    f.back().m_ExtractFlags.SetBit(kUpper);
    f.push_back(Registry(0x144C, "64:" + key + "Only64"));   // hwWebBrowser
    f.push_back(Registry(0x144D, "3264:" + key + "Only64"));
    f.push_back(Registry(0x144E, "6432:" + key + "Both"));
    f.push_back(Registry(0x144F, "3264:" + key + "Both"));
    f.push_back(Registry(0x1451, "64:" + key + "BinVal"));
    f.push_back(Registry(0x1459, "32:" + key + "Sub\\\\Name\\With\\Slash"));
    f.push_back(Registry(0x1456, "32:" + key + "Only64"));   // missing in this view: default
    f.push_back(Field(CAssetFieldRecord::kEnvironment, 0x1452, 20));
    f.back().m_Parameter = "TMASSETENV";
    f.back().m_ReplaceChar = '-';
    f.push_back(Field(CAssetFieldRecord::kFileExtract, 0x1453));
    f.back().m_FileName = "%TMASSETDIR%\\utf8.txt";
    f.back().m_SearchText = "Owner:";
    f.push_back(Field(CAssetFieldRecord::kFileExtract, 0x1454, 4));
    f.back().m_FileName = "%TMASSETDIR%\\utf16.txt";
    f.back().m_SearchText = "Serial=";
    f.back().m_ExtractFlags.SetBit(kFromEnd);
    f.push_back(Wmi(0x1457, "SELECT * FROM Win32_BIOS", {"Manufacturer", "SMBIOSBIOSVersion"}));
    f.push_back(Wmi(0x145B, "SELECT * FROM Win32_Processor", {"Manufacturer", "NumberOfLogicalProcessors"}));
    f.back().m_WmiFlags.SetBit(0);  // every instance
    f.push_back(Wmi(0x145C, "SELECT * FROM Win32_Processor", {"Name"}));
    f.back().m_MaxWidth = 6;
    f.back().m_ExtractFlags.SetBit(kUpper);
    f.back().m_ExtractFlags.SetBit(kDeleteInvalid);

    CQSEScanCmdLine cmdLine{{"tallymond"}};
    CScanMachine machine(cmdLine, config);
    machine.ConstructAssets();
    ASSERT_EQ(WriteScanFile(std::string(outDir) + "\\assets.xsf", machine, config), 0);
}

}  // namespace
