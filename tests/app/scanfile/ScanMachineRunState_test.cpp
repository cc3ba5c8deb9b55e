// The scan machine's part in run control: the virtual-machine exit and the
// schedule, and the run-state values it reads when made and leaves at the end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <vector>

#include "app/config/ScanCmdLine.h"
#include "app/config/ScanConfiguration.h"
#include "app/run/RunStateChannel.h"
#include "app/scanfile/ScanMachine.h"
#include "core/Credentials.h"
#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwRoot.h"
#include "core/PathHelpers.h"
#include "support/TestSupport.h"

namespace {

constexpr int32_t kIdAssetTag = 0x15FB;

struct RunStateFixture : ::testing::Test {
    void SetUp() override {
        if (g_HwDefinitions.GetAll().GetCount() == 0) {
            ASSERT_TRUE(
                CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
        }
        // Deleting the instance first means the next GetInstance builds one that uses the test
        // backend set on the following line.
        CRunStateChannel::DeleteInstance();
        // Writes are kept per name in call order, and reads come from values. values[n] inserts an
        // empty string for a name that was not given, so an unnamed value reads as empty.
        CRunStateChannel::SetBackendForTest([this](const CRunStateValue& v) { writes[v.m_Name].push_back(v.m_Value); },
                                            [this](const std::string& n) { return values[n]; }, [] { return 0; });
    }
    void TearDown() override {
        // Resetting the backend to null after deleting the instance keeps this fixture's lambdas,
        // which capture the fixture, from outliving it.
        CRunStateChannel::DeleteInstance();
        CRunStateChannel::SetBackendForTest(nullptr, nullptr, nullptr);
    }
    std::map<std::string, std::vector<std::string>> writes;
    std::map<std::string, std::string> values;
    CQSEScanCmdLine cmdLine{{"tallymond"}};
    CScanConfiguration config;
    tmtest::TempDir dir;
};

TEST_F(RunStateFixture, MachineReadsTheChannelAndClearsTheScanFileName) {
    // The machine reads these two names when it is built, and it also writes VARNEX_SCANFILENAME
    // once, as an empty string.
    values = {{"SCANDIR", "/srv/scans"}, {"VARNEX_ASSETTAG", "T9"}};
    CRunStateChannel::GetInstance().SetAppliance(true);
    CScanMachine machine(cmdLine, config);
    EXPECT_EQ(machine.m_RunStateScanDir, "/srv/scans");
    EXPECT_EQ(machine.m_RunStateAssetTag, "T9");
    EXPECT_EQ(writes["VARNEX_SCANFILENAME"], std::vector<std::string>{""});
}

// Where the local scan file goes: the command line's folder; else the folder
// the run state names (made when missing); else the product's data folders,
// and on a machine without them the home folder.
TEST_F(RunStateFixture, LocalSaveFolderFallbackOrder) {
    CRunStateChannel::GetInstance().SetAppliance(true);
    // HOME points into the temporary folder so that the last resort can be checked without
    // touching the real home folder.
    const std::string home = dir.File("home");
    std::filesystem::create_directories(home);
    const char* oldHome = getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
#ifdef _WIN32
    _putenv_s("HOME", home.c_str());
    // On Windows the last resort comes from GetProductDataFolder(true), read after HOME has been
    // changed.
    const std::string lastResort = GetProductDataFolder(true);
#else
    setenv("HOME", home.c_str(), 1);
    const std::string lastResort = home;
#endif
    // A plain file where the run-state folder should be cannot become a folder, which sends that
    // case on to the last resort.
    tmtest::WriteFileText(dir.File("plain-file"), "x");
    const struct {
        const char* what;
        std::string cmdLineFolder;
        std::string runStateDir;
        std::string expected;
    } cases[] = {
        {"command line first", dir.File("cmd"), dir.File("state"), dir.File("cmd")},
        {"run-state folder, made", "", dir.File("state"), dir.File("state")},
        {"run-state folder that is a file", "", dir.File("plain-file"), lastResort},
        {"nothing named", "", "", lastResort},
    };
    for (const auto& c : cases) {
        cmdLine.m_LocalScanFolder = c.cmdLineFolder;
        // Assigned for each case before the machine is built, since the constructor reads SCANDIR.
        values = {{"SCANDIR", c.runStateDir}};
        CScanMachine machine(cmdLine, config);
        std::string folder;
        EXPECT_EQ(machine.FindLocalSavePath(folder), 0) << c.what;
        EXPECT_EQ(folder, c.expected) << c.what;
    }
    // The second case created the run-state folder, which did not exist before.
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("state")));
#ifdef _WIN32
    // HOME goes back to what it was. On other systems it is unset if it was not set before.
    _putenv_s("HOME", savedHome.c_str());
#else
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
    else unsetenv("HOME");
#endif
}

TEST_F(RunStateFixture, EndOfMachinePublishesTheSavedFileItsFolderAndTheAssetTag) {
    // Each pass starts from a fresh channel and an empty record of writes, so the two passes do
    // not mix.
    for (bool saved : {false, true}) {
        CRunStateChannel::DeleteInstance();
        CRunStateChannel::GetInstance().SetAppliance(true);
        writes.clear();
        config.m_LocalSaved = saved;
        {
            // The machine lives only in this block; its destructor publishes the values checked
            // below.
            CScanMachine machine(cmdLine, config);
            ASSERT_TRUE(machine.GetHwRoot().SetString(kIdAssetTag, nullptr, "PC7"));
            machine.m_LocalScanFilePath = "/s/local$.xsf";
            machine.m_LocalScanFolder = "/s";
        }
        // The first entry is the empty name written when the machine was built. The saved path
        // follows only when m_LocalSaved is set.
        std::vector<std::string> names = {""};
        if (saved) names.push_back("/s/local$.xsf");
        EXPECT_EQ(writes["VARNEX_SCANFILENAME"], names);
        EXPECT_EQ(writes["SCANDIR"], std::vector<std::string>{"/s"});
        EXPECT_EQ(writes["VARNEX_ASSETTAG"], std::vector<std::string>{"PC7"});
    }
}

