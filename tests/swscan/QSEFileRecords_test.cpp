/*
 * Tests the scan's file and directory records. It checks their round trip through a temp stream
 * read back by CQSETempFileBasic, their XML from CBasicXmlWriter, archive member sizes scaled by a
 * ratio, path joining in CQSEPathNode, and directory entries that sort, write and free their
 * records. FakeSearch supplies a one-entry listing whose fields each test sets before building a
 * record. Before each test the fixture pins the time zone to UTC and registers the enumeration
 * lists that give the exetype and arctype captions.
 */
#include <gtest/gtest.h>
#include <wx/mstream.h>

#include <memory>
#include <string>

#include "core/BasicXmlWriter.h"
#include "core/HwDefinitions.h"
#include "core/HwEnumList.h"
#include "core/StringRepository.h"
#include "swscan/ArchiveListing.h"
#include "swscan/QSEDirSearchBasic.h"
#include "swscan/QSEDirectoryEntry.h"
#include "swscan/QSEFileArchive.h"
#include "swscan/QSEFileTotalData.h"
#include "swscan/QSEPathNode.h"
#include "swscan/QSETempFileBasic.h"

namespace {

// A listing entry whose fields the test sets directly.
class FakeSearch : public CQSEDirSearchBasic {
public:
    std::string name = "Program.exe";
    std::string shortName;
    std::string link;
    CffAttribFlags attributes;
    uint64_t size = 1234;
    // Modified time in milliseconds; the XML prints it to the second.
    int64_t modified = tmtest::UtcSeconds(2021, 3, 4, 5, 6, 8) * 1000;
    // Accessed -1 and created 0 produce no attribute in the table tests' XML; later tests set
    // accessed explicitly.
    int64_t accessed = -1;
    int64_t created = 0;
    uint32_t checksum = 0;
    uint32_t ratio = 1000;

    int32_t FindFirst() override { return 0; }
    // A single entry: FindNext reports kErrNoMoreEntries at once.
    int32_t FindNext() override { return kErrNoMoreEntries; }
    void GetAttributes(CffAttribFlags& a) override { a = attributes; }
    void GetModified(int64_t& t) override { t = modified; }
    void GetAccessed(int64_t& t) override { t = accessed; }
    void GetCreated(int64_t& t) override { t = created; }
    int32_t GetSize(uint64_t& s) override {
        s = size;
        return 0;
    }
    std::string GetName() override { return name; }
    std::string GetFullName() override { return name; }
    std::string GetLinkTarget() override { return link; }
    void NormalisePath() override {}
    uint32_t GetSizeRatio() override { return ratio; }
    uint32_t GetStoredChecksum() override { return checksum; }
    bool VGenerateUnPrelinkedFile() override { return false; }
    void VDeleteUnPrelinkedFile() override {}
    // Writes the inherited m_ShortName directly, as FakeSearch overrides no short-name getter.
    void SetShortName(const std::string& s) { m_ShortName = s; }
};

// Wraps the record's VWriteXml output in the named element and strips trailing line ends. The
// inner block ends the writer before the stream's bytes are copied.
std::string WriteXml(const CQSEFileBasic& record, const char* element) {
    wxMemoryOutputStream sink;
    {
        CBasicXmlWriter writer(sink);
        writer.StartElement(element);
        record.VWriteXml(writer);
        writer.CloseElement();
        writer.FlushLine();
    }
    std::string text(sink.GetLength(), '\0');
    sink.CopyTo(&text[0], text.size());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// Writes the record with WriteTemp, copies the bytes and builds a CQSETempFileBasic from them;
// bytes, when given, receives the length written.
std::unique_ptr<CQSETempFileBasic> RoundTrip(const CQSEFileBasic& record, size_t* bytes = nullptr) {
    wxMemoryOutputStream out;
    record.WriteTemp(out);
    if (bytes) *bytes = out.GetLength();
    std::string data(out.GetLength(), '\0');
    out.CopyTo(&data[0], data.size());
    wxMemoryInputStream in(data.data(), data.size());
    return std::make_unique<CQSETempFileBasic>(in);
}

// Runs once per process although the fixture calls it before every test. List positions give the
// captions: exe type 15 reads "Win 32 Exe" and arc type 3 reads "PKZIP v1".
void AddTypeLists() {
    static bool done = false;
    if (done) return;
    done = true;
    struct {
        int32_t list;
        std::vector<const char*> texts;
    } lists[] = {{0xC00017, {"Unknown", "PKLite packed", "Archive", "DOS Com", "DOS Exe", "Win 16 Exe", "Win 16 DLL",
                             "Win LE Exe", "Win LE/VxD DLL", "OS/2 16 / DPMI", "OS/2 16 DLL", "OS/2 32 Exe",
                             "OS/2 32 DLL", "OS/2 & Dos Exe", "Other Exe", "Win 32 Exe"}},
                 {0xC00018, {"NonArc", "ARJ", "PKZIP v2", "PKZIP v1"}}};
    for (auto& l : lists) {
        auto ids = std::make_unique<CIdCollection>();
        for (const char* t : l.texts)
            ids->Add(g_HwDefinitions.Strings().AddString(CStringRepository::kRangeEnumTexts, t));
        g_HwDefinitions.AddEnumList(std::make_unique<CHwEnumList>(g_HwDefinitions.Strings(), l.list, std::move(ids),
                                                                 nullptr, 6));
    }
}

class FileRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // UTC makes the XML times print as the stored seconds.
        tmtest::PinTimeZoneToUtc();
        AddTypeLists();
    }
    FakeSearch m_Search;
};

