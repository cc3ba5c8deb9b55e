// The open directory of the software scan over listings held in memory:
// entry kinds, the walk along selected directories, store filtering, the
// signature, stored-file rules and the records.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "swscan/ExeBuilder.h"
#include "swscan/FileIdentify.h"
#include "swscan/ListedDirSearch.h"
#include "swscan/QSEFileTotalData.h"
#include "swscan/QSEOpenDirectoryEntry.h"
#include "swscan/QSEWildCard.h"
#include "swscan/SignatureConstants.h"
#include "swscan/SignatureHash.h"
#include "swscan/SortedPathArray.h"

using tmtest::Dir;
using tmtest::File;
using tmtest::SListedEntry;
using tmtest::SListingFactory;
using Open = CQSEOpenDirectoryEntry;

namespace {

// Fills a fixed pattern in which byte i is seed + 7i + (i >> 8), cut to 8 bits. Since 7 × 256
// wraps to 0, the i >> 8 term keeps byte i+256 from equalling byte i. With seed 3, byte 0 is 3 and
// byte 256 is 4.
std::vector<uint8_t> Bytes(size_t size, uint8_t seed) {
    std::vector<uint8_t> b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return b;
}

// One listed entry as the tests compare it. The equality and stream operators let EXPECT_EQ
// compare whole vectors and print a failing one as "kind:name" items.
struct SKindAndName {
    int32_t kind;
    std::string name;
    bool operator==(const SKindAndName& o) const { return kind == o.kind && name == o.name; }
};
std::ostream& operator<<(std::ostream& os, const SKindAndName& k) { return os << k.kind << ":" << k.name; }

// Lists the whole directory; the entries up to the end.
std::vector<SKindAndName> ListAll(Open& open, std::vector<bool>* filtered = nullptr) {
    std::vector<SKindAndName> out;
    // The 1000-step guard turns a listing that never reports its end into a failed test instead of
    // a hang.
    for (int guard = 0; guard < 1000; ++guard) {
        int32_t kind = -1;
        bool isFiltered = true;
        EXPECT_EQ(0, open.IsMore(kind, isFiltered));
        // The end marker stops the walk and is not recorded itself.
        if (kind == Open::kKindEnd) break;
        out.push_back({kind, open.GetName()});
        // Filter flags are pushed in step with the entries, so index i of both vectors is the same
        // entry.
        if (filtered) filtered->push_back(isFiltered);
    }
    return out;
}

// Each test gets a factory of in-memory listings keyed by search pattern, services that build
// directory searches from that factory and store files by default, and a root entry for drive
// "C:".
class OpenDirectoryEntry : public ::testing::Test {
protected:
    OpenDirectoryEntry() {
        m_Services.createDirSearch = m_Factory.Make();
        m_Services.storeByDefault = true;
        m_Root.InitialiseRootDir("C:");
    }
    // Opens the one file the root lists.
    std::unique_ptr<Open> OpenSingleFile(SListedEntry entry) {
        // A listing is keyed by the directory's path followed by "\\*", so the root's key is
        // "C:\\*".
        m_Factory.listings["C:\\*"] = {std::move(entry)};
        auto open = std::make_unique<Open>(&m_Root, m_Services);
        int32_t kind = -1;
        bool filtered = false;
        // IsMore moves onto the entry, and OpenFile acts on the current entry, so OpenFile can
        // only follow IsMore.
        open->IsMore(kind, filtered);
        EXPECT_EQ(Open::kKindFile, kind);
        EXPECT_EQ(0, open->OpenFile());
        return open;
    }

