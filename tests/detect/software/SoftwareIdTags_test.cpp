#include "detect/software/SoftwareIdTags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <system_error>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#define TAGS_TEST_HAS_ASAN 1
#endif
#endif
#ifndef TAGS_TEST_HAS_ASAN
#define TAGS_TEST_HAS_ASAN 0
#endif

#include "core/CodePage.h"
#include "core/HwIndex.h"
#include "core/TextHelpers.h"
#include "detect/software/XmlTree.h"
#include "core/ScanLogger.h"
#include "../os/OsStoreFixture.h"
#include "SwidTagText.h"

namespace {

constexpr int32_t kIdEntitlement = 0x1830;
constexpr int32_t kIdTitle = 0x1831;
constexpr int32_t kIdVersionName = 0x1832;
constexpr int32_t kIdVersionNumber = 0x1833;
constexpr int32_t kIdCreatorName = 0x1834;
constexpr int32_t kIdCreatorRegid = 0x1835;
constexpr int32_t kIdLicensorName = 0x1836;
constexpr int32_t kIdLicensorDomain = 0x1837;
constexpr int32_t kIdIdCreatorDomain = 0x1838;
constexpr int32_t kIdUniqueId = 0x1839;
constexpr int32_t kIdTagCreatorName = 0x183A;
constexpr int32_t kIdTagCreatorDomain = 0x183B;
constexpr int32_t kIdPath = 0x183C;

std::string Tag(const std::string& body) { return kSwidTagHead + body + kSwidTagTail; }

// A listing seam over a fake that gives a folder's entries all at once.
using WholeListingFn = std::function<std::vector<STagFolderEntry>(const std::string& folder, bool directories)>;
ListFolderFn Visiting(WholeListingFn whole) {
    return [whole = std::move(whole)](const std::string& folder, bool directories, const VisitFolderEntryFn& visit) {
        for (const STagFolderEntry& entry : whole(folder, directories)) visit(entry);
    };
}

// The folder listing of the host's own library, for plain names.
void ListNames(const std::string& folder, bool directories, const VisitFolderEntryFn& visit) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) == directories) {
            std::error_code sizeError;
            const uintmax_t size = directories ? 0 : it->file_size(sizeError);
            visit({it->path().filename().string(), it->path().filename().string(), sizeError ? 0 : size});
        }
}

const char kFullBody[] =
    "<swid:entitlement_required_indicator>true</swid:entitlement_required_indicator>\n"
    "<swid:product_title>Ledger Pro</swid:product_title>\n"
    "<swid:product_version><swid:name>4.2 Gold</swid:name><swid:numeric>"
    "<swid:major>4</swid:major><swid:minor>2</swid:minor><swid:build>17</swid:build><swid:review>3</swid:review>"
    "</swid:numeric></swid:product_version>\n"
    "<swid:software_creator><swid:name>Hollin Works</swid:name><swid:regid>regid.2001-04.example.hollin</swid:regid>"
    "</swid:software_creator>\n"
    "<swid:software_licensor><swid:name>Hollin Sales</swid:name><swid:regid>regid.2001-04.example.sales</swid:regid>"
    "</swid:software_licensor>\n"
    "<swid:software_id><swid:unique_id>LP-0042</swid:unique_id>"
    "<swid:tag_creator_regid>regid.2001-04.example.tags</swid:tag_creator_regid></swid:software_id>\n"
    "<swid:tag_creator><swid:name>Hollin Tags</swid:name><swid:regid>regid.2001-04.example.tc</swid:regid>"
    "</swid:tag_creator>\n";

class TagTest : public OsStoreTest {
protected:
    bool Parse(const std::string& text, const std::string& path = "C:\\ProgramData\\x\\a.swidtag") {
        return ParseSoftwareIdentificationTagText(m_Store, m_Index, path, text);
    }
    CHwIndex m_Index = CHwIndex::Single(0);
};

TEST_F(TagTest, GoodTagStoresEveryValue) {
    ASSERT_TRUE(Parse(Tag(kFullBody)));
    const std::map<int32_t, std::string> expected = {
        {kIdEntitlement, "true"},
        {kIdTitle, "Ledger Pro"},
        {kIdVersionName, "4.2 Gold"},
        {kIdVersionNumber, "4.2.17.3"},
        {kIdCreatorName, "Hollin Works"},
        {kIdCreatorRegid, "regid.2001-04.example.hollin"},
        {kIdLicensorName, "Hollin Sales"},
        {kIdLicensorDomain, "regid.2001-04.example.sales"},
        {kIdUniqueId, "LP-0042"},
        {kIdIdCreatorDomain, "regid.2001-04.example.tags"},
        {kIdTagCreatorName, "Hollin Tags"},
        {kIdTagCreatorDomain, "regid.2001-04.example.tc"},
        {kIdPath, "C:\\ProgramData\\x\\a.swidtag"},
    };
    for (const auto& [id, text] : expected) EXPECT_EQ(Text(id, 0), text) << std::hex << id;
    EXPECT_EQ(m_Index.GetAt(1), 1);
}

TEST_F(TagTest, MissingVersionPartsKeepTheirSeparatorsAndMissingElementsStoreNothing) {
    ASSERT_TRUE(Parse(Tag("<swid:product_version><swid:major>2</swid:major><swid:minor>1</swid:minor>"
                          "</swid:product_version>")));
    EXPECT_EQ(Text(kIdVersionNumber, 0), "2.1..");
    EXPECT_FALSE(Has(kIdVersionName, 0));
    EXPECT_FALSE(Has(kIdTitle, 0));
    EXPECT_FALSE(Has(kIdCreatorName, 0));
    EXPECT_EQ(Text(kIdPath, 0), "C:\\ProgramData\\x\\a.swidtag");
}

TEST_F(TagTest, RejectedFilesStoreNothingAndKeepTheIndex) {
    const std::string head = kSwidTagHead;
    const std::string otherRoot =
        std::string(head).replace(head.find("swid:software_identification_tag"), 32, "swid:software_identificatio_tagg") +
        "</swid:software_identificatio_tagg>";
    std::string otherSchema = Tag(kFullBody);
    otherSchema.replace(otherSchema.find("http://standards.iso.org/iso/19770/-2/2009/schema.xsd software"), 38,
                        "http://standards.iso.org/iso/19770/-3/");
    const std::string cases[] = {
        otherRoot,
        otherSchema,
        "<swid:software_identification_tag>" + std::string(kFullBody) + kSwidTagTail,  // no schema location
        Tag(kFullBody).substr(0, 300),                                           // cut short
        "",
        "\xEF\xBB\xBF not xml at all",
    };
    for (const std::string& text : cases) EXPECT_FALSE(Parse(text)) << text.substr(0, 80);
    EXPECT_FALSE(Has(kIdPath, 0));
    EXPECT_EQ(m_Index.GetAt(1), 0);
}

// Tags lie in folders users can write. A planted tag nested 40,000 deep
// once overflowed the stack; now it is passed over with a line in the log
// and the next tag still counts.
TEST_F(TagTest, ADeeplyNestedTagIsPassedOverWithALogLine) {
    std::string deep;
    for (int i = 0; i < 40000; ++i) deep += "<swid:x>";
    for (int i = 0; i < 40000; ++i) deep += "</swid:x>";
    SetLogLevel(kScanLogDebug);
    CScanLogger* logger = StartLogging(false);
    EXPECT_FALSE(Parse(Tag("<swid:product_title>Deep</swid:product_title>" + deep), "C:\\ProgramData\\v\\deep.swidtag"));
    EXPECT_TRUE(Parse(Tag("<swid:product_title>After</swid:product_title>")));
    const std::string log = logger->BufferedText();
    StopLogging();
    SetLogLevel(kScanLogOff);
    EXPECT_NE(log.find("Warning: CHWDetect::ParseSoftwareIdentificationTags: C:\\ProgramData\\v\\deep.swidtag passed over"),
              std::string::npos)
        << log;
    EXPECT_EQ(Text(kIdTitle, 0), "After");
    EXPECT_EQ(m_Index.GetAt(1), 1);
}

