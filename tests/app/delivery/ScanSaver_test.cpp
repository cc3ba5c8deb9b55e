// The saver with a real scan machine and scan-file writer; the attribute
// calls, temporary files, waits and stages go through recording hooks.
#include "app/delivery/FileTransfer.h"
#include "app/delivery/ScanSaver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "app/config/ScanCmdLine.h"
#include "app/config/ScanConfiguration.h"
#include "app/delivery/DeltaScanWriter.h"
#include "app/run/AppPlatform.h"
#include "app/run/MessageCatalogue.h"
#include "app/run/RunStateChannel.h"
#include "app/scanfile/ScanMachine.h"
#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwRoot.h"
#include "core/ScanLogger.h"
#include "support/TestSupport.h"

namespace {

// The name a save of this process writes before it replaces the target.
std::string Partial(const std::string& target) { return target + "." + std::to_string(AppGetProcessId()) + ".part"; }

// The attribute id under which Save stores the asset tag in the machine's hardware root; the tag
// names the share file, so "PC1" gives PC1.xsf and a 251-character tag gives that tag plus ".xsf".
constexpr int32_t kIdAssetTag = 0x15FB;
namespace fs = std::filesystem;

// Counts occurrences of part in text, overlapping ones included, because each search restarts one
// character after the previous hit; for "aaa" and "aa" it returns 2.
size_t CountOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Each test gets a fresh temporary directory with local, tmp and share folders and a configuration
// with all three save flags cleared. It also gets hooks that record hidden-attribute calls,
// temp-file registrations, sleeps and stages into vectors the tests inspect afterwards.
class ScanSaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hardware definitions are global and are loaded once per process; later tests find
        // them filled and skip the read.
        if (g_HwDefinitions.GetAll().GetCount() == 0) {
            ASSERT_TRUE(
                CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
        }
        // The log assertions search for the text of messages the saver writes, which come from
        // this catalogue.
        m_Catalogue.Fill();
        m_Catalogue.InstallAsProvider();
        // At debug level with a buffered logger, Log() returns everything the test produced,
        // across several Save calls.
        SetLogLevel(kScanLogDebug);
        m_Logger = StartLogging(false);
        // The run counters are static and outlive a test; resetting them keeps retries used up by
        // an earlier test from being skipped here.
        CScanSaver::ResetRunCounters();
        fs::create_directories(m_Dir.Path() / "local");
        fs::create_directories(m_Dir.Path() / "tmp");
        fs::create_directories(m_Dir.Path() / "share");
        m_CmdLine.m_LocalScanFolder = m_Dir.File("local");
        // With every save flag cleared, a test opts in through Want; with none set, Save returns
        // -1 and touches nothing.
        for (int32_t bit : {kCfgFlagSaveLocal, kCfgFlagSaveOffsite, kCfgFlagEnableDeltaScanFiles})
            m_Config.m_Flags.ClearBit(bit);
        // The share folder is the offsite destination unless a test replaces the path.
        m_Config.m_PCSavePath = m_Dir.File("share");
    }
    void TearDown() override {
        StopLogging();
        SetLogLevel(kScanLogOff);
    }

    // Want only sets bits and never clears them, so inside a loop the flags accumulate unless a
    // test clears one itself.
    void Want(std::initializer_list<int32_t> bits) {
        for (int32_t bit : bits) m_Config.m_Flags.SetBit(bit);
    }

    CScanSaver::Hooks RecordingHooks() {
        CScanSaver::Hooks hooks;
        hooks.m_SetHiddenAttributes = [this](const std::string& path, bool set) { m_Hidden.emplace_back(path, set); };
        // Temp files go into tmp with a running number, so prefix "scs" first gives scs1.tmp. The
        // file is created empty so that it exists before the saver writes it. The bool argument is
        // ignored.
        hooks.m_CreateTempFile = [this](const char* prefix, bool) {
            const std::string path = In("tmp", prefix + std::to_string(++m_TempCount) + ".tmp");
            tmtest::WriteFileText(path, "");
            return path;
        };
        hooks.m_RegisterTempFile = [this](const std::string& path) { m_Registered.push_back(path); };
        // The file is removed only when the saver asks for it, so whether it still exists shows
        // what the saver requested.
        hooks.m_UnregisterTempFile = [this](const std::string& path, bool deleteFile) {
            m_Unregistered.push_back(path);
            if (deleteFile) fs::remove(path);
        };
        hooks.m_Sleep = [this](int32_t seconds) { m_Sleeps.push_back(seconds); };
        hooks.m_SetStage = [this](int32_t stage) { m_Stages.push_back(stage); };
        // With m_InterruptAfter 3, checks one to three return false and the fourth returns true.
        // With 0 the very first check is interrupted. With -1 nothing is interrupted and nothing
        // is counted.
        hooks.m_IsInterrupted = [this] { return m_InterruptAfter >= 0 && ++m_InterruptChecks > m_InterruptAfter; };
        return hooks;
    }

