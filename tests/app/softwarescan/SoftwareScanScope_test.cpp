/*
 * Tests how the scan machine builds the software scan scope: which volumes are walked, whether
 * whole or only along listed directories, and how directories reach their volumes. Each case fills
 * a command line and configuration, builds a CScanMachine over them, hands over drives through the
 * storage hand-over or AddVolume, and then calls UpdateDirectoryScanList or AddScanDirectory. The
 * scope is read back as text lines of root and directories. Sources come from the -paths option,
 * drive media, and environment, shortcut, service, file-association and Java home entries put into
 * the hardware store, the registry or a global. Further tests cover mount-point lookup, the order
 * in which volumes are visited, the logged report, and hand-over of letters offered twice.
 */
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/config/ScanCmdLine.h"
#include "app/config/ScanConfiguration.h"
#include "app/run/MessageCatalogue.h"
#include "app/scanfile/ScanMachine.h"
#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/OSUtils.h"
#include "core/ScanLogger.h"
#include "detect/os/OsValues.h"
#include "detect/storage/StorageHandOver.h"
#include "swscan/QSEBaseDrive.h"
#include "swscan/QSESubstDrive.h"
#include "swscan/QSEUNCNameDrive41.h"
#include "swscan/SoftwareScanScope.h"
#include "support/TestSupport.h"