// A planted tag with an internal DTD subset (attribute defaults there once
// held a scan for minutes) is passed over with a line in the log.
TEST_F(TagTest, ATagWithAnInternalDtdSubsetIsPassedOverWithALogLine) {
    std::string tag = Tag("<swid:product_title>Declared</swid:product_title>");
    tag.insert(tag.find("<swid:software_identification_tag"),
               "<!DOCTYPE swid:software_identification_tag [<!ATTLIST swid:product_title a CDATA \"v\">]>\n");
    SetLogLevel(kScanLogDebug);
    CScanLogger* logger = StartLogging(false);
    EXPECT_FALSE(Parse(tag, "C:\\ProgramData\\v\\dtd.swidtag"));
    const std::string log = logger->BufferedText();
    StopLogging();
    SetLogLevel(kScanLogOff);
    EXPECT_NE(log.find("Warning: CHWDetect::ParseSoftwareIdentificationTags: C:\\ProgramData\\v\\dtd.swidtag passed over: "
                       "an internal DTD subset is declared"),
              std::string::npos)
        << log;
    EXPECT_FALSE(Has(kIdPath, 0));
    EXPECT_EQ(m_Index.GetAt(1), 0);
}

// Time grows with the size of the tag, not with its square.
TEST_F(TagTest, ALargeTitleIsReadQuickly) {
    const std::string title(5 * 1024 * 1024, 't');
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Parse(Tag("<swid:product_title>" + title + "</swid:product_title>")));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(Text(kIdTitle, 0), title.substr(0, CHwRoot::kMaxStringLength));  // the store's own cut
}

// Values are kept in the code page of the rest of the scan.
TEST_F(TagTest, TextsAreStoredInTheActiveCodePage) {
    ASSERT_TRUE(Parse(Tag("<swid:product_title>Caf\xC3\xA9</swid:product_title>"
                          "<swid:software_creator><swid:name>Soci\xC3\xA9t\xC3\xA9</swid:name></swid:software_creator>")));
    EXPECT_EQ(Text(kIdTitle, 0), Utf8ToAnsi("Caf\xC3\xA9"));
    EXPECT_EQ(Text(kIdCreatorName, 0), Utf8ToAnsi("Soci\xC3\xA9t\xC3\xA9"));
}

TEST_F(TagTest, TwoTagsBecomeTwoInstances) {
    ASSERT_TRUE(Parse(Tag("<swid:product_title>One</swid:product_title>"), "a"));
    ASSERT_TRUE(Parse(Tag("<swid:product_title>Two</swid:product_title>"), "b"));
    EXPECT_EQ(Text(kIdTitle, 0), "One");
    EXPECT_EQ(Text(kIdTitle, 1), "Two");
    EXPECT_EQ(Text(kIdPath, 1), "b");
}

class TagFileTest : public TagTest {
protected:
    void SetUp() override {
        TagTest::SetUp();
        m_Dir = std::filesystem::path(testing::TempDir()) /
                ("tagfiles_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(m_Dir);
        std::filesystem::create_directories(m_Dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_Dir); }
    std::string Write(const std::string& name, const std::string& text) {
        const std::filesystem::path path = m_Dir / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    std::filesystem::path m_Dir;
};

TEST_F(TagFileTest, AnExternalEntityIsNeverRead) {
    const std::string secret = Write("secret.txt", "TOP-SECRET-LINE");
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE swid:software_identification_tag [\n"
                             "  <!ENTITY leak SYSTEM \"file://" + secret + "\">\n"
                             "  <!ENTITY % remote SYSTEM \"http://127.0.0.1:9/dtd\"> %remote;\n"
                             "]>\n" + std::string(kSwidTagHead).substr(std::string(kSwidTagHead).find("<swid:")) +
                             "<swid:product_title>&leak;</swid:product_title>" + kSwidTagTail;
    const std::string path = Write("leak.swidtag", text);
    ParseSoftwareIdentificationTags(m_Store, m_Index, path);
    EXPECT_EQ(Text(kIdTitle, 0).find("TOP-SECRET"), std::string::npos);
}

TEST_F(TagFileTest, AFileAboveTheCapIsNotParsed) {
    std::string big = Tag("<swid:product_title>Big</swid:product_title><!--");
    big.insert(big.size() - std::string(kSwidTagTail).size(), std::string(kMaxTagFileSize, 'x') + "-->");
    const std::string path = Write("big.swidtag", big);
    EXPECT_FALSE(ParseSoftwareIdentificationTags(m_Store, m_Index, path));
    EXPECT_FALSE(Has(kIdTitle, 0));

    const std::string small = Write("small.swidtag", Tag("<swid:product_title>Small</swid:product_title>"));
    EXPECT_TRUE(ParseSoftwareIdentificationTags(m_Store, m_Index, small));
    EXPECT_EQ(Text(kIdTitle, 0), "Small");
    EXPECT_FALSE(ParseSoftwareIdentificationTags(m_Store, m_Index, (m_Dir / "missing.swidtag").string()));
}

TEST(TagList, PathsAreComparedLowerCased) {
    CTagFileList processed;
    EXPECT_FALSE(IsTagFileProcessed(processed, "C:\\ProgramData\\Vendor\\App.swidtag", false));
    EXPECT_TRUE(processed.Paths().empty());
    EXPECT_FALSE(IsTagFileProcessed(processed, "C:\\ProgramData\\Vendor\\App.swidtag", true));
    EXPECT_TRUE(IsTagFileProcessed(processed, "c:\\programdata\\VENDOR\\app.SWIDTAG", true));
    EXPECT_EQ(processed.Paths(), std::set<std::string>{"c:\\programdata\\vendor\\app.swidtag"});
}

// Past the cap a file counts as processed, so that no caller parses it,
// and the log says so once.
TEST(TagList, FilesPastTheCapArePassedOverWithOneWarning) {
    CTagFileList processed(2);
    SetLogLevel(kScanLogDebug);
    CScanLogger* logger = StartLogging(false);
    EXPECT_FALSE(IsTagFileProcessed(processed, "C:\\a.swidtag", true));
    EXPECT_FALSE(IsTagFileProcessed(processed, "C:\\b.swidtag", true));
    EXPECT_TRUE(IsTagFileProcessed(processed, "C:\\c.swidtag", true));
    EXPECT_TRUE(IsTagFileProcessed(processed, "C:\\d.swidtag", true));
    EXPECT_FALSE(IsTagFileProcessed(processed, "C:\\e.swidtag", false));  // a look-up alone is no refusal
    EXPECT_TRUE(IsTagFileProcessed(processed, "C:\\A.swidtag", true));    // one of the two, not a third
    const std::string log = logger->BufferedText();
    StopLogging();
    SetLogLevel(kScanLogOff);
    EXPECT_EQ(processed.Paths(), (std::set<std::string>{"c:\\a.swidtag", "c:\\b.swidtag"}));
    EXPECT_EQ(processed.PassedOver(), 2u);
    const std::string warning =
        "Warning: CHWDetect::IsTagFileProcessed: more than 2 tag files; folder C:\\ cut at c.swidtag";
    EXPECT_NE(log.find(warning), std::string::npos) << log;
    EXPECT_EQ(log.find("Warning:"), log.rfind("Warning:")) << log;
}

// The host's own spelling of an existing folder, for plain names.
std::string ListedPath(const std::string& folder) {
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec) ? folder : std::string();
}

TEST_F(TagFileTest, DataFoldersAreSearchedOneLevelDeepForLowerCaseSuffixes) {
    Write("VendorA/App.swidtag", "x");
    Write("VendorA/Upper.SWIDTAG", "x");
    Write("VendorA/deeper/Hidden.swidtag", "x");
    Write("VendorB/b.swidtag", "x");
    Write("top.swidtag", "x");
    CTagFileList processed;
    CollectTagFilesFromDataFolders(m_Dir.string(), processed, ListNames, ListedPath);
    ASSERT_EQ(processed.Paths().size(), 2u);
    for (const std::string& path : processed.Paths()) {
        EXPECT_TRUE(path.find("vendora") != std::string::npos || path.find("vendorb") != std::string::npos) << path;
        EXPECT_EQ(path.find("hidden"), std::string::npos);
    }
    CTagFileList fromInstall;
    CollectTagFilesFromDirectories({(m_Dir / "VendorA").string(), (m_Dir / "nowhere").string()}, fromInstall,
                                   ListNames, ListedPath);
    ASSERT_EQ(fromInstall.Paths().size(), 1u);
    EXPECT_NE(fromInstall.Paths().begin()->find("app.swidtag"), std::string::npos);
}

// Installation folders come in many spellings of one folder (short names,
// "/" separators, a trailing "\."): each folder is listed once, by the
// spelling a listing gives, and each file kept once, also when the data
// folder holds it as well.
TEST(TagFolders, EachFolderIsListedOnceByItsListedSpelling) {
    const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));
    const std::string data = "C:\\ProgramData", vendor = data + sep + "Vendor", ledger = "C:\\Program Files\\Ledger";
    const std::map<std::string, std::string> listedAs = {
        {data, data},
        {ledger, ledger},
        {"C:\\PROGRA~1\\Ledger", ledger},
        {"c:/program files/ledger", ledger},
        {ledger + "\\.", ledger},
        {"C:\\PROGRA~2\\Vendor", vendor},
    };
    const ListedPathFn listedPath = [&](const std::string& folder) {
        const auto at = listedAs.find(folder);
        return at == listedAs.end() ? std::string() : at->second;
    };
    std::map<std::string, int> listings;
    const ListFolderFn list = Visiting([&](const std::string& folder, bool directories) {
        ++listings[folder];
        if (directories) return std::vector<STagFolderEntry>{{"Vendor", "Vendor"}};
        // A name outside the code page comes by its short name, whose
        // extension is cut to three letters: the long name tells a tag.
        return std::vector<STagFolderEntry>{{"a.swidtag", "a.swidtag"},
                                         {"b.swidtag", "b.swidtag"},
                                         {"readme.txt", "readme.txt"},
                                         {"JAPANE~1.SWI", "\xE6\x97\xA5\xE6\x9C\xAC.swidtag"},
                                         {"OMEGA~1.TXT", "\xCE\xA9.txt"}};
    });
    CTagFileList processed;
    CollectTagFilesFromDataFolders(data, processed, list, listedPath);
    CollectTagFilesFromDirectories({ledger, "C:\\PROGRA~1\\Ledger", "c:/program files/ledger", ledger + "\\.",
                                    "C:\\PROGRA~2\\Vendor", "C:\\Gone"},
                                   processed, list, listedPath);

