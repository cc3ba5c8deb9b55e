// Stored files: the temporary stores, their read-back into storedfile
// elements, the rollback of failed entries and the command-output hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <wx/mstream.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/xml/xml.h>

#include "app/config/ScanCmdLine.h"
#include "app/config/ScanConfiguration.h"
#include "app/run/RunStateChannel.h"
#include "app/run/ScannerApp.h"
#include "app/scanfile/ScanMachine.h"
#include "app/scanfile/TempStorage.h"
#include "core/BasicXmlWriter.h"
#include "core/GZipFileOutputStream.h"
#include "core/OSUtils.h"
#include "core/QSEStream.h"
#include "support/TestSupport.h"
#include "swscan/QSEFile.h"

namespace {

// Holds one storedfile element as read back, all as strings; an attribute or child that is absent
// comes back empty, because GetAttribute defaults to an empty string.
struct StoredXml {
    std::string type, name, size, istext, istruncated, dir, encoding, contents;
};

// The content lines joined without the writer's line breaks and indents.
std::string JoinedText(wxXmlNode* node) {
    // Splits on '\n', drops a trailing '\r', trims spaces at both ends of each line and
    // concatenates what is left. For example "\n    [boot]\r\n    x=1\r\n  " gives "[boot]x=1".
    // Tabs and interior spaces are kept.
    std::string text = node->GetNodeContent().utf8_string(), out;
    size_t pos = 0;
    // The condition uses <= so the piece after the last newline is also visited; when pos reaches
    // the size, that piece is empty and adds nothing.
    while (pos <= text.size()) {
        // find returns npos when no newline is left, so min clamps end to the text length.
        size_t end = std::min(text.find('\n', pos), text.size());
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t first = line.find_first_not_of(' ');
        size_t last = line.find_last_not_of(' ');
        // A line of only spaces has no first non-space, so it is skipped entirely.
        if (first != std::string::npos) out += line.substr(first, last - first + 1);
        pos = end + 1;
    }
    return out;
}

// Wraps the storage output in a storedfiles root so it parses as one document, then returns each
// storedfile child in document order. It also checks that every element carries exactly the six
// attributes in the fixed order.
std::vector<StoredXml> WriteAndParse(CTempStorage& storage) {
    wxMemoryOutputStream sink;
    {
        CBasicXmlWriter writer(sink);
        writer.StartElement("storedfiles");
        storage.WriteStoredFiles(writer);
        writer.CloseElement();
        writer.FlushLine();
    }
    std::string text(sink.GetSize(), '\0');
    sink.CopyTo(text.data(), text.size());
    std::vector<StoredXml> out;
    if (text.find('<') == std::string::npos) return out;  // an empty section is dropped
    wxMemoryInputStream in(text.data(), text.size());
    wxXmlDocument doc;
    // The raw output is printed when parsing fails, so the broken XML is visible in the test log.
    EXPECT_TRUE(doc.Load(in)) << text;
    if (!doc.IsOk()) return out;
    // Whitespace text nodes between elements are skipped; every element child must be a
    // storedfile.
    for (wxXmlNode* node = doc.GetRoot()->GetChildren(); node; node = node->GetNext()) {
        if (node->GetType() != wxXML_ELEMENT_NODE) continue;
        EXPECT_EQ(node->GetName(), "storedfile");
        StoredXml entry;
        entry.type = node->GetAttribute("type").utf8_string();
        entry.name = node->GetAttribute("name").utf8_string();
        entry.size = node->GetAttribute("size").utf8_string();
        entry.istext = node->GetAttribute("istext").utf8_string();
        entry.istruncated = node->GetAttribute("istruncated").utf8_string();
        entry.dir = node->GetAttribute("dir").utf8_string();
        wxXmlAttribute* first = node->GetAttributes();
        std::vector<std::string> order;
        for (wxXmlAttribute* a = first; a; a = a->GetNext()) order.push_back(a->GetName().utf8_string());
        // The order is compared exactly, so an entry with an empty dir must still write dir last
        // rather than omit it.
        EXPECT_EQ(order, (std::vector<std::string>{"type", "name", "size", "istext", "istruncated", "dir"}));
        wxXmlNode* contents = node->GetChildren();
        while (contents && contents->GetType() != wxXML_ELEMENT_NODE) contents = contents->GetNext();
        if (contents) {
            EXPECT_EQ(contents->GetName(), "contents");
            entry.encoding = contents->GetAttribute("encoding").utf8_string();
            entry.contents = JoinedText(contents);
        }
        out.push_back(entry);
    }
    return out;
}

// The entries other than the run's log, which the first write adds.
std::vector<StoredXml> EntriesWithoutLog(CTempStorage& storage) {
    std::vector<StoredXml> all = WriteAndParse(storage);
    // The erase-remove idiom keeps the other entries in their original order, which the tests
    // compare by index.
    all.erase(std::remove_if(all.begin(), all.end(), [](const StoredXml& e) { return e.type == "scanlogfile"; }),
              all.end());
    return all;
}

// Gives two upper-case hex digits per byte, high nibble first, for example bytes 00 FF 41 become
// "00FF41". This matches the hex encoding expected in contents.
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A file of the software scan held in memory; it can claim a size it does
// not have and fail reading at a given offset.
class MemFile : public CQSEFile {
public:
    // claimedSize is passed to the base as the file's size and may differ from the length of
    // m_Bytes. The default failAt of UINT64_MAX means reads never fail.
    MemFile(const std::string& name, std::string bytes, uint64_t claimedSize, uint64_t failAt = UINT64_MAX)
        : CQSEFile(name, claimedSize, CffAttribFlags()), m_Bytes(std::move(bytes)), m_FailAt(failAt) {
        m_Attributes.SetBit(0);
    }
    int32_t Open() override { return 0; }
    // Any position is accepted without a bounds check; Read copes with positions past the data.
    int64_t Seek(uint64_t position) override {
        m_Position = position;
        return static_cast<int64_t>(position);
    }
    // Copies up to the smallest of the request end, the data end and failAt. For example, with
    // 50000 bytes, failAt 40000, position 32768 and count 65536, it copies 7232 bytes, and the
    // next call returns -1. At the end of the data it succeeds with zero bytes.
    int32_t Read(void* buffer, uint32_t count, uint32_t* countRead) override {
        ++m_Reads;
        m_LargestRead = std::max(m_LargestRead, count);
        *countRead = 0;
        if (m_Position >= m_FailAt) return -1;
        uint64_t end = std::min<uint64_t>({m_Position + count, m_Bytes.size(), m_FailAt});
        if (end <= m_Position) return 0;
        *countRead = static_cast<uint32_t>(end - m_Position);
        memcpy(buffer, m_Bytes.data() + m_Position, *countRead);
        m_Position = end;
        return 0;
    }
    std::string m_Bytes;
    uint64_t m_FailAt;
    // Read-call count and largest request size, inspected by the tests to bound how the storage
    // reads.
    int32_t m_Reads = 0;
    uint32_t m_LargestRead = 0;
};

// Each row goes in through StoreText and is expected back in insertion order, with the type mapped
// to its element name, istext chosen from the content, contents encoded as text or hex to match,
// and size always the raw byte count, including for hex entries.
TEST(TempStorage, EntriesComeBackInOrderWithTheirForms) {
    CTempStorage storage;
    // Tab, CR and LF all count as text here: this row expects istext "1".
    const std::string printable = "line one\tTAB\r\nline ~ two\n";
    // One DEL byte (127) is enough to make the entry binary, so this row expects hex.
    const std::string with127 = std::string("abc") + char(127);
    const std::string longName(300, 'n');
    struct Row {
        uint8_t type;
        std::string name, dir, content, wantType, wantText;
    } rows[] = {
        {kStoredFile, "C:\\boot.ini", "", printable, "storedfile", "1"},
        {kStoredFile, "bin.dat", "C:\\data", with127, "storedfile", "0"},
        {kStoredSystemCommand, "ipconfig /all", "C:\\", "output", "systemcommand", "1"},
        {kStoredUserCommand, "user", "", "", "usercommand", "1"},
        {kStoredBootBlock, "bb", "", "x", "bootblock", "1"},
        {kStoredMasterBootRecord, "mbr", "", "x", "masterbootrecord", "1"},
        // Usage data is binary even when every byte is printable.
        {kStoredSoftwareUsageData, "Software Utilization Data", "", "plain", "softwareusagedata", "0"},
        {5, longName, "", "y", "storedfile", "1"},
    };
    // ASSERT inside the loop stops the test at the first refused entry, so the read-back below
    // never runs on a partial list.
    for (const Row& row : rows) ASSERT_EQ(storage.StoreText(row.type, row.name, row.dir, row.content), 0);
    std::vector<StoredXml> got = EntriesWithoutLog(storage);
    ASSERT_EQ(got.size(), std::size(rows));
    for (size_t i = 0; i < got.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.wantType + " " + row.name.substr(0, 20));
        EXPECT_EQ(got[i].type, row.wantType);
        // The 300-character name is expected back cut to its first 255 characters.
        EXPECT_EQ(got[i].name, row.name.substr(0, 255));
        EXPECT_EQ(got[i].dir, row.dir);
        EXPECT_EQ(got[i].size, std::to_string(row.content.size()));
        EXPECT_EQ(got[i].istext, row.wantText);
        EXPECT_EQ(got[i].istruncated, "0");
        EXPECT_EQ(got[i].encoding, row.wantText == "1" ? "text" : "hex");
        // Only hex contents are compared whole, because JoinedText drops the line breaks and edge
        // spaces that text contents keep.
        if (row.wantText == "0") {
            EXPECT_EQ(got[i].contents, Hex(row.content));
        }
    }
    // The interior spaces and the '~' survive because JoinedText trims only the ends of each line.
    EXPECT_NE(got[0].contents.find("line ~ two"), std::string::npos) << got[0].contents;
}