    // One save step of a run: a fresh machine and saver, as the application makes them.
    int32_t Save(std::string* resultPath = nullptr, const std::string& assetTag = "PC1") {
        CScanMachine machine(m_CmdLine, m_Config);
        machine.GetHwRoot().SetString(kIdAssetTag, nullptr, assetTag);
        // m_Config outlives the machine and saver, so the saved flags are cleared first; the
        // assertions then see only this save's outcome.
        m_Config.m_LocalSaved = m_Config.m_DeltaSaved = m_Config.m_OffsiteSaved = false;
        // The hooks are rebuilt for each save but write into the same fixture vectors, so records
        // pile up across saves in one test unless a test clears them.
        CScanSaver saver(machine, m_Config, m_CmdLine, "", RecordingHooks());
        const int32_t rc = saver.SaveScanFiles();
        // The result path is read while the saver still exists; for a delta it names a local file
        // that is gone once the saver is destroyed.
        if (resultPath != nullptr) *resultPath = saver.GetResultPath();
        return rc;
    }

    std::string Log() const { return m_Logger->BufferedText(); }
    std::string In(const char* folder, const std::string& name) const { return (m_Dir.Path() / folder / name).string(); }
    std::string Local() const { return In("local", "local$.xsf"); }
    std::string Share(const char* name = "PC1.xsf") const { return In("share", name); }
    // A scan file is recognised by a readable gzip scan id and a size above 100, which rules out
    // the short placeholder texts the tests write, such as "previous scan".
    static bool IsScanFile(const std::string& path) {
        uint32_t crc = 0, size = 0;
        return ReadGzipScanId(path, crc, size) && size > 100;
    }
    // Only a call that set the attributes counts; a call that cleared them (false) does not.
    bool WasHidden(const std::string& path) const {
        return std::find(m_Hidden.begin(), m_Hidden.end(), std::make_pair(path, true)) != m_Hidden.end();
    }

    tmtest::TempDir m_Dir;
    CMessageCatalogue m_Catalogue;
    CQSEScanCmdLine m_CmdLine{{"tallymond"}};
    CScanConfiguration m_Config;
    CScanLogger* m_Logger = nullptr;
    std::vector<std::pair<std::string, bool>> m_Hidden;
    std::vector<std::string> m_Registered, m_Unregistered;
    std::vector<int32_t> m_Sleeps, m_Stages;
    int m_TempCount = 0;
    // The interrupt arrives after this many checks; -1: never.
    int m_InterruptAfter = -1;
    int m_InterruptChecks = 0;
};

// With no flag set nothing is attempted: no file appears in either folder and no stage is
// reported.
TEST_F(ScanSaverTest, NothingWantedSavesNothing) {
    EXPECT_EQ(Save(), -1);
    EXPECT_TRUE(fs::is_empty(m_Dir.Path() / "local"));
    EXPECT_TRUE(fs::is_empty(m_Dir.Path() / "share"));
    EXPECT_TRUE(m_Stages.empty());
}

TEST_F(ScanSaverTest, LocalSaveReplacesThePreviousFileAndHidesItUnlessVisible) {
    // Both passes run in one fixture, so the second pass also replaces a file the first pass
    // wrote; the stages are never cleared, hence two kStageSaveLocal entries at the end.
    for (bool visible : {false, true}) {
        m_Hidden.clear();
        m_CmdLine.m_Visible = visible;
        tmtest::WriteFileText(Local(), "previous scan");
        Want({kCfgFlagSaveLocal});
        std::string result;
        EXPECT_EQ(Save(&result), 0);
        EXPECT_EQ(result, Local());
        EXPECT_TRUE(IsScanFile(Local()));
        EXPECT_FALSE(fs::exists(Partial(Local())));
        EXPECT_TRUE(m_Config.m_LocalSaved);
        EXPECT_TRUE(m_Config.AllSavesSucceeded());
        EXPECT_EQ(m_Config.m_CreationMethod, 4);
        ASSERT_FALSE(m_Hidden.empty());
        EXPECT_EQ(m_Hidden.front(), std::make_pair(Local(), false)) << "attributes cleared before the write";
        EXPECT_EQ(WasHidden(Local()), !visible);
    }
    EXPECT_EQ(m_Stages, (std::vector<int32_t>{kStageSaveLocal, kStageSaveLocal}));
}