    // The data folder's vendor folder once from each source, the rest once.
    EXPECT_EQ(listings, (std::map<std::string, int>{{data, 1}, {vendor, 2}, {ledger, 1}}));
    std::set<std::string> expected;
    for (const std::string& folder : {ledger, vendor})
        for (const char* name : {"a.swidtag", "b.swidtag", "japane~1.swi"})
            expected.insert(AsciiLowerCase(folder + sep + name));
    EXPECT_EQ(processed.Paths(), expected);
}


SFileIdentity Identity(uint64_t volume, uint64_t index, uint64_t high, bool fullId, const char* fileSystem) {
    SFileIdentity identity;
    identity.volume = volume;
    identity.index = index;
    identity.indexHigh = high;
    identity.fullId = fullId;
    identity.fileSystem = fileSystem;
    return identity;
}

// A file of an NTFS volume, by its 64-bit index.
SFileIdentity NtfsFile(uint64_t index) { return Identity(7, index, 0, false, "NTFS"); }

// A fake volume: each path's file, by identity; paths not in it have none.
FileIdentityFn IdentitiesOf(const std::map<std::string, uint64_t>& files) {
    return [files](const std::string& path, SFileIdentity& identity) {
        const auto at = files.find(path);
        if (at == files.end()) return false;
        identity = NtfsFile(at->second);
        return true;
    };
}

// One file is one record however it is reached: through folder links, by
// the "\\?\" and "\\.\" spellings, or both.
TEST(TagList, OneFileReachedByManyPathsIsOneRecord) {
    std::map<std::string, uint64_t> files = {
        {"C:\\Vendor\\a.swidtag", 1},
        {"\\\\?\\C:\\Vendor\\a.swidtag", 1},
        {"\\\\.\\C:\\Vendor\\a.swidtag", 1},
        {"\\\\?\\C:\\Links\\L7\\A.SWIDTAG", 1},
        {"C:\\Vendor\\b.swidtag", 2},
    };
    for (int i = 0; i < 40; ++i) files["C:\\Links\\L" + std::to_string(i) + "\\a.swidtag"] = 1;
    CTagFileList processed(kMaxTagFiles, IdentitiesOf(files));
    EXPECT_FALSE(IsTagFileProcessed(processed, "C:\\Links\\L3\\a.swidtag", true));
    for (const auto& [path, index] : files)
        EXPECT_EQ(IsTagFileProcessed(processed, path, true), index == 1) << path;
    // A path whose file tells nothing is known by its text.
    EXPECT_FALSE(IsTagFileProcessed(processed, "C:\\Gone\\a.swidtag", true));
    EXPECT_TRUE(IsTagFileProcessed(processed, "c:\\gone\\A.swidtag", false));
    EXPECT_EQ(processed.Paths(), (std::set<std::string>{"c:\\links\\l3\\a.swidtag", "c:\\vendor\\b.swidtag",
                                                        "c:\\gone\\a.swidtag"}));
}

// An identity joins two paths only where it tells files apart; else each
// path is its own record, whatever the two identities say.
TEST(TagList, AnIdentityJoinsPathsOnlyWhereItTellsFilesApart) {
    const auto id = Identity;
    const uint64_t all = ~uint64_t{0};
    const struct {
        const char* what;
        SFileIdentity first, second;
        size_t records;
    } cases[] = {
        {"a hard link on NTFS", id(7, 5, 0, false, "NTFS"), id(7, 5, 0, false, "NTFS"), 1},
        {"index 0 from a network server", id(7, 0, 0, false, "NTFS"), id(7, 0, 0, false, "NTFS"), 2},
        {"an index of all ones", id(7, all, 0, false, "NTFS"), id(7, all, 0, false, "NTFS"), 2},
        {"64 bits of a ReFS id", id(7, 5, 0, false, "ReFS"), id(7, 5, 0, false, "ReFS"), 2},
        {"a file system not known to keep indexes apart", id(7, 5, 0, false, "FAT32"), id(7, 5, 0, false, "FAT32"), 2},
        {"a file system that cannot be named", id(7, 5, 0, false, ""), id(7, 5, 0, false, ""), 2},
        {"one ReFS file by its whole id", id(7, 5, 1, true, ""), id(7, 5, 1, true, ""), 1},
        {"ReFS ids that differ above 64 bits", id(7, 5, 1, true, ""), id(7, 5, 2, true, ""), 2},
        {"a whole id of 0", id(7, 0, 0, true, ""), id(7, 0, 0, true, ""), 2},
        {"a whole id of all ones", id(7, all, all, true, ""), id(7, all, all, true, ""), 2},
        {"a 64-bit index of all ones as a whole id", id(7, all, 0, true, ""), id(7, all, 0, true, ""), 2},
        {"an index of all ones under a higher part", id(7, all, 3, true, ""), id(7, all, 3, true, ""), 1},
        {"the same index on two volumes", id(7, 5, 0, false, "NTFS"), id(8, 5, 0, false, "NTFS"), 2},
    };
    for (const auto& c : cases) {
        const std::map<std::string, SFileIdentity> files = {{"C:\\One\\a.swidtag", c.first},
                                                            {"C:\\Two\\b.swidtag", c.second}};
        CTagFileList processed(kMaxTagFiles, [&files](const std::string& path, SFileIdentity& identity) {
            const auto at = files.find(path);
            if (at == files.end()) return false;  // the folders: no identity
            identity = at->second;
            return true;
        });
        for (const auto& file : files) IsTagFileProcessed(processed, file.first, true);
        EXPECT_EQ(processed.Paths().size(), c.records) << c.what;
    }
}

