// Archive descent of the open directory over archives made by the system's
// archivers: identification and verification, the archive's directory entry,
// member directories, gzip files with an archive inside, self-extractors.
// The scanned paths use "\" as separator; on this side a path like
// "<tmp>/root\a.zip" is simply a file name holding a backslash.
#include <gtest/gtest.h>

#include <wx/mstream.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/ScanLogger.h"
#include "support/TestSupport.h"
#include "swscan/FileIdentify.h"
#include "swscan/ListedDirSearch.h"
#include "swscan/QSEOpenDirectoryEntry.h"
#include "swscan/ZipBuilder.h"

using tmtest::RunCommand;
using tmtest::SListedEntry;
using tmtest::SListingFactory;
using Open = CQSEOpenDirectoryEntry;

namespace {

// Holds what one walk over an archive entry produced, kept in sets so tests compare content rather
// than listing order.
struct SWalk {
    std::set<std::string> records;  // record directory's full path | record name
    // Holds every kind IsMore reported before the end, in order, including member directory kinds
    // that make no record.
    std::vector<int32_t> kinds;
    // Counts the times SelectMemberDirectory reported a new member directory.
    int32_t newMemberDirectories = 0;
    // Owns the entries WriteRecords hands over, so they outlive the walk and can be checked
    // afterwards.
    std::vector<std::unique_ptr<CQSEDirectoryEntry>> added;
    std::set<std::string> addedPaths;
};

// Lists an archive's directory entry the way the scan driver does.
SWalk WalkArchive(CQSEDirectoryEntry& directory, const Open::SServices& services) {
    SWalk walk;
    Open open(&directory, services);
    // The guard stops the loop after 10000 items, so a listing that never reports its end fails
    // the test instead of hanging it.
    for (int guard = 0; guard < 10000; ++guard) {
        int32_t kind = -1;
        bool filtered = false;
        open.IsMore(kind, filtered);
        if (kind == Open::kKindEnd) break;
        walk.kinds.push_back(kind);
        // A member directory item stands for a folder stored in the archive. It makes no record,
        // so the loop asks for the next item.
        if (kind == Open::kKindMemberDirectory) continue;
        // The record directory must be selected before NewMemberRecord. A true result means the
        // folder is new, so a zip holding d1 and d2 counts 2, and the second file in d1 reuses d1.
        if (kind == Open::kKindMemberWithPath && open.SelectMemberDirectory()) ++walk.newMemberDirectories;
        auto record = open.NewMemberRecord();
        // A null record is skipped: it is neither keyed nor added.
        if (!record) continue;
        // The record directory is read after NewMemberRecord and before AddRecord, so the key
        // names the folder that receives the record.
        walk.records.insert(open.GetRecordDirectory()->GetFullPath() + "|" + record->GetName());
        open.AddRecord(std::move(record));
    }
    // The listing is finished before the records are written. The callback then gets each new
    // member directory entry as an owned pointer.
    open.FinishListing();
    // The written records go to a memory stream that nobody reads; the tests check only the
    // handed-over entries and the counts on the entries.
    wxMemoryOutputStream out;
    open.WriteRecords(
        [&walk](std::unique_ptr<CQSEDirectoryEntry> entry) {
            walk.addedPaths.insert(entry->GetFullPath());
            walk.added.push_back(std::move(entry));
        },
        out);
    return walk;
}

// The fixture has a source tree (top.txt, d1/a.txt, d1/b.txt, d2/c.txt) for the system archivers
// to pack, and a root entry whose listing comes from a factory instead of the disk.
class OpenDirectoryArchives : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also skips the test body, so any missing archiver skips every test of
        // this fixture.
        for (const char* tool : {"zip", "tar", "gzip", "gcab"})
            if (!tmtest::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
        m_Base = (m_Temp.Path() / "root").string();
        m_Source = (m_Temp.Path() / "src").string();
        std::filesystem::create_directories(m_Source + "/d1");
        std::filesystem::create_directories(m_Source + "/d2");
        tmtest::WriteFileText(m_Source + "/top.txt", "top\n");
        tmtest::WriteFileText(m_Source + "/d1/a.txt", "a\n");
        tmtest::WriteFileText(m_Source + "/d1/b.txt", "bb\n");
        tmtest::WriteFileText(m_Source + "/d2/c.txt", "ccc\n");
        m_Services.createDirSearch = m_Factory.Make();
        m_Services.storeByDefault = true;
        // The root entry is initialised last, after the factory has been placed in the services.
        m_Root.InitialiseRootDir(m_Base);
    }
    // The scanned file "<base>\name".
    std::string InRoot(const std::string& name) const { return m_Base + "\\" + name; }
    void Run(const std::string& command) { ASSERT_EQ(0, RunCommand(command)) << command; }