TEST_F(ScanSaverTest, FailedLocalWriteKeepsThePreviousScan) {
    Want({kCfgFlagSaveLocal, kCfgFlagEnableDeltaScanFiles});
    ASSERT_EQ(Save(), 0);
    // The first save writes a real scan; its bytes are the previous scan that the failing second
    // save must leave untouched.
    const std::string previous = tmtest::ReadFileText(Local());
    // The new scan cannot be written (its temporary name is taken by a folder).
    fs::create_directories(Partial(Local()));
    EXPECT_EQ(Save(), -1);
    EXPECT_EQ(tmtest::ReadFileText(Local()), previous);
    // With delta files enabled the previous scan may be kept under oldscan$.xsf; after the failure
    // that copy must be gone too.
    EXPECT_FALSE(fs::exists(In("local", "oldscan$.xsf")));
    EXPECT_FALSE(m_Config.m_LocalSaved);
    EXPECT_TRUE(WasHidden(Local())) << "the restored scan is hidden again";
}

// An interrupt in the middle of writing ends the save at once: the previous
// scan stays, no partial file is left and no offsite save is started.
TEST_F(ScanSaverTest, InterruptWhileWritingLeavesNoPartialFile) {
    Want({kCfgFlagSaveLocal, kCfgFlagSaveOffsite});
    m_Config.m_ScanOffsiteSaveRetryCount = 2;
    // after 0 interrupts at the first check and after 3 interrupts later in the write; both must
    // end the same way. Any retry would show up as a sleep, and the offsite retry count of 2 makes
    // retries possible.
    for (int after : {0, 3}) {
        tmtest::WriteFileText(Local(), "previous scan");
        m_Stages.clear();
        m_InterruptAfter = after;
        m_InterruptChecks = 0;
        EXPECT_EQ(Save(), -1) << after;
        EXPECT_EQ(tmtest::ReadFileText(Local()), "previous scan") << after;
        EXPECT_FALSE(fs::exists(Partial(Local()))) << after;
        EXPECT_FALSE(fs::exists(Share())) << after;
        EXPECT_FALSE(m_Config.m_LocalSaved);
        EXPECT_EQ(m_Stages, std::vector<int32_t>{kStageSaveLocal}) << after;
        EXPECT_TRUE(m_Sleeps.empty());
        EXPECT_EQ(Log().find("Problem saving"), std::string::npos) << Log();
    }
}

TEST_F(ScanSaverTest, AFileTheDiskCouldNotCompleteIsNoSave) {
    // The writer buffers a small scan until it closes the file, so the full
    // device fails only the close.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    Want({kCfgFlagSaveLocal});
    tmtest::WriteFileText(Local(), "previous scan");
    // The partial name is a link to the full device, so opening and writing succeed and only the
    // close reports the failure.
    fs::create_symlink("/dev/full", Partial(Local()));
    EXPECT_EQ(Save(), -1);
    EXPECT_EQ(tmtest::ReadFileText(Local()), "previous scan");
    EXPECT_FALSE(m_Config.m_LocalSaved);
}

TEST_F(ScanSaverTest, LocalScanIsCopiedToTheShare) {
    Want({kCfgFlagSaveLocal, kCfgFlagSaveOffsite});
    // The old share file must be overwritten with a byte-for-byte copy of the new local scan.
    tmtest::WriteFileText(Share(), "last week's scan");
    EXPECT_EQ(Save(), 0);
    EXPECT_TRUE(IsScanFile(Share()));
    EXPECT_EQ(tmtest::ReadFileBytes(Share()), tmtest::ReadFileBytes(Local()));
    EXPECT_TRUE(m_Config.m_OffsiteSaved);
    // Only the local scan is hidden; the share copy keeps its attributes.
    EXPECT_FALSE(WasHidden(Share()));
    EXPECT_EQ(m_Stages, (std::vector<int32_t>{kStageSaveLocal, kStageSaveOffsite}));
}