// The same through this host's own links: 40 links to one folder and a
// hard link to one of its tags give each file once. (Wine makes no folder
// links; there the hard link alone shows it.)
TEST_F(TagFileTest, FolderLinksAndHardLinksGiveEachFileOnce) {
    Write("Vendor/a.swidtag", "x");
    Write("Vendor/b.swidtag", "x");
    std::filesystem::create_directories(m_Dir / "Other");
    std::filesystem::create_hard_link(m_Dir / "Vendor" / "a.swidtag", m_Dir / "Other" / "copy.swidtag");
    std::set<std::string> folders = {(m_Dir / "Vendor").string(), (m_Dir / "Other").string()};
    for (int i = 0; i < 40; ++i) {
        const std::filesystem::path link = m_Dir / ("L" + std::to_string(i));
        std::error_code ec;
        std::filesystem::create_directory_symlink(m_Dir / "Vendor", link, ec);
        if (!ec) folders.insert(link.string());
    }
    CTagFileList processed;
    CollectTagFilesFromDirectories(folders, processed, ListNames, ListedPath);
    EXPECT_EQ(processed.Paths().size(), 2u);
}

// Installed products' tags are searched first: a data folder full of
// planted tags cannot push them out, and the warning names the folder cut.
TEST(TagFolders, InstalledProductsKeepTheirTagsWhateverTheDataFolderHolds) {
    const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));
    const std::string data = "C:\\ProgramData", planted = data + sep + "Planted", ledger = "C:\\Program Files\\Ledger";
    const ListedPathFn listedPath = [&](const std::string& folder) { return folder; };
    const ListFolderFn list = Visiting([&](const std::string& folder, bool directories) {
        std::vector<STagFolderEntry> entries;
        if (folder == data && directories) entries.push_back({"Planted", "Planted"});
        if (folder == planted && !directories)
            for (int i = 0; i < 10; ++i) entries.push_back({"p" + std::to_string(i) + ".swidtag", "p.swidtag"});
        if (folder == ledger && !directories) entries.push_back({"ledger.swidtag", "ledger.swidtag"});
        return entries;
    });
    CTagFileList processed(4);
    SetLogLevel(kScanLogDebug);
    CScanLogger* logger = StartLogging(false);
    CollectTagFiles(data, {ledger}, processed, list, listedPath);
    const std::string log = logger->BufferedText();
    StopLogging();
    SetLogLevel(kScanLogOff);
    EXPECT_EQ(processed.Paths().count(AsciiLowerCase(ledger + sep + "ledger.swidtag")), 1u);
    EXPECT_EQ(processed.Paths().size(), 4u);
    EXPECT_NE(log.find("more than 4 tag files; folder " + planted + sep + " cut at p3.swidtag"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("Warning:"), log.rfind("Warning:")) << log;
}

// Runs what and gives the lines it logged.
std::string LogOf(const std::function<void()>& what) {
    SetLogLevel(kScanLogDebug);
    CScanLogger* logger = StartLogging(false);
    what();
    const std::string log = logger->BufferedText();
    StopLogging();
    SetLogLevel(kScanLogOff);
    return log;
}

size_t CountOf(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

std::string In(const std::string& folder, const std::string& name) {
    return folder + static_cast<char>(std::filesystem::path::preferred_separator) + name;
}

// A fake disk: each folder's subfolders and files, in the order a listing
// gives them; every listing is counted.
struct SFakeFolder {
    std::vector<std::string> folders, files;
};
using FakeDisk = std::map<std::string, SFakeFolder>;
ListFolderFn ListingOf(const FakeDisk& disk, std::map<std::string, int>& listings) {
    return Visiting([&disk, &listings](const std::string& folder, bool directories) {
        ++listings[folder];
        std::vector<STagFolderEntry> entries;
        const auto at = disk.find(folder);
        if (at != disk.end())
            for (const std::string& name : directories ? at->second.folders : at->second.files)
                entries.push_back({name, name});
        return entries;
    });
}
const ListedPathFn kAsGiven = [](const std::string& folder) { return folder; };

// Any user may add folders to the data folder, and name them to be listed
// before a vendor's: every folder is read, those named as the standard
// names them ("regid.") first, so that planted tags elsewhere cannot fill
// the list before them.
TEST(TagFolders, NoPlantedFolderHidesAVendorsTagFolder) {
    const std::string data = "C:\\ProgramData", planted = In(data, "!planted"), plain = In(data, "Plain Vendor"),
                      other = In(data, "REGID.2010-04.org.other"), vendor = In(data, "regid.1986-12.com.vendor");
    FakeDisk disk;
    for (int i = 0; i < 3000; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "!%05d", i);
        disk[data].folders.push_back(name);
    }
    for (const std::string& folder : {planted, plain, other, vendor})
        disk[data].folders.push_back(folder.substr(data.size() + 1));
    for (int i = 0; i < 6; ++i) disk[planted].files.push_back("p" + std::to_string(i) + ".swidtag");
    disk[plain].files = {"plain.swidtag"};
    disk[other].files = {"other.swidtag"};
    disk[vendor].files = {"readme.txt", "vendor.swidtag"};
    const auto lower = [](const std::string& folder, const char* name) { return AsciiLowerCase(In(folder, name)); };

    std::map<std::string, int> listings;
    CTagFileList all;
    CollectTagFilesFromDataFolders(data, all, ListingOf(disk, listings), kAsGiven);
    EXPECT_EQ(all.Paths().size(), 9u);
    for (const std::string& path : {lower(vendor, "vendor.swidtag"), lower(other, "other.swidtag"),
                                    lower(plain, "plain.swidtag")})
        EXPECT_EQ(all.Paths().count(path), 1u) << path;
    EXPECT_EQ(listings.size(), 3005u);  // the data folder and each of its folders, once each

    // A list that planted tags fill still holds the vendors' tags.
    listings.clear();
    CTagFileList few(4);
    const std::string log = LogOf([&] { CollectTagFilesFromDataFolders(data, few, ListingOf(disk, listings), kAsGiven); });
    EXPECT_EQ(few.Paths(), (std::set<std::string>{lower(vendor, "vendor.swidtag"), lower(other, "other.swidtag"),
                                                  lower(planted, "p0.swidtag"), lower(planted, "p1.swidtag")}));
    EXPECT_NE(log.find("more than 4 tag files; folder " + In(planted, "") + " cut at p2.swidtag"), std::string::npos)
        << log;
    EXPECT_NE(log.find("is full; folders passed over from " + plain + " on: 1"), std::string::npos) << log;
    EXPECT_EQ(CountOf(log, "Warning:"), 2u) << log;
}