// The next run names its scan after the tag this one left: a password the
// run knew does not reach it as "***" (a scan named "PC-___-17.xsf").
TEST_F(RunStateFixture, TheNextRunNamesItsScanAfterTheTagAsItWas) {
    // "2024" becomes a known secret, and both the tag and the folder contain it, so any masking of
    // known secrets would alter them.
    CCredentialSecrets::Remember("scan", "2024");
    CRunStateChannel::GetInstance().SetAppliance(true);
    {
        CScanMachine machine(cmdLine, config);
        ASSERT_TRUE(machine.GetHwRoot().SetString(kIdAssetTag, nullptr, "PC-2024-17"));
        machine.m_LocalScanFolder = dir.File("sc2024s");
    }
    // The secret is forgotten before the next run, so only the published text can produce the
    // name.
    CCredentialSecrets::ForgetAll();
    ASSERT_FALSE(writes["VARNEX_ASSETTAG"].empty());
    // The next run reads exactly the last value written for each name.
    values = {{"SCANDIR", writes["SCANDIR"].back()}, {"VARNEX_ASSETTAG", writes["VARNEX_ASSETTAG"].back()}};
    CRunStateChannel::DeleteInstance();
    CRunStateChannel::GetInstance().SetAppliance(true);
    CScanMachine next(cmdLine, config);
    std::string name;
    // This machine stores no tag of its own, so its scan file name can come only from the asset
    // tag read from the run state.
    next.GetScanFileName(name, 0);
    EXPECT_EQ(name, "PC-2024-17.xsf");
    EXPECT_EQ(next.m_RunStateScanDir, dir.File("sc2024s"));
}

TEST_F(RunStateFixture, VirtualMachineExitComesBeforeTheSchedule) {
    time_t now = time(nullptr);
    // Today's local weekday, 0 to 6 with Sunday as 0, is used to pick the scheduled days below.
    struct tm local {};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // A day of -1 sets no schedule. (tm_wday + 1) % 7 is tomorrow, so Saturday (6) wraps to Sunday
    // (0). A scan day other than today gives 5 and today gives 0, while the virtual-machine exit
    // gives 20 whatever the day.
    const struct {
        bool excludedVM;
        int32_t dayOfWeek;
        int32_t result;
    } cases[] = {
        {false, -1, 0},
        {true, -1, 20},
        {true, (local.tm_wday + 1) % 7, 20},
        {false, (local.tm_wday + 1) % 7, 5},
        {false, local.tm_wday, 0},
    };
    for (const auto& c : cases) {
        cmdLine.m_ScanDayOfWeek = c.dayOfWeek;
        CScanMachine machine(cmdLine, config);
        // The lambda replaces the virtual-machine check, so the result does not depend on where
        // the test runs.
        machine.m_ExitScanVM = [&] { return c.excludedVM; };
        EXPECT_EQ(machine.CheckRunConditions(), c.result) << c.excludedVM << " " << c.dayOfWeek;
    }
}

// Scan days look at the local previous scan file when the scan is saved
// locally, else at the offsite one.
TEST_F(RunStateFixture, ScanDaysAgeTheRightPreviousFile) {
    const std::string local = dir.File("local"), offsite = dir.File("offsite");
    std::filesystem::create_directories(local);
    std::filesystem::create_directories(offsite);
    cmdLine.m_LocalScanFolder = local;
    // With one scan day, a previous file made just now (age 0) falls within it, so the schedule
    // gives 5. With no previous file the age is -1 and the scan goes on with 0.
    cmdLine.m_ScanDays = 1;
    config.m_PCSavePath = offsite;
    // The offsite previous file is then offsite + "/pc.xsf", while the local one is local$.xsf.
    config.m_DefaultScanFileName = "pc";
    const struct {
        bool saveLocal;
        bool localFile;
        bool offsiteFile;
        int32_t result;
    } cases[] = {
        {true, true, false, 5},
        {true, false, true, 0},
        {false, true, false, 0},
        {false, false, true, 5},
    };
    for (const auto& c : cases) {
        // Both files are removed first, so only the current case's own files exist.
        std::filesystem::remove(local + "/local$.xsf");
        std::filesystem::remove(offsite + "/pc.xsf");
        if (c.localFile) tmtest::WriteFileText(local + "/local$.xsf", "x");
        if (c.offsiteFile) tmtest::WriteFileText(offsite + "/pc.xsf", "x");
        if (c.saveLocal)
            config.m_Flags.SetBit(kCfgFlagSaveLocal);
        else
            config.m_Flags.ClearBit(kCfgFlagSaveLocal);
        CScanMachine machine(cmdLine, config);
        int32_t age = 0;
        // The second argument is the time the age is measured against.
        EXPECT_EQ(machine.GetScanFileAgeDays(age, time(nullptr)), 0);
        EXPECT_EQ(age, c.result == 5 ? 0 : -1);
        EXPECT_EQ(machine.CheckSchedule(), c.result) << c.saveLocal << c.localFile << c.offsiteFile;
    }
}

}  // namespace
