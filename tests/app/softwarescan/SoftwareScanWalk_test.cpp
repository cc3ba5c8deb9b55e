/*
 * Drives the software walk of CQSESoftwareScanStatus over directory listings held in memory, with
 * no file system underneath. Each test fills the listing factory under search patterns such as
 * "C:\D1\*", adjusts the fixture's configuration, and calls Walk. Walk builds a CScanMachine from
 * the command line and configuration, hands over one local-disk volume per drive letter named in
 * the paths, and steps ScanFile until it stops returning 0. The results are then read back:
 * directory entries and their record counts, records decoded from the output stream at each
 * entry's offset, counters, mount-point values, the stored-files XML and the logger's buffered
 * text. Walk makes a new machine and status on each call, but configuration changes stay in place
 * between calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include <wx/mstream.h>

#include "app/config/ScanCmdLine.h"
#include "app/config/OverrideRules.h"
#include "app/config/ScanConfiguration.h"
#include "app/run/MessageCatalogue.h"
#include "app/scanfile/ScanMachine.h"
#include "app/scanfile/TempStorage.h"
#include "app/softwarescan/QSESoftwareScanStatus.h"
#include "core/BasicXmlWriter.h"
#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/ScanLogger.h"
#include "detect/os/DriverFileDetection.h"
#include "detect/software/PackageInfo.h"
#include "detect/storage/StorageHandOver.h"
#include "swscan/ExeBuilder.h"
#include "swscan/FileCriterion.h"
#include "swscan/ListedDirSearch.h"
#include "swscan/QSEDirectoryEntry.h"
#include "swscan/QSETempFileBasic.h"
#include "swscan/StoreCriterion.h"
#include "swscan/ZipBuilder.h"

namespace {

using tmtest::Dir;
using tmtest::File;
using tmtest::SListedEntry;

// Value ids read back from a drive's mount-point item by MountPointValue, giving the per-volume
// totals of its own walk.
constexpr int32_t kIdScannedFiles = 0x1419;
constexpr int32_t kIdScannedDirectories = 0x141A;
constexpr int32_t kMediaLocalHardDisk = 1;
// Value id under which Walk stores bootDisk in the machine's hardware root when a test sets it.
constexpr int32_t kIdBootDisk = 0x141F;

// A directory entry that also carries the link attribute and a target, so the walk sees it as a
// link rather than a folder to list.
tmtest::SListedEntry Link(const std::string& name, const std::string& target) {
    SListedEntry e = Dir(name);
    e.attributes.push_back(kAttrLink);
    e.linkTarget = target;
    return e;
}

// A file of the given size filled with 'x'; only its size matters, so the byte totals in the
// counters can be checked by sum.
tmtest::SListedEntry Sized(const std::string& name, size_t size) { return File(name, std::vector<uint8_t>(size, 'x')); }

// Reads the definitions only when none are loaded yet, so they are read once per process and later
// fixtures reuse them. A failed ASSERT here returns from this helper only, but gtest still marks
// the test failed.
void LoadShippedDefinitions() {
    if (g_HwDefinitions.GetAll().GetCount() > 0) return;
    ASSERT_TRUE(CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
}

struct WalkFixture : ::testing::Test {
    void SetUp() override {
        // Only local hard disks are selected as media, which is why links onto a network share
        // come out filtered in the link tests. Command-line override is allowed so that "-paths:"
        // decides the scope. All flags are cleared so that each test turns on only the per-file
        // work it checks.
        LoadShippedDefinitions();
        config.m_CollectData.SetBit(kCollectSoftware);
        config.m_DriveMedia.ClearAll();
        config.m_DriveMedia.SetBit(kMediaLocalHardDisk);
        config.m_StoreByDefault = true;
        config.m_AllowCmdLineOverride = true;
        config.m_Flags.ClearAll();
    }

    // Walks the scope that "-paths:" gives; the number of steps taken.
    int32_t Walk(const std::string& paths, const COverrideRules* rules = nullptr, CPackageInfo* packages = nullptr) {
        // The machine is built from cmdLine and config here, so every configuration change a test
        // makes must come before this call.
        cmdLine.m_ScanPaths = paths;
        machine = std::make_unique<CScanMachine>(cmdLine, config);
        // The boot disk value is added before the drives are handed over and the scan list is
        // updated, so it is in the store before the walk begins.
        if (!bootDisk.empty()) machine->GetHwRoot().AddString(kIdBootDisk, nullptr, bootDisk);
        HandOverDrivesOf(paths);
        machine->UpdateDirectoryScanList();
        // The status is built last, after the scan list is updated. rules and packages may be
        // null, which means no override rules and no package index.
        status = std::make_unique<CQSESoftwareScanStatus>(*machine, config, rules, packages);
        // The services are replaced before the first ScanFile, so every directory listing and
        // archive open goes to the fixture's in-memory listings.
        status->Services().createDirSearch = listings.Make();
        status->Services().openArchiveFile = [this](const std::string& path) { return OpenListedFile(path); };
        status->SetOutputStream(&out);
        int32_t steps = 0;
        while (steps < 10000 && status->ScanFile() == 0) ++steps;
        return steps + 1;
    }

    // One enabled criterion with the pattern "*.*" makes every file a candidate for its signature.
    void SignEveryFile() {
        CFileCriteriaFlags every;
        every.SetBit(CFileCriterion::kEnabled);
        config.m_FileCriteria = std::make_unique<std::vector<std::unique_ptr<CFileCriterion>>>();
        config.m_FileCriteria->push_back(std::make_unique<CFileCriterion>("*.*", every, 0, 0));
    }

    // Archives are opened by path: serve the listed entry's bytes.
    std::unique_ptr<wxInputStream> OpenListedFile(const std::string& path) const {
        // The folder part keeps its trailing backslash, so "C:\pkg.zip" becomes the listing key
        // "C:\*" and the entry name "pkg.zip".
        const size_t sep = path.find_last_of('\\');
        auto listing = listings.listings.find(path.substr(0, sep + 1) + "*");
        // With no backslash, sep + 1 wraps to 0 and the lookup key is just "*". The npos test
        // rejects that case whichever listing it finds.
        if (sep == std::string::npos || listing == listings.listings.end()) return nullptr;
        for (const SListedEntry& e : listing->second)
            if (e.name == path.substr(sep + 1))
                return std::make_unique<wxMemoryInputStream>(e.content.data(), e.content.size());
        // A path whose folder is listed but whose name is not found gives no stream.
        return nullptr;
    }

    // Each lettered drive the paths name, with its mount point, as the disk step hands it over.
    void HandOverDrivesOf(const std::string& paths) {
        // A set removes repeated letters and keeps them sorted. For example, "C:;d:\x;C:\y" hands
        // over C and D once each.
        std::set<char> letters;
        size_t at = 0;
        while (at < paths.size()) {
            // Only a segment whose second character is ':' names a drive; the letter is
            // upper-cased. An empty paths string hands over no drive at all.
            if (at + 1 < paths.size() && paths[at + 1] == ':')
                letters.insert(static_cast<char>(std::toupper(static_cast<unsigned char>(paths[at]))));
            const size_t next = paths.find(';', at);
            // Moves past the next ';', or to the end when no ';' is left.
            at = next == std::string::npos ? paths.size() : next + 1;
        }
        CHwRoot& store = machine->GetHwRoot();
        for (char letter : letters) {
            // Each drive gets its own new item carrying its root as "C:\" and the like;
            // MountPointValue later finds it by that root.
            std::unique_ptr<CHwIndex> item = store.NewInstance(0x140B, nullptr);
            store.AddString(0x105E, item.get(), std::string(1, letter) + ":\\");
            SScanDrive drive;
            drive.letter = letter;
            drive.media = kMediaLocalHardDisk;
            drive.type = 4;
            machine->GetStorageHandOver().AddScanVolume(drive, item.get());
        }
    }

    // Keyed by full path and ordered by the map. If two entries share a path, the later one's
    // count wins.
    std::map<std::string, uint32_t> RecordCounts() const {
        std::map<std::string, uint32_t> counts;
        const CDirScanList& list = status->GetDirectoryList();
        for (int32_t i = 0; i < list.GetCount(); ++i)
            counts[list.GetAt(i)->GetFullPath()] = list.GetAt(i)->GetRecordCount();
        return counts;
    }

    // The records written for a directory, read back from the stream.
    std::vector<std::unique_ptr<CQSETempFileBasic>> Records(const std::string& path) {
        std::vector<std::unique_ptr<CQSETempFileBasic>> records;
        // A path with no directory entry gives an empty vector.
        const CQSEDirectoryEntry* e = Entry(path);
        if (!e) return records;
        wxMemoryInputStream in(out);
        // Each entry's records lie one after another from its record offset, so reading
        // record-count records in a row decodes just that directory's records.
        in.SeekI(e->GetRecordOffset());
        for (uint32_t n = 0; n < e->GetRecordCount(); ++n) records.push_back(std::make_unique<CQSETempFileBasic>(in));
        return records;
    }

    // The names of the records written for a directory, read back from the stream.
    std::vector<std::string> RecordNames(const std::string& path) {
        const CDirScanList& list = status->GetDirectoryList();
        for (int32_t i = 0; i < list.GetCount(); ++i) {
            const CQSEDirectoryEntry* e = list.GetAt(i);
            if (e->GetFullPath() != path) continue;
            wxMemoryInputStream in(out);
            in.SeekI(e->GetRecordOffset());
            std::vector<std::string> names;
            for (uint32_t n = 0; n < e->GetRecordCount(); ++n) names.push_back(CQSETempFileBasic(in).GetName());
            return names;
        }
        return {};
    }

    // The first entry with an exactly equal full path, or null when none has it.
    const CQSEDirectoryEntry* Entry(const std::string& path) const {
        const CDirScanList& list = status->GetDirectoryList();
        for (int32_t i = 0; i < list.GetCount(); ++i)
            if (list.GetAt(i)->GetFullPath() == path) return list.GetAt(i);
        return nullptr;
    }

    std::string MountPointValue(const std::string& root, int32_t id) {
        std::unique_ptr<CHwIndex> item = machine->FindMountPointItem(root);
        // "(none)" stands in for a root with no mount-point item, so a missing volume fails the
        // comparison visibly.
        return item ? machine->GetHwRoot().GetValueText(id, item.get()) : std::string("(none)");
    }

    // The stored files of the walk, as "folder|name|content"; the run's log is left out.
    std::vector<std::string> StoredFiles() {
        wxMemoryOutputStream sink;
        {
            CBasicXmlWriter writer(sink);
            machine->GetTempStorage().WriteStoredFiles(writer);
            writer.FlushLine();
        }
        std::string xml(sink.GetSize(), '\0');
        sink.CopyTo(xml.data(), xml.size());
        std::vector<std::string> stored;
        // Group 1 is the name, group 2 the folder, group 3 the contents with surrounding
        // whitespace trimmed. An element that does not match this exact layout is silently
        // skipped.
        const std::regex entry("<storedfile type=\"storedfile\" name=\"([^\"]*)\"[^>]* dir=\"([^\"]*)\">\\s*"
                               "<contents[^>]*>\\s*([^<]*?)\\s*</contents>");
        for (auto it = std::sregex_iterator(xml.begin(), xml.end(), entry); it != std::sregex_iterator(); ++it)
            stored.push_back((*it)[2].str() + "|" + (*it)[1].str() + "|" + (*it)[3].str());
        // Sorting makes the result independent of the order in which the walk stored files. Since
        // 'f' sorts before '|', "C:\files|other.ini|..." comes before "C:\|boot.ini|...".
        std::sort(stored.begin(), stored.end());
        return stored;
    }

    // Walks the drives with the message texts in place and the log kept;
    // returns what the walk logged, and the stored files.
    std::string WalkLogged(const std::string& drives, std::vector<std::string>& stored) {
        CMessageCatalogue catalogue;
        // Filling and installing the catalogue gives the logged messages their texts, so tests can
        // search for whole lines.
        catalogue.Fill();
        catalogue.InstallAsProvider();
        FILE* console = tmpfile();
        EXPECT_NE(console, nullptr);
        if (!console) return {};
        CScanLogger* logger = StartLogging(false, console);
        Walk(drives);
        const std::string logged = logger->BufferedText();
        // The stored files are read while logging is still on, after the log's text has been
        // taken.
        stored = StoredFiles();
        StopLogging();
        fclose(console);
        return logged;
    }

    // The command line starts with one argument only; Walk sets its scan paths before each walk.
    CQSEScanCmdLine cmdLine{{"tallymond"}};
    std::string bootDisk;  // hwBootDisk, when set
    CScanConfiguration config;
    tmtest::SListingFactory listings;
    std::unique_ptr<CScanMachine> machine;
    std::unique_ptr<CQSESoftwareScanStatus> status;
    // Every record the walk writes lands in this stream; Records and RecordNames read it back by
    // offset.
    wxMemoryOutputStream out;
};

TEST_F(WalkFixture, EveryFileAndDirectoryIsRecordedOnceWithItsRecordsInTheStream) {
    listings.listings["C:\\*"] = {Sized("b.txt", 3), Dir("D1"), Dir("D1 X"), Sized("a.exe", 10)};
    listings.listings["C:\\D1\\*"] = {Dir("D2"), Sized("x.dll", 5)};
    listings.listings["C:\\D1 X\\*"] = {Sized("y", 1)};
    listings.listings["C:\\D1\\D2\\*"] = {};
    // Totals: four files of 3+10+5+1 = 19 bytes, and four directories counting the root and the
    // empty C:\D1\D2.
    Walk("C:");
    // "D1 X" shares the prefix "D1" yet keeps its own record and count, apart from C:\D1.
    EXPECT_EQ(RecordCounts(), (std::map<std::string, uint32_t>{
                                  {"C:\\", 2}, {"C:\\D1", 1}, {"C:\\D1 X", 1}, {"C:\\D1\\D2", 0}}));
    EXPECT_EQ(RecordNames("C:\\"), (std::vector<std::string>{"a.exe", "b.txt"}));
    EXPECT_EQ(RecordNames("C:\\D1"), (std::vector<std::string>{"x.dll"}));
    EXPECT_EQ(RecordNames("C:\\D1 X"), (std::vector<std::string>{"y"}));
    const CQSESoftwareScanStatus::SCounts& c = status->GetCounts();
    EXPECT_EQ(c.files, 4u);
    EXPECT_EQ(c.bytes, 19u);
    EXPECT_EQ(c.directories, 4u);
    // Each directory is listed exactly once.
    EXPECT_EQ(listings.asked.size(), 4u);
    for (const auto& [path, count] : RecordCounts())
        EXPECT_EQ(Entry(path)->GetScanState(), CQSEDirectoryEntry::kListed) << path;
    // The step after the end keeps answering "complete".
    EXPECT_EQ(status->ScanFile(), CQSESoftwareScanStatus::kScanComplete);
}

// The per-file work with the flags a real configuration sets: files are
// opened for their signature, identified, kept by the store criteria with
// "Store by Default" off, and the override rules' file patterns keep a file
// from being opened; the counters and statistics lines follow.
TEST_F(WalkFixture, AFileOfThePackageIndexGetsItsPackageOnceAndLeavesTheIndex) {
    listings.listings["C:\\*"] = {Dir("App")};
    listings.listings["C:\\App\\*"] = {Sized("a.dll", 2), Sized("b.txt", 1)};
    CPackageInfo packages;
    // The path is given in other letter case than the walk meets it ("C:\App\a.dll"), so the match
    // does not depend on case. The second file lies outside the walked tree.
    ASSERT_EQ(packages.AddFileInPackage("c:\\app\\A.DLL", 4), 1);
    ASSERT_EQ(packages.AddFileInPackage("C:\\Other\\c.dll", 1), 2);
    packages.SortList();
    Walk("C:", nullptr, &packages);
    const auto records = Records("C:\\App");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->GetName(), "a.dll");
    // The walked file takes the package value given when it was added; b.txt, which is in no
    // package, reads -1.
    EXPECT_EQ(records[0]->GetPkgIndex(), 4);
    EXPECT_EQ(records[1]->GetPkgIndex(), -1);
    // Met once, the file is no longer in the index.
    EXPECT_EQ(packages.GetCount(), 1);
    EXPECT_EQ(packages.GetPackageIndex("C:\\App\\a.dll", false), -1);
    EXPECT_EQ(packages.GetPackageIndex("c:\\other\\c.dll", false), 1);
}

// Store By Default is turned off here. app.exe is kept by the executable rule and old.bak by its
// "*.bak" rule, while notes.txt matches neither and writes no record. The override rule's
// "file=*.bak" keeps old.bak from being opened, so it has no signature.
TEST_F(WalkFixture, PerFileWorkFollowsTheConfiguredFlags) {
    config.m_Flags.SetBit(kCfgFlagCollectSignatures);
    config.m_Flags.SetBit(kCfgFlagIdentifyExecutables);
    config.m_StoreByDefault = false;
    SignEveryFile();
    auto storeRule = [](const std::string& pattern, int32_t bit) {
        CStoreCriteriaFlags flags;
        flags.SetBit(bit);
        return std::make_unique<CStoreCriterion>(true, true, flags, pattern, "", false);
    };
    config.m_StoreCriteria = std::make_unique<std::vector<std::unique_ptr<CStoreCriterion>>>();
    config.m_StoreCriteria->push_back(storeRule("", CStoreCriterion::kExecutable));
    config.m_StoreCriteria->push_back(storeRule("*.bak", CStoreCriterion::kMatches));
    // The override file named here is not read; the rules come from the ParseLine calls below.
    COverrideRules rules(config, "no-such-override.ini");
    rules.ParseLine("[exclude]");
    rules.ParseLine("file=*.bak");

    const std::vector<uint8_t> pe = exebuild::BuildPe(exebuild::SPeOptions{});
    listings.listings["C:\\*"] = {File("app.exe", pe), Sized("notes.txt", 20), Sized("old.bak", 30)};
    CMessageCatalogue catalogue;
    catalogue.Fill();
    catalogue.InstallAsProvider();
    FILE* console = tmpfile();
    ASSERT_NE(console, nullptr);
    CScanLogger* logger = StartLogging(false, console);
    Walk("C:", &rules);
    status->LogStatistics();
    const std::string logged = logger->BufferedText();
    StopLogging();
    fclose(console);

    const auto records = Records("C:\\");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->GetName(), "app.exe");
    uint32_t exeType = 0;
    records[0]->GetExeType(exeType);
    EXPECT_NE(exeType, 0u) << "identified";
    // 0xFFFFFFFF is what an unsigned record reads back; app.exe must differ from it because it was
    // opened.
    EXPECT_NE(records[0]->GetSignature(), 0xFFFFFFFFu) << "signed";
    EXPECT_EQ(records[1]->GetName(), "old.bak");
    EXPECT_EQ(records[1]->GetSignature(), 0xFFFFFFFFu) << "never opened";
    const CQSESoftwareScanStatus::SCounts& c = status->GetCounts();
    // The counters still count all three files and their bytes (pe.size() + 20 + 30), the dropped
    // notes.txt included.
    EXPECT_EQ(c.files, 3u);
    EXPECT_EQ(c.filteredFiles, 1u);
    EXPECT_EQ(c.bytes, pe.size() + 50u);
    for (const char* line : {"total scanned files: 3\r\n", "total scanned directories: 1\r\n",
                             "total filtered files: 1\r\n"})
        EXPECT_NE(logged.find(line), std::string::npos) << line << logged;
    // No archive statistics line is logged while archive processing is off.
    EXPECT_EQ(logged.find("in archives"), std::string::npos) << logged;
}

// The walk stores what a stored-file rule matches, by the rule's place:
// anywhere, the boot drive's root, any root. A whole-path rule is the run's
// own step, not the walk's. Each stored file keeps its folder and content,
// and every file is still recorded.
TEST_F(WalkFixture, FilesAStoredFileRuleMatchesAreStoredWithTheirFolderAndContent) {
    config.m_Flags.SetBit(kCfgFlagCollectStoredFiles);
    // Each rule is one byte of the rule's code followed by the name. BuildStoredFileMatchers must
    // run after the list is filled so that the matchers see every rule.
    config.m_StoredFileMaxSize = -1;
    for (const auto& [code, name] : std::vector<std::pair<uint8_t, std::string>>{
             {255, "other.ini"}, {254, "boot.ini"}, {253, "root.ini"}, {249, "C:\\spec\\spec.ini"}})
        config.m_StoredFiles.push_back(std::string(1, static_cast<char>(code)) + name);
    config.BuildStoredFileMatchers();
    bootDisk = "C:";
    auto text = [](const std::string& name, const std::string& content) {
        return File(name, std::vector<uint8_t>(content.begin(), content.end()));
    };
    listings.listings["C:\\*"] = {text("boot.ini", "c-boot"), text("root.ini", "c-root"), text("other.ini", "c-other"),
                                   text("spec.ini", "c-spec"), text("notes.txt", "c-notes"), Dir("files"), Dir("spec")};
    listings.listings["C:\\files\\*"] = {text("other.ini", "files-other"), text("boot.ini", "files-boot"),
                                          text("root.ini", "files-root"), text("other.txt", "files-txt")};
    listings.listings["C:\\spec\\*"] = {text("spec.ini", "spec-spec")};
    listings.listings["D:\\*"] = {text("boot.ini", "d-boot"), text("root.ini", "d-root")};
    std::vector<std::string> stored;
    const std::string logged = WalkLogged("C:;D:", stored);

    EXPECT_EQ(stored, (std::vector<std::string>{"C:\\files|other.ini|files-other", "C:\\|boot.ini|c-boot",
                                                "C:\\|other.ini|c-other", "C:\\|root.ini|c-root",
                                                "D:\\|root.ini|d-root"}));
    EXPECT_EQ(logged.find("Out of swap space"), std::string::npos) << logged;
    // Storing changes nothing in the records: C:\files keeps all four files, other.txt included.
    EXPECT_EQ(RecordNames("C:\\files"), (std::vector<std::string>{"boot.ini", "other.ini", "other.txt", "root.ini"}));
    EXPECT_EQ(RecordNames("D:\\"), (std::vector<std::string>{"boot.ini", "root.ini"}));
}

// A file the temporary storage cannot take (its content cannot be read) is
// reported once and still recorded; the next file is stored as usual.
TEST_F(WalkFixture, AFileTheStorageCannotTakeIsReportedAndStillRecorded) {
    config.m_Flags.SetBit(kCfgFlagCollectStoredFiles);
    config.m_StoredFileMaxSize = -1;
    config.m_StoredFiles.push_back(std::string(1, static_cast<char>(255)) + "*.ini");
    config.BuildStoredFileMatchers();
    SListedEntry broken = Sized("a.ini", 4);
    // The unreadable entry makes temporary storage fail for a.ini, while its record is still
    // written.
    broken.unreadable = true;
    listings.listings["C:\\*"] = {broken, File("b.ini", {'b'})};
    std::vector<std::string> stored;
    const std::string logged = WalkLogged("C:", stored);

    const std::string line = "Error: Out of swap space - cannot store more files in scan file";
    const size_t at = logged.find(line);
    EXPECT_NE(at, std::string::npos) << logged;
    // The search starts past the first match, so a second identical line would be caught.
    EXPECT_EQ(logged.find(line, at + 1), std::string::npos) << "once: " << logged;
    EXPECT_EQ(stored, (std::vector<std::string>{"C:\\|b.ini|b"}));
    EXPECT_EQ(RecordNames("C:\\"), (std::vector<std::string>{"a.ini", "b.ini"}));
}

// Only files a criterion keeps are opened: the signature criteria (or a
// stored-file rule) must want the file, and empty files and files the override
// rules exclude are never opened; every directory is listed once.
TEST_F(WalkFixture, OnlyFilesACriterionKeepsAreOpened) {
    config.m_Flags.SetBit(kCfgFlagCollectSignatures);
    config.m_Flags.SetBit(kCfgFlagIdentifyExecutables);
    config.m_Flags.SetBit(kCfgFlagCollectExeVersion);
    CFileCriteriaFlags enabled;
    enabled.SetBit(CFileCriterion::kEnabled);
    config.m_FileCriteria = std::make_unique<std::vector<std::unique_ptr<CFileCriterion>>>();
    // Only ".exe" and ".dll" files are wanted for a signature; the override rule excludes
    // "skip*.exe" from opening.
    config.m_FileCriteria->push_back(std::make_unique<CFileCriterion>("*.exe;*.dll", enabled, 0, 0));
    COverrideRules rules(config, "no-such-override.ini");
    rules.ParseLine("[exclude]");
    rules.ParseLine("file=skip*.exe");

    const std::vector<uint8_t> pe = exebuild::BuildPe(exebuild::SPeOptions{});
    listings.listings["C:\\*"] = {File("app.exe", pe), Sized("notes.txt", 20), Dir("sub"), Sized("empty.exe", 0),
                                  File("skip-me.exe", pe)};
    listings.listings["C:\\sub\\*"] = {Sized("lib.dll", 40), Sized("data.bin", 9), Sized("readme", 3)};
    Walk("C:", &rules);

    // empty.exe matches the criteria but is 0 bytes, and skip-me.exe is excluded, so neither is
    // opened; notes.txt, data.bin and readme match no criterion.
    EXPECT_EQ(listings.opened, (std::vector<std::string>{"app.exe", "lib.dll"}));
    EXPECT_EQ(listings.asked, (std::vector<std::string>{"C:\\*", "C:\\sub\\*"}));
    EXPECT_EQ(status->GetCounts().files, 7u) << "files never opened are still recorded";
    EXPECT_EQ(RecordCounts(), (std::map<std::string, uint32_t>{{"C:\\", 4}, {"C:\\sub", 3}}));
}

// With archive processing on, an identified archive is descended: its members
// become records of the archive's own directory entries and the archive
// counters and statistics lines follow.
TEST_F(WalkFixture, ArchivesAreDescendedAndCountedWithTheConfiguredFlags) {
    config.m_Flags.SetBit(kCfgFlagCollectSignatures);
    config.m_Flags.SetBit(kCfgFlagIdentifyExecutables);
    config.m_Flags.SetBit(kCfgFlagProcessArchives);
    SignEveryFile();
    const tmtest::Bytes zip = tmtest::MakeZip({{"bin/tool.exe", 4, 4, 1}, {"readme.txt", 2, 2, 2}});
    listings.listings["C:\\*"] = {File("pkg.zip", zip.b), Sized("plain.txt", 5)};
    CMessageCatalogue catalogue;
    catalogue.Fill();
    catalogue.InstallAsProvider();
    FILE* console = tmpfile();
    ASSERT_NE(console, nullptr);
    CScanLogger* logger = StartLogging(false, console);
    Walk("C:");
    status->LogStatistics();
    const std::string logged = logger->BufferedText();
    StopLogging();
    fclose(console);

    const CQSESoftwareScanStatus::SCounts& c = status->GetCounts();
    EXPECT_EQ(c.archives, 1u);
    EXPECT_EQ(c.filesInArchives, 2u);
    EXPECT_EQ(c.archiveDirectories, 1u);
    // files counts only pkg.zip and plain.txt on disk; the two members are counted under
    // filesInArchives.
    EXPECT_EQ(c.files, 2u);
    std::vector<std::string> paths;
    for (const auto& [path, count] : RecordCounts()) paths.push_back(path + "=" + std::to_string(count));
    // The archive becomes a directory entry holding readme.txt, and "bin" inside it becomes a
    // second entry holding tool.exe. The map orders the paths.
    EXPECT_EQ(paths, (std::vector<std::string>{"C:\\=2", "C:\\pkg.zip=1", "C:\\pkg.zip\\bin=1"}));
    for (const char* line : {"total scanned archives: 1\r\n", "total scanned files in archives: 2\r\n",
                             "total scanned directories in archives: 1\r\n"})
        EXPECT_NE(logged.find(line), std::string::npos) << line << logged;
}

// Without archive processing the same archive is a plain file.
TEST_F(WalkFixture, ArchivesStayFilesWhenArchiveProcessingIsOff) {
    config.m_Flags.SetBit(kCfgFlagCollectSignatures);
    config.m_Flags.SetBit(kCfgFlagIdentifyExecutables);
    SignEveryFile();
    const tmtest::Bytes zip = tmtest::MakeZip({{"readme.txt", 2, 2, 2}});
    listings.listings["C:\\*"] = {File("pkg.zip", zip.b)};
    Walk("C:");
    EXPECT_EQ(status->GetCounts().archives, 0u);
    // The archive is one plain record of C:\, and it has no directory entry of its own.
    EXPECT_EQ(RecordCounts(), (std::map<std::string, uint32_t>{{"C:\\", 1}}));
}

// A, whose child B holds a file, is kept. AB, which shares A's prefix, is pruned, being empty. E
// is pruned because its only child F is empty.
TEST_F(WalkFixture, EmptyDirectoriesArePrunedButNeverAParentWithChildren) {
    config.m_Flags.SetBit(kCfgFlagNoEmptyDirectories);
    listings.listings["C:\\*"] = {Dir("A"), Dir("AB"), Dir("E")};
    listings.listings["C:\\A\\*"] = {Dir("B")};
    listings.listings["C:\\A\\B\\*"] = {Sized("kept", 1)};
    listings.listings["C:\\AB\\*"] = {};
    listings.listings["C:\\E\\*"] = {Dir("F")};
    listings.listings["C:\\E\\F\\*"] = {};
    Walk("C:");
    // Pruning happens only in this call, after the walk; the walk alone keeps every directory.
    status->FilterDirectoryList();
    EXPECT_EQ(RecordCounts(), (std::map<std::string, uint32_t>{{"C:\\", 0}, {"C:\\A", 0}, {"C:\\A\\B", 1}}));
    // Pruned paths end in a backslash, and only the topmost pruned folder is reported: C:\E\F,
    // also pruned, is not listed. Three directories count as filtered: AB, E and E\F.
    EXPECT_EQ(status->GetPrunedDirectories(), (std::vector<std::string>{"C:\\AB\\", "C:\\E\\"}));
    EXPECT_EQ(status->GetCounts().filteredDirectories, 3u);
}

TEST_F(WalkFixture, EachVolumeGetsTheCountsOfItsOwnWalk) {
    listings.listings["C:\\*"] = {Sized("a", 1), Sized("b", 2), Dir("S")};
    listings.listings["C:\\S\\*"] = {Sized("c", 3)};
    listings.listings["D:\\*"] = {Sized("d", 4)};
    Walk("C:;D:");
    EXPECT_EQ(MountPointValue("C:\\", kIdScannedFiles), "3");
    EXPECT_EQ(MountPointValue("C:\\", kIdScannedDirectories), "2");
    EXPECT_EQ(MountPointValue("D:\\", kIdScannedFiles), "1");
    EXPECT_EQ(MountPointValue("D:\\", kIdScannedDirectories), "1");
    EXPECT_EQ(status->GetCounts().files, 4u);
}

TEST_F(WalkFixture, ALinkIsFollowedOnlyOntoSelectedMediaAndItsTargetIsListedOnce) {
    // L1 and L3 point at the same target, which is also reached by walking C:\T. L2 points at a
    // network share.
    listings.listings["C:\\*"] = {Link("L1", "C:\\T\\U"), Link("L2", "\\\\srv\\share\\x"), Dir("T"),
                                  Link("L3", "C:\\T\\U")};
    listings.listings["C:\\T\\*"] = {Dir("U")};
    listings.listings["C:\\T\\U\\*"] = {Sized("f", 1)};
    Walk("C:");
    ASSERT_NE(Entry("C:\\L1"), nullptr);
    EXPECT_EQ(Entry("C:\\L1")->GetScanState(), CQSEDirectoryEntry::kLink);
    EXPECT_EQ(Entry("C:\\L3")->GetScanState(), CQSEDirectoryEntry::kLink);
    // Network media are not selected: the share is never walked.
    EXPECT_EQ(Entry("C:\\L2")->GetScanState(), CQSEDirectoryEntry::kFiltered);
    EXPECT_EQ(Entry("\\\\srv\\share\\x"), nullptr);
    EXPECT_EQ(RecordNames("C:\\T\\U"), (std::vector<std::string>{"f"}));
    int listed = 0;
    // Counts how often the link target's own listing was asked for; it must be exactly once in
    // spite of two links and the plain path to it.
    for (const std::string& pattern : listings.asked) listed += pattern == "C:\\T\\U\\*";
    EXPECT_EQ(listed, 1);
    // The one file under the shared target is counted once.
    EXPECT_EQ(status->GetCounts().files, 1u);
}

TEST_F(WalkFixture, ALinkToALinkDoesNotMakeTheSecondOneListed) {
    // Either order: the first link's target path may be made before or after
    // the walk meets the second link itself.
    const std::vector<std::vector<SListedEntry>> orders = {
        {Link("A", "C:\\B"), Link("B", "\\\\srv\\share")},
        {Link("B", "\\\\srv\\share"), Link("A", "C:\\B")},
    };
    // The walk is repeated per order. Walk makes a new machine and status, but the listing log
    // must be cleared by hand so that each pass counts only its own requests.
    for (const auto& order : orders) {
        listings.listings["C:\\*"] = order;
        listings.asked.clear();
        Walk("C:");
        ASSERT_NE(Entry("C:\\B"), nullptr);
        // A link onto a share that is not selected: written filtered, never listed.
        EXPECT_EQ(Entry("C:\\B")->GetScanState(), CQSEDirectoryEntry::kFiltered);
        EXPECT_EQ(Entry("C:\\B")->GetLinkTarget(), "\\\\srv\\share");
        // The second link is neither followed nor listed from the first: only the root is ever
        // listed.
        EXPECT_EQ(listings.asked, (std::vector<std::string>{"C:\\*"}));
    }
}

TEST_F(WalkFixture, NothingToWalkEndsAtOnce) {
    struct Case {
        bool software;
        const char* paths;
        int32_t maxSteps;
    } cases[] = {
        {false, "C:", 1},
        {true, "", 2},
    };
    for (const Case& c : cases) {
        // config persists between cases, so each case sets the bit explicitly.
        if (!c.software) config.m_CollectData.ClearBit(kCollectSoftware);
        else config.m_CollectData.SetBit(kCollectSoftware);
        // Without "-paths:" and without sources no volume joins the scope.
        config.m_ScanByShortcuts = false;
        listings.asked.clear();
        EXPECT_LE(Walk(c.paths), c.maxSteps) << c.paths;
        EXPECT_EQ(status->GetDirectoryList().GetCount(), 0) << c.paths;
    }
}

// Files the driver-file set holds get the "device driver file" bit, whatever
// letter case the walk meets them in; with the "Device Drivers" test off in
// the configuration no file does.
TEST_F(WalkFixture, DriverFilesAreMarkedUnlessTheTestIsOff) {
    class CDriverPlatform : public IDriverFilePlatform {
    public:
        bool FileExists(const std::string& path) override {
            // Only this exact upper-case spelling exists, while the walk meets
            // "C:\Windows\System32\drivers\null.sys", so marking must ignore letter case.
            return path == "C:\\WINDOWS\\system32\\DRIVERS\\null.sys";
        }
        std::string GetWindowsDirectory() override { return "C:\\WINDOWS"; }
        std::string GetSystemDirectory() override { return "C:\\WINDOWS\\system32"; }
        bool Open() override { return true; }
        void Close() override {}
        bool SelectDevice(uint32_t n) override { return n == 0; }
        bool ScanDeviceFileQueue(std::vector<std::string>&) override { return false; }
        void GetDeviceService(std::string& name, std::string& binaryPath) override {
            name = "null";
            binaryPath = "\\SystemRoot\\system32\\DRIVERS\\null.sys";
        }
    } platform;
    // The driver-file set is global, so it is emptied before it is filled from the fake platform
    // and again at the end, keeping other tests unaffected.
    ForgetDeviceDriverFiles();
    CollectDeviceDriverFilesFrom(platform, nullptr, nullptr);
    listings.listings["C:\\*"] = {Dir("Windows")};
    listings.listings["C:\\Windows\\*"] = {Dir("System32")};
    listings.listings["C:\\Windows\\System32\\*"] = {Dir("drivers")};
    listings.listings["C:\\Windows\\System32\\drivers\\*"] = {Sized("null.sys", 4), Sized("other.sys", 4)};
    // config is not reset between passes, so the exclusion bit set for the second pass stays set;
    // the order false then true matters.
    for (bool testOff : {false, true}) {
        if (testOff) config.m_HwExclude.SetBit(43);
        Walk("C:");
        const auto records = Records("C:\\Windows\\System32\\drivers");
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0]->GetName(), "null.sys");
        EXPECT_EQ(records[0]->GetAttributes().IsSet(kAttrDeviceDriver), !testOff);
        EXPECT_FALSE(records[1]->GetAttributes().IsSet(kAttrDeviceDriver));
    }
    ForgetDeviceDriverFiles();
}

}  // namespace