TEST(QSEPathNode, PathJoinsTheNamesFromTheTop) {
    // GetPath puts a backslash before each name from the top node down. An empty name still adds
    // its backslash, so an unnamed child ends in one and a lone empty node gives just one.
    const CQSEPathNode top(nullptr, "Program Files");
    const CQSEPathNode tool(&top, "Tool");
    const CQSEPathNode bin(&tool, "bin");
    const CQSEPathNode unnamed(&bin, "");
    const CQSEPathNode empty(nullptr, "");
    EXPECT_EQ(top.GetPath(), "\\Program Files");
    EXPECT_EQ(tool.GetPath(), "\\Program Files\\Tool");
    EXPECT_EQ(bin.GetPath(), "\\Program Files\\Tool\\bin");
    EXPECT_EQ(unnamed.GetPath(), "\\Program Files\\Tool\\bin\\");
    EXPECT_EQ(empty.GetPath(), "\\");
    // Behind a base, as a directory's full path is built.
    EXPECT_EQ(bin.GetPath("C:"), "C:\\Program Files\\Tool\\bin");
    EXPECT_EQ(empty.GetPath("\\\\srv\\share"), "\\\\srv\\share\\");
}

}  // namespace

TEST_F(FileRecordsTest, TempStreamRoundTripKeepsEveryField) {
    m_Search.SetShortName("PROGRA~1.EXE");
    m_Search.link = "D:\\target";
    for (int32_t bit : {0, 1, 4, 10, 16}) m_Search.attributes.SetBit(bit);
    m_Search.accessed = 1600000000123;
    CQSEFileTotalData::VersionStrings versions{"Maker", "", "1.2.3.4", "", "(c) Maker", "", "Prog", "1.2"};
    // Exe type 15, arc type 0, a signature and eight version strings, some of them empty; the
    // package index set next must also survive the stream.
    CQSEFileTotalData record(&m_Search, 0x12345678, "Real", "", 15, 0, versions);
    record.SetPkgIndex(42);

    auto back = RoundTrip(record);
    EXPECT_EQ(back->GetName(), "Program.exe");
    EXPECT_EQ(back->GetSize(), 1234u);
    EXPECT_EQ(back->GetShortName(), "PROGRA~1.EXE");
    EXPECT_EQ(back->GetLinkTarget(), "D:\\target");
    EXPECT_EQ(back->GetModified(), m_Search.modified);
    EXPECT_EQ(back->GetAccessed(), 1600000000123);
    EXPECT_EQ(back->GetCreated(), 0);
    EXPECT_EQ(back->GetAttributes().GetValue(), record.GetAttributes().GetValue());
    EXPECT_TRUE(back->GetAttributes().IsSet(kAttrHoldsExecutable));
    EXPECT_EQ(back->GetSignature(), 0x12345678u);
    uint32_t exe = 0, arc = 9;
    back->GetExeType(exe);
    back->GetArcType(arc);
    EXPECT_EQ(exe, 15u);
    EXPECT_EQ(arc, 0u);
    EXPECT_EQ(back->GetPkgIndex(), 42);
    EXPECT_EQ(back->GetRealName(), "Real");
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(back->GetVerString(i), versions[static_cast<size_t>(i)]) << i;
    // The read-back record must write the same XML as the original, so a field lost in the stream
    // shows up here.
    EXPECT_EQ(WriteXml(*back, "file"), WriteXml(record, "file"));
}