    SListingFactory m_Factory;
    Open::SServices m_Services;
    CQSEDirectoryEntry m_Root;
};

TEST_F(OpenDirectoryEntry, ListsKindsAndMarksTheDirectoryListedAtTheEnd) {
    m_Factory.listings["C:\\*"] = {Dir("sub"), File("a.exe"), File("b.txt")};
    Open open(&m_Root, m_Services);
    // Constructing the open object alone moves the root to kOpen; reaching the end marker moves it
    // to kListed.
    EXPECT_EQ(CQSEDirectoryEntry::kOpen, m_Root.GetScanState());
    // Kind 0 is a directory and 1 a file, and entries come back in listing order.
    std::vector<SKindAndName> expected = {{0, "sub"}, {1, "a.exe"}, {1, "b.txt"}};
    EXPECT_EQ(expected, ListAll(open));
    // The factory records each pattern it is asked for, so a single item proves the directory was
    // searched once.
    EXPECT_EQ(std::vector<std::string>{"C:\\*"}, m_Factory.asked);
    EXPECT_EQ(CQSEDirectoryEntry::kListed, m_Root.GetScanState());
    // The end is reported again without a second listing.
    int32_t kind = -1;
    bool filtered = true;
    open.IsMore(kind, filtered);
    EXPECT_EQ(Open::kKindEnd, kind);
    EXPECT_EQ(1u, m_Factory.asked.size());
}

TEST_F(OpenDirectoryEntry, ADirectoryThatCannotBeListedIsEmpty) {
    Open open(&m_Root, m_Services);  // no listing for "C:\*"
    // A search with no listing gives the end at once, and the directory still counts as listed.
    EXPECT_TRUE(ListAll(open).empty());
    EXPECT_EQ(CQSEDirectoryEntry::kListed, m_Root.GetScanState());
}

TEST_F(OpenDirectoryEntry, NewDirectoryEntryTakesPathAndTime) {
    m_Factory.listings["C:\\*"] = {Dir("Program Files")};
    Open open(&m_Root, m_Services);
    int32_t kind = -1;
    bool filtered = false;
    open.IsMore(kind, filtered);
    // The new entry comes from the current listed directory. Its path drops the drive, its full
    // path keeps it, and its time is the listed one. It waits as kPending for its own open, and it
    // gets no selected list because its parent had none.
    auto entry = open.NewDirectoryEntry();
    ASSERT_TRUE(entry);
    EXPECT_EQ("\\Program Files", entry->GetPath());
    EXPECT_EQ("C:\\Program Files", entry->GetFullPath());
    EXPECT_EQ(1000, entry->GetModified());
    EXPECT_EQ(CQSEDirectoryEntry::kPending, entry->GetScanState());
    EXPECT_EQ(nullptr, entry->GetSelectedList());
}

// A selected directory two levels below the root: the walk takes only the
// directories on the way, then the selected one whole.
TEST_F(OpenDirectoryEntry, WalksOnlyTowardsSelectedDirectories) {
    CSortedPathArray selected;
    selected.Add("C:\\one\\two\\");
    CQSEDirectoryEntry root;
    root.InitialiseRootDir("C:", &selected);
    // Only "C:\\extra" is forced in by the override rules. "x" is neither selected nor included,
    // and files such as f.txt are not reported while walking towards a selection.
    m_Services.isDirIncluded = [](const std::string& path) { return path == "C:\\extra"; };
    m_Factory.listings["C:\\*"] = {Dir("one"), Dir("one2"), File("f.txt"), Dir("x"), Dir("extra")};
    m_Factory.listings["C:\\one\\*"] = {Dir("three"), Dir("two"), File("g.txt"), Dir("TWO2")};
    m_Factory.listings["C:\\one\\two\\*"] = {Dir("deep"), File("h.txt")};

    // The child entries outlive the scoped open objects that made them, and each is then opened in
    // turn, one level down.
    std::unique_ptr<CQSEDirectoryEntry> one, two;
    {
        Open open(&root, m_Services);
        int32_t kind = -1;
        bool filtered = false;
        open.IsMore(kind, filtered);
        ASSERT_EQ(Open::kKindDirectory, kind);
        EXPECT_EQ("one", open.GetName());
        one = open.NewDirectoryEntry();
        // A directory on the way to a selection passes the same selected list on to its child.
        EXPECT_EQ(&selected, one->GetSelectedList());
        // "one2" continues the name without a separator: not on the way.
        open.IsMore(kind, filtered);
        EXPECT_EQ("extra", open.GetName());  // included by the override rules
        open.IsMore(kind, filtered);
        EXPECT_EQ(Open::kKindEnd, kind);
    }
    {
        Open open(one.get(), m_Services);
        std::vector<SKindAndName> taken;
        int32_t kind = -1;
        bool filtered = false;
        // At "one" only "two" is taken. "three", the file and "TWO2" are skipped, since "TWO2"
        // continues "two" without a separator.
        while (open.IsMore(kind, filtered) == 0 && kind != Open::kKindEnd) {
            taken.push_back({kind, open.GetName()});
            two = open.NewDirectoryEntry();
        }
        EXPECT_EQ((std::vector<SKindAndName>{{0, "two"}}), taken);
        ASSERT_TRUE(two);
        EXPECT_EQ(nullptr, two->GetSelectedList());  // the selected directory itself: whole
    }
    Open open(two.get(), m_Services);
    // With no selected list the whole directory is reported, files included.
    EXPECT_EQ((std::vector<SKindAndName>{{0, "deep"}, {1, "h.txt"}}), ListAll(open));
}

// Paths match without case and ignore a trailing separator, so the third Add is a duplicate and
// the count stays 2. An ancestor of a selected path gives kOnTheWay only at a separator boundary,
// so "C:\\dat" does not. A path below a selected one gives kNoMatch.
TEST(SortedPathArray, MatchesOnSeparatorBoundariesWithoutCase) {
    CSortedPathArray list;
    list.Add("C:\\mnt2");
    list.Add("c:\\data\\Projects\\");
    list.Add("C:\\DATA\\projects");  // the same path again
    EXPECT_EQ(2u, list.GetCount());
    struct {
        const char* path;
        uint32_t match;
    } cases[] = {
        {"C:\\mnt", CSortedPathArray::kNoMatch},
        {"C:\\mnt2", CSortedPathArray::kExact},
        {"C:\\MNT2\\", CSortedPathArray::kExact},
        {"C:\\data", CSortedPathArray::kOnTheWay},
        {"C:\\dat", CSortedPathArray::kNoMatch},
        {"C:\\data\\projects", CSortedPathArray::kExact},
        {"C:\\data\\projects\\old", CSortedPathArray::kNoMatch},
        {"D:\\data", CSortedPathArray::kNoMatch},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.match, list.Match(c.path)) << c.path;
        // GetLastMatch repeats the result of the latest Match call.
        EXPECT_EQ(c.match, list.GetLastMatch()) << c.path;
    }
}