TEST(TempStorage, FailedWriterLeavesNoTraceAndLaterEntriesStayWhole) {
    CTempStorage storage;
    ASSERT_EQ(storage.StoreText(kStoredFile, "before", "", "first"), 0);
    // A writer that gives up half-way: what it wrote must not stay.
    EXPECT_NE(storage.StoreWithWriter(kStoredSoftwareUsageData, "half", "", [](CQSEStream& s) {
        s.Write("partial bytes", 13);
        return -1;
    }), 0);
    ASSERT_EQ(storage.StoreWithWriter(kStoredFile, "writer", "", [](CQSEStream& s) {
        s.Write("from writer", 11);
        return 0;
    }), 0);
    ASSERT_EQ(storage.StoreText(kStoredFile, "after", "", "last"), 0);
    std::vector<StoredXml> got = EntriesWithoutLog(storage);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].name, "before");
    EXPECT_EQ(got[1].name, "writer");
    // The size is expected to match the 11 bytes the writer actually wrote.
    EXPECT_EQ(got[1].size, "11");
    EXPECT_EQ(got[1].contents, "from writer");
    EXPECT_EQ(got[2].name, "after");
    EXPECT_EQ(got[2].contents, "last");
    // Four store calls, one of them rolled back, are still expected to leave a count of 1.
    EXPECT_EQ(storage.GetStoreCount(), 1);
}