// The list of tags is bounded: whatever it leaves unread is named in one
// warning, also when it was filled exactly at a folder's end, and nothing
// is said when nothing was left. A folder is not listed once it is full.
TEST(TagFolders, AFullListWarnsOfWhatItLeavesUnreadAndOnlyThen) {
    const std::string data = "C:\\ProgramData", install = "C:\\Program Files\\Ledger";
    const std::string folderCut = "CHWWin32::CollectTagFilesFromDataFolders: the list of 2 tag files is full; ",
                      fileCut = "CHWDetect::IsTagFileProcessed: more than 2 tag files; folder ";
    const struct {
        const char* what;
        std::vector<std::string> installed;
        std::vector<std::pair<std::string, std::vector<std::string>>> dataFolders;
        std::set<std::string> unlisted;
        std::vector<std::string> warnings;  // each once, no other
    } cases[] = {
        {"installed tags fill it", {"a.swidtag", "b.swidtag"}, {{"regid.x", {"x.swidtag"}}}, {"regid.x"},
         {folderCut + "folders passed over from " + In(data, "regid.x") + " on: 1"}},
        {"a data folder fills it",
         {},
         {{"regid.a", {"1.swidtag", "2.swidtag"}}, {"regid.b", {"3.swidtag"}}, {"c", {}}},
         {"regid.b", "c"},
         {folderCut + "folders passed over from " + In(data, "regid.b") + " on: 2"}},
        {"the last folder fills it", {}, {{"regid.a", {"1.swidtag", "2.swidtag"}}}, {}, {}},
        {"nothing after the installed tags", {"a.swidtag", "b.swidtag"}, {}, {}, {}},
        {"a file is cut",
         {},
         {{"regid.a", {"1.swidtag", "2.swidtag", "3.swidtag"}}, {"b", {"4.swidtag"}}},
         {"b"},
         {fileCut + In(In(data, "regid.a"), "") + " cut at 3.swidtag: it and any further ones passed over",
          folderCut + "folders passed over from " + In(data, "b") + " on: 1"}},
        {"a file is cut in the last folder",
         {},
         {{"regid.b", {}}, {"regid.a", {"1.swidtag", "2.swidtag", "3.swidtag"}}},
         {},
         {fileCut + In(In(data, "regid.a"), "") + " cut at 3.swidtag: it and any further ones passed over"}},
        // A planted folder named to come first among the standard's: the
        // vendors' folders after it are counted and the first named.
        {"a planted standard folder is cut",
         {},
         {{"Plain", {"p.swidtag"}},
          {"regid.!0000", {"1.swidtag", "2.swidtag", "3.swidtag"}},
          {"regid.1986-12.com.vendor", {"v.swidtag"}},
          {"Other", {"o.swidtag"}}},
         {"regid.1986-12.com.vendor", "Plain", "Other"},
         {fileCut + In(In(data, "regid.!0000"), "") + " cut at 3.swidtag: it and any further ones passed over",
          folderCut + "folders passed over from " + In(data, "regid.1986-12.com.vendor") + " on: 3"}},
        {"an installed file is cut", {"a.swidtag", "b.swidtag", "c.swidtag"}, {{"regid.x", {"x.swidtag"}}},
         {"regid.x"},
         {fileCut + In(install, "") + " cut at c.swidtag: it and any further ones passed over",
          folderCut + "folders passed over from " + In(data, "regid.x") + " on: 1"}},
    };
    for (const auto& c : cases) {
        FakeDisk disk;
        disk[install].files = c.installed;
        disk[data];
        for (const auto& [name, files] : c.dataFolders) {
            disk[data].folders.push_back(name);
            disk[In(data, name)].files = files;
        }
        std::map<std::string, int> listings;
        CTagFileList processed(2);
        const std::string log =
            LogOf([&] { CollectTagFiles(data, {install}, processed, ListingOf(disk, listings), kAsGiven); });
        EXPECT_EQ(processed.Paths().size(), 2u) << c.what;
        for (const std::string& warning : c.warnings)
            EXPECT_EQ(CountOf(log, "Warning: " + warning + "\r\n"), 1u) << c.what << "\n" << log;
        EXPECT_EQ(CountOf(log, "Warning:"), c.warnings.size()) << c.what << "\n" << log;
        for (const auto& folder : c.dataFolders)
            EXPECT_EQ(listings.count(In(data, folder.first)), c.unlisted.count(folder.first) ? 0u : 1u)
                << c.what << ": " << folder.first;
    }
}

// A fake volume whose lookups are counted.
struct SCountedIdentities {
    std::map<std::string, uint64_t> files;
    size_t calls = 0;        // for files
    size_t folderCalls = 0;  // for the folders that hold them
    FileIdentityFn Lookup() {
        return [this](const std::string& path, SFileIdentity& identity) {
            ++(HasTagSuffix(path) ? calls : folderCalls);
            const auto at = files.find(path);
            if (at == files.end()) return false;
            identity = NtfsFile(at->second);
            return true;
        };
    }
};

// Once the list has refused a file, any further one would be refused too:
// no file is opened to ask who it is. Until then a file already taken by
// another path is told apart from a new one, so that it neither takes a
// place nor is reported as cut.
TEST(TagList, NoFileIsOpenedOnceTheListHasRefusedOne) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, uint64_t>> offers;  // in order; a path and its file
        std::set<std::string> taken;
        size_t lookups, passedOver;
        const char* cutAt;  // nullptr: no warning
    } cases[] = {
        {"planted files past the cap",
         {{"C:\\p0.swidtag", 1}, {"C:\\p1.swidtag", 2}, {"C:\\p2.swidtag", 3}, {"C:\\p3.swidtag", 4},
          {"C:\\p4.swidtag", 5}, {"C:\\p5.swidtag", 6}},
         {"c:\\p0.swidtag", "c:\\p1.swidtag"}, 3, 4, "p2.swidtag"},
        {"a taken file by another path at the cap",
         {{"C:\\a.swidtag", 1}, {"C:\\b.swidtag", 2}, {"C:\\Link\\a.swidtag", 1}},
         {"c:\\a.swidtag", "c:\\b.swidtag"}, 3, 0, nullptr},
        {"a taken file by another path before the cap",
         {{"C:\\a.swidtag", 1}, {"C:\\Link\\a.swidtag", 1}, {"C:\\b.swidtag", 2}},
         {"c:\\a.swidtag", "c:\\b.swidtag"}, 3, 0, nullptr},
        {"a taken file by another path after a refusal",
         {{"C:\\a.swidtag", 1}, {"C:\\b.swidtag", 2}, {"C:\\c.swidtag", 3}, {"C:\\Link\\a.swidtag", 1},
          {"C:\\d.swidtag", 4}},
         {"c:\\a.swidtag", "c:\\b.swidtag"}, 3, 3, "c.swidtag"},
    };
    for (const auto& c : cases) {
        SCountedIdentities volume;
        for (const auto& [path, file] : c.offers) volume.files[path] = file;
        CTagFileList processed(2, volume.Lookup());
        const std::string log = LogOf([&] {
            for (const auto& [path, file] : c.offers)
                EXPECT_EQ(IsTagFileProcessed(processed, path, true), !c.taken.count(AsciiLowerCase(path)))
                    << c.what << ": " << path;
        });
        EXPECT_EQ(processed.Paths(), c.taken) << c.what;
        EXPECT_EQ(volume.calls, c.lookups) << c.what;
        EXPECT_EQ(processed.PassedOver(), c.passedOver) << c.what;
        EXPECT_EQ(CountOf(log, "Warning:"), c.cutAt ? 1u : 0u) << c.what << "\n" << log;
        if (c.cutAt) {
            EXPECT_NE(log.find(std::string(" cut at ") + c.cutAt), std::string::npos) << c.what << "\n" << log;
        }
    }
}