// The directory "sub" is never filtered in these cases. The file is filtered when storing is off
// by default, or when its containing directory is excluded; that directory is passed as "C:\\",
// separator included.
TEST_F(OpenDirectoryEntry, StoreFilteringOfFilesAndDirectories) {
    struct {
        const char* what;
        bool storeByDefault;
        bool directoryExcluded;
        std::vector<bool> filtered;  // sub, a.txt
    } cases[] = {
        {"kept", true, false, {false, false}},
        {"not stored by default", false, false, {false, true}},
        {"directory excluded by the override rules", true, true, {false, true}},
    };
    for (const auto& c : cases) {
        m_Factory.listings["C:\\*"] = {Dir("sub"), File("a.txt")};
        m_Services.storeByDefault = c.storeByDefault;
        // The lambda holds c by reference, which lasts for this iteration, the same span as the
        // open object that calls it.
        m_Services.isDirExcluded = [&c](const std::string& path) { return c.directoryExcluded && path == "C:\\"; };
        // A fresh root per case, since listing moves a root to kListed.
        CQSEDirectoryEntry root;
        root.InitialiseRootDir("C:");
        Open open(&root, m_Services);
        std::vector<bool> filtered;
        ListAll(open, &filtered);
        EXPECT_EQ(c.filtered, filtered) << c.what;
    }
}

TEST_F(OpenDirectoryEntry, SignatureOfTheHeadWithItsFirstTwoBytesReplaced) {
    // The expected signature hashes only the first 8192 bytes, with bytes 0 and 1 overwritten by
    // sigconst::kHeadReplacement. The file's own first two bytes therefore have no effect.
    std::vector<uint8_t> content = Bytes(20000, 3);
    std::vector<uint8_t> head(content.begin(), content.begin() + 8192);
    head[0] = sigconst::kHeadReplacement[0];
    head[1] = sigconst::kHeadReplacement[1];
    uint32_t expected = CSignatureHash().Compute(head.data(), 8192);

    // Opens a copy of the content with one byte changed and returns its signature. Setting byte 10
    // to its own value gives the unchanged file.
    auto variant = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> v = content;
        v[at] = value;
        auto open = OpenSingleFile(File("a.bin", v));
        EXPECT_EQ(0, open->CalcSignature());
        return open->GetSignature();
    };
    EXPECT_EQ(expected, variant(10, content[10]));
    EXPECT_EQ(expected, variant(0, 'Z'));       // the first two bytes do not count
    EXPECT_EQ(expected, variant(9000, 0xEE));   // nor anything past the head
    // Byte 100 lies inside the head and past the first two bytes, so changing it must change the
    // signature.
    EXPECT_NE(expected, variant(100, 0xEE));
    // Only a class file sets kAttrJavaClassCrc on the directory.
    EXPECT_FALSE(m_Root.GetAttributes().IsSet(kAttrJavaClassCrc));
}

