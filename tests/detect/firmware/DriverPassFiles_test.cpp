// The driver pass's files on a stand-in system: which rights each step has
// and what the delete list holds afterwards.
#include <gtest/gtest.h>

#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/OSUtils.h"
#include "core/ScanLogger.h"
#include "core/TempFileList.h"
#include "detect/detector/FakeDetectorHost.h"
#include "detect/firmware/DriverPassFiles.h"

namespace {

std::set<std::string> g_DeleteList;

// Every step with the rights it ran with: "S" the service's, "U" the user's.
class CFakeFiles : public IDriverPassFiles {
public:
    explicit CFakeFiles(CFakeDetectorHost& host) : m_Host(host) {}
    bool HasServiceToken() override {
        Note("token");
        return m_ServiceToken;
    }
    bool CreateFolder(const std::string& path) override {
        Note("folder " + path);
        // CreateDirectoryA takes fewer than 248 characters.
        return m_FolderCreated && m_Refused.count(path) == 0 && (!m_WindowsLimits || path.size() < 248);
    }
    bool RemoveFolder(const std::string& path) override {
        Note("rmdir " + path);
        return m_Removable.count(path) != 0;
    }
    bool RemoveFile(const std::string& path) override {
        Note("rm " + path);
        return m_Removable.count(path) != 0;
    }
    void RunDriverPass(const std::string& driverPath) override {
        Note("pass " + driverPath);
        if (m_WindowsLimits && driverPath.size() >= 260) Note("driver path too long");
        if (m_ThrowIn == "pass") throw std::bad_alloc();
    }
    void UnloadDriver() override { Note("unload"); }
    bool NeedsHelper() override { return m_NeedsHelper; }
    std::string CreateShortTempName() override {
        Note("short name");
        return m_ShortName;
    }
    std::string ExtractHelper(const std::string& folder) override {
        Note("extract " + folder);
        // The temporary-name call takes a folder of MAX_PATH less 14 at most.
        if (m_WindowsLimits && folder.size() > 246) return std::string();
        const std::string path = folder + "\\scr1.tmp";
        RegisterTempFile(path);
        return path;
    }
    void RunHelper(const std::string& helperPath) override {
        Note("run " + helperPath);
        if (m_ThrowIn == "helper") throw std::runtime_error("helper window gone");
    }