namespace {

// Store identifiers for the mount-point list and its values, used with NewInstance, AddString and
// GetValueText below.
constexpr int32_t kIdMountPoints = 0x140B;
constexpr int32_t kIdMountPointMountedTo = 0x105E;
constexpr int32_t kIdMountPointVolumeDevice = 0x1058;
constexpr int32_t kIdMountPointVolumeType = 0x105A;
constexpr int32_t kIdMountPointVolumeMedia = 0x105B;
// Media codes, used both on drives and as bits of the configuration's media mask.
constexpr int32_t kMediaLocalHardDisk = 1;
constexpr int32_t kMediaNetwork = 4;
constexpr int32_t kMediaSubst = 7;
// Bits of m_ShortcutOptions.
constexpr int32_t kOptionDoNotScanExcludedDrives = 1;
constexpr int32_t kOptionClassicDriveScan = 2;

// Reads the shipped definitions only when none are loaded yet, so later tests in the same process
// reuse them.
void LoadShippedDefinitions() {
    if (g_HwDefinitions.GetAll().GetCount() > 0) return;
    ASSERT_TRUE(CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
}

struct ScopeFixture : ::testing::Test {
    // Each test starts from software collection on local hard disks only, with shortcut and
    // environment sources off and no flags, so a handed-over fixed disk is walked whole.
    void SetUp() override {
        LoadShippedDefinitions();
        config.m_CollectData.SetBit(kCollectSoftware);
        config.m_DriveMedia.ClearAll();
        config.m_DriveMedia.SetBit(kMediaLocalHardDisk);
        config.m_ScanByShortcuts = false;
        config.m_ScanByEnvironment = false;
        config.m_Flags.ClearAll();
    }

    // The walked volumes as "root" or "root dir dir".
    std::vector<std::string> Walked() const {
        std::vector<std::string> out;
        const CSoftwareScanScope& scope = machine->GetScope();
        // Volumes not scanned are skipped; a volume walked whole has no directory list, so its
        // line is the root alone.
        for (size_t i = 0; i < scope.GetCount(); ++i) {
            const CScanVolume& v = scope.GetAt(i);
            if (!v.IsScanned()) continue;
            std::string text = v.GetDrive().GetRoot();
            if (const CSortedPathArray* list = v.GetDirectories()) {
                for (const std::string& p : list->GetPaths()) text += " " + p;
            }
            out.push_back(text);
        }
        return out;
    }

    // A new machine discards the previous case's scope; it keeps working on the fixture's config,
    // as later tests show by changing config after it is made.
    void MakeMachine() { machine = std::make_unique<CScanMachine>(cmdLine, config); }
    // A fixed disk as the disk step hands it over.
    void HandOverFixedDisk(char letter) {
        SScanDrive drive;
        drive.letter = letter;
        drive.media = kMediaLocalHardDisk;
        drive.type = 4;
        // Hand-over reports success for each offered drive in these tests.
        EXPECT_TRUE(machine->GetStorageHandOver().AddScanVolume(drive, nullptr));
    }

    // The command line carries only a program name; tests set its fields directly.
    CQSEScanCmdLine cmdLine{{"tallymond"}};
    CScanConfiguration config;
    std::unique_ptr<CScanMachine> machine;
};

// When the override is allowed, -paths alone sets the scope: paths are grouped per volume and
// sorted, trailing separators are dropped, spellings that differ only in case are merged, and a
// bare root makes its volume walked whole, dropping its list.
TEST_F(ScopeFixture, PathsOptionDecidesTheScopeAlone) {
    struct Case {
        const char* paths;
        bool allowOverride;
        std::vector<std::string> walked;
    } cases[] = {
        {"C:", true, {"C:"}},
        {"C:\\Tools", true, {"C: C:\\Tools"}},
        {"C:\\Tools\\;c:\\tools;C:\\Apps", true, {"C: C:\\Apps C:\\Tools"}},
        {"C:\\Tools;C:", true, {"C:"}},  // a volume walked whole takes no list
        {"C:;C:\\Tools", true, {"C:"}},
        {"D:\\x;C:\\y", true, {"C: C:\\y", "D: D:\\x"}},
        {"C:\\Tools", false, {"C:", "D:"}},  // not in force: the drives' media decide
        {"E:\\x;C:\\y", true, {"C: C:\\y"}},  // no volume owns E:
    };
    for (const Case& c : cases) {
        // The paths are set before the machine is built, and the drives are handed over before
        // UpdateDirectoryScanList applies them.
        cmdLine.m_ScanPaths = c.paths;
        config.m_AllowCmdLineOverride = c.allowOverride;
        MakeMachine();
        HandOverFixedDisk('C');
        HandOverFixedDisk('D');
        // In the last case E: is named but never handed over, so only C:\y is kept.
        machine->UpdateDirectoryScanList();
        EXPECT_EQ(Walked(), c.walked) << c.paths;
    }
}

// "-paths:" is in force from the start, but which volumes it names is known
// only once its items are checked where the walk reaches them: the drives
// handed over before that are no item's, so a drive root the check drops
// (no folder there, as a drive without its medium) is not walked.
TEST_F(ScopeFixture, PathsItemsNameNoVolumeBeforeTheyAreChecked) {
    config.m_AllowCmdLineOverride = true;
    cmdLine.m_ScanPathItems = {"C:"};
    cmdLine.m_ScanPaths.clear();  // what the check left: nothing
    MakeMachine();
    HandOverFixedDisk('C');
    HandOverFixedDisk('D');
    // The item names C:, but since m_ScanPaths is empty the override names nothing, and neither
    // handed-over drive is walked.
    machine->UpdateDirectoryScanList();
    EXPECT_EQ(Walked(), std::vector<std::string>{});
    cmdLine.m_ScanPathItems.clear();
}

// With no shortcut sources, or with the classic drive scan option, a local hard disk is walked
// whole; with sources but no classic option, and for a network drive outside the media mask, only
// directories that a source names are walked.
TEST_F(ScopeFixture, MediaAndSourcesDecideWhetherAVolumeIsWalkedWhole) {
    struct Case {
        bool byShortcuts;
        bool classic;
        int32_t media;
        bool walkedWhole;
    } cases[] = {
        {false, false, kMediaLocalHardDisk, true},
        {true, true, kMediaLocalHardDisk, true},
        {true, false, kMediaLocalHardDisk, false},  // only along what the sources name
        {false, false, kMediaNetwork, false},
    };
    for (const Case& c : cases) {
        config.m_ScanByShortcuts = c.byShortcuts;
        config.m_ShortcutOptions.ClearAll();
        if (c.classic) config.m_ShortcutOptions.SetBit(kOptionClassicDriveScan);
        MakeMachine();
        CQSEBaseDrive drive("C:", 0, 0, 4);
        drive.SetMedia(c.media);
        EXPECT_TRUE(machine->AddVolume(&drive, nullptr));
        // Before any directory is named, a volume that is not walked whole does not show up at
        // all.
        EXPECT_EQ(Walked(), c.walkedWhole ? std::vector<std::string>{"C:"} : std::vector<std::string>{});
        // A directory named by a source puts a list on a volume not walked whole.
        machine->AddScanDirectory("C:\\Program Files");
        // On a volume already walked whole the directory adds nothing to the line.
        EXPECT_EQ(Walked(), std::vector<std::string>{c.walkedWhole ? "C:" : "C: C:\\Program Files"});
    }
}

// Folders named by the environment variables the configuration lists and by
// shortcuts of the selected locations and profiles, with the extension filter.
TEST_F(ScopeFixture, EnvironmentAndShortcutSources) {
    config.m_ScanByShortcuts = true;
    config.m_ScanByEnvironment = true;
    // Names are matched regardless of case, so the stored Path entry is taken through path, while
    // TMOTHER is not in the list.
    config.m_EnvironmentVariables = "TMTOOLS;path";
    config.m_ShortcutLocation.ClearAll();
    config.m_ShortcutLocation.SetBit(1);  // desktop
    config.m_ShortcutProfile.ClearAll();
    config.m_ShortcutProfile.SetBit(1);   // current user
    config.m_LimitByExtensions = true;
    config.m_ShortcutExtensions = "exe;Com";
    MakeMachine();
    HandOverFixedDisk('C');
    CHwRoot& store = machine->GetHwRoot();
    // Each environment entry is a new store instance carrying a name and a value string.
    auto environment = [&](const char* name, const char* value) {
        std::unique_ptr<CHwIndex> index = store.NewInstance(0x13D3, nullptr);
        store.AddString(0x13D3, index.get(), name);
        store.AddString(0x13D4, index.get(), value);
    };
    // The value is split at semicolons and the trailing separator dropped, giving C:\TmEnvA and
    // C:\TmEnvB.
    environment("Path", "C:\\TmEnvA;C:\\TmEnvB\\");
    environment("TMTOOLS", "C:\\TmTools");
    environment("TMOTHER", "C:\\TmNotListed");
    // Each shortcut is a store instance with a location, a base path and a remaining path.
    auto shortcut = [&](int32_t location, const char* base, const char* remaining) {
        std::unique_ptr<CHwIndex> index = store.NewInstance(0x15EF, nullptr);
        store.AddEnum(0x15E0, index.get(), location);
        store.AddString(0x15EF, index.get(), base);
        store.AddString(0x15F0, index.get(), remaining);
    };
    // The folder taken is the one holding base joined to remaining: C:\TmApps\Tool with
    // bin\tool.exe gives C:\TmApps\Tool\bin, while run.COM with an empty remaining part gives
    // C:\TmApps\Cmd.
    shortcut(0, "C:\\TmApps\\Tool", "bin\\tool.exe");    // user desktop: taken
    shortcut(0, "C:\\TmApps\\Cmd\\run.COM", "");         // extension compared without case
    shortcut(0, "C:\\TmApps\\Doc", "readme.txt");        // extension not listed
    shortcut(25, "C:\\TmApps\\Common", "x.exe");         // common desktop: profile not selected
    shortcut(11, "C:\\TmApps\\Menu", "y.exe");           // start menu: location not selected
    shortcut(0, "c:\\tmtools", "T.EXE");                  // a folder the environment named too: held once
    machine->UpdateDirectoryScanList();
    // The folders come back sorted, and of the two spellings of the tools folder, C:\TmTools is
    // the one kept.
    EXPECT_EQ(Walked(), std::vector<std::string>{"C: C:\\TmApps\\Cmd C:\\TmApps\\Tool\\bin C:\\TmEnvA C:\\TmEnvB "
                                                 "C:\\TmTools"});
}

#ifdef _WIN32
// Service file names: a quoted path with arguments, an unquoted path with
// blanks and arguments, the "\\??\\" form, "\\SystemRoot\\..." and a path
// relative to the system folder; only files that exist name a folder.
TEST_F(ScopeFixture, ServiceFileNamesNameTheirFolders) {
    tmtest::TempDir dir;
    const std::string base = dir.Path().string();
    // Every target is created so that the existence check passes; missing\gone.exe is never
    // created.
    for (const char* file : {"My App\\svc.exe", "Plain Dir\\run.exe", "drv\\x.sys", "sr\\y.sys", "system32\\drivers\\z.sys"}) {
        std::filesystem::create_directories(std::filesystem::path(base + "\\" + file).parent_path());
        tmtest::WriteFileText(base + "\\" + file, "x");
    }
    const char* oldRoot = getenv("SystemRoot");
    const std::string savedRoot = oldRoot ? oldRoot : "";
    _putenv_s("SystemRoot", base.c_str());
    config.m_ScanByShortcuts = true;
    config.m_ScanByServices = true;
    config.m_ShortcutLocation.ClearAll();
    MakeMachine();
    // The temp folder's drive letter is handed over, so all of the resolved folders fall on one
    // volume.
    HandOverFixedDisk(base[0]);
    CHwRoot& store = machine->GetHwRoot();
    // The quoted name ends at its closing quote, and the unquoted one keeps the blank in Plain Dir
    // while its /service argument is dropped.
    for (const std::string& name :
         {"\"" + base + "\\My App\\svc.exe\" -k netsvcs", base + "\\Plain Dir\\run.exe /service", "\\??\\" + base + "\\drv\\x.sys",
          std::string("\\SystemRoot\\sr\\y.sys"), std::string("system32\\drivers\\z.sys"), base + "\\missing\\gone.exe"}) {
        std::unique_ptr<CHwIndex> index = store.NewInstance(0x173A, nullptr);
        store.AddString(0x173A, index.get(), name);
    }
    machine->UpdateDirectoryScanList();
    _putenv_s("SystemRoot", savedRoot.c_str());
    const std::vector<std::string> walked = Walked();
    // One volume holds every resolved folder.
    ASSERT_EQ(walked.size(), 1u);
    for (const char* folder : {"\\My App", "\\Plain Dir", "\\drv", "\\sr", "\\system32\\drivers"})
        EXPECT_NE(walked[0].find(folder), std::string::npos) << folder << " in " << walked[0];
    // A file that does not exist names no folder.
    EXPECT_EQ(walked[0].find("missing"), std::string::npos) << walked[0];
}
// Directories in g_AssociatedDirs count only when m_ScanByFileAssociations is set; the global is
// saved here and put back at the end.
TEST_F(ScopeFixture, FileAssociationDirectoriesAreASourceOfTheirOwn) {
    tmtest::TempDir dir;
    const std::string base = dir.Path().string();
    std::filesystem::create_directories(base + "\\Assoc App");
    const std::vector<std::string> saved = g_AssociatedDirs;
    g_AssociatedDirs = {base + "\\Assoc App"};
    config.m_ScanByShortcuts = true;
    config.m_ShortcutLocation.ClearAll();
    // Shortcut scanning is on with no location selected, so file associations are the only source
    // that can name a folder.
    for (bool associations : {false, true}) {
        config.m_ScanByFileAssociations = associations;
        MakeMachine();
        HandOverFixedDisk(base[0]);
        machine->UpdateDirectoryScanList();
        const std::vector<std::string> walked = Walked();
        if (!associations) {
            // With the source off, either nothing is walked or the walk leaves Assoc App out.
            EXPECT_TRUE(walked.empty() || walked[0].find("Assoc App") == std::string::npos);
            continue;
        }
        ASSERT_EQ(walked.size(), 1u);
        EXPECT_NE(walked[0].find("\\Assoc App"), std::string::npos) << walked[0];
    }
    g_AssociatedDirs = saved;
}

// Java installations: the "JavaHome" values of the keys two levels under
// JavaSoft, in the native (64-bit) view only.
TEST_F(ScopeFixture, JavaHomeFoldersComeFromTheNativeRegistryView) {
    HKEY soft = nullptr;
    // The test stops where JavaSoft already exists in the 64-bit view, because it creates and
    // later deletes that whole key.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\JavaSoft", 0, KEY_READ | KEY_WOW64_64KEY, &soft),
              ERROR_FILE_NOT_FOUND)
        << "this system has Java installations of its own";
    // set creates the key in the given view and writes JavaHome; the size includes the terminating
    // NUL, as REG_SZ data does.
    auto set = [](REGSAM view, const std::string& key, const std::string& home) {
        HKEY h = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, ("SOFTWARE\\JavaSoft\\" + key).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS | view, nullptr, &h, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(h, "JavaHome", 0, REG_SZ, reinterpret_cast<const BYTE*>(home.c_str()),
                       static_cast<DWORD>(home.size() + 1));
        RegCloseKey(h);
    };
    // remove deletes the whole JavaSoft tree from one view, and does nothing if SOFTWARE cannot be
    // opened there.
    auto remove = [](REGSAM view) {
        HKEY h = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_ALL_ACCESS | view, &h) != ERROR_SUCCESS) return;
        RegDeleteTreeA(h, "JavaSoft");
        RegCloseKey(h);
    };
    set(KEY_WOW64_64KEY, "Java Runtime Environment\\1.8", "C:\\TmJava\\jre8");
    set(KEY_WOW64_64KEY, "JDK\\17", "C:\\TmJava\\jdk17\\");
    set(KEY_WOW64_64KEY, "JDK", "C:\\TmJava\\first-level");
    set(KEY_WOW64_64KEY, "JDK\\17\\extra", "C:\\TmJava\\third-level");
    set(KEY_WOW64_64KEY, "JDK\\21", "");
    set(KEY_WOW64_32KEY, "Java Runtime Environment\\1.7", "C:\\TmJava\\wow-view");
    config.m_ScanByShortcuts = true;
    config.m_ShortcutLocation.ClearAll();
    // Only the two second-level keys with non-empty homes in the 64-bit view give folders: jdk17,
    // without its trailing separator, and jre8, in sorted order; the first-level, third-level and
    // 32-bit view entries are ignored.
    for (bool wanted : {true, false}) {
        config.m_Flags.ClearAll();
        // kCfgFlagProcessJavaHome turns the source on; without it nothing is walked, since
        // shortcut locations are cleared.
        if (wanted) config.m_Flags.SetBit(kCfgFlagProcessJavaHome);
        MakeMachine();
        HandOverFixedDisk('C');
        machine->UpdateDirectoryScanList();
        EXPECT_EQ(Walked(), wanted ? std::vector<std::string>{"C: C:\\TmJava\\jdk17 C:\\TmJava\\jre8"}
                                   : std::vector<std::string>{});
    }
    // Both views are removed, which deletes what set created.
    remove(KEY_WOW64_64KEY);
    remove(KEY_WOW64_32KEY);
}
#endif