// "Save Offsite" without a save path has no destination: nothing is written
// into the current folder and the save fails.
TEST_F(ScanSaverTest, OffsiteWithoutAPathIsNoDestination) {
    m_Config.m_PCSavePath.clear();
    // The working directory moves into an empty folder so that any write landing in the current
    // folder shows up there; the guard restores the directory when the test ends, even after a
    // failed assertion.
    struct CwdGuard {
        fs::path saved = fs::current_path();
        ~CwdGuard() { fs::current_path(saved); }
    } guard;
    fs::create_directories(m_Dir.Path() / "cwd");
    fs::current_path(m_Dir.Path() / "cwd");
    for (bool local : {false, true}) {
        // Save-local is cleared explicitly because Want only adds bits, and the first pass must be
        // offsite only.
        m_Config.m_Flags.ClearBit(kCfgFlagSaveLocal);
        Want({kCfgFlagSaveOffsite});
        if (local) Want({kCfgFlagSaveLocal});
        EXPECT_EQ(Save(), -1) << local;
        EXPECT_FALSE(m_Config.m_OffsiteSaved);
        EXPECT_TRUE(fs::is_empty(m_Dir.Path() / "cwd")) << local;
        EXPECT_NE(Log().find("no offsite save path is configured"), std::string::npos) << Log();
    }
}

// With no local save wanted, the scan is written straight to the share through a partial name that
// must be gone afterwards, and nothing is hidden.
TEST_F(ScanSaverTest, OffsiteOnlyToAFolderWritesThereDirectly) {
    Want({kCfgFlagSaveOffsite});
    std::string result;
    EXPECT_EQ(Save(&result), 0);
    EXPECT_EQ(result, Share());
    EXPECT_TRUE(IsScanFile(Share()));
    EXPECT_FALSE(fs::exists(Partial(Share())));
    EXPECT_FALSE(fs::exists(Local()));
    EXPECT_TRUE(m_Hidden.empty());
    EXPECT_EQ(m_Stages, (std::vector<int32_t>{kStageSaveOffsite}));
}

TEST_F(ScanSaverTest, OffsiteOnlyUploadSendsATemporaryCopyAndLogsNoPassword) {
    Want({kCfgFlagSaveOffsite});
    // Nothing listens on the closed port: the upload fails at once.
    const tmtest::ClosedPort closed;
    // The credentials contain ':' and '@' themselves; the log must show them only as ***:***, and
    // neither this password nor the configured one may appear.
    m_Config.m_PCSavePath = "http://scan:Se:cr@et@" + closed.HostPort() + "/up";
    m_Config.SetPCSavePassword("Configured-Secret");
    EXPECT_EQ(Save(), -1);
    // The upload registers exactly one temp file whose name carries the "scs" prefix; it is
    // unregistered and deleted when the saver goes.
    ASSERT_EQ(m_Registered.size(), 1u);
    EXPECT_NE(m_Registered[0].find("scs"), std::string::npos);
    EXPECT_EQ(m_Unregistered, m_Registered) << "the copy goes with the saver";
    EXPECT_FALSE(fs::exists(m_Registered[0]));
    EXPECT_FALSE(WasHidden(m_Registered[0]));
    EXPECT_FALSE(fs::exists(Local()));
    EXPECT_TRUE(m_Config.m_LocalSaved);
    EXPECT_FALSE(m_Config.m_OffsiteSaved);
    const std::string log = Log();
    const std::string problem = "Problem saving scan file to http://***:***@" + closed.HostPort() + "/up/PC1.xsf";
    EXPECT_NE(log.find(problem + ", error code 7."), std::string::npos) << log;
    EXPECT_NE(log.find("Offsite scan file not saved."), std::string::npos);
    EXPECT_EQ(log.find("Se:cr"), std::string::npos) << log;
    EXPECT_EQ(log.find("Configured-Secret"), std::string::npos) << log;
}

TEST_F(ScanSaverTest, RetriesWaitAndAreCountedOncePerRun) {
    Want({kCfgFlagSaveLocal, kCfgFlagSaveOffsite});
    m_Config.m_PCSavePath = m_Dir.File("noshare");
    m_Config.m_ScanOffsiteSaveRetryCount = 2;
    m_Config.m_ScanOffsiteSaveRetryDelay = 5;
    m_Config.m_ElapsedSeconds = 900;
    EXPECT_EQ(Save(), -1);
    std::string log = Log();
    // One first attempt plus two retries gives three problem lines, with a recorded 5-second sleep
    // before each retry.
    EXPECT_EQ(CountOf(log, "Problem saving scan file to " + m_Dir.File("noshare")), 3u) << log;
    EXPECT_NE(log.find("Waiting for 5 seconds before retrying (attempt 1 of 2)."), std::string::npos);
    EXPECT_NE(log.find("Waiting for 5 seconds before retrying (attempt 2 of 2)."), std::string::npos);
    EXPECT_EQ(m_Sleeps, (std::vector<int32_t>{5, 5}));
    EXPECT_TRUE(m_Config.m_LocalSaved);
    EXPECT_FALSE(m_Config.m_OffsiteSaved);
    EXPECT_FALSE(fs::exists(m_Dir.Path() / "noshare"));
    // The local file exists, so there is no fallback; the retries stay used up.
    EXPECT_EQ(Save(), -1);
    // The second save tries once more, giving the fourth problem line, but sleeps no more: the
    // retries were counted for the run and the counters were not reset.
    EXPECT_EQ(CountOf(Log(), "Problem saving scan file to"), 4u);
    EXPECT_EQ(m_Sleeps.size(), 2u);
}