TEST_F(OpenDirectoryEntry, AClassFileIsSignedWithTheCrcOfItsWholeContent) {
    std::vector<uint8_t> content = Bytes(20000, 9);
    // zlib's crc32 of all 20000 bytes, started from its initial value. The ".CLASS" name shows the
    // extension is matched without case, and the plain signature's head rule does not apply.
    uint32_t crc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), content.data(), 20000));
    auto open = OpenSingleFile(File("Main.CLASS", content));
    EXPECT_EQ(0, open->CalcSignature());
    EXPECT_EQ(crc, open->GetSignature());
    EXPECT_TRUE(m_Root.GetAttributes().IsSet(kAttrJavaClassCrc));
}

TEST_F(OpenDirectoryEntry, AnUnreadableFileIsSignedAsUnreadable) {
    // Both the plain path and the class path must fail on a read error and leave
    // kSignatureUnreadable.
    for (const char* name : {"a.bin", "b.class"}) {
        SListedEntry e = File(name, Bytes(100, 1));
        e.unreadable = true;
        auto open = OpenSingleFile(e);
        EXPECT_NE(0, open->Identify()) << name;
        EXPECT_NE(0, open->CalcSignature()) << name;
        EXPECT_EQ(Open::kSignatureUnreadable, open->GetSignature()) << name;
    }
}

TEST_F(OpenDirectoryEntry, AFileThatCannotBeOpenedGetsABasicRecord) {
    SListedEntry e = File("locked.dat", Bytes(50, 1));
    e.cannotOpen = true;
    m_Factory.listings["C:\\*"] = {e};
    Open open(&m_Root, m_Services);
    int32_t kind = -1;
    bool filtered = false;
    open.IsMore(kind, filtered);
    // When OpenFile fails, no type is identified and no signature is computed. MakeBasicRecord
    // still builds a record from the listing alone: its name, its 50-byte size and 0xFFFFFFFF as
    // signature.
    EXPECT_NE(0, open.OpenFile());
    EXPECT_EQ(0u, open.GetExeType());
    EXPECT_EQ(Open::kSignatureNotComputed, open.GetSignature());
    auto record = open.MakeBasicRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ("locked.dat", record->GetName());
    EXPECT_EQ(50u, record->GetSize());
    EXPECT_EQ(0xFFFFFFFFu, record->GetSignature());
}

TEST_F(OpenDirectoryEntry, AnExecutableWithVersionDataGetsAFullRecord) {
    using namespace exebuild;
    // A PE whose version resource has one string table, language 0x409 with key "040904b0",
    // holding two strings. The record places CompanyName at index 0 and FileVersion at index 2.
    auto data = VersionData({{u"040904b0", {{u"CompanyName", u"Tally Works"}, {u"FileVersion", u"1.2.3.4"}}}});
    SPeOptions o;
    o.languages = {{0x409, data}};
    auto open = OpenSingleFile(File("tool.EXE", BuildPe(o)));
    ASSERT_EQ(0, open->Identify());
    EXPECT_EQ(static_cast<uint32_t>(kExePEX64), open->GetExeType());
    EXPECT_EQ(0u, open->GetArcType());
    EXPECT_TRUE(Open::HasVersionResource(open->GetExeType()));
    open->ReadVersionData();
    EXPECT_TRUE(open->HasVersionData());
    EXPECT_EQ(0, open->CalcSignature());
    // For a file with version data, MakeRecord gives a CQSEFileTotalData that carries the version
    // strings and the computed signature. By this point the directory is marked as holding an
    // executable and not an archive.
    auto record = open->MakeRecord();
    auto* total = dynamic_cast<CQSEFileTotalData*>(record.get());
    ASSERT_NE(nullptr, total);
    EXPECT_EQ("Tally Works", total->GetVerString(0));
    EXPECT_EQ("1.2.3.4", total->GetVerString(2));
    EXPECT_EQ(open->GetSignature(), total->GetSignature());
    EXPECT_TRUE(m_Root.GetAttributes().IsSet(kAttrHoldsExecutable));
    EXPECT_FALSE(m_Root.GetAttributes().IsSet(kAttrHoldsArchive));

    // AddRecord hands the record to the directory; for this executable the directory counts one
    // record and has contains value 2.
    open->AddRecord(std::move(record));
    EXPECT_EQ(2u, m_Root.GetContains());
    EXPECT_EQ(1u, m_Root.GetRecordCount());
}