// With kOptionDoNotScanExcludedDrives, a directory on a drive whose media the configuration leaves
// out adds nothing, and neither does a UNC path while network media stays unselected.
TEST_F(ScopeFixture, ExcludedDrivesGetNoDirectoriesWhenAsked) {
    config.m_ShortcutOptions.SetBit(kOptionDoNotScanExcludedDrives);
    MakeMachine();
    CQSEBaseDrive network("N:", 0, 0, 4);
    network.SetMedia(kMediaNetwork);
    machine->AddVolume(&network, nullptr);
    machine->AddScanDirectory("N:\\apps");
    machine->AddScanDirectory("\\\\srv\\share\\apps");
    EXPECT_EQ(Walked(), std::vector<std::string>{});
}

// FindMountPointItem picks the longest mounted path that is a prefix ending at a separator,
// regardless of case: C:\mnt\x and C:\MNT take C:\mnt, C:\mnt2\x falls back to C:\, and
// \\srv\share2\a matches no item.
TEST_F(ScopeFixture, PrefixTestsStopAtSeparators) {
    MakeMachine();
    CHwRoot& store = machine->GetHwRoot();
    for (const char* mounted : {"C:\\", "C:\\mnt", "\\\\srv\\share"}) {
        std::unique_ptr<CHwIndex> item = store.NewInstance(kIdMountPoints, nullptr);
        ASSERT_TRUE(item);
        store.AddString(kIdMountPointMountedTo, item.get(), mounted);
    }
    struct Case {
        const char* path;
        const char* item;
    } cases[] = {
        {"C:\\mnt\\x", "C:\\mnt"}, {"C:\\MNT", "C:\\mnt"}, {"C:\\mnt2\\x", "C:\\"},
        {"\\\\srv\\share\\a", "\\\\srv\\share"}, {"\\\\srv\\share2\\a", ""},
    };
    for (const Case& c : cases) {
        // The result owns an item handle, or is null when nothing matches.
        std::unique_ptr<CHwIndex> item = machine->FindMountPointItem(c.path);
        EXPECT_EQ(item ? store.GetValueText(kIdMountPointMountedTo, item.get()) : std::string(), c.item) << c.path;
    }

    // A share's directory goes to its own volume, not to one whose name it continues.
    config.m_DriveMedia.SetBit(kMediaNetwork);
    machine->AddScanDirectory("\\\\srv\\share\\a");
    machine->AddScanDirectory("\\\\srv\\share2\\b");
    EXPECT_EQ(Walked(), (std::vector<std::string>{"\\\\srv\\share \\\\srv\\share\\a",
                                                  "\\\\srv\\share2 \\\\srv\\share2\\b"}));
}