// An upload's retries share the delivery's one time budget: a wait the
// budget cannot cover is not begun.
TEST_F(ScanSaverTest, UploadRetriesNeedTimeLeftInTheDeliveryBudget) {
    Want({kCfgFlagSaveLocal, kCfgFlagSaveOffsite});
    const tmtest::ClosedPort closed;
    m_Config.m_PCSavePath = "http://" + closed.HostPort() + "/up";  // each attempt fails at once
    m_Config.m_ScanOffsiteSaveRetryCount = 3;
    m_Config.m_ElapsedSeconds = 900;
    // Each case gives the budget seconds, the retry delay and the expected sleeps. A 60-second
    // wait does not fit a 30-second budget, so none begins. A 29-second wait does fit, and the
    // hook's sleep takes no real time, so all three retries wait. A 1000-second budget covers
    // three 5-second waits.
    struct Case {
        int32_t budget, delay;
        std::vector<int32_t> sleeps;
    } const cases[] = {{30, 60, {}}, {30, 29, {29, 29, 29}}, {1000, 5, {5, 5, 5}}};
    for (const Case& c : cases) {
        CScanSaver::ResetRunCounters();
        m_Sleeps.clear();
        CDeliveryBudget::Start(c.budget);
        m_Config.m_ScanOffsiteSaveRetryDelay = c.delay;
        EXPECT_EQ(Save(), -1);
        EXPECT_EQ(m_Sleeps, c.sleeps) << c.budget << " " << c.delay;
    }
    // The counters are reset again so the ones used here do not reach later tests.
    CScanSaver::ResetRunCounters();
}

TEST_F(ScanSaverTest, FallbackFolderHoldsTheScanButIsNoDelivery) {
    struct Case {
        uint32_t elapsed;
        bool fallback;
    } cases[] = {{600, true}, {299, false}};
    for (const Case& c : cases) {
        CScanSaver::ResetRunCounters();
        Want({kCfgFlagSaveOffsite});
        m_Config.m_PCSavePath = m_Dir.File("noshare");
        m_Config.m_ElapsedSeconds = c.elapsed;
        const std::string fallback = In("tmp", "PC1.xsf");
        // The fallback file is removed before each case so that one left by the previous case
        // cannot pass the check.
        fs::remove(fallback);
        std::string result;
        EXPECT_EQ(Save(&result), -1) << c.elapsed;
        EXPECT_EQ(IsScanFile(fallback), c.fallback) << c.elapsed;
        EXPECT_FALSE(m_Config.m_OffsiteSaved);
        if (c.fallback) {
            EXPECT_EQ(result, fallback);
        }
    }
    EXPECT_NE(Log().find("Offsite scan file not saved."), std::string::npos);
}

