/*
 * Tests how CScanMachine names and places its scan and log files and how it prepares save folders.
 * File names come from the asset tag set in the machine's CHwRoot, cleaned of characters and
 * device names a file system would not take, or else from the configured default. Folders are
 * joined with the separator that a URL, a UNC path or a folder ending in a double-byte character
 * needs. Other tests swap the global file-system hooks for recorders, restore them before
 * checking, and look at what IsGoodDirectory and TakeUniqueSaveFolder asked for.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/config/ScanCmdLine.h"
#include "app/config/ScanConfiguration.h"
#include "app/run/RunStateChannel.h"
#include "app/scanfile/ScanMachine.h"
#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwRoot.h"
#include "core/OSUtils.h"
#include "core/TempFileList.h"
#include "support/DoubleByteCodePage.h"
#include "support/TestSupport.h"

namespace {

constexpr int32_t kIdAssetTag = 0x15FB;

void LoadShippedDefinitions() {
    if (g_HwDefinitions.GetAll().GetCount() > 0) return;
    ASSERT_TRUE(CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
}

struct MachineFixture : ::testing::Test {
    void SetUp() override { LoadShippedDefinitions(); }
    CQSEScanCmdLine cmdLine{{"tallymond"}};
    CScanConfiguration config;
};

TEST_F(MachineFixture, OffsiteNameFromAssetTag) {
    // The tag is trimmed, and blanks, ":", "*", "?", "/" and "." inside it become "_". With no tag
    // the default name is used, and with neither the name is empty and no error is returned.
    // Device names, matched without regard to case, get "_" appended. "COM10" is not a device name
    // and stays as it is, and "LPT1.txt" loses its dot, so it needs no "_" either.
    struct Case {
        const char* tag;
        const char* defaultName;
        const char* expected;
    } cases[] = {
        {"  PC 12/3.4 ", "dflt", "PC_12_3_4.xsf"},
        {"", "dflt", "dflt.xsf"},
        {"", "", ""},
        {"a:b*c?d", "", "a_b_c_d.xsf"},
        // A device's name would send the scan to the device.
        {"CON", "", "CON_.xsf"},
        {" com1 ", "", "com1_.xsf"},
        {"", "nul", "nul_.xsf"},
        {"LPT1.txt", "", "LPT1_txt.xsf"},
        {"COM10", "", "COM10.xsf"},
    };
    for (const Case& c : cases) {
        // The last machine left its asset tag in the run state.
        CRunStateChannel::DeleteInstance();
        CScanMachine machine(cmdLine, config);
        // This is set after the machine is built, since GetScanFileName reads the configuration
        // when it is called.
        config.m_DefaultScanFileName = c.defaultName;
        if (*c.tag) {
            ASSERT_TRUE(machine.GetHwRoot().SetString(kIdAssetTag, nullptr, c.tag));
        }
        std::string name;
        EXPECT_EQ(machine.GetScanFileName(name, 0), 0);
        EXPECT_EQ(name, c.expected) << c.tag;
        EXPECT_EQ(machine.HasAssetTag(), *c.tag != 0);
    }
}

TEST_F(MachineFixture, OffsiteDestination) {
    // URL folders get "/" and UNC folders get "\", with no second separator after an existing one.
    // The command-line name is used only with source 1. ".xsf" is added unless the name already
    // ends in it, and that check is case-sensitive: "given.XSF" becomes "given.XSF.xsf".
    struct Case {
        const char* folder;
        const char* cmdName;
        uint32_t source;
        const char* expected;
    } cases[] = {
        {"ftp://host/in", "", 0, "ftp://host/in/PC1.xsf"},
        {"https://host/in/", "", 0, "https://host/in/PC1.xsf"},
        {"\\\\server\\share", "", 0, "\\\\server\\share\\PC1.xsf"},
        {"\\\\server\\share\\", "given.xsf", 1, "\\\\server\\share\\given.xsf"},
        {"\\\\server\\share\\", "given.XSF", 1, "\\\\server\\share\\given.XSF.xsf"},
        {"\\\\server\\share\\", "given.xsf", 0, "\\\\server\\share\\PC1.xsf"},
    };
    for (const Case& c : cases) {
        CScanMachine machine(cmdLine, config);
        machine.GetHwRoot().SetString(kIdAssetTag, nullptr, "PC1");
        config.m_PCSavePath = c.folder;
        config.m_AssetNumberSource = c.source;
        cmdLine.m_ScanFileName = c.cmdName;
        std::string path;
        EXPECT_EQ(machine.GetOffsiteScanFilePath(path, 0), 0);
        EXPECT_EQ(path, c.expected) << c.folder << " " << c.cmdName;
    }
    std::string path;
    cmdLine.m_ScanFileName.clear();
    config.m_PCSavePath = "ftp://host/in";
    CScanMachine machine(cmdLine, config);
    machine.GetHwRoot().SetString(kIdAssetTag, nullptr, "PC1");
    // Passing 1 instead of 0 gives the ".dsf" extension in place of ".xsf".
    machine.GetOffsiteScanFilePath(path, 1);
    EXPECT_EQ(path, "ftp://host/in/PC1.dsf");
}

TEST_F(MachineFixture, LogPathsFollowScanFileNames) {
    tmtest::TempDir dir;
    cmdLine.m_LocalScanFolder = dir.Path().string();
    config.m_PCSavePath = "ftp://host/in";
    config.m_Flags.SetBit(kCfgFlagSaveOffsite);
    CScanMachine machine(cmdLine, config);
    machine.GetHwRoot().SetString(kIdAssetTag, nullptr, "PC1");
    std::string local, offsite;
    // Each log path takes its scan file's name with ".log": "local$" for the local file and the
    // asset tag for the offsite one.
    EXPECT_EQ(machine.GetLogFilePaths(&local, &offsite), 0);
    EXPECT_EQ(local, CScanMachine::JoinPath(dir.Path().string(), "local$.log"));
    EXPECT_EQ(offsite, "ftp://host/in/PC1.log");
}

// Code page 932: 表 and ソ end in the byte 0x5C; a folder ending in one is
// still joined with a separator of its own, for the scan, its log and the
// offsite copy.
TEST_F(MachineFixture, FoldersEndingInADoubleByteCharacterAreJoinedBySeparators) {
    // For this scope, lead bytes are judged by code page 932, so the trailing 0x5C in hyou and so
    // is the second byte of a character and not a separator.
    const tmtest::ScopedLeadBytes codePage932(tmtest::IsLeadByte932);
    const std::string hyou = "\x95\x5C", so = "\x83\x5C";
    // The last pair shows that a real separator after the character is kept and not doubled.
    const std::pair<std::string, std::string> joins[] = {
        {"O:\\x\\" + hyou, "O:\\x\\" + hyou + "\\n"},
        {"C:\\" + so + "\\" + hyou, "C:\\" + so + "\\" + hyou + "\\n"},
        {"\\\\srv\\" + so, "\\\\srv\\" + so + "\\n"},
        {"O:\\x\\" + hyou + "\\", "O:\\x\\" + hyou + "\\n"},
    };
    for (const auto& [folder, joined] : joins) EXPECT_EQ(CScanMachine::JoinPath(folder, "n"), joined) << folder;

    cmdLine.m_LocalScanFolder = "O:\\x\\" + hyou;
    cmdLine.m_LocalScanFileName = "scan";
    cmdLine.m_OffsitePath = "O:\\z\\off" + so;
    config.m_Flags.SetBit(kCfgFlagSaveOffsite);
    CScanMachine machine(cmdLine, config);
    machine.GetHwRoot().SetString(kIdAssetTag, nullptr, "PC1");
    std::string local, offsite;
    EXPECT_EQ(machine.GetLocalScanFilePath(local, 0), 0);
    EXPECT_EQ(local, "O:\\x\\" + hyou + "\\scan.xsf");
    EXPECT_EQ(machine.GetOffsiteScanFilePath(offsite, 0), 0);
    EXPECT_EQ(offsite, "O:\\z\\off" + so + "\\PC1.xsf");
    EXPECT_EQ(machine.GetLogFilePaths(&local, &offsite), 0);
    EXPECT_EQ(local, "O:\\x\\" + hyou + "\\scan.log");
    EXPECT_EQ(offsite, "O:\\z\\off" + so + "\\PC1.log");
}

TEST_F(MachineFixture, DetectionStepsIdleWithoutHardware) {
    CScanMachine machine(cmdLine, config);
    int calls = 0;
    // The step is replaced by a counter that returns 7, so the result shows whether it ran.
    machine.m_DetectionStep = [&](int32_t) { ++calls; return 7; };
    config.m_CollectData.ClearBit(kCollectHardware);
    // With hardware collection off, the step is skipped and 0 comes back without a call.
    EXPECT_EQ(machine.RunDetectionStep(0), 0);
    EXPECT_EQ(calls, 0);
    config.m_CollectData.SetBit(kCollectHardware);
    EXPECT_EQ(machine.RunDetectionStep(0), 7);
}

TEST(IsGoodDirectory, CreatesMissingFolderAndLeavesNoTestFile) {
    tmtest::TempDir dir;
    std::string folder = dir.File("a/b");
    // Both the missing parent "a" and the folder "b" are made. The probe file is gone afterwards,
    // so the folder is empty.
    EXPECT_TRUE(IsGoodDirectory(folder));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_FALSE(IsGoodDirectory(""));
}

// The probe file is in the delete list while it exists, so that an interrupt
// between its creation and its removal still has it deleted at exit.
std::vector<std::pair<std::string, bool>> g_DeleteListCalls;

TEST(IsGoodDirectory, ProbeFileIsRegisteredInTheDeleteList) {
    tmtest::TempDir dir;
    g_DeleteListCalls.clear();
    AddTempFileFn oldAdd = g_pfnAddTempFile;
    RemoveTempFileFn oldRemove = g_pfnRemoveTempFile;
    // The recorder notes each added path and whether the file already exists at that moment.
    g_pfnAddTempFile = [](const std::string& path) {
        g_DeleteListCalls.push_back({path, std::filesystem::exists(path)});
    };
    g_pfnRemoveTempFile = [](const std::string& path, bool deleteFile) {
        g_DeleteListCalls.push_back({"-" + path, deleteFile});
        if (deleteFile) std::filesystem::remove(path);
    };
    const bool good = IsGoodDirectory(dir.Path().string());
    // The hooks are put back before any assertion, so a failing ASSERT cannot leave the recorders
    // in place for later tests.
    g_pfnAddTempFile = oldAdd;
    g_pfnRemoveTempFile = oldRemove;
    EXPECT_TRUE(good);
    // There is exactly one add and one remove: the probe is registered after it exists, then
    // removed with deleteFile true.
    ASSERT_EQ(g_DeleteListCalls.size(), 2u);
    const std::string probe = g_DeleteListCalls[0].first;
    EXPECT_TRUE(g_DeleteListCalls[0].second) << "registered once it exists";
    EXPECT_EQ(std::filesystem::path(probe).parent_path(), dir.Path());
    // The probe sits in the tested folder, and its name begins with "scd".
    EXPECT_EQ(std::filesystem::path(probe).filename().string().rfind("scd", 0), 0u) << probe;
    EXPECT_EQ(g_DeleteListCalls[1].first, "-" + probe);
    EXPECT_TRUE(g_DeleteListCalls[1].second);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// An existing save folder longer than the temporary-name call takes (the
// previous run's, read back from the run state) is good: the probe file is
// made by the system's own call in the long-path form. The stand-in keeps
// Windows' rule, which Wine does not: a plain path of MAX_PATH or more
// reaches no file.
std::vector<std::wstring> g_ProbedPaths;
// The real hook, kept so that the recorder can pass calls on to it.
CreateNewFileFn g_RealCreateNewFile = nullptr;

ENewFileResult RecordAndCreateAsWindows(const std::wstring& path) {
    g_ProbedPaths.push_back(path);
#ifdef _WIN32
    if (path.size() >= 260 && path.rfind(L"\\\\?\\", 0) != 0) return ENewFileResult::kRefused;
#endif
    return g_RealCreateNewFile(path);
}

TEST(IsGoodDirectory, ALongFolderIsProbedByItsLongForm) {
    tmtest::TempDir dir;
    // The two names alone are 300 characters, so the folder's path is past 260 characters whatever
    // the length of the temporary folder.
    const std::string folder = dir.File(std::string(200, 'f')) + "/" + std::string(100, 'g');
    ASSERT_TRUE(OSCreateFolders(folder));
    g_ProbedPaths.clear();
    g_RealCreateNewFile = g_pfnCreateNewFile;
    g_pfnCreateNewFile = RecordAndCreateAsWindows;
    const bool good = IsGoodDirectory(folder);
    g_pfnCreateNewFile = g_RealCreateNewFile;
    EXPECT_TRUE(good);
    // Exactly one create attempt is expected, so the long form must be used from the start and not
    // after a refusal.
    ASSERT_EQ(g_ProbedPaths.size(), 1u);
#ifdef _WIN32
    EXPECT_EQ(g_ProbedPaths[0].rfind(L"\\\\?\\", 0), 0u);
#endif
    SPathAttributes attributes;
    // Querying the probe path afterwards fails, so the probe was deleted.
    EXPECT_FALSE(g_pfnPathAttributes(g_ProbedPaths[0], attributes)) << "the probe file is gone";
}

}  // namespace

namespace {

// A save folder may be as long as the file system allows (the previous run's,
// from the run state): it is looked at and made by the system's own calls,
// in the long-path form. Windows' C runtime refuses that form in stat, which
// std::filesystem uses there.
std::vector<std::wstring> g_QueriedPaths;
// The real query, kept so that the recorder can pass each call on.
PathAttributesFn g_RealPathAttributes = nullptr;

bool RecordAndQuery(const std::wstring& path, SPathAttributes& attributes) {
    g_QueriedPaths.push_back(path);
    return g_RealPathAttributes(path, attributes);
}

TEST(TakeUniqueSaveFolder, LongFoldersReachTheSystemsQuery) {
    tmtest::TempDir dir;
    // This is the same 300-character name as above, but here it does not exist yet, so
    // TakeUniqueSaveFolder has to make it.
    const std::string folder = dir.File(std::string(200, 'f')) + "/" + std::string(100, 'g');
    g_QueriedPaths.clear();
    g_RealPathAttributes = g_pfnPathAttributes;
    g_pfnPathAttributes = RecordAndQuery;
    std::string taken;
    const int32_t rc = CScanMachine::TakeUniqueSaveFolder(folder, taken);
    g_pfnPathAttributes = g_RealPathAttributes;
    // Checked with the product's own call after the hook is restored, so this query is not
    // recorded.
    const bool exists = OSFolderExists(folder);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(taken, folder);
    EXPECT_TRUE(exists);
    size_t longOnes = 0;
    for (const std::wstring& path : g_QueriedPaths) {
        // Only queries that name the long folder count; longOnes above zero proves the hook was
        // reached for it.
        if (path.find(std::wstring(100, L'g')) == std::wstring::npos) continue;
        ++longOnes;
#ifdef _WIN32
        EXPECT_EQ(path.rfind(L"\\\\?\\", 0), 0u);
#endif
    }
    EXPECT_GT(longOnes, 0u);
}

TEST(TakeUniqueSaveFolder, SkipsNamesTakenByFilesAndFailsWhenAllAre) {
    tmtest::TempDir dir;
    std::string base = dir.File("save");
    // Both the base name and ".001" are files, so the first free name is ".002".
    tmtest::WriteFileText(base, "x");
    tmtest::WriteFileText(base + ".001", "x");
    std::string folder;
    EXPECT_EQ(CScanMachine::TakeUniqueSaveFolder(base, folder), 0);
    EXPECT_EQ(folder, base + ".002");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // An existing directory is taken as it is.
    folder.clear();
    // A second call stops at ".002", because that name is already a directory.
    EXPECT_EQ(CScanMachine::TakeUniqueSaveFolder(base, folder), 0);
    EXPECT_EQ(folder, base + ".002");

    std::string full = dir.File("full");
    tmtest::WriteFileText(full, "x");
    char suffix[8];
    // Files fill the base name and every suffix from .001 up to kMaxSaveFolderNames - 1 (for
    // example, n = 7 writes ".007"), leaving no name free.
    for (int n = 1; n < CScanMachine::kMaxSaveFolderNames; ++n) {
        snprintf(suffix, sizeof suffix, ".%03d", n);
        tmtest::WriteFileText(full + suffix, "x");
    }
    folder.clear();
    // With all names taken, the result is 1 and the output stays empty.
    EXPECT_EQ(CScanMachine::TakeUniqueSaveFolder(full, folder), 1);
    EXPECT_TRUE(folder.empty());
}

}  // namespace