// SelectNextVolume visits volumes in root order, C: and E: before \\srv\s rather than in the order
// added, and skips D:, whose network media is not selected.
TEST_F(ScopeFixture, VolumesAreVisitedInOrderSkippingThoseNotWalked) {
    MakeMachine();
    std::vector<std::unique_ptr<CQSEBaseDrive>> drives;
    for (const char* root : {"\\\\srv\\s", "D:", "C:", "E:"}) {
        drives.push_back(std::make_unique<CQSEBaseDrive>(root, 0, 0, 4));
        drives.back()->SetMedia(std::string(root) == "D:" ? kMediaNetwork : kMediaLocalHardDisk);
        machine->AddVolume(drives.back().get(), nullptr);
    }
    std::vector<std::string> visited;
    // Not finished while volumes are still left to visit.
    EXPECT_FALSE(machine->IsSoftwareScanFinished());
    while (machine->SelectNextVolume()) {
        EXPECT_FALSE(machine->SelectNextVolume());  // not while one is being walked
        visited.push_back(machine->GetScope().GetCurrent()->GetDrive().GetRoot());
        // FinishVolume closes the current volume, after which the next selection is allowed.
        machine->FinishVolume();
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"C:", "E:", "\\\\srv\\s"}));
    EXPECT_TRUE(machine->IsSoftwareScanFinished());
}