TEST_F(ScanSaverTest, DeltaIsSentWhenTheShareHoldsThePreviousScan) {
    Want({kCfgFlagSaveLocal, kCfgFlagSaveOffsite, kCfgFlagEnableDeltaScanFiles});
    // First run: no previous scan, so the full file goes offsite.
    EXPECT_EQ(Save(), 0);
    EXPECT_TRUE(IsScanFile(Share()));
    EXPECT_FALSE(fs::exists(Share("PC1.dsf")));
    EXPECT_FALSE(m_Config.m_DeltaSaved);

    // Second run: the share holds what the local file holds.
    std::string result;
    EXPECT_EQ(Save(&result), 0);
    EXPECT_TRUE(m_Config.m_DeltaSaved);
    // The result is the local delta, named after the local scan with .dsf. The saver deletes it
    // when it goes, and the share copy starts with "CDSF".
    EXPECT_EQ(result, In("local", "local$.dsf"));
    EXPECT_EQ(tmtest::ReadFileText(Share("PC1.dsf")).substr(0, 4), "CDSF");
    EXPECT_TRUE(IsScanFile(Local()));
    EXPECT_FALSE(fs::exists(In("local", "oldscan$.xsf")));
    EXPECT_FALSE(fs::exists(result)) << "the local delta goes with the saver";

    // A command-line id that names another scan: no delta, the full file goes.
    fs::remove(Share());
    // A command-line id and size that do not match the share's scan stop the delta. The share file
    // was removed, so a full copy must be written anew.
    m_CmdLine.m_OldScanId = 0x12345678;
    m_CmdLine.m_OldScanSize = 1;
    EXPECT_EQ(Save(&result), 0);
    EXPECT_FALSE(m_Config.m_DeltaSaved);
    EXPECT_EQ(result, Local());
    EXPECT_EQ(tmtest::ReadFileBytes(Share()), tmtest::ReadFileBytes(Local()));
}

// A previous scan that its trailer misdescribes: the delta writer has made
// its file before it finds out, and the file must not stay behind.
TEST_F(ScanSaverTest, FailedDeltaLeavesNoDeltaFile) {
    Want({kCfgFlagSaveLocal, kCfgFlagSaveOffsite, kCfgFlagEnableDeltaScanFiles});
    const std::string damaged("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xff\xff\xff\xff"
                              "\x44\x33\x22\x11\x88\x13\x00\x00",
                              22);
    // The local file is replaced by a short damaged gzip that the command-line id and size claim
    // as the previous scan. The delta fails, the full scan still goes offsite and the save returns
    // 0.
    tmtest::WriteFileText(Local(), damaged);
    m_CmdLine.m_OldScanId = 0x11223344;
    m_CmdLine.m_OldScanSize = 5000;
    std::string result;
    EXPECT_EQ(Save(&result), 0);
    EXPECT_NE(Log().find("Error creating delta scan file"), std::string::npos) << Log();
    EXPECT_FALSE(m_Config.m_DeltaSaved);
    EXPECT_EQ(result, Local());
    EXPECT_TRUE(IsScanFile(Share()));
    // Only the new local scan may remain; a delta, a kept previous scan or a partial file would be
    // an extra entry.
    for (const auto& entry : fs::directory_iterator(m_Dir.Path() / "local"))
        EXPECT_EQ(entry.path().string(), Local()) << "left behind";
    EXPECT_FALSE(fs::exists(Share("PC1.dsf")));
}

// Paths longer than the plain form allows, with the longest names a file
// may have: the scan, the previous scan kept for the delta, the delta and
// the copy on the share are all written, and no partial file stays.
TEST_F(ScanSaverTest, LongPathsAreSaved) {
    Want({kCfgFlagSaveLocal, kCfgFlagSaveOffsite, kCfgFlagEnableDeltaScanFiles});
    // A 60-character folder and a 251-character file name (255 with ".xsf") push the full path
    // past 320 characters.
    const fs::path local = m_Dir.Path() / std::string(60, 'l');
    fs::create_directories(local);
    m_CmdLine.m_LocalScanFolder = local.string();
    m_CmdLine.m_LocalScanFileName = std::string(251, 'n');
    const std::string tag(251, 't');
    const std::string localScan = (local / (m_CmdLine.m_LocalScanFileName + ".xsf")).string();
    ASSERT_GT(localScan.size(), 320u);
    // The folder must hold exactly the one expected entry, so any kept previous scan, delta or
    // partial file counts as left behind.
    auto onlyEntry = [](const fs::path& folder, const std::string& expected) {
        std::vector<std::string> entries;
        for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path().string());
        EXPECT_EQ(entries, std::vector<std::string>{expected});
    };

    EXPECT_EQ(Save(nullptr, tag), 0);
    EXPECT_TRUE(IsScanFile(localScan));
    EXPECT_TRUE(IsScanFile(Share((tag + ".xsf").c_str())));
    onlyEntry(local, localScan);

    // The share holds the previous scan: the delta goes.
    EXPECT_EQ(Save(nullptr, tag), 0);
    EXPECT_TRUE(m_Config.m_DeltaSaved);
    EXPECT_EQ(tmtest::ReadFileText(Share((tag + ".dsf").c_str())).substr(0, 4), "CDSF");
    onlyEntry(local, localScan);
    // The log must name the full long path of the local scan.
    EXPECT_NE(Log().find("saving local scan file to " + localScan), std::string::npos);
}

}  // namespace