// Spellings of one folder that differ as text only are folded before any
// look-up on disk, which costs one per part of a deep path.
TEST(TagFolders, SpellingsThatDifferAsTextOnlyAreResolvedOnce) {
    std::string deep = "C:";
    for (int i = 0; i < 15; ++i) deep += "\\Level" + std::to_string(i);
    std::set<std::string> spellings;
    // Each number's bits choose which of the lower-case letters to raise.
    std::vector<size_t> letters;
    for (size_t i = 0; i < deep.size(); ++i)
        if (std::islower(static_cast<unsigned char>(deep[i]))) letters.push_back(i);
    ASSERT_GE(letters.size(), 11u);
    for (int n = 0; n < 2000; ++n) {
        std::string spelling = deep;
        for (size_t bit = 0; bit < letters.size() && bit < 31; ++bit)
            if ((n >> bit) & 1) {
                char& c = spelling[letters[bit]];
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
        spellings.insert(spelling);
    }
    spellings.insert("c:/level0/LEVEL1\\\\level2/./level3/level4/level5/level6/level7/level8/level9/level10/level11/"
                     "level12/level13/level14/");
    std::map<std::string, int> lookups;
    const ListedPathFn listedPath = [&](const std::string& folder) {
        const std::string folded = FoldedFolderSpelling(folder);
        ++lookups[folded];
        return folded == FoldedFolderSpelling(deep) ? deep : std::string();
    };
    const ListFolderFn list = Visiting([&](const std::string&, bool) {
        return std::vector<STagFolderEntry>{{"a.swidtag", "a.swidtag"}};
    });
    CTagFileList processed;
    CollectTagFilesFromDirectories(spellings, processed, list, listedPath);
    EXPECT_EQ(lookups, (std::map<std::string, int>{{FoldedFolderSpelling(deep), 1}}));
    EXPECT_EQ(processed.Paths().size(), 1u);
}

// Folding keeps what changes the folder meant.
TEST(TagFolders, FoldingKeepsWhatChangesTheFolder) {
    const struct {
        const char* spelling;
        const char* folded;
    } cases[] = {
        {"C:\\Program Files\\Ledger", "c:\\program files\\ledger"},
        {"c:/program files//LEDGER/./", "c:\\program files\\ledger"},
        {"C:\\", "c:\\"},
        {"C:", "c:"},                        // the drive's current folder, not its root
        {"C:Ledger", "c:ledger"},            // relative to it
        {"\\\\Server\\Share\\App", "\\\\server\\share\\app"},
        {"\\Server\\Share\\App", "\\server\\share\\app"},  // rooted on the current drive
        {"\\\\?\\C:\\App\\", "\\\\?\\c:\\app"},
        {"\\\\?\\C:\\", "\\\\?\\c:\\"},  // the volume's root, not the volume
        {"\\\\.\\C:\\App", "\\\\.\\c:\\app"},
        {"C:\\App\\..\\Other", "c:\\app\\..\\other"},      // ".." through a link is no text matter
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FoldedFolderSpelling(c.spelling), c.folded) << c.spelling;
}

// A fake disk whose files have sizes, listed through the seam.
struct SSizedFolder {
    std::vector<std::string> folders;
    std::vector<std::pair<std::string, uint64_t>> files;
};
using SizedDisk = std::map<std::string, SSizedFolder>;
ListFolderFn SizedListingOf(const SizedDisk& disk) {
    return [&disk](const std::string& folder, bool directories, const VisitFolderEntryFn& visit) {
        const auto at = disk.find(folder);
        if (at == disk.end()) return;
        if (directories)
            for (const std::string& name : at->second.folders) visit({name, name, 0});
        else
            for (const auto& [name, size] : at->second.files) visit({name, name, size});
    };
}

// A fake reader: every file holds a tag titled by its name, as long as
// listed unless it says otherwise; each request is kept.
struct SFakeReader {
    std::map<std::string, int> failures;        // lower-cased path: the reading code it gives
    std::map<std::string, uint64_t> sizes;      // lower-cased path: its bytes now, blanks after the tag
    std::vector<std::pair<std::string, uint64_t>> asked;  // path and limit
    uint64_t bytesRead = 0;
    ReadTagFileFn Read() {
        return [this](const std::string& path, uint64_t limit, std::string& bytes) {
            asked.emplace_back(path, limit);
            const int rc = Answer(path, limit, bytes);
            bytesRead += bytes.size();
            return rc;
        };
    }
    int Answer(const std::string& path, uint64_t limit, std::string& bytes) const {
        const auto failure = failures.find(path);
        if (failure != failures.end()) return failure->second;
        bytes = Tag("<swid:product_title>" + path.substr(path.find_last_of("\\/") + 1) + "</swid:product_title>");
        if (const auto size = sizes.find(path); size != sizes.end()) bytes.resize(size->second, ' ');
        // As the real reader: one byte past the limit tells a larger file.
        if (bytes.size() <= limit) return 0;
        bytes.resize(limit + 1);
        return kReadFileTooLarge;
    }
};

class TagStepTest : public TagTest {
protected:
    // Collects as the step does, parses what was taken, and reports.
    std::string Step(const SizedDisk& disk, CTagFileList& processed, SFakeReader& reader) {
        return LogOf([&] {
            CollectTagFiles(m_Data, {m_Install}, processed, SizedListingOf(disk), kAsGiven);
            ParseTagFiles(m_Store, m_Index, processed, reader.Read());
            processed.ReportLeftUnread("CHWWin32::GetSoftwareIdentificationTags");
        });
    }
    // The titles stored from instance from on.
    std::vector<std::string> Titles(int32_t from) const {
        std::vector<std::string> titles;
        for (int32_t i = from; i < m_Store.GetInstanceCount(kIdTitle); ++i) titles.push_back(Text(kIdTitle, i));
        return titles;
    }
    const std::string m_Data = "C:\\ProgramData", m_Install = "C:\\Program Files\\Ledger",
                      m_Planted = In(m_Data, "Planted"), m_Vendor = In(m_Data, "regid.1986-12.com.vendor");
};

// Any user can fill the data folder with large files named as tags: no
// file larger than a tag is opened, the step reads at most its budget
// whatever the listing says, the installed product's tag and a vendor's
// are read, and one line says what was left.
TEST_F(TagStepTest, PlantedLargeFilesAreLeftUnreadWithinTheStepsBytes) {
    const struct {
        const char* what;
        size_t planted;
        uint64_t size;
        size_t read;  // planted files read
        std::string warning;
    } cases[] = {
        {"2,000 files of 10 MB", 2000, 10u * 1024u * 1024u, 0,
         "2000 tag files left unread (20971520000 bytes as listed), each larger than a tag's 1048576 bytes; "
         "the first: " + In(In("C:\\ProgramData", "Planted"), "p0000.swidtag")},
        {"100 files just under a tag's bound", 100, kMaxTagFileSize, 63,
         "37 tag files left unread (38797312 bytes as listed), past the 67108864 bytes all tags may take; "
         "the first: " + In(In("C:\\ProgramData", "Planted"), "p0063.swidtag")},
    };
    for (const auto& c : cases) {
        const int32_t from = m_Store.GetInstanceCount(kIdTitle);
        SizedDisk disk;
        disk[m_Install].files = {{"ledger.swidtag", 4000}};
        disk[m_Data].folders = {"Planted", "regid.1986-12.com.vendor"};
        disk[m_Vendor].files = {{"vendor.swidtag", 4000}};
        for (size_t i = 0; i < c.planted; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "p%04zu.swidtag", i);
            disk[m_Planted].files.emplace_back(name, c.size);
        }
        CTagFileList processed;
        SFakeReader reader;
        const std::string log = Step(disk, processed, reader);
        const std::vector<std::string> titles = Titles(from);
        for (const char* title : {"ledger.swidtag", "vendor.swidtag"})
            EXPECT_EQ(std::count(titles.begin(), titles.end(), title), 1) << c.what << ": " << title;
        EXPECT_EQ(titles.size(), c.read + 2) << c.what;
        EXPECT_EQ(reader.asked.size(), c.read + 2) << c.what;
        EXPECT_LE(reader.bytesRead, kMaxTagBytes) << c.what;
        EXPECT_EQ(processed.BytesReserved(), reader.bytesRead) << c.what;
        for (const auto& [path, limit] : reader.asked) EXPECT_LE(limit, kMaxTagFileSize) << c.what << ": " << path;
        EXPECT_EQ(CountOf(log, "Warning: CHWWin32::GetSoftwareIdentificationTags: " + c.warning + "\r\n"), 1u)
            << c.what << "\n" << log.substr(0, 2000);
        EXPECT_EQ(CountOf(log, "Warning:"), 1u) << c.what << "\n" << log.substr(0, 2000);
    }
}