TEST_F(OpenDirectoryEntry, ContainsBitsFollowTheRecordsExtensionsAndArchives) {
    // Basic records of "A.COM", "b.Dll" and "c.txt" together give contains bits 1 and 4, with
    // extensions matched without case. A record of arc type kArcPkZip2 then adds bit 8.
    m_Factory.listings["C:\\*"] = {File("A.COM"), File("b.Dll"), File("c.txt")};
    Open open(&m_Root, m_Services);
    int32_t kind = -1;
    bool filtered = false;
    while (open.IsMore(kind, filtered) == 0 && kind != Open::kKindEnd) open.AddRecord(open.MakeBasicRecord());
    EXPECT_EQ(1u + 4u, m_Root.GetContains());
    EXPECT_EQ(3u, m_Root.GetRecordCount());
    auto archive = std::make_unique<CQSEFileIdentified>(nullptr, 1, "", "", 0, kArcPkZip2);
    open.AddRecord(std::move(archive));
    EXPECT_EQ(1u + 4u + 8u, m_Root.GetContains());
}

// One stored-file rule case. code is the location code of the "BOOT.INI" rule, and directory is
// the listed directory's name. bootDisk is what getBootDisk returns, and maxSize is the size
// limit; -1 lets the file match. matches says whether the 10-byte boot.ini should match.
struct SStoredRuleCase {
    const char* what;
    uint8_t code;
    const char* directory;  // "" for the root
    const char* bootDisk;
    int32_t maxSize;
    bool matches;
};

TEST_F(OpenDirectoryEntry, StoredFileRulesByLocation) {
    const SStoredRuleCase cases[] = {
        {"anywhere, root", 255, "", "", -1, true},
        {"anywhere, subdirectory", 255, "sub", "", -1, true},
        {"any root, root", 253, "", "", -1, true},
        {"any root, subdirectory", 253, "sub", "", -1, false},
        {"boot root", 254, "", "C:\\", -1, true},
        {"boot root, other drive", 254, "", "D:\\", -1, false},
        {"boot root, none stored", 254, "", "", -1, false},
        {"boot root, subdirectory", 254, "sub", "C:\\", -1, false},
        {"specific directory", 249, "", "", -1, false},
        // "var" and "etc" are Unix folders: a Windows path ("\\var\\") is neither.
        {"var, root", 251, "", "", -1, false},
        {"var, folder var", 251, "var", "", -1, false},
        {"etc, folder etc", 250, "etc", "", -1, false},
        {"etc, folder var", 250, "var", "", -1, false},
        {"unused code 252", 252, "", "", -1, false},
        {"larger than the limit", 255, "", "", 9, false},
        {"at the limit", 255, "", "", 10, true},
    };
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<CQSEWildCard>> rules;
        rules.push_back(std::make_unique<CQSEWildCard>("*.ini"));
        rules.back()->m_LocationCode = 200;  // never matches; the next rule decides
        rules.push_back(std::make_unique<CQSEWildCard>("BOOT.INI"));
        rules.back()->m_LocationCode = c.code;
        m_Services.storedFileRules = &rules;
        m_Services.storedFileMaxSize = c.maxSize;
        std::string bootDisk = c.bootDisk;
        // The boot disk is copied into the lambda, so it outlives this iteration's string.
        m_Services.getBootDisk = [bootDisk] { return bootDisk; };

        CQSEDirectoryEntry root;
        root.InitialiseRootDir("C:");
        CQSEDirectoryEntry sub;
        // A subdirectory entry named c.directory on drive "C:", listed under "C:\\<name>\\*". The
        // root is used instead when the name is empty.
        sub.Init("C:", nullptr, c.directory, "", "", -1, CffAttribFlags(), 0, 0);
        CQSEDirectoryEntry* directory = std::string(c.directory).empty() ? &root : &sub;
        m_Factory.listings[std::string(c.directory).empty() ? "C:\\*" : "C:\\" + std::string(c.directory) + "\\*"] = {
            File("boot.ini", std::vector<uint8_t>(10, 'x')), File("other.txt")};
        Open open(directory, m_Services);
        int32_t kind = -1;
        bool filtered = false;
        open.IsMore(kind, filtered);
        // Rules are tried in order. "*.ini" fits boot.ini by name, but its code never matches, so
        // the "BOOT.INI" rule decides; other.txt fits neither rule.
        EXPECT_EQ(c.matches, open.MatchesStoredFileRule()) << c.what;
        open.IsMore(kind, filtered);
        EXPECT_FALSE(open.MatchesStoredFileRule()) << c.what << ": other.txt";
    }
}