    // Lists the root holding the one file, opens and identifies it.
    std::unique_ptr<Open> OpenInRoot(const std::string& name) {
        SListedEntry e;
        e.name = name;
        // The file is listed with the archive attribute only.
        e.attributes = {kAttrArchive};
        e.diskPath = InRoot(name);
        e.diskSize = std::filesystem::file_size(e.diskPath);
        // The factory answers the root's "\*" search with this single entry, so the first IsMore
        // must report this file.
        m_Factory.listings[m_Base + "\\*"] = {e};
        auto open = std::make_unique<Open>(&m_Root, m_Services);
        int32_t kind = -1;
        bool filtered = false;
        open->IsMore(kind, filtered);
        EXPECT_EQ(Open::kKindFile, kind);
        // After OpenFile, Identify sets the archive and executable types the tests read. It also
        // marks the root entry with attributes such as kAttrHoldsArchive.
        EXPECT_EQ(0, open->OpenFile());
        EXPECT_EQ(0, open->Identify());
        // The file is returned still open; callers call CloseFile after making their entries.
        return open;
    }

    // A gzip file's entry and the entry of the archive inside it, as the walk
    // makes them when it meets the file.
    void OpenGzip(const std::string& name, std::unique_ptr<CQSEDirectoryEntry>& gzEntry,
                  std::unique_ptr<CQSEDirectoryEntry>& inner) {
        auto open = OpenInRoot(name);
        ASSERT_EQ(static_cast<uint32_t>(kArcGZ), open->GetArcType());
        // Both the gz entry and the inner archive's entry are made from the record while the file
        // is still open; the file is closed only after both exist.
        auto record = open->MakeRecord();
        gzEntry = open->NewArchiveEntry(record.get());
        ASSERT_TRUE(gzEntry);
        inner = open->NewInnerArchiveEntry(record.get(), *gzEntry);
        open->CloseFile();
    }

    tmtest::TempDir m_Temp;
    std::string m_Base, m_Source;
    SListingFactory m_Factory;
    Open::SServices m_Services;
    CQSEDirectoryEntry m_Root;
};