// What ReportScanVolumes logs, as lines without their time stamps.
std::vector<std::string> ReportLines(CScanMachine& machine) {
    CMessageCatalogue catalogue;
    catalogue.Fill();
    // The filled catalogue supplies the message texts of the report.
    catalogue.InstallAsProvider();
    SetLogLevel(kScanLogOff);
    CScanLogger* logger = StartLogging(false);
    machine.ReportScanVolumes();
    const std::string text = logger->BufferedText();
    StopLogging();
    std::vector<std::string> lines;
    // Splits the text at CRLF, strips a leading bracketed stamp up to "] " and drops the start-up
    // line, so only the report lines remain.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        // at moves past the two-character separator; after the last line it passes the size and
        // the loop ends.
        at = end + 2;
        const size_t stamp = line.find("] ");
        if (line.rfind("[", 0) == 0 && stamp != std::string::npos) line.erase(0, stamp + 2);
        if (line != "Logging started") lines.push_back(line);
    }
    return lines;
}

// Each walked volume is indented and counts its directories, with item singular for one, and Dir
// lines appear only with m_ShowDirs; an override that names nothing, and a run with no drives,
// each give one line.
TEST_F(ScopeFixture, ReportListsWalkedVolumesWithTheirDirectories) {
    struct Case {
        const char* paths;
        bool allowOverride, showDirs, drives;
        std::vector<std::string> lines;
    } cases[] = {
        {"C:\\Tools;D:;C:\\Apps", true, true, true,
         {"Scanning these volumes ( Command Line ):", "  C: (2 items)", " Dir: C:\\Apps", " Dir: C:\\Tools", "  D:"}},
        {"C:\\Tools", true, false, true, {"Scanning these volumes ( Command Line ):", "  C: (1 item)"}},
        {";", true, true, true, {"Command line override: no volumes scanned"}},  // in force, naming nothing
        {"C:\\Tools", false, true, false, {"No volumes scanned (0 in list)"}},   // not in force, no drives
    };
    for (const Case& c : cases) {
        cmdLine.m_ScanPaths = c.paths;
        cmdLine.m_ShowDirs = c.showDirs;
        config.m_AllowCmdLineOverride = c.allowOverride;
        MakeMachine();
        if (c.drives) {
            HandOverFixedDisk('C');
            HandOverFixedDisk('D');
        }
        machine->UpdateDirectoryScanList();
        EXPECT_EQ(ReportLines(*machine), c.lines) << c.paths;
    }
}