// A 100000-byte file must be copied in reads no larger than kCopyPiece, at least four of them. Its
// read position of 1234 must be restored afterwards.
TEST(TempStorage, ScannedFileIsCopiedInPiecesAndKeepsItsReadPosition) {
    std::string bytes;
    for (int i = 0; i < 100000; ++i) bytes += static_cast<char>('a' + i % 26);
    MemFile file("big.txt", bytes, bytes.size());
    file.Seek(1234);
    CTempStorage storage;
    ASSERT_EQ(storage.StoreFile(kStoredFile, file.GetName(), "C:\\dir", file), 0);
    EXPECT_EQ(file.GetPosition(), 1234u);
    EXPECT_LE(file.m_LargestRead, CStoredFileEntry::kCopyPiece);
    EXPECT_GE(file.m_Reads, 4);
    std::vector<StoredXml> got = EntriesWithoutLog(storage);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size, "100000");
    EXPECT_EQ(got[0].dir, "C:\\dir");
    EXPECT_EQ(got[0].contents, bytes);
}

// Each case stores a good entry first and another after the refused file, proving the failed file
// is rolled back without damaging its neighbours.
TEST(TempStorage, ShortOrOversizedFilesAreRefused) {
    struct Case {
        const char* what;
        uint64_t claimed;
        uint64_t failAt;
        int32_t maxReads;
    } cases[] = {
        {"read error half-way", 70000, 40000, 100},
        {"data ends before the size", 70000, UINT64_MAX, 100},
        // Over 4 GiB would wrap the header's size: refused before any read.
        {"over 4 GiB", 0x100000000ull + 10, UINT64_MAX, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemFile file("f.bin", std::string(50000, 'z'), c.claimed, c.failAt);
        CTempStorage storage;
        ASSERT_EQ(storage.StoreText(kStoredFile, "kept", "", "ok"), 0);
        EXPECT_NE(storage.StoreFile(kStoredFile, file.GetName(), "", file), 0);
        // The read bound also shows that zero-byte reads are not retried endlessly, and the third
        // case allows no read at all.
        EXPECT_LE(file.m_Reads, c.maxReads);
        ASSERT_EQ(storage.StoreText(kStoredFile, "next", "", "fine"), 0);
        std::vector<StoredXml> got = EntriesWithoutLog(storage);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].name, "kept");
        EXPECT_EQ(got[1].name, "next");
        EXPECT_EQ(got[1].contents, "fine");
    }
}