// A file that cannot be read is passed over and named with why, and so is
// one that is no tag; no file is read with more than a tag's bound.
TEST_F(TagStepTest, EachFileLeftUnreadIsNamedWithWhy) {
    const std::string method = "Warning: CHWDetect::ParseSoftwareIdentificationTags: ";
    const struct {
        const char* what;
        int code;  // from the reader; -1: a file that is no tag
        std::string warning;
    } cases[] = {
        {"held open by another process", kReadFileCannotOpen, " cannot be read: passed over"},
        {"a read fails", kReadFileFailed, " cannot be read: passed over"},
        {"no tag", -1, " passed over: "},
    };
    for (const auto& c : cases) {
        const int32_t from = m_Store.GetInstanceCount(kIdTitle);
        SizedDisk disk;
        disk[m_Install].files = {{"ledger.swidtag", 4000}, {"lost.swidtag", 4000}};
        CTagFileList processed;
        SFakeReader reader;
        const std::string lost = AsciiLowerCase(In(m_Install, "lost.swidtag"));
        if (c.code >= 0) reader.failures[lost] = c.code;
        ReadTagFileFn read = reader.Read();
        if (c.code < 0)
            read = [&](const std::string& path, uint64_t limit, std::string& bytes) {
                const int rc = reader.Read()(path, limit, bytes);
                if (path == lost) bytes = "not xml";
                return rc;
            };
        const std::string log = LogOf([&] {
            CollectTagFiles(m_Data, {m_Install}, processed, SizedListingOf(disk), kAsGiven);
            ParseTagFiles(m_Store, m_Index, processed, read);
        });
        EXPECT_EQ(Titles(from), std::vector<std::string>{"ledger.swidtag"}) << c.what;
        EXPECT_EQ(CountOf(log, method + lost + c.warning), 1u) << c.what << "\n" << log;
        EXPECT_EQ(CountOf(log, "Warning:"), 1u) << c.what << "\n" << log;
        for (const auto& [path, limit] : reader.asked) EXPECT_LE(limit, kMaxTagFileSize) << c.what << ": " << path;
    }
}

// A tag may be larger when it is read than its listing said: an update
// rewrote it, the folder's entry lags behind the file, or a file link lists
// no bytes. It is read up to a tag's bound and what no other file holds,
// and charged what was read; the bytes the installed product's tag was
// listed with stay its own, also when a grown tag is read first.
TEST_F(TagStepTest, ATagThatGrewSinceItWasListedIsRead) {
    const std::string method = "Warning: CHWDetect::ParseSoftwareIdentificationTags: ";
    const std::string install = "C:\\Zed\\App";  // read after the data folder's tags
    const uint64_t budget = 10000;
    const struct {
        const char* what;
        uint64_t listed, now;
        bool stored;
        std::string warning;  // about the grown tag
        uint64_t charged;     // all tags' bytes after the step
    } cases[] = {
        {"grown by a few bytes", 1000, 1010, true, "", 4000 + 1010},
        {"grown to twice its size", 1000, 2000, true, "", 4000 + 2000},
        {"listed with no bytes", 0, 3000, true, "", 4000 + 3000},
        {"shrunk", 3000, 1000, true, "", 4000 + 1000},
        {"grown into what the installed tag holds", 1000, 7000, false,
         " is larger than the 6000 bytes all tags may still take: passed over", 4000 + 6001},
    };
    for (const auto& c : cases) {
        const int32_t from = m_Store.GetInstanceCount(kIdTitle);
        SizedDisk disk;
        disk[install].files = {{"ledger.swidtag", 4000}};
        disk[m_Data].folders = {"regid.1986-12.com.vendor"};
        disk[m_Vendor].files = {{"grown.swidtag", c.listed}};
        CTagFileList processed(kMaxTagFiles, nullptr, budget);
        SFakeReader reader;
        const std::string grown = AsciiLowerCase(In(m_Vendor, "grown.swidtag")),
                          ledger = AsciiLowerCase(In(install, "ledger.swidtag"));
        reader.sizes[grown] = c.now;
        reader.sizes[ledger] = 4000;
        const std::string log = LogOf([&] {
            CollectTagFiles(m_Data, {install}, processed, SizedListingOf(disk), kAsGiven);
            ParseTagFiles(m_Store, m_Index, processed, reader.Read());
        });
        ASSERT_EQ(reader.asked.size(), 2u) << c.what;
        EXPECT_EQ(reader.asked[0].first, grown) << c.what;
        const std::vector<std::string> titles = Titles(from);
        EXPECT_EQ(std::count(titles.begin(), titles.end(), "grown.swidtag"), c.stored ? 1 : 0) << c.what;
        EXPECT_EQ(std::count(titles.begin(), titles.end(), "ledger.swidtag"), 1) << c.what;
        EXPECT_EQ(processed.BytesReserved(), c.charged) << c.what;
        if (c.warning.empty()) EXPECT_EQ(CountOf(log, "Warning:"), 0u) << c.what << "\n" << log;
        else EXPECT_EQ(CountOf(log, method + grown + c.warning), 1u) << c.what << "\n" << log;
    }
    // Past a tag's bound a grown file is passed over, whatever the budget.
    SizedDisk disk;
    disk[m_Data].folders = {"regid.1986-12.com.vendor"};
    disk[m_Vendor].files = {{"grown.swidtag", 1000}};
    CTagFileList processed;
    SFakeReader reader;
    const std::string grown = AsciiLowerCase(In(m_Vendor, "grown.swidtag"));
    reader.sizes[grown] = kMaxTagFileSize + 1;
    const std::string log = LogOf([&] {
        CollectTagFiles(m_Data, {}, processed, SizedListingOf(disk), kAsGiven);
        ParseTagFiles(m_Store, m_Index, processed, reader.Read());
    });
    EXPECT_EQ(CountOf(log, method + grown + " is larger than 1048576 bytes: passed over"), 1u) << log;
    EXPECT_EQ(processed.BytesReserved(), kMaxTagFileSize + 1);
}

// Links in the data folder to one folder of tags offer each file again
// and again; each new path would be looked up. Every path offered counts,
// duplicates included: past the bound none is looked up, and what was
// left is said once.
TEST(TagList, EveryOfferedPathCountsAgainstABound) {
    const std::string data = "C:\\ProgramData", install = "C:\\Program Files\\Ledger";
    SizedDisk disk;
    disk[install].files = {{"ledger.swidtag", 100}};
    SCountedIdentities volume;
    volume.files[In(install, "ledger.swidtag")] = 1000;
    for (int link = 0; link < 40; ++link) {
        const std::string name = "L" + std::to_string(100 + link), folder = In(data, name);
        disk[data].folders.push_back(name);
        for (int file = 0; file < 50; ++file) {
            const std::string tag = "t" + std::to_string(file) + ".swidtag";
            disk[folder].files.emplace_back(tag, 100);
            volume.files[In(folder, tag)] = static_cast<uint64_t>(file) + 1;
        }
    }
    CTagFileList processed(100, volume.Lookup());
    const std::string log = LogOf([&] {
        CollectTagFiles(data, {install}, processed, SizedListingOf(disk), kAsGiven);
        processed.ReportLeftUnread("CHWWin32::GetSoftwareIdentificationTags");
    });
    EXPECT_EQ(processed.Paths().size(), 51u);
    EXPECT_EQ(processed.Paths().count(AsciiLowerCase(In(install, "ledger.swidtag"))), 1u);
    EXPECT_LE(volume.calls, processed.MaxOffers());  // 2,001 offered
    EXPECT_LE(volume.folderCalls, 41u);  // one a folder at most
    EXPECT_EQ(processed.MaxOffers(), 200u);
    // The installed tag and 199 of the links' paths; the fifth link is cut.
    EXPECT_EQ(CountOf(log, "Warning: CHWWin32::GetSoftwareIdentificationTags: 1 tag files left unread (100 bytes as "
                           "listed), past 200 paths offered; the first: " + In(In(data, "L103"), "t49.swidtag") + "\r\n"),
              1u)
        << log;
    EXPECT_EQ(CountOf(log, "Warning: CHWWin32::CollectTagFilesFromDataFolders: the bound of 200 tag paths offered is "
                           "reached; folders passed over from " + In(data, "L104") + " on: 36\r\n"),
              1u)
        << log;
    EXPECT_EQ(CountOf(log, "Warning:"), 2u) << log;
}