// The heading names the configured sources in a fixed order; the sources
// other than "Classic" count only when shortcuts are scanned at all.
TEST_F(ScopeFixture, ReportHeadingNamesTheSourcesAndCountsVolumesNotWalked) {
    struct Case {
        bool byShortcuts, classic, all;
        int32_t media;
        std::vector<std::string> lines;
    } cases[] = {
        {true, true, true, kMediaLocalHardDisk,
         {"Scanning these volumes ( Classic, Windows shortcuts, Services, File Associations, Java Home, "
          "Program Files/Applications, Environment, Software Utilization ):",
          "  C:"}},
        {false, true, true, kMediaLocalHardDisk, {"Scanning these volumes ( Classic ):", "  C:"}},
        {false, false, false, kMediaLocalHardDisk, {"Scanning these volumes (  ):", "  C:"}},
        // No source names a folder, so the volume is not walked.
        {true, false, false, kMediaLocalHardDisk, {"No volumes scanned (1 in list)"}},
        {false, false, false, kMediaNetwork, {"No volumes scanned (1 in list)"}},
    };
    // n numbers the cases for the failure message.
    int n = 0;
    for (const Case& c : cases) {
        config.m_ScanByShortcuts = c.byShortcuts;
        config.m_ShortcutOptions.ClearAll();
        if (c.classic) config.m_ShortcutOptions.SetBit(kOptionClassicDriveScan);
        config.m_ShortcutLocation.ClearAll();
        config.m_Flags.ClearAll();
        // Every other source is switched on or off together with c.all.
        config.m_ScanByServices = config.m_ScanByFileAssociations = config.m_ScanByEnvironment =
            config.m_ScanByUsage = c.all;
        // With c.all, a shortcut location and the Java home and program files flags are set too,
        // so every source name appears in the heading.
        if (c.all) {
            config.m_ShortcutLocation.SetBit(1);
            config.m_Flags.SetBit(kCfgFlagProcessJavaHome);
            config.m_Flags.SetBit(kCfgFlagScanProgramFiles);
        }
        CQSEBaseDrive drive("C:", 0, 0, 4);
        drive.SetMedia(c.media);
        MakeMachine();
        machine->AddVolume(&drive, nullptr);
        EXPECT_EQ(ReportLines(*machine), c.lines) << "case " << n++;
        // The machine is destroyed while this case's drive still exists, before the drive leaves
        // scope at the end of the iteration.
        machine.reset();
    }
    // A machine with no volume reports a count of zero.
    MakeMachine();
    EXPECT_EQ(ReportLines(*machine), std::vector<std::string>{"No volumes scanned (0 in list)"});
}