TEST_F(FileRecordsTest, TempStreamStringForms) {
    // A 300-character name takes the long form counted below, and a short name equal to the name
    // comes back through HasSameShortName.
    m_Search.name = std::string(300, 'n');
    m_Search.SetShortName(m_Search.name);
    CQSEFileBasic record(&m_Search);
    size_t bytes = 0;
    auto back = RoundTrip(record, &bytes);
    EXPECT_EQ(back->GetName(), m_Search.name);
    EXPECT_TRUE(back->HasSameShortName());
    // 0xFF, u32 length and the name; then size, empty 8.3 and link, times, attributes, types, extra flag.
    EXPECT_EQ(bytes, 5u + 300 + 8 + 1 + 1 + 24 + 4 + 12 + 1);

    // A stream cut short gives what was there and no garbage.
    wxMemoryOutputStream out;
    record.WriteTemp(out);
    std::string data(out.GetLength(), '\0');
    out.CopyTo(&data[0], data.size());
    // Cut at 100 bytes: after the five-byte name header only 95 name bytes remain, so the name
    // comes back 95 long and the missing size reads 0.
    wxMemoryInputStream cut(data.data(), 100);
    CQSETempFileBasic partial(cut);
    EXPECT_EQ(partial.GetName().size(), 95u);
    EXPECT_EQ(partial.GetSize(), 0u);
}

TEST_F(FileRecordsTest, FileXmlAttributeOrderAndFormats) {
    m_Search.SetShortName("PROGRA~1.EXE");
    for (int32_t bit : {0, 1, 4, 10}) m_Search.attributes.SetBit(bit);
    m_Search.link = "C:\\t";
    m_Search.accessed = m_Search.modified + 2000;
    // Exe type 15 with arc type 2 writes exetype only; accessed is two seconds after modified.
    CQSEFileIdentified record(&m_Search, 0x12345678, "", "Desc", 15, 2);
    // The signature prints its low 16 bits, then its high 16 bits, in hex: 0x12345678 gives
    // 5678-1234. The 8.3 name and description follow as verinfo children.
    EXPECT_EQ(WriteXml(record, "file"),
              "<file name=\"Program.exe\" size=\"1234\" msdos=\"PROGRA~1.EXE\" accessed=\"2021-03-04 05:06:10\" "
              "modified=\"2021-03-04 05:06:08\" attr=\"XrhaL\" link=\"C:\\t\" exetype=\"Win 32 Exe\" "
              "signature=\"5678-1234\">\r\n"
              "  <verinfo name=\"DOS 8.3 Name\" value=\"PROGRA~1.EXE\"/>\r\n"
              "  <verinfo name=\"Description\" value=\"Desc\"/>\r\n"
              "</file>");
}

