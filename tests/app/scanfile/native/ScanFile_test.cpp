// Writes a scan file and checks it with the system's own tools.
#include <gtest/gtest.h>

#include "app/config/ScanCmdLine.h"
#include "app/config/ScanConfiguration.h"
#include "app/scanfile/ScanMachine.h"
#include "app/scanfile/ScannerXmlSaver.h"
#include "app/scanfile/TempStorage.h"
#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "support/TestSupport.h"

namespace {

// Hardware definition ids; the values set through them are looked for by the script under
// hwAssetTag, hwLocaleName and hwMountPointMountedTo.
constexpr int32_t kIdAssetTag = 0x15FB;
constexpr int32_t kIdLocaleCodePage = 0x16C7;
constexpr int32_t kIdLocaleName = 0x13C2;
constexpr int32_t kIdMountPointVolumeMedia = 0x105B;
constexpr int32_t kIdMountPointMountedTo = 0x105E;

// Skips when any of the four external tools is missing. The hardware definitions are loaded only
// if the global table is still empty, so one load serves the whole process.
struct ScanFile : ::testing::Test {
    void SetUp() override {
        for (const char* tool : {"gzip", "xmllint", "file", "python3"})
            if (!tmtest::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
        if (g_HwDefinitions.GetAll().GetCount() == 0) {
            ASSERT_TRUE(
                CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
        }
    }
    CQSEScanCmdLine cmdLine{{"tallymond"}};
    CScanConfiguration config;
    tmtest::TempDir dir;
};

// Fills the hardware store and temporary storage, writes two scan files, then checks them with
// gzip, xmllint, file and a Python script.
TEST_F(ScanFile, GzipXmlWithStoredValues) {
    CScanMachine machine(cmdLine, config);
    CHwRoot& store = machine.GetHwRoot();
    ASSERT_TRUE(store.SetString(kIdAssetTag, nullptr, "PC 1234"));
    store.AddInt(kIdLocaleCodePage, nullptr, 1252);
    store.AddEnum(kIdLocaleName, nullptr, 1033);
    for (const char* drive : {"C:\\", "D:\\"}) {
        // Each NewInstance gives an index under which this drive's values are added; the two
        // drives must come back as two hwMountPoints_value elements.
        std::unique_ptr<CHwIndex> index = store.NewInstance(kIdMountPointVolumeMedia, nullptr);
        ASSERT_NE(index, nullptr);
        store.AddEnum(kIdMountPointVolumeMedia, index.get(), 1);
        store.AddString(kIdMountPointMountedTo, index.get(), drive);
    }
    // "out <1>\r\n" is 9 bytes, which the script expects as size; the '<' must be escaped in the
    // text contents.
    ASSERT_EQ(machine.GetTempStorage().StoreText(kStoredSystemCommand, "ipconfig /all", "C:\\", "out <1>\r\n"), 0);
    const uint8_t binary[] = {0x00, 0xFF, 0x41};
    // Three raw bytes are expected back as istext "0", size "3" and hex "00FF41".
    ASSERT_EQ(machine.GetTempStorage().StoreBuffer(kStoredFile, "C:\\boot.bin", "", binary, sizeof binary), 0);
    const std::string path = dir.File("local$.xsf");
    ASSERT_EQ(WriteScanFile(path, machine, config), 0);
    // A second scan file of the same run: the same entries, the log once.
    const std::string second = dir.File("second.xsf");
    ASSERT_EQ(WriteScanFile(second, machine, config), 0);

    std::string out;
    EXPECT_EQ(tmtest::RunCommand("gzip -t '" + path + "'"), 0);
    EXPECT_EQ(tmtest::RunCommand("zcat '" + path + "' | xmllint --noout -"), 0);
    ASSERT_EQ(tmtest::RunCommand("file '" + path + "'", &out), 0);
    // file must report an inner name containing PC_1234.xml, the asset tag with its space turned
    // into an underscore.
    EXPECT_NE(out.find("PC_1234.xml"), std::string::npos) << out;

    // Checks CRLF line endings, the declaration followed by a blank line, the root's attribute
    // order and children, the stored entries in both files, the hardware values and a four-space
    // indent for configuration data.
    const std::string script = R"PY(
import gzip, sys, xml.etree.ElementTree as ET
raw = gzip.open(sys.argv[1]).read().decode('utf-8')
lines = raw.split('\r\n')
assert lines[0] == '<?xml version="1.0" encoding="UTF-8" ?>', lines[0]
assert lines[1] == '', lines[1]
assert lines[2].startswith('<inventory '), lines[2]
root = ET.fromstring(raw.encode('utf-8'))
assert root.tag == 'inventory'
assert list(root.attrib.items()) == [('codepage', '1252'), ('locale', 'English (United States)'),
    ('fsfmajorver', '7'), ('fsfminorver', '6')], root.attrib
assert [c.tag for c in root] == ['hardwaredata', 'storedfiles', 'configurationdata'], [c.tag for c in root]
for scan in (root, ET.fromstring(gzip.open(sys.argv[2]).read())):
    stored = scan.find('storedfiles').findall('storedfile')
    assert [(s.get('type'), s.get('name')) for s in stored] == [
        ('systemcommand', 'ipconfig /all'), ('storedfile', 'C:\\boot.bin'), ('scanlogfile', 'Log file')], stored
    cmd, binary = stored[0], stored[1]
    assert list(cmd.attrib.items()) == [('type', 'systemcommand'), ('name', 'ipconfig /all'), ('size', '9'),
        ('istext', '1'), ('istruncated', '0'), ('dir', 'C:\\')], cmd.attrib
    assert cmd.find('contents').get('encoding') == 'text' and cmd.find('contents').text.strip() == 'out <1>'
    assert binary.get('istext') == '0' and binary.get('size') == '3' and binary.get('dir') == ''
    assert binary.find('contents').get('encoding') == 'hex' and binary.find('contents').text.strip() == '00FF41'

hw = root.find('hardwaredata')
tags = [e for e in hw.iter('hwAssetTag')]
assert len(tags) == 1 and tags[0].text == 'PC 1234' and tags[0].get('type') == 'attrib'
name = next(hw.iter('hwLocaleName'))
assert name.get('value') == '1033' and name.text == 'English (United States)'
mounted = [e.text for e in hw.iter('hwMountPointMountedTo')]
assert mounted == ['C:\\', 'D:\\'], mounted
values = hw.find('hwDiskData').find('hwMountPoints').findall('hwMountPoints_value')
assert len(values) == 2 and all(v.get('type') == 'shell_value' for v in values)
cfg = root.find('configurationdata')
major = [l for l in lines if '<cfgMajorVersion ' in l][0]
assert major.startswith('    <'), major
assert cfg.get('type') == 'shell' and cfg.find('cfgMajorVersion') is not None
print('ok')
)PY";
    tmtest::WriteFileText(dir.File("check.py"), script);
    // 2>&1 sends Python's assertion messages into out, which is printed when the check fails.
    const std::string check = "python3 '" + dir.File("check.py") + "' '" + path + "' '" + second + "' 2>&1";
    ASSERT_EQ(tmtest::RunCommand(check, &out), 0) << out;
}

}  // namespace