TEST_F(OpenDirectoryArchives, ZipGetsAnArchiveEntryAndOneEntryPerMemberDirectory) {
    Run("cd '" + m_Source + "' && zip -q -r '" + InRoot("a.zip") + "' top.txt d1 d2");
    auto open = OpenInRoot("a.zip");
    EXPECT_TRUE(Open::IsListedArchive(open->GetArcType())) << open->GetArcType();
    EXPECT_TRUE(m_Root.GetAttributes().IsSet(kAttrHoldsArchive));
    auto record = open->MakeRecord();
    auto entry = open->NewArchiveEntry(record.get());
    open->CloseFile();
    ASSERT_TRUE(entry);
    // The archive entry's full path is the archive file's own path, so members appear under
    // "...\a.zip".
    EXPECT_EQ(InRoot("a.zip"), entry->GetFullPath());
    uint32_t arcType = 0;
    entry->GetArcType(arcType);
    EXPECT_EQ(open->GetArcType(), arcType);
    // A new archive entry is pending until it is walked; after the walk it is listed.
    EXPECT_EQ(CQSEDirectoryEntry::kPending, entry->GetScanState());
    EXPECT_TRUE(entry->GetAttributes().IsSet(kAttrHoldsArchive));

    SWalk walk = WalkArchive(*entry, m_Services);
    std::set<std::string> expected = {
        InRoot("a.zip") + "|top.txt",
        InRoot("a.zip\\d1") + "|a.txt",
        InRoot("a.zip\\d1") + "|b.txt",
        InRoot("a.zip\\d2") + "|c.txt",
    };
    EXPECT_EQ(expected, walk.records);
    // d1 and d2 are each new once; their later members reuse the directory made for the first.
    EXPECT_EQ(2, walk.newMemberDirectories);
    EXPECT_EQ((std::set<std::string>{InRoot("a.zip\\d1"), InRoot("a.zip\\d2")}), walk.addedPaths);
    // zip -r records the folders themselves too: those entries are only reported.
    EXPECT_EQ(2, std::count(walk.kinds.begin(), walk.kinds.end(), Open::kKindMemberDirectory));
    for (const auto& added : walk.added) {
        EXPECT_EQ(CQSEDirectoryEntry::kListed, added->GetScanState());
        EXPECT_GT(added->GetRecordCount(), 0u);
    }
    // Only top.txt is recorded in the archive entry itself; the other records went into the member
    // directory entries.
    EXPECT_EQ(1u, entry->GetRecordCount());
    EXPECT_EQ(CQSEDirectoryEntry::kListed, entry->GetScanState());
}

TEST_F(OpenDirectoryArchives, ZipWithoutItsEndRecordIsAPlainFile) {
    Run("cd '" + m_Source + "' && zip -q -r '" + InRoot("cut.zip") + "' top.txt d1");
    std::string path = InRoot("cut.zip");
    // Cutting 22 bytes removes the end of central directory record, which is 22 bytes long when
    // the archive has no comment. Without it the file is not identified as an archive.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 22);
    auto open = OpenInRoot("cut.zip");
    EXPECT_EQ(0u, open->GetArcType());
    // The root is not marked as holding an archive either.
    EXPECT_FALSE(m_Root.GetAttributes().IsSet(kAttrHoldsArchive));
}