TEST_F(OpenDirectoryEntry, StoringGoesThroughTheStoreFunctionAndReportsItsFailure) {
    std::vector<std::string> stored;
    int32_t answer = 0;
    // The store function gets the directory path "C:\\" and the open file. It reads the first byte
    // from offset 0 and returns answer, which StoreFile passes back unchanged.
    m_Services.storeFile = [&](const std::string& directory, CQSEFile& file) {
        uint8_t first = 0;
        uint32_t got = 0;
        file.Seek(0);
        file.Read(&first, 1, &got);
        stored.push_back(directory + "|" + std::to_string(file.GetSize()) + "|" + std::string(1, char(first)));
        return answer;
    };
    auto open = OpenSingleFile(File("boot.ini", {'[', 'b', ']'}));
    EXPECT_EQ(0, open->StoreFile());
    answer = 7;
    EXPECT_EQ(7, open->StoreFile());
    EXPECT_EQ((std::vector<std::string>{"C:\\|3|[", "C:\\|3|["}), stored);
    // A closed file is not stored.
    open->CloseFile();
    // A closed file fails without calling the store function, so stored keeps two entries.
    EXPECT_NE(0, open->StoreFile());
    EXPECT_EQ(2u, stored.size());
    // Without a store the file is not stored, and that is not a success.
    m_Services.storeFile = nullptr;
    EXPECT_NE(0, OpenSingleFile(File("boot.ini"))->StoreFile());
}

// Computed values 0, 0xFFFFFFFF and 0xFFFFFFFE are reserved and drop by 3 with 32-bit wrap, so 0 −
// 3 gives 0xFFFFFFFD. Every other value is kept, 0xFFFFFFFD included, so 0 and 0xFFFFFFFD record
// the same.
TEST(OpenDirectoryEntrySignature, ReservedValuesAreMovedDownByThree) {
    struct {
        uint32_t computed, recorded;
    } cases[] = {
        {0, 0xFFFFFFFDu},           {0xFFFFFFFFu, 0xFFFFFFFCu}, {0xFFFFFFFEu, 0xFFFFFFFBu},
        {0xFFFFFFFDu, 0xFFFFFFFDu}, {1, 1},                     {0x80000000u, 0x80000000u},
    };
    for (const auto& c : cases) EXPECT_EQ(c.recorded, Open::AvoidReservedSignature(c.computed)) << c.computed;
}

// Probes every type code below 64 and compares the whole set each predicate accepts. Codes 6 to 9
// and 11 to 13 are in both sets.
TEST(OpenDirectoryEntryTypes, VersionResourceAndListedArchiveSets) {
    std::vector<uint32_t> withVersion;
    for (uint32_t t = 0; t < 64; ++t)
        if (Open::HasVersionResource(t)) withVersion.push_back(t);
    EXPECT_EQ((std::vector<uint32_t>{5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 40, 41, 42, 43, 44, 45}), withVersion);
    std::vector<uint32_t> listed;
    for (uint32_t t = 0; t < 64; ++t)
        if (Open::IsListedArchive(t)) listed.push_back(t);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 6, 7, 8, 9, 11, 12, 13, 14}), listed);
}

}  // namespace