    std::vector<std::string> m_Steps;
    bool m_ServiceToken = true;
    std::string m_ThrowIn;
    bool m_FolderCreated = true;
    bool m_NeedsHelper = true;
    // The name CreateShortTempName makes, and folders that cannot be made.
    std::string m_ShortName = "W\\Temp\\scr2.tmp";
    std::set<std::string> m_Refused;
    // Windows' path limits of the calls behind each step (Wine keeps none).
    bool m_WindowsLimits = false;
    std::set<std::string> m_Removable;

private:
    void Note(const std::string& step) {
        const bool system = !m_Host.m_Switches.empty() && m_Host.m_Switches.back() == 'S';
        m_Steps.push_back((system ? "S " : "U ") + step);
    }
    CFakeDetectorHost& m_Host;
};

class DriverPassFiles : public ::testing::Test {
protected:
    void SetUp() override {
        g_DeleteList.clear();
        g_pfnAddTempFile = [](const std::string& path) { g_DeleteList.insert(path); };
        g_pfnRemoveTempFile = [](const std::string& path, bool) { g_DeleteList.erase(path); };
        m_Host.m_TempName = "T\\scv1.tmp";
        m_Host.m_ExtractResult = 0;
        m_Logger = StartLogging(false);
    }
    void TearDown() override {
        StopLogging();
        g_pfnAddTempFile = nullptr;
        g_pfnRemoveTempFile = nullptr;
    }
    std::string Log() const { return m_Logger->BufferedText(); }
    CFakeDetectorHost m_Host;
    CScanLogger* m_Logger = nullptr;
};

TEST_F(DriverPassFiles, EveryFileStepRunsWithTheServiceRightsAndEverythingGoes) {
    CFakeFiles files(m_Host);
    files.m_Removable = {"T\\scv1.tmp", "T\\scv1.tmp.d", "T\\scv1.tmp.d\\scv1.tmp", "T\\scv1.tmp.d\\scr1.tmp"};
    RunDriverPassFiles(m_Host, files);
    // The pass switches on its own; the helper starts in the admin-only folder.
    EXPECT_EQ(files.m_Steps, (std::vector<std::string>{
                                 "S token", "S folder T\\scv1.tmp.d", "S rm T\\scv1.tmp", "U pass T\\scv1.tmp.d\\scv1.tmp",
                                 "S extract T\\scv1.tmp.d", "S run T\\scv1.tmp.d\\scr1.tmp",
                                 "S rm T\\scv1.tmp.d\\scr1.tmp", "S rm T\\scv1.tmp.d\\scv1.tmp",
                                 "S rmdir T\\scv1.tmp.d"}));
    EXPECT_EQ(m_Host.m_Switches, "SUSU");
    EXPECT_TRUE(g_DeleteList.empty());
}

TEST_F(DriverPassFiles, WhatWillNotGoStaysOnTheDeleteList) {
    struct Case {
        const char* name;
        std::set<std::string> removable;
        std::set<std::string> left;
    } cases[] = {
        {"reserved name", {"T\\scv1.tmp.d", "T\\scv1.tmp.d\\scv1.tmp", "T\\scv1.tmp.d\\scr1.tmp"}, {"T\\scv1.tmp"}},
        {"helper and folder", {"T\\scv1.tmp", "T\\scv1.tmp.d\\scv1.tmp"}, {"T\\scv1.tmp.d\\scr1.tmp", "T\\scv1.tmp.d"}},
        {"driver", {"T\\scv1.tmp", "T\\scv1.tmp.d\\scr1.tmp", "T\\scv1.tmp.d"}, {"T\\scv1.tmp.d\\scv1.tmp"}},
    };
    for (const Case& c : cases) {
        g_DeleteList.clear();
        m_Host.m_Switches.clear();
        CFakeFiles files(m_Host);
        files.m_Removable = c.removable;
        RunDriverPassFiles(m_Host, files);
        EXPECT_EQ(g_DeleteList, c.left) << c.name;
        EXPECT_EQ(m_Host.m_Switches, "SUSU") << c.name;
    }
}

TEST_F(DriverPassFiles, NoFolderNoDriverAndNoHelperStillLeaveNothingBehind) {
    {
        CFakeFiles files(m_Host);
        files.m_FolderCreated = false;
        files.m_Removable = {"T\\scv1.tmp"};
        RunDriverPassFiles(m_Host, files);
        EXPECT_EQ(files.m_Steps,
                  (std::vector<std::string>{"S token", "S folder T\\scv1.tmp.d", "S rm T\\scv1.tmp"}));
        EXPECT_EQ(m_Host.m_Switches, "SU");
        EXPECT_TRUE(g_DeleteList.empty());
    }
    m_Host.m_Switches.clear();
    m_Host.m_ExtractResult = 1;
    CFakeFiles files(m_Host);
    files.m_NeedsHelper = false;
    files.m_Removable = {"T\\scv1.tmp", "T\\scv1.tmp.d", "T\\scv1.tmp.d\\scv1.tmp"};
    RunDriverPassFiles(m_Host, files);
    EXPECT_EQ(files.m_Steps, (std::vector<std::string>{"S token", "S folder T\\scv1.tmp.d", "S rm T\\scv1.tmp", "U pass ",
                                                       "S rm T\\scv1.tmp.d\\scv1.tmp", "S rmdir T\\scv1.tmp.d"}));
    EXPECT_TRUE(g_DeleteList.empty());
    m_Host.m_TempName.clear();
    m_Host.m_Switches.clear();
    CFakeFiles none(m_Host);
    RunDriverPassFiles(m_Host, none);
    EXPECT_TRUE(none.m_Steps.empty());
    EXPECT_EQ(m_Host.m_Switches, "");
}

// Without the service's own token (the switch back failed) no folder is
// made: the user would own it and the driver inside.
TEST_F(DriverPassFiles, WithoutTheServiceTokenThePassIsSkippedWithAnError) {
    CFakeFiles files(m_Host);
    files.m_ServiceToken = false;
    files.m_Removable = {"T\\scv1.tmp"};
    RunDriverPassFiles(m_Host, files);
    EXPECT_EQ(files.m_Steps, (std::vector<std::string>{"S token", "S rm T\\scv1.tmp"}));
    EXPECT_EQ(m_Host.m_Switches, "SU");
    EXPECT_EQ(m_Host.m_Extractions, 0);
    EXPECT_TRUE(g_DeleteList.empty());
    EXPECT_TRUE(LogHasErrors());
}

// A pass or helper that throws is cleaned up where it failed: the driver
// unloaded (the pass switches itself), every file removed with the
// service's rights, the failure logged; nothing escapes.
TEST_F(DriverPassFiles, AThrowingPassOrHelperIsLoggedAndCleanedUpAtOnce) {
    const std::vector<std::string> made = {"S token", "S folder T\\scv1.tmp.d", "S rm T\\scv1.tmp",
                                           "U pass T\\scv1.tmp.d\\scv1.tmp"};
    struct Case {
        const char* throwIn;
        std::vector<std::string> after;
        const char* switches;
    } cases[] = {
        {"pass",
         {"U unload", "S rm T\\scv1.tmp.d\\scv1.tmp", "S rmdir T\\scv1.tmp.d"},
         "SUSU"},
        {"helper",
         {"S extract T\\scv1.tmp.d", "S run T\\scv1.tmp.d\\scr1.tmp", "S rm T\\scv1.tmp.d\\scr1.tmp",
          "S rm T\\scv1.tmp.d\\scv1.tmp", "S rmdir T\\scv1.tmp.d"},
         "SUSU"},
    };
    for (const Case& c : cases) {
        g_DeleteList.clear();
        m_Host.m_Switches.clear();
        CFakeFiles files(m_Host);
        files.m_ThrowIn = c.throwIn;
        files.m_Removable = {"T\\scv1.tmp", "T\\scv1.tmp.d", "T\\scv1.tmp.d\\scv1.tmp", "T\\scv1.tmp.d\\scr1.tmp"};
        EXPECT_NO_THROW(RunDriverPassFiles(m_Host, files)) << c.throwIn;
        std::vector<std::string> expected = made;
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(files.m_Steps, expected) << c.throwIn;
        EXPECT_EQ(m_Host.m_Switches, c.switches) << c.throwIn;
        EXPECT_TRUE(g_DeleteList.empty()) << c.throwIn;
        const std::string failed = c.throwIn == std::string("pass") ? "the driver pass failed: std::bad_alloc"
                                                                    : "the 16-bit helper failed: helper window gone";
        EXPECT_NE(Log().find("CHWWin32::CHWWin32: " + failed), std::string::npos) << Log();
    }
}

// A folder of the bound is taken and one character more refused: the 64-bit
// build, which runs no driver pass, takes what the system's temporary-name
// call takes; the 32-bit build leaves room for the pass's folder.
TEST_F(DriverPassFiles, TheTemporaryFolderBoundIsTheBuilds) {
    const size_t bound = sizeof(void*) == 4 ? 232 : 246;
    const std::wstring longest = L"C:\\" + std::wstring(bound - 3, L't');
    const PathAttributesFn attributes = g_pfnPathAttributes;
    const CreateNewFileFn createNewFile = g_pfnCreateNewFile;
    g_pfnPathAttributes = [](const std::wstring&, SPathAttributes& found) {
        found.isDirectory = true;
        return true;
    };
    g_pfnCreateNewFile = [](const std::wstring&) { return ENewFileResult::kMade; };
    std::string folder, longer;
    const ETempFolderFault fault = OSCheckTempFolder(longest, folder);
    const ETempFolderFault longerFault = OSCheckTempFolder(longest + L"t", longer);
    g_pfnPathAttributes = attributes;
    g_pfnCreateNewFile = createNewFile;
    EXPECT_EQ(fault, ETempFolderFault::kNone);
    EXPECT_EQ(longerFault, ETempFolderFault::kTooLong);
    EXPECT_EQ(kMaxTempFolderLength, bound);
}

// The longest temporary folder a build with the driver pass takes still
// holds what the pass makes inside it, within Windows' limits: the folder
// "<name>.d" and the driver in it. The helper, far too deep there for the
// 16-bit loader, starts from a short folder of its own.
TEST_F(DriverPassFiles, TheLongestTemporaryFolderHoldsThePassesNames) {
    const std::string folder = "C:\\" + std::string(kMaxDriverPassTempFolderLength - 3, 't') + "\\";
    m_Host.m_TempName = folder + "scvFFFF.tmp";  // the longest name the call makes
    const std::string reserved = m_Host.m_TempName, made = reserved + ".d";
    CFakeFiles files(m_Host);
    files.m_WindowsLimits = true;
    files.m_Removable = {reserved, made, made + "\\scvFFFF.tmp", "W\\Temp\\scr2.tmp", "W\\Temp\\scr2.d",
                         "W\\Temp\\scr2.d\\scr1.tmp"};
    RunDriverPassFiles(m_Host, files);
    EXPECT_EQ(files.m_Steps,
              (std::vector<std::string>{"S token", "S folder " + made, "S rm " + reserved,
                                        "U pass " + made + "\\scvFFFF.tmp", "S token", "S short name",
                                        "S folder W\\Temp\\scr2.d", "S rm W\\Temp\\scr2.tmp",
                                        "S extract W\\Temp\\scr2.d", "S run W\\Temp\\scr2.d\\scr1.tmp",
                                        "S rm W\\Temp\\scr2.d\\scr1.tmp", "S rm " + made + "\\scvFFFF.tmp",
                                        "S rmdir " + made, "S rmdir W\\Temp\\scr2.d"}))
        << Log();
    EXPECT_TRUE(g_DeleteList.empty());
}

TEST(SixteenBitLoader, TakesPathsOfAtMost127Characters) {
    EXPECT_TRUE(FitsSixteenBitLoader("C:\\" + std::string(124, 'p')));
    EXPECT_FALSE(FitsSixteenBitLoader("C:\\" + std::string(125, 'p')));
    EXPECT_FALSE(FitsSixteenBitLoader(""));
}

// Where the helper starts: its path in the driver's folder when the 16-bit
// loader takes it there (127 characters at most), else a short admin-only
// folder of its own, made, used and removed with the service's rights
// however the helper ends; no start, and a warning, when neither folder will do.
TEST_F(DriverPassFiles, TheHelperStartsFromAFolderTheSixteenBitLoaderTakes) {
    // "\\scv1.tmp.d\\scrFFFF.tmp" follows the temporary folder: 23 characters.
    const std::string fits = std::string(127 - 23, 'f'), tooDeep = std::string(128 - 23, 'd');
    const std::string shortName = "W\\Temp\\scr2.tmp", shortFolder = "W\\Temp\\scr2.d";
    const std::vector<std::string> inShortFolder = {
        "S token", "S short name", "S folder " + shortFolder, "S rm " + shortName, "S extract " + shortFolder,
        "S run " + shortFolder + "\\scr1.tmp"};
    const struct Case {
        const char* name;
        std::string temp;
        std::string throwIn;
        std::string shortName;
        std::set<std::string> refused;
        std::vector<std::string> helperSteps;  // after the pass, before the removals
        bool warned;
    } cases[] = {
        {"fits", fits, "", shortName, {}, {"S extract " + fits + "\\scv1.tmp.d", "S run " + fits + "\\scv1.tmp.d\\scr1.tmp"}, false},
        {"too deep", tooDeep, "", shortName, {}, inShortFolder, false},
        {"too deep, helper throws", tooDeep, "helper", shortName, {}, inShortFolder, false},
        {"no short name", tooDeep, "", "", {}, {"S token", "S short name"}, true},
        {"short name too deep", tooDeep, "", "W\\" + std::string(113, 'w') + "\\scr2.tmp", {},
         {"S token", "S short name", "S rm W\\" + std::string(113, 'w') + "\\scr2.tmp"}, true},
        {"short folder refused", tooDeep, "", shortName, {shortFolder},
         {"S token", "S short name", "S folder " + shortFolder, "S rm " + shortName}, true},
    };
    for (const Case& c : cases) {
        g_DeleteList.clear();
        m_Host.m_Switches.clear();
        StopLogging();
        m_Logger = StartLogging(false);
        m_Host.m_TempName = c.temp + "\\scv1.tmp";
        const std::string folder = m_Host.m_TempName + ".d";
        CFakeFiles files(m_Host);
        files.m_ThrowIn = c.throwIn;
        files.m_ShortName = c.shortName;
        files.m_Refused = c.refused;
        files.m_Removable = {m_Host.m_TempName, folder, folder + "\\scv1.tmp", folder + "\\scr1.tmp", c.shortName,
                             shortFolder, shortFolder + "\\scr1.tmp"};
        RunDriverPassFiles(m_Host, files);
        std::vector<std::string> expected = {"S token", "S folder " + folder, "S rm " + m_Host.m_TempName,
                                             "U pass " + folder + "\\scv1.tmp"};
        expected.insert(expected.end(), c.helperSteps.begin(), c.helperSteps.end());
        const bool started = c.helperSteps.back().rfind("S run ", 0) == 0;
        if (started) expected.push_back("S rm " + c.helperSteps.back().substr(6));
        expected.push_back("S rm " + folder + "\\scv1.tmp");
        expected.push_back("S rmdir " + folder);
        if (c.helperSteps == inShortFolder) expected.push_back("S rmdir " + shortFolder);
        EXPECT_EQ(files.m_Steps, expected) << c.name << "\n" << Log();
        EXPECT_EQ(m_Host.m_Switches, "SUSU") << c.name;
        EXPECT_TRUE(g_DeleteList.empty()) << c.name;
        const bool warned =
            Log().find("Warning: CHWWin32::CHWWin32: the 16-bit helper is not started") != std::string::npos;
        EXPECT_EQ(warned, c.warned) << c.name << "\n" << Log();
        if (c.throwIn.empty()) EXPECT_FALSE(LogHasErrors()) << c.name << "\n" << Log();
    }
}

}  // namespace