// A fake volume of folders and files by identity, paths taken without
// their trailing separators; every question counted.
struct SFolderVolume {
    std::map<std::string, SFileIdentity> entries;
    size_t calls = 0;
    FileIdentityFn Lookup() {
        return [this](const std::string& path, SFileIdentity& identity) {
            ++calls;
            std::string key = path;
            while (!key.empty() && (key.back() == '\\' || key.back() == '/')) key.pop_back();
            const auto at = entries.find(key);
            if (at == entries.end()) return false;
            identity = at->second;
            return true;
        };
    }
};

// Any user can make junctions in the data folder to one folder of tags:
// each once offered every file again, so that 20 of them filled the bound
// of paths offered and a vendor's folder listed after them was passed over.
// A folder reached again is read once, with one question a folder, and its
// files are never offered again, by the step or by the walk.
TEST(TagFolders, AFolderReachedAgainIsReadOnce) {
    const std::string data = "C:\\ProgramData", vendor = In(data, "regid.zz.com.vendor"), other = "C:\\Other";
    SizedDisk disk;
    SFolderVolume volume;
    const SFileIdentity tags = NtfsFile(500000);
    for (int link = 0; link < 30; ++link) {  // 30,000 paths: past the 20,000 the list looks at
        const std::string name = "regid.!link." + std::to_string(100 + link), folder = In(data, name);
        disk[data].folders.push_back(name);
        volume.entries[folder] = tags;
        for (int file = 0; file < 1000; ++file) {
            const std::string tag = "t" + std::to_string(file) + ".swidtag";
            disk[folder].files.emplace_back(tag, 100);
            volume.entries[In(folder, tag)] = NtfsFile(static_cast<uint64_t>(file) + 1);
        }
    }
    disk[data].folders.push_back("regid.zz.com.vendor");
    disk[vendor].files = {{"vendor.swidtag", 100}};
    volume.entries[vendor] = NtfsFile(600000);
    volume.entries[In(vendor, "vendor.swidtag")] = NtfsFile(600001);
    std::map<std::string, size_t> listings;
    const ListFolderFn sized = SizedListingOf(disk);
    const ListFolderFn list = [&](const std::string& folder, bool directories, const VisitFolderEntryFn& visit) {
        if (!directories) ++listings[folder];
        sized(folder, directories, visit);
    };
    CTagFileList processed(kMaxTagFiles, volume.Lookup());
    const std::string log = LogOf([&] {
        CollectTagFiles(data, {}, processed, list, kAsGiven);
        processed.ReportLeftUnread("CHWWin32::GetSoftwareIdentificationTags");
    });
    EXPECT_EQ(processed.Paths().size(), 1001u);
    EXPECT_EQ(processed.Paths().count(AsciiLowerCase(In(vendor, "vendor.swidtag"))), 1u);
    EXPECT_EQ(CountOf(log, "Warning:"), 0u) << log.substr(0, 2000);
    EXPECT_EQ(listings.size(), 2u);  // the first link and the vendor's folder
    // One question a folder and one a file taken.
    EXPECT_LE(volume.calls, 31u + 1001u);

    // The walk meets the links too: one question for the folder, no offer.
    const size_t before = volume.calls;
    const std::string walked = In(data, "regid.!link.117");
    for (int file = 0; file < 1000; ++file)
        EXPECT_TRUE(IsTagFileProcessed(processed, In(walked, "t" + std::to_string(file) + ".swidtag"), true, 100));
    EXPECT_EQ(volume.calls, before + 1);
    // A folder of its own with files of the same names is read.
    volume.entries[other] = NtfsFile(700000);
    volume.entries[In(other, "t1.swidtag")] = NtfsFile(700001);
    EXPECT_FALSE(IsTagFileProcessed(processed, In(other, "t1.swidtag"), true, 100));
    // The offers of the links never counted.
    EXPECT_FALSE(processed.IsClosed());
}

// Only a folder identity that tells folders apart makes a folder one met
// before: no real folder is read as another's link.
TEST(TagFolders, AFolderIsReachedAgainOnlyByAnIdentityThatTellsFoldersApart) {
    const auto id = Identity;
    const struct {
        const char* what;
        std::vector<SFileIdentity> folders;  // of A and B; none: no identity
        size_t read;                         // folders whose tag is taken
    } cases[] = {
        {"a junction to A", {id(7, 5, 0, false, "NTFS"), id(7, 5, 0, false, "NTFS")}, 1},
        {"another folder", {id(7, 5, 0, false, "NTFS"), id(7, 6, 0, false, "NTFS")}, 2},
        {"the same index on another volume", {id(7, 5, 0, false, "NTFS"), id(8, 5, 0, false, "NTFS")}, 2},
        {"index 0 from a network server", {id(7, 0, 0, false, "NTFS"), id(7, 0, 0, false, "NTFS")}, 2},
        {"a file system that keeps no index apart", {id(7, 5, 0, false, "FAT32"), id(7, 5, 0, false, "FAT32")}, 2},
        {"one folder by its whole id", {id(7, 5, 1, true, ""), id(7, 5, 1, true, "")}, 1},
        {"no identity", {}, 2},
    };
    for (const auto& c : cases) {
        const std::string data = "C:\\ProgramData", a = In(data, "A"), b = In(data, "B");
        SizedDisk disk;
        disk[data].folders = {"A", "B"};
        disk[a].files = {{"a.swidtag", 100}};
        disk[b].files = {{"b.swidtag", 100}};
        SFolderVolume volume;
        if (!c.folders.empty()) {
            volume.entries[a] = c.folders[0];
            volume.entries[b] = c.folders[1];
        }
        CTagFileList processed(kMaxTagFiles, volume.Lookup());
        CollectTagFiles(data, {}, processed, SizedListingOf(disk), kAsGiven);
        EXPECT_EQ(processed.Paths().size(), c.read) << c.what;
        // The same path again is the same folder, not a link to it.
        EXPECT_FALSE(processed.ReachesAFolderAgain(a)) << c.what;
    }
}

// The bytes this process holds on its heap, where the sanitizer tells.
bool HeapBytesInUse(size_t& bytes) {
#if TAGS_TEST_HAS_ASAN
    bytes = __sanitizer_get_current_allocated_bytes();
    return true;
#else
    bytes = 0;
    return false;
#endif
}

// Any user can make hundreds of thousands of folders with long names in
// the data folder: the listing is walked, never held. The fake listing
// makes each name as it is visited and notes the most the heap held
// above what it held at the start.
TEST(TagFolders, TheDataFolderListingIsNeverHeldWhole) {
    size_t start = 0;
    if (!HeapBytesInUse(start)) GTEST_SKIP() << "needs the address sanitizer's heap counts";
    const std::string data = "C:\\ProgramData";
    const size_t folders = 20000;  // 250-character names: 5 MB together
    size_t most = 0, dataListings = 0, filesListed = 0;
    const ListFolderFn list = [&](const std::string& folder, bool directories, const VisitFolderEntryFn& visit) {
        if (folder != data) {
            // The standard's folders hold a tag each.
            if (!directories && folder.find("regid.") != std::string::npos) visit({"t.swidtag", "t.swidtag", 10});
            if (!directories) ++filesListed;
            return;
        }
        ++dataListings;
        STagFolderEntry entry;
        for (size_t i = 0; i < folders; ++i) {
            entry.name = (i % 1000 == 0 ? "regid." : "planted.") + std::to_string(i);
            entry.name.resize(250, 'x');
            entry.longName = entry.name;
            visit(entry);
            size_t now = 0;
            HeapBytesInUse(now);
            most = std::max(most, now > start ? now - start : 0);
        }
    };
    CTagFileList processed(kMaxTagFiles, nullptr);
    start = 0;
    HeapBytesInUse(start);
    CollectTagFilesFromDataFolders(data, processed, list, kAsGiven);
    EXPECT_EQ(processed.Paths().size(), 20u);
    EXPECT_EQ(filesListed, folders);  // each folder once
    EXPECT_EQ(dataListings, 2u);  // the standard's folders and some names, then the rest
    // A thousand names kept by the first listing at most.
    EXPECT_LT(most, size_t{1} << 20) << "the listing was held";
}

}  // namespace