// An archive whose headers are found but none of whose members the listing
// reads (LZH level 2, level 1 from a Unix host) is an archive without members,
// not a plain file.
TEST_F(OpenDirectoryArchives, ArchiveListingNoMemberIsStillAnArchive) {
    // These are little-endian writers for the hand-built LZH headers.
    auto le16 = [](std::vector<uint8_t>& b, uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto le32 = [&](std::vector<uint8_t>& b, uint32_t v) {
        le16(b, v & 0xFFFF);
        le16(b, v >> 16);
    };
    // Level 2: total header size, method, sizes, time, attribute, level, CRC,
    // system "U", an empty extended header list; then 4 bytes of data.
    std::vector<uint8_t> level2;
    le16(level2, 26);
    for (char c : std::string("-lh0-")) level2.push_back(static_cast<uint8_t>(c));
    le32(level2, 4);
    le32(level2, 4);
    le32(level2, 0x5F000000);
    level2.push_back(0x20);
    level2.push_back(2);
    le16(level2, 0x1234);
    level2.push_back('U');
    le16(level2, 0);
    for (char c : std::string("data")) level2.push_back(static_cast<uint8_t>(c));
    // A zero byte follows the member and ends the archive.
    level2.push_back(0);
    // Level 1 written on a Unix host.
    std::vector<uint8_t> level1 = {26, 0};
    for (char c : std::string("-lh0-")) level1.push_back(static_cast<uint8_t>(c));
    le32(level1, 4 + 3);
    le32(level1, 4);
    le32(level1, 0x52840000);
    level1.push_back(0x20);
    level1.push_back(1);
    level1.push_back(1);
    level1.push_back('A');
    le16(level1, 0x1234);
    level1.push_back('U');
    le16(level1, 0);
    for (char c : std::string("data")) level1.push_back(static_cast<uint8_t>(c));
    level1.push_back(0);
    // Each file is written, identified as LZH and walked. The listing yields no record, yet the
    // file keeps its archive type.
    for (const auto& [name, bytes] : {std::pair<std::string, std::vector<uint8_t>>{"l2.lzh", level2}, {"u1.lzh", level1}}) {
        // Failures are tagged with the file name, so it is clear which header level broke.
        SCOPED_TRACE(name);
        tmtest::WriteFileBytes(InRoot(name), bytes.data(), bytes.size());
        auto open = OpenInRoot(name);
        ASSERT_EQ(static_cast<uint32_t>(kArcLZH), open->GetArcType());
        EXPECT_TRUE(m_Root.GetAttributes().IsSet(kAttrHoldsArchive));
        auto record = open->MakeRecord();
        auto entry = open->NewArchiveEntry(record.get());
        open->CloseFile();
        ASSERT_TRUE(entry);
        SWalk walk = WalkArchive(*entry, m_Services);
        EXPECT_TRUE(walk.records.empty());
    }
}

TEST_F(OpenDirectoryArchives, GzippedTarGetsAGzEntryAndAnInnerArchiveEntry) {
    Run("cd '" + m_Source + "' && tar cf - top.txt d1 | gzip -c > '" + InRoot("t.tar.gz") + "'");
    std::unique_ptr<CQSEDirectoryEntry> gzEntry, inner;
    ASSERT_NO_FATAL_FAILURE(OpenGzip("t.tar.gz", gzEntry, inner));
    ASSERT_TRUE(inner);
    // The inner entry is named after the gz file without ".gz" and placed under it, so t.tar.gz
    // gives "t.tar.gz\t.tar".
    EXPECT_EQ(InRoot("t.tar.gz\\t.tar"), inner->GetFullPath());
    uint32_t arcType = 0;
    inner->GetArcType(arcType);
    // The inner entry's type is kArcInGZ, not a tar type, which marks an archive read through the
    // gzip stream.
    EXPECT_EQ(static_cast<uint32_t>(kArcInGZ), arcType);
    EXPECT_EQ(CQSEDirectoryEntry::kPending, inner->GetScanState());

    SWalk gz = WalkArchive(*gzEntry, m_Services);
    // Walked on its own, the gz entry lists one member: the decompressed t.tar.
    EXPECT_EQ((std::set<std::string>{InRoot("t.tar.gz") + "|t.tar"}), gz.records);

    SWalk tar = WalkArchive(*inner, m_Services);
    std::set<std::string> expected = {
        InRoot("t.tar.gz\\t.tar") + "|top.txt",
        InRoot("t.tar.gz\\t.tar\\d1") + "|a.txt",
        InRoot("t.tar.gz\\t.tar\\d1") + "|b.txt",
    };
    EXPECT_EQ(expected, tar.records);
    // Only d1 makes a new member directory, because top.txt sits directly in the tar entry.
    EXPECT_EQ(1, tar.newMemberDirectories);
}

// A gzipped tar cut short inside its first 8 KB of content is read to
// identify it, to verify it and to list it: each file's damage is one
// warning, also when another damaged file is handled in between.
TEST_F(OpenDirectoryArchives, DamagedGzippedTarIsWarnedOfOnce) {
    std::string text;
    // About 200000 bytes of varied lines cannot be squeezed into the 1200 bytes kept, so the cut
    // lands inside compressed content.
    for (int i = 0; text.size() < 200000; ++i) text += "line " + std::to_string(i * 7919 % 100003) + " of a member\n";
    tmtest::WriteFileText(m_Source + "/long.txt", text);
    const std::vector<std::string> names = {"a.tar.gz", "b.tar.gz"};
    for (const std::string& name : names) {
        Run("cd '" + m_Source + "' && tar cf - top.txt long.txt | gzip -c > '" + InRoot(name) + "'");
        std::vector<uint8_t> bytes = tmtest::ReadFileBytes(InRoot(name));
        bytes.resize(1200);  // a few KB of content, then the data ends
        tmtest::WriteFileBytes(InRoot(name), bytes.data(), bytes.size());
    }

    // The logger writes to a temporary console file, but the test reads the logger's buffered text
    // instead.
    FILE* console = tmpfile();
    CScanLogger* logger = StartLogging(false, console);
    std::vector<std::unique_ptr<CQSEDirectoryEntry>> entries;
    // Both files are opened and identified before either is walked, so the other damaged file is
    // handled between each file's identify and its listing.
    for (const std::string& name : names) {
        std::unique_ptr<CQSEDirectoryEntry> gzEntry, inner;
        ASSERT_NO_FATAL_FAILURE(OpenGzip(name, gzEntry, inner));
        ASSERT_TRUE(inner) << name;
        entries.push_back(std::move(gzEntry));
        entries.push_back(std::move(inner));
    }
    // The gz entry and the inner entry of each file are walked, reading each damaged stream again.
    for (auto& entry : entries) WalkArchive(*entry, m_Services);
    const std::string log = logger->BufferedText();
    StopLogging();
    fclose(console);

    for (const std::string& name : names) {
        const std::string warning = "Warning: CGZipFileInputStream: " + InRoot(name) + ": damaged compressed data";
        const size_t first = log.find(warning);
        EXPECT_NE(first, std::string::npos) << log;
        // A second search starting just after the first match must fail: there is one warning per
        // file across identify, verify and listing.
        EXPECT_EQ(log.find(warning, first + 1), std::string::npos) << log;
    }
}

TEST_F(OpenDirectoryArchives, GzippedTextHasNoInnerArchive) {
    Run("gzip -c '" + m_Source + "/top.txt' > '" + InRoot("notes.gz") + "'");
    auto open = OpenInRoot("notes.gz");
    ASSERT_EQ(static_cast<uint32_t>(kArcGZ), open->GetArcType());
    auto record = open->MakeRecord();
    auto gzEntry = open->NewArchiveEntry(record.get());
    ASSERT_TRUE(gzEntry);
    // The decompressed content is no archive, so no inner entry is made. The gz walk still records
    // one member, named after the file without ".gz".
    EXPECT_EQ(nullptr, open->NewInnerArchiveEntry(record.get(), *gzEntry));
    SWalk gz = WalkArchive(*gzEntry, m_Services);
    EXPECT_EQ((std::set<std::string>{InRoot("notes.gz") + "|top.txt"}), gz.records);
}

TEST_F(OpenDirectoryArchives, SelfExtractingZipIsDescended) {
    Run("cd '" + m_Source + "' && zip -q -r '" + m_Temp.File("payload.zip") + "' top.txt d2");
    // A DOS stub carrying the self-extractor's text, then the zip.
    std::vector<uint8_t> stub(12784, 0);
    stub[0] = 'M';
    stub[1] = 'Z';
    const std::string text = "PKWARE Inc.";
    std::copy(text.begin(), text.end(), stub.begin() + 50);
    std::vector<uint8_t> payload = tmtest::ReadFileBytes(m_Temp.File("payload.zip"));
    stub.insert(stub.end(), payload.begin(), payload.end());
    tmtest::WriteFileBytes(InRoot("setup.exe"), stub.data(), stub.size());
    // zip -A adjusts the offsets inside the zip for the prepended stub, so the central directory
    // points into the right place of setup.exe.
    Run("zip -q -A '" + InRoot("setup.exe") + "'");

    auto open = OpenInRoot("setup.exe");
    // The file is identified both as an executable and as an archive, and the root gets both
    // attributes.
    EXPECT_NE(0u, open->GetExeType());
    EXPECT_TRUE(Open::IsListedArchive(open->GetArcType())) << open->GetArcType();
    EXPECT_TRUE(m_Root.GetAttributes().IsSet(kAttrHoldsArchive));
    EXPECT_TRUE(m_Root.GetAttributes().IsSet(kAttrHoldsExecutable));
    auto record = open->MakeRecord();
    auto entry = open->NewArchiveEntry(record.get());
    ASSERT_TRUE(entry);
    SWalk walk = WalkArchive(*entry, m_Services);
    EXPECT_EQ((std::set<std::string>{InRoot("setup.exe") + "|top.txt", InRoot("setup.exe\\d2") + "|c.txt"}),
              walk.records);
}

TEST_F(OpenDirectoryArchives, CabinetIsDescended) {
    // gcab stores d1/a.txt with its folder, so a.txt lands in a "c.cab\d1" member directory.
    Run("cd '" + m_Source + "' && gcab -c '" + InRoot("c.cab") + "' top.txt d1/a.txt");
    auto open = OpenInRoot("c.cab");
    ASSERT_EQ(static_cast<uint32_t>(kArcCAB), open->GetArcType());
    auto record = open->MakeRecord();
    auto entry = open->NewArchiveEntry(record.get());
    ASSERT_TRUE(entry);
    SWalk walk = WalkArchive(*entry, m_Services);
    EXPECT_EQ((std::set<std::string>{InRoot("c.cab") + "|top.txt", InRoot("c.cab\\d1") + "|a.txt"}), walk.records);
}

}  // namespace