// A substituted drive's folders go to the volume of its target, also through
// a second substitution. A lettered share's UNC paths are rewritten to its
// letter only when the disk step gave it a mount point; a share that no drive
// names gets its own volume and one new mount-point item.
TEST_F(ScopeFixture, SubstAndShareFoldersFindTheirVolumes) {
    config.m_ScanByShortcuts = true;  // no volume walked whole
    config.m_ShortcutOptions.ClearAll();
    MakeMachine();
    CHwRoot& store = machine->GetHwRoot();
    // This item stands for the mount point that the disk step gave the lettered share N:; M: has
    // no such item.
    std::unique_ptr<CHwIndex> lettered = store.NewInstance(kIdMountPoints, nullptr);
    store.AddString(kIdMountPointMountedTo, lettered.get(), "N:\\");
    CQSEBaseDrive c("C:", 0, 0, 4);
    c.SetMedia(kMediaLocalHardDisk);
    // T substitutes a folder on S:, so its paths go through two substitutions to reach C:.
    CQSESubstDrive s('S', 0, 0, 4, "C:\\Real");
    CQSESubstDrive t('T', 0, 0, 4, "S:\\deeper");
    CQSEUNCNameDrive41 n('N', 0, 0, 4, "\\\\srv\\apps");
    CQSEUNCNameDrive41 m('M', 0, 0, 4, "\\\\srv\\data");
    s.SetMedia(kMediaSubst);
    t.SetMedia(kMediaSubst);
    n.SetMedia(kMediaNetwork);
    m.SetMedia(kMediaNetwork);
    for (const CQSEBaseDrive* drive : std::vector<const CQSEBaseDrive*>{&c, &s, &t, &n, &m})
        machine->AddVolume(drive, nullptr);
    for (const char* path : {"S:\\tools", "t:\\x", "S:", "\\\\srv\\apps\\bin", "\\\\SRV\\data\\x", "\\\\srv\\other\\a",
                             "\\\\srv\\other\\b\\"})
        machine->AddScanDirectory(path);
    // Traced: t:\x becomes S:\deeper\x and then C:\Real\deeper\x, and S: alone becomes C:\Real;
    // \\srv\apps\bin becomes N:\bin through N's mount point, \\SRV\data\x stays a UNC path on M:
    // with its spelling kept, and \\srv\other becomes a volume of its own, with the trailing
    // separator dropped.
    EXPECT_EQ(Walked(), (std::vector<std::string>{"C: C:\\Real C:\\Real\\deeper\\x C:\\Real\\tools",
                                                  "M: \\\\SRV\\data\\x", "N: N:\\bin",
                                                  "\\\\srv\\other \\\\srv\\other\\a \\\\srv\\other\\b"}));

    // The new share volume's mount-point item is the one created for it: its name is both the
    // mount and the device, with Device Driven and Network as its type and media texts.
    const CHwIndex* item = nullptr;
    const CSoftwareScanScope& scope = machine->GetScope();
    for (size_t i = 0; i < scope.GetCount(); ++i)
        if (scope.GetAt(i).GetDrive().GetRoot() == "\\\\srv\\other") item = scope.GetAt(i).GetMountPointItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(store.GetValueText(kIdMountPointMountedTo, item), "\\\\srv\\other");
    EXPECT_EQ(store.GetValueText(kIdMountPointVolumeDevice, item), "\\\\srv\\other");
    EXPECT_EQ(store.GetValueText(kIdMountPointVolumeType, item), "Device Driven");
    EXPECT_EQ(store.GetValueText(kIdMountPointVolumeMedia, item), "Network");
}

}  // namespace