// Both passes must give the two entries followed by the log exactly once, so writing does not
// consume or duplicate entries.
TEST(TempStorage, EveryWriteCarriesAllEntriesAndTheLogOnce) {
    CTempStorage storage;
    ASSERT_EQ(storage.StoreText(kStoredFile, "one", "", "1"), 0);
    ASSERT_EQ(storage.StoreText(kStoredFile, "two", "", "2"), 0);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        std::vector<StoredXml> got = WriteAndParse(storage);
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0].name, "one");
        EXPECT_EQ(got[1].name, "two");
        EXPECT_EQ(got[2].type, "scanlogfile");
        EXPECT_EQ(got[2].name, "Log file");
        EXPECT_EQ(got[2].dir, "");
    }
    // After Clear nothing is written at all, not even the log, so WriteAndParse finds no markup.
    storage.Clear();
    EXPECT_EQ(storage.GetStoreCount(), 0);
    EXPECT_TRUE(WriteAndParse(storage).empty());
}

// Building the scan machine installs StoreCommandOutput as the exec hook. Only calls whose last
// argument is true are expected to be stored, and StopStoringCommandOutput removes the hook.
TEST(TempStorage, CommandOutputIsStoredUntilTheSaveStepBegins) {
    CQSEScanCmdLine cmdLine{{"tallymond"}};
    CScanConfiguration config;
    std::string output;
    {
        CScanMachine machine(cmdLine, config);
        EXPECT_EQ(OSGetExecCommandHook(), &StoreCommandOutput);
        OSExecCommand("cmd.exe", "/C echo stored-output", output, true, true);
        OSExecCommand("cmd.exe", "/C echo not-notified", output, true, false);
        machine.StopStoringCommandOutput();
        EXPECT_EQ(OSGetExecCommandHook(), nullptr);
        OSExecCommand("cmd.exe", "/C echo while-saving", output, true, true);
        std::vector<StoredXml> got = EntriesWithoutLog(machine.GetTempStorage());
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].type, "systemcommand");
        EXPECT_NE(got[0].name.find("echo stored-output"), std::string::npos) << got[0].name;
    }
    // No scan machine: the hook is gone and a command stores nothing.
    EXPECT_EQ(OSGetExecCommandHook(), nullptr);
    // Called directly with no scan machine alive, the hook function must return without storing
    // anything or failing.
    StoreCommandOutput("cmd", "", "out", 0);
}