// A member whose stored name leaves the archive is recorded inside it, under
// what is left of its name, with one warning each that shows the stored name
// without its control characters.
TEST_F(OpenDirectoryArchives, MembersNamedOutsideTheArchiveAreRecordedInsideItWithAWarning) {
    std::filesystem::create_directories(m_Base);
    // There are four members: one climbing to a parent, one absolute, one plain, and one with a
    // drive prefix, a carriage return and a line feed before climbing two levels.
    const tmtest::Bytes zip = tmtest::MakeZip({{"../evil/x.exe", 1, 1, 1},
                                               {"/abs.dll", 1, 1, 1},
                                               {"ok.txt", 1, 1, 1},
                                               {"C:\r\nError: forged/../../y.txt", 1, 1, 1}});
    tmtest::WriteFileBytes(InRoot("e.zip"), zip.b.data(), zip.size());
    auto open = OpenInRoot("e.zip");
    ASSERT_TRUE(Open::IsListedArchive(open->GetArcType())) << open->GetArcType();
    auto record = open->MakeRecord();
    auto entry = open->NewArchiveEntry(record.get());
    open->CloseFile();
    ASSERT_TRUE(entry);

    FILE* console = tmpfile();
    CScanLogger* logger = StartLogging(false, console);
    SWalk walk = WalkArchive(*entry, m_Services);
    const std::string log = logger->BufferedText();
    StopLogging();
    fclose(console);

    // ".." steps and a leading "/" or drive are dropped, not resolved. So "../evil/x.exe" becomes
    // "evil\x.exe", and y.txt stays in a folder named by the CR, the LF and "Error: forged".
    EXPECT_EQ((std::set<std::string>{InRoot("e.zip\\evil") + "|x.exe", InRoot("e.zip") + "|abs.dll",
                                     InRoot("e.zip") + "|ok.txt", InRoot("e.zip\\\r\nError: forged") + "|y.txt"}),
              walk.records);
    // Every new member directory lies under the archive's own path.
    for (const std::string& path : walk.addedPaths) EXPECT_EQ(0u, path.find(InRoot("e.zip\\"))) << path;
    const std::string warning = "Warning: CQSEOpenDirectoryEntry::NewMemberRecord: member ";
    size_t warnings = 0;
    for (size_t at = log.find(warning); at != std::string::npos; at = log.find(warning, at + 1)) ++warnings;
    // There are three warnings, because ok.txt is the only member whose name is left unchanged.
    EXPECT_EQ(3u, warnings) << log;
    EXPECT_NE(log.find("member ..\\evil\\x.exe of " + InRoot("e.zip") +
                       " names a place outside the archive; recorded as evil\\x.exe"),
              std::string::npos)
        << log;
    // In the warning, the CR and the LF each show as "?", and slashes show as backslashes.
    EXPECT_NE(log.find("member C:??Error: forged\\..\\..\\y.txt of "), std::string::npos) << log;
    // No line break may precede the "Error" text, so the member name cannot start a log line of
    // its own.
    EXPECT_EQ(log.find("\nError"), std::string::npos) << log;
}