// Only signature and types change; tail is what follows modified. Signatures 0 and 0xFFFFFFFF
// print nothing, and arc type 13 is past the four-entry list, so no arctype is printed.
TEST_F(FileRecordsTest, FileXmlTable) {
    struct Case {
        const char* what;
        uint32_t signature;
        uint32_t exeType;
        uint32_t arcType;
        const char* tail;
    } cases[] = {
        {"unreadable file signature", 0xFFFFFFFE, 0, 0, " signature=\"FFFE-FFFF\"/>"},
        {"no signature", 0, 0, 0, "/>"},
        {"signature not taken", 0xFFFFFFFF, 0, 0, "/>"},
        {"self-extractor: exetype only", 0, 15, 2, " attr=\"X\" exetype=\"Win 32 Exe\"/>"},
        {"plain archive", 0, 0, 3, " arctype=\"PKZIP v1\"/>"},
        {"type without caption", 0, 0, 13, "/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CQSEFileIdentified record(&m_Search, c.signature, "", "", c.exeType, c.arcType);
        EXPECT_EQ(WriteXml(record, "file"),
                  std::string("<file name=\"Program.exe\" size=\"1234\" modified=\"2021-03-04 05:06:08\"") + c.tail);
    }
}

TEST_F(FileRecordsTest, TimesAreWrittenInTheLocalZone) {
#ifdef _WIN32
    // EST5 is five hours behind UTC, so the modified time prints five hours earlier.
    _putenv_s("TZ", "EST5");
    _tzset();
#else
    setenv("TZ", "EST5", 1);
    tzset();
#endif
    CQSEFileBasic record(&m_Search);
    EXPECT_NE(WriteXml(record, "file").find("modified=\"2021-03-04 00:06:08\""), std::string::npos);
    // Restores UTC for later tests in the process.
    tmtest::PinTimeZoneToUtc();
}

TEST_F(FileRecordsTest, ArchiveMembers) {
    m_Search.name = "lib\\Main.CLASS";
    m_Search.checksum = 0xCAFE0001;
    m_Search.ratio = 250;
    m_Search.size = 4000;
    // The signature comes from the stored checksum, the exe type is 39, the archive-member bit is
    // set, and the extension keeps its case.
    CQSEFileArchive member(&m_Search);
    // The member's size is its packed share: unpacked size x ratio / 1000.
    EXPECT_EQ(member.GetSize(), 1000u);
    EXPECT_EQ(member.GetSignature(), 0xCAFE0001u);
    EXPECT_EQ(member.GetSizeRatio(), 250u);
    uint32_t exe = 0;
    member.GetExeType(exe);
    EXPECT_EQ(exe, 39u);
    EXPECT_TRUE(member.GetAttributes().IsSet(kAttrArchiveMember));
    EXPECT_EQ(member.GetExtension(), "CLASS");
}

TEST_F(FileRecordsTest, ArchiveMemberSizeFollowsTheRatio) {
    // The size is size x ratio / 1000, truncated and computed without 32-bit overflow: 999 x 333 =
    // 332667 gives 332. A ratio of 0, or one with its top bit set, gives 0.
    const struct {
        uint64_t size;
        uint32_t ratio;
        uint64_t expected;
    } cases[] = {
        {4000, 1000, 4000},                 // stored (TAR)
        {4000, 0, 0},                       // no ratio (CAB)
        {999, 333, 332},                    // truncated
        {0x100000000ull, 500, 0x80000000ull},
        {0xFFFFFFFFull, 0x7FFFFFFF, 0xFFFFFFFFull * 0x7FFFFFFFull / 1000},
        {4000, 0x80000000u, 0},             // reads as negative
        {4000, 0xFFFFFFFFu, 0},
    };
    for (const auto& c : cases) {
        m_Search.size = c.size;
        m_Search.ratio = c.ratio;
        EXPECT_EQ(CQSEFileArchive(&m_Search).GetSize(), c.expected) << c.size << " x " << c.ratio;
    }
}

TEST_F(FileRecordsTest, DirectoryEntries) {
    // The root's full path is the drive plus a backslash, and IsBootRootFor matches a lower-case
    // drive.
    CQSEDirectoryEntry root;
    root.InitialiseRootDir("C:");
    EXPECT_EQ(root.GetFullPath(), "C:\\");
    EXPECT_TRUE(root.IsRootLike());
    EXPECT_TRUE(root.IsBootRootFor("c:\\windows"));

    CffAttribFlags attributes;
    attributes.SetBit(kAttrHoldsExecutable);
    attributes.SetBit(kAttrJavaClassCrc);
    CQSEDirectoryEntry dir;
    dir.Init("C:", nullptr, "Program Files", "\\PROGRA~1", "", m_Search.modified, attributes, 0, 0);
    CQSEDirectoryEntry sub;
    // The 2 passed here appears as archive="PKZIP v2" in sub's XML.
    sub.Init("C:", dir.GetPathNode(), "Tool", "\\PROGRA~1\\Tool", "", 0, CffAttribFlags(), 2, 0);
    EXPECT_EQ(sub.GetPath(), "\\Program Files\\Tool");
    EXPECT_TRUE(sub.IsBelow(dir.GetPathNode()));
    EXPECT_FALSE(dir.IsBelow(sub.GetPathNode()));
    // The sort key is the full path in upper case.
    EXPECT_EQ(sub.GetSortKey(), "C:\\PROGRAM FILES\\TOOL");
    dir.SetContains(2 | 4);
    dir.SetScanState(CQSEDirectoryEntry::kFiltered);
    // contains prints 2|4 as 6; the filtered, attr and date attributes appear only where they were
    // set.
    EXPECT_EQ(WriteXml(dir, "dir"),
              "<dir name=\"C:\\Program Files\" msdos=\"\\PROGRA~1\" filtered=\"1\" attr=\"X3\" "
              "date=\"2021-03-04 05:06:08\" contains=\"6\"/>");
    EXPECT_EQ(WriteXml(sub, "dir"),
              "<dir name=\"C:\\Program Files\\Tool\" msdos=\"\\PROGRA~1\\Tool\" archive=\"PKZIP v2\"/>");
    // An 8.3 path equal to the path is not kept.
    CQSEDirectoryEntry same;
    // A date of -1, like sub's 0, writes no date.
    same.Init("C:", nullptr, "short", "\\short", "", -1, CffAttribFlags(), 0, 0);
    EXPECT_EQ(WriteXml(same, "dir"), "<dir name=\"C:\\short\"/>");
}

TEST_F(FileRecordsTest, DirectoryRecordsAreSortedWrittenAndFreed) {
    CQSEDirectoryEntry dir;
    dir.InitialiseRootDir("D:");
    for (const char* n : {"b.txt", "C.txt", "a.txt"}) {
        m_Search.name = n;
        dir.AddRecord(std::make_unique<CQSEFileBasic>(&m_Search));
    }
    wxMemoryOutputStream out;
    out.Write("pad", 3);
    // Records are written in name order ignoring case, starting at the stream's offset of 3 after
    // the padding. Writing also frees them, so HasRecords turns false.
    dir.WriteRecords(out);
    EXPECT_EQ(dir.GetRecordOffset(), 3u);
    EXPECT_EQ(dir.GetRecordCount(), 3u);
    EXPECT_FALSE(dir.HasRecords());
    std::string data(out.GetLength(), '\0');
    out.CopyTo(&data[0], data.size());
    wxMemoryInputStream in(data.data() + 3, data.size() - 3);
    // Each CQSETempFileBasic consumes one record from the shared stream, so constructing them in
    // turn reads the records in written order.
    for (const char* expected : {"a.txt", "b.txt", "C.txt"}) EXPECT_EQ(CQSETempFileBasic(in).GetName(), expected);
}