// The age is now minus hours times 3600, so negative hours put the checkpoint in the future. Up to
// 48 hours in either direction counts as current; for example 48 gives true and 49 gives false.
TEST(TempStorage, UsageCheckpointAgeLimits) {
    const int64_t now = 1700000000;
    struct Case {
        int64_t ageHours;
        bool current;
    } cases[] = {{0, true}, {47, true}, {48, true}, {49, false}, {-47, true}, {-49, false}};
    for (const Case& c : cases)
        EXPECT_EQ(CScanMachine::IsUsageCheckpointCurrent(now - c.ageHours * 3600, now), c.current) << c.ageHours;
}

// The configured files named by full path.
TEST(StoredFilesStep, SpecificFilesFollowTheFlagTheRestrictionAndTheLimit) {
    // Leading marker characters prefixed to each configured path; only entries carrying kSpecific
    // are expected to be stored.
    constexpr char kSpecific = static_cast<char>(255 - 6);
    constexpr char kOtherLocation = static_cast<char>(255 - 1);
    tmtest::TempDir dir;
    const std::string small = dir.File("small.ini"), big = dir.File("big.bin"), missing = dir.File("none.txt");
    tmtest::WriteFileText(small, "[boot]\r\nx=1\r\n");
    tmtest::WriteFileText(big, std::string(70000, 'b'));
    struct Case {
        const char* what;
        bool flag;
        bool restricted;
        int32_t limit;
        std::vector<std::string> wantNames;
    } cases[] = {
        {"limit keeps the big file out", true, false, 1000, {small}},
        {"no limit stores both whole", true, false, -1, {small, big}},
        {"flag clear", false, false, -1, {}},
        {"restricted on the command line", true, true, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CScanConfiguration config;
        if (c.flag) config.m_Flags.SetBit(kCfgFlagCollectStoredFiles);
        // A limit of 1000 keeps the 70000-byte file out, while -1 stores both files whole.
        config.m_StoredFileMaxSize = c.limit;
        // The list holds small, a missing file (skipped silently), small again under the other
        // marker (not stored, or it would appear twice), big, and an empty entry that must be
        // ignored.
        config.m_StoredFiles = {kSpecific + small, kSpecific + missing, kOtherLocation + small, kSpecific + big,
                                std::string()};
        CTempStorage storage;
        StoreSpecificFiles(storage, config, c.restricted);
        std::vector<StoredXml> got = EntriesWithoutLog(storage);
        std::vector<std::string> names;
        for (const StoredXml& e : got) names.push_back(e.name);
        EXPECT_EQ(names, c.wantNames);
        for (const StoredXml& e : got) {
            EXPECT_EQ(e.type, "storedfile");
            EXPECT_EQ(e.dir, "");
        }
        if (!got.empty()) {
            // The CRLFs of the small file vanish because JoinedText drops line breaks.
            EXPECT_EQ(got[0].contents, "[boot]x=1");
        }
        if (got.size() > 1) {
            EXPECT_EQ(got[1].size, "70000");
        }
    }
}

// CopyInputStream must copy the whole 10000 bytes, and an empty source must still count as
// success.
TEST(StoredFilesStep, CopyInputStreamReadsToTheEnd) {
    const std::string data(10000, 'q');
    {
        wxMemoryInputStream source(data.data(), data.size());
        CTempStorage storage;
        ASSERT_EQ(storage.StoreWithWriter(kStoredFile, "copy", "", [&](CQSEStream& s) {
            return CopyInputStream(s, source);
        }), 0);
        std::vector<StoredXml> got = EntriesWithoutLog(storage);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].contents, data);
    }
    {
        wxMemoryInputStream empty("", 0);
        CTempStorage storage;
        EXPECT_EQ(storage.StoreWithWriter(kStoredFile, "empty", "", [&](CQSEStream& s) {
            return CopyInputStream(s, empty);
        }), 0);
    }
}