namespace {

// A letter offered twice reaches the scope once; its drive carries a UNC name only for network
// media and a substitution target only for subst media, and only C: is walked, since the mask
// holds only local hard disks.
TEST_F(ScopeFixture, EachLetterReachesTheScopeOnceWithTheDriveItsMediaCallsFor) {
    MakeMachine();
    IStorageHandOver& handOver = machine->GetStorageHandOver();
    struct Case {
        char letter;
        int32_t media;
        const char* target;
        const char* root;
        const char* unc;
        const char* subst;
    } cases[] = {
        {'C', kMediaLocalHardDisk, "", "C:", "", ""},
        {'N', kMediaNetwork, "\\\\srv\\share", "N:", "\\\\srv\\share", ""},
        {'S', kMediaSubst, "C:\\work", "S:", "", "C:\\work"},
        {'R', 3, "", "R:", "", ""},
    };
    for (const Case& c : cases) {
        SScanDrive drive;
        drive.letter = c.letter;
        drive.media = c.media;
        drive.type = 4;
        drive.target = c.target;
        // The pre-scan and the disk step may both offer a letter: it is added once.
        EXPECT_TRUE(handOver.AddScanVolume(drive, nullptr));
        // The repeated offer still returns true.
        EXPECT_TRUE(handOver.AddScanVolume(drive, nullptr));
    }
    const CSoftwareScanScope& scope = machine->GetScope();
    // Four distinct letters give four volumes.
    ASSERT_EQ(scope.GetCount(), 4u);
    for (const Case& c : cases) {
        size_t found = 0;
        for (size_t i = 0; i < scope.GetCount(); ++i) {
            const CQSEBaseDrive& d = scope.GetAt(i).GetDrive();
            if (d.GetRoot() != c.root) continue;
            ++found;
            EXPECT_EQ(d.GetMedia(), c.media) << c.root;
            EXPECT_EQ(d.GetUNCName(), c.unc) << c.root;
            EXPECT_EQ(d.GetSubstTarget(), c.subst) << c.root;
        }
        EXPECT_EQ(found, 1u) << c.root;
    }
    EXPECT_EQ(Walked(), std::vector<std::string>{"C:"});
}

// SelectMedia writes into the configuration the machine was given, and the USB disk test follows
// the run's command-line exclusions until the machine is gone.
TEST_F(ScopeFixture, HandOverWritesMediaExclusionsAndTheUsbTestIntoTheRun) {
    MakeMachine();
    IStorageHandOver& handOver = machine->GetStorageHandOver();
    EXPECT_FALSE(handOver.IsMediaSelected(8));
    handOver.SelectMedia(8);
    EXPECT_TRUE(config.m_DriveMedia.IsSet(8));
    EXPECT_TRUE(IsLocalUsbDiskScanEnabled());
    config.m_HwExcludeCmdLine.SetBit(51);  // "-excl:62"
    // Setting that exclusion bit after the machine is built turns the test off while the run
    // lasts.
    EXPECT_FALSE(IsLocalUsbDiskScanEnabled());
    // Destroying the machine ends the run.
    machine.reset();
    EXPECT_TRUE(IsLocalUsbDiskScanEnabled());  // the run is over
}

}  // namespace