// Resets the run-state singleton and backs it with a test backend in which only DATADIR resolves,
// to the temp dir. The checkpoint sits at the top of the temp dir and the usage file under Perf.
struct UsageData : ::testing::Test {
    void SetUp() override {
        CRunStateChannel::DeleteInstance();
        const std::string dataDir = dir.Path().string();
        CRunStateChannel::SetBackendForTest([](const CRunStateValue&) {},
                                            [dataDir](const std::string& name) {
                                                return name == "DATADIR" ? dataDir : std::string();
                                            },
                                            [] { return 0; });
        std::filesystem::create_directories(dir.Path() / "Perf");
        checkpoint = dir.File("varxkpnt.bin");
        usage = (dir.Path() / "Perf" / "varxusg.cxu").string();
    }
    // The singleton and backend are cleared so later tests do not see this data directory.
    void TearDown() override {
        CRunStateChannel::DeleteInstance();
        CRunStateChannel::SetBackendForTest(nullptr, nullptr, nullptr);
    }
    void WriteUsage(const std::string& text) {
        CGZipFileOutputStream out(usage, "varxusg.xml");
        out.Write(text.data(), text.size());
    }
    tmtest::TempDir dir;
    std::string checkpoint, usage;
    CQSEScanCmdLine cmdLine{{"tallymond"}};
    CScanConfiguration config;
};

// The checkpoint was just written, so it is current; printable usage data must still be stored as
// hex with istext "0".
TEST_F(UsageData, CurrentCheckpointStoresTheDecompressedDataAsBinary) {
    tmtest::WriteFileText(checkpoint, "x");
    WriteUsage("<usage>printable</usage>");
    CScanMachine machine(cmdLine, config);
    EXPECT_EQ(machine.GetUsageDataFileName(), usage);
    ASSERT_TRUE(machine.IsSoftwareUsageEnabled());
    StoreSoftwareUsageData(machine);
    std::vector<StoredXml> got = EntriesWithoutLog(machine.GetTempStorage());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, "softwareusagedata");
    EXPECT_EQ(got[0].name, "Software Utilization Data");
    EXPECT_EQ(got[0].istext, "0");
    EXPECT_EQ(got[0].contents, Hex("<usage>printable</usage>"));
}

// The compressed file is cut to half its size, so decompression breaks off partway. The partial
// entry must be rolled back, leaving only the later one.
TEST_F(UsageData, DataThatBreaksOffIsRolledBack) {
    tmtest::WriteFileText(checkpoint, "x");
    std::string text;
    for (int i = 0; i < 20000; ++i) text += std::to_string(i * 7919) + ";";
    WriteUsage(text);
    std::filesystem::resize_file(usage, std::filesystem::file_size(usage) / 2);
    CScanMachine machine(cmdLine, config);
    ASSERT_TRUE(machine.IsSoftwareUsageEnabled());
    StoreSoftwareUsageData(machine);
    ASSERT_EQ(machine.GetTempStorage().StoreText(kStoredFile, "after", "", "fine"), 0);
    std::vector<StoredXml> got = EntriesWithoutLog(machine.GetTempStorage());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, "after");
}

// Each case starts by deleting both files, so nothing carries over between iterations.
TEST_F(UsageData, StaleOrMissingFilesStoreNothing) {
    struct Case {
        const char* what;
        bool checkpoint;
        int64_t ageHours;
        bool data;
    } cases[] = {
        {"no checkpoint", false, 0, true},
        {"checkpoint older than two days", true, 49, true},
        {"no data file", true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(checkpoint);
        std::filesystem::remove(usage);
        if (c.checkpoint) {
            tmtest::WriteFileText(checkpoint, "x");
            // The checkpoint's modification time is moved back by the case's hours, making 49
            // hours stale.
            wxDateTime when = wxDateTime::Now() - wxTimeSpan::Hours(static_cast<long>(c.ageHours));
            ASSERT_TRUE(wxFileName(checkpoint).SetTimes(nullptr, &when, nullptr));
        }
        if (c.data) WriteUsage("data");
        CScanMachine machine(cmdLine, config);
        EXPECT_FALSE(machine.IsSoftwareUsageEnabled());
        StoreSoftwareUsageData(machine);
        EXPECT_TRUE(EntriesWithoutLog(machine.GetTempStorage()).empty());
    }
}

}  // namespace
