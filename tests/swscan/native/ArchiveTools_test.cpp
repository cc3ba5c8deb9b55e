// Lists archives made by the system's own archivers and compares names, sizes,
// times and checksums with what those tools report.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "swscan/ArchiveListing.h"
#include "swscan/FileIdentify.h"
#include "swscan/QSEDirSearchARC.h"
#include "swscan/ZipBuilder.h"

using tmtest::ArchiveListing;
using tmtest::ListArchive;
using tmtest::RunCommand;

namespace {

// One member as an external tool reports it, stored in ToolListing under its backslashed name;
// ExpectMatches always compares size, and modified and crc only when asked.
struct ToolMember {
    uint64_t size = 0;
    std::string modified;  // "YYYY-MM-DD HH:MM:SS" local (UTC in these tests)
    std::string crc;       // upper-case hex, empty when the tool gives none
};
using ToolListing = std::map<std::string, ToolMember>;

// Prefers 7zz over 7z; an empty result makes the callers skip their test.
std::string SevenZip() {
    if (tmtest::HaveTool("7zz")) return "7zz";
    if (tmtest::HaveTool("7z")) return "7z";
    return {};
}

// Renders milliseconds since the epoch as UTC in the tools' form, dropping the sub-second part:
// 1614834368123 gives "2021-03-04 05:06:08", the fixture's time. Negative values give "-", which
// matches no tool time.
std::string FormatTime(int64_t millis) {
    if (millis < 0) return "-";
    time_t seconds = static_cast<time_t>(millis / 1000);
    std::tm t{};
    gmtime_r(&seconds, &t);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
    return text;
}

// Zero-padded upper-case hex, e.g. Hex(0x1A2B, 8) gives "00001A2B", the form the tools' CRCs are
// compared in.
std::string Hex(uint32_t v, int width) {
    char text[16];
    snprintf(text, sizeof text, "%0*X", width, v);
    return text;
}

// Our listing names use backslash separators, so each tool name passes through here before any
// comparison: "sub/b.txt" becomes "sub\b.txt".
std::string Backslashed(std::string s) {
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

// "7z l -slt": one block of "Key = Value" lines per member after the "----------" line.
ToolListing ParseSevenZip(const std::string& text) {
    ToolListing out;
    // Parsing starts at the marker so the archive's own block before it is not taken as a member;
    // if the marker is missing, substr throws std::out_of_range and the test errors out.
    std::istringstream in(text.substr(text.find("----------")));
    std::string line, path;
    ToolMember m;
    // Stores the block gathered so far under its backslashed path and resets; a block without a
    // Path line, such as the marker's, is dropped.
    auto flush = [&]() {
        if (!path.empty()) out[Backslashed(path)] = m;
        path.clear();
        m = ToolMember{};
    };
    while (std::getline(in, line)) {
        // A blank line ends one member's block.
        if (line.empty()) {
            flush();
            continue;
        }
        size_t eq = line.find(" = ");
        // Lines without " = " carry no key and are skipped.
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 3);
        if (key == "Path") path = value;
        // An empty Size counts as 0 instead of making stoull throw.
        if (key == "Size") m.size = std::stoull(value.empty() ? "0" : value);
        // The first 19 characters are "YYYY-MM-DD HH:MM:SS"; any fractional seconds are dropped so
        // the value compares with FormatTime.
        if (key == "Modified") m.modified = value.substr(0, 19);
        if (key == "CRC") m.crc = value;
    }
    // The last block need not end in a blank line, so it is stored here.
    flush();
    return out;
}

// Each test gets its own temporary directory holding a tree: a 3000-line text file, small files
// one and two folders deep, an empty file and 5000 random bytes, all stamped with one time.
class ArchiveToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        tmtest::PinTimeZoneToUtc();
        m_Tree = m_Dir.File("tree");
        std::filesystem::create_directories(m_Tree + "/sub/deeper");
        std::string big;
        for (int i = 0; i < 3000; ++i) big += "line " + std::to_string(i) + "\n";
        tmtest::WriteFileText(m_Tree + "/a.txt", big);
        tmtest::WriteFileText(m_Tree + "/sub/b.txt", "hi\n");
        tmtest::WriteFileText(m_Tree + "/sub/deeper/c.dat", std::string(777, 'c'));
        tmtest::WriteFileText(m_Tree + "/empty", "");
        // rand.bin differs on every run, so checks on it can only compare with what the tools
        // report, never with fixed values.
        RunCommand("head -c 5000 /dev/urandom > '" + m_Tree + "/rand.bin'");
        // Even seconds: DOS date-times have a two-second step.
        RunCommand("cd '" + m_Tree + "' && find . -exec touch -h -d '2021-03-04 05:06:08' {} +");
    }
    // Runs command inside the tree with stderr merged into the returned text; the exit status is
    // ignored, so a failing tool shows up only through the checks on its output.
    std::string Sh(const std::string& command) {
        std::string out;
        RunCommand("cd '" + m_Tree + "' && " + command + " 2>&1", &out);
        return out;
    }
    // Counts must agree and every member we list must be found in theirs with the same size; times
    // are compared through FormatTime, and CRCs only where the tool gave one.
    void ExpectMatches(const ArchiveListing& ours, const ToolListing& theirs, bool compareTimes, bool compareCrc) {
        EXPECT_EQ(ours.members.size(), theirs.size());
        for (const auto& m : ours.members) {
            SCOPED_TRACE(m.name);
            // 7-Zip names directories without their trailing separator.
            std::string key = m.name;
            // The backslash is dropped only when the name with it is absent, so "sub\" is looked
            // up as "sub".
            if (!key.empty() && key.back() == '\\' && !theirs.count(key)) key.pop_back();
            auto it = theirs.find(key);
            // The fatal assertion returns from ExpectMatches, leaving the remaining members
            // unchecked after the first one the tool lacks.
            ASSERT_NE(it, theirs.end());
            EXPECT_EQ(m.size, it->second.size);
            if (compareTimes) {
                EXPECT_EQ(FormatTime(m.modified), it->second.modified);
            }
            if (compareCrc && !it->second.crc.empty()) {
                EXPECT_EQ(Hex(m.checksum, 8), it->second.crc);
            }
        }
    }
    tmtest::TempDir m_Dir;
    std::string m_Tree;
};

}  // namespace

TEST_F(ArchiveToolsTest, ZipMatchesSevenZipAndUnzip) {
    std::string sz = SevenZip();
    if (!tmtest::HaveTool("zip") || !tmtest::HaveTool("unzip") || sz.empty()) GTEST_SKIP() << "zip, unzip or 7z missing";
    std::string zip = m_Dir.File("t.zip");
    Sh("zip -qrX '" + zip + "' .");
    // The listing is driven by what identification makes of the file.
    std::vector<uint8_t> head = tmtest::ReadFileBytes(zip);
    // Pads a shorter archive with zeros, so identification always gets a full 512 bytes.
    head.resize(512);
    uint32_t type = IdentifyArchive(head.data(), 512);
    // Either zip type is accepted; the one identification returns is then the one the listing
    // uses.
    ASSERT_TRUE(type == kArcPkZip1 || type == kArcPkZip2) << type;
    ArchiveListing ours = ListArchive(zip, type);
    ExpectMatches(ours, ParseSevenZip(Sh(sz + " l -slt '" + zip + "'")), true, true);

    std::string names;
    // unzip -Z1 prints one name per line in archive order, so this checks our order as well as our
    // names and count.
    RunCommand("unzip -Z1 '" + zip + "'", &names);
    std::istringstream in(names);
    std::string line;
    size_t i = 0;
    while (std::getline(in, line)) {
        ASSERT_LT(i, ours.members.size());
        EXPECT_EQ(ours.members[i++].name, Backslashed(line));
    }
    EXPECT_EQ(i, ours.members.size());

    // With an archive comment longer than the old 2048-byte window.
    Sh("printf '%03000d' 0 | zip -qz '" + zip + "'");
    // printf writes 3000 zero digits, which zip -z takes from standard input as the archive
    // comment; the listing must still find every member.
    EXPECT_EQ(ListArchive(zip, type).members.size(), ours.members.size());
}

TEST_F(ArchiveToolsTest, TarAndTarGzMatchTar) {
    if (!tmtest::HaveTool("tar") || !tmtest::HaveTool("gzip")) GTEST_SKIP() << "tar or gzip missing";
    // Each format is listed both plain and through gzip.
    for (const char* format : {"ustar", "gnu", "posix"}) {
        SCOPED_TRACE(format);
        std::string tar = m_Dir.File(std::string("t-") + format + ".tar");
        Sh(std::string("tar --format=") + format + " -cf '" + tar + "' .");
        // -k keeps the tar beside the new .tar.gz and -f overwrites one left by an earlier pass.
        Sh("gzip -kf '" + tar + "'");
        // --full-time prints seconds, so date and time join into the FormatTime form; each row is
        // read as permissions, owner, size, date, time and then the rest of the line as the name.
        std::string listing = Sh("tar --full-time -tvf '" + tar + "'");
        ToolListing theirs;
        std::istringstream in(listing);
        std::string perms, owner, date, time, name;
        uint64_t size;
        while (in >> perms >> owner >> size >> date >> time) {
            std::getline(in, name);
            // substr(1) drops the single space that the extraction of time leaves before the name;
            // tar gives no CRC, so it stays empty.
            theirs[Backslashed(name.substr(1))] = ToolMember{size, date + " " + time, ""};
        }
        ArchiveListing plain = ListArchive(tar, kArcTAR);
        ArchiveListing packed = ListArchive(tar + ".gz", kArcTAR, true);
        if (std::string(format) == "posix") {
            // Extended headers appear as members of their own; the real ones must all be there.
            for (const auto& t : theirs) {
                bool found = false;
                // Only name and size are matched for posix; neither counts nor times are compared.
                for (const auto& m : plain.members) found |= m.name == t.first && m.size == t.second.size;
                EXPECT_TRUE(found) << t.first;
            }
        } else {
            ExpectMatches(plain, theirs, true, false);
        }
        // Listing through gzip must give the same members, in the same order, as the plain tar.
        ASSERT_EQ(packed.members.size(), plain.members.size());
        for (size_t i = 0; i < plain.members.size(); ++i) {
            EXPECT_EQ(packed.members[i].name, plain.members[i].name);
            EXPECT_EQ(packed.members[i].size, plain.members[i].size);
        }
    }
}

TEST_F(ArchiveToolsTest, GzipMatchesGzipList) {
    if (!tmtest::HaveTool("gzip")) GTEST_SKIP() << "gzip missing";
    std::string gz = m_Tree + "/a.txt.gz";
    // B.GZ is written through stdout, so its file name differs from the name stored in its header,
    // and the member name must come from the header.
    Sh("gzip -kf a.txt && gzip -c sub/b.txt > '" + m_Tree + "/B.GZ'");
    for (const auto& [path, expectedName] : {std::pair<std::string, std::string>{gz, "a.txt"},
                                             {m_Tree + "/B.GZ", "b.txt"}}) {
        SCOPED_TRACE(path);
        std::string out;
        // The last line of gzip -lv is the file's own row: method, CRC, month, day, time, packed
        // size, unpacked size, read in that order.
        RunCommand("gzip -lv '" + path + "' | tail -1", &out);
        std::istringstream in(out);
        std::string method, crc, month, day, hhmm;
        uint64_t packed, size;
        in >> method >> crc >> month >> day >> hhmm >> packed >> size;
        ArchiveListing ours = ListArchive(path, kArcGZ);
        ASSERT_EQ(ours.members.size(), 1u);
        EXPECT_EQ(ours.members[0].name, expectedName);
        EXPECT_EQ(ours.members[0].size, size);
        // gzip prints the CRC in lower case; it is raised to match Hex.
        for (char& c : crc) c = static_cast<char>(toupper(c));
        EXPECT_EQ(Hex(ours.members[0].checksum, 8), crc);
        // Packed data: the file less its header (10 bytes and the stored name) and trailer.
        uint64_t fileSize = std::filesystem::file_size(path);
        // ratio is packed size per thousand of unpacked, truncated: with "a.txt" the header and
        // trailer take 10 + 6 + 8 = 24 bytes, so a 524-byte file holding 1000 bytes gives 500.
        EXPECT_EQ(ours.members[0].ratio,
                  static_cast<uint32_t>((fileSize - 10 - expectedName.size() - 1 - 8) * 1000.0 / size));
        (void)packed;
    }
}

TEST_F(ArchiveToolsTest, CabMatchesCabextractAndSevenZip) {
    std::string sz = SevenZip();
    if (!tmtest::HaveTool("gcab") || !tmtest::HaveTool("cabextract") || sz.empty())
        GTEST_SKIP() << "gcab, cabextract or 7z missing";
    std::string cab = m_Dir.File("t.cab");
    // gcab stores each listed file under its relative path, folders included.
    Sh("gcab -c '" + cab + "' a.txt sub/b.txt sub/deeper/c.dat rand.bin empty");
    ArchiveListing ours = ListArchive(cab, kArcCAB);
    // Sizes and times are compared; CRCs are not.
    ExpectMatches(ours, ParseSevenZip(Sh(sz + " l -slt '" + cab + "'")), true, false);

    std::string listing;
    RunCommand("cabextract -l '" + cab + "'", &listing);
    size_t rows = 0;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        unsigned long long size;
        int d, mo, y, h, mi, s;
        char name[512];
        // Member rows read as "size | dd.mm.yyyy hh:mm:ss | name"; header and summary lines fail
        // the eight-field scan and are skipped, and names are cut at 511 characters by the buffer.
        if (sscanf(line.c_str(), " %llu | %d.%d.%d %d:%d:%d | %511[^\n]", &size, &d, &mo, &y, &h, &mi, &s, name) != 8)
            continue;
        ASSERT_LT(rows, ours.members.size());
        const auto& m = ours.members[rows++];
        EXPECT_EQ(m.name, Backslashed(name));
        EXPECT_EQ(m.size, size);
        // Our modified is in milliseconds, so the tool's seconds are scaled by 1000.
        EXPECT_EQ(m.modified, tmtest::UtcSeconds(y, mo, d, h, mi, s) * 1000);
    }
    EXPECT_EQ(rows, ours.members.size());
}

TEST_F(ArchiveToolsTest, MalformedCabsListWhatIsValidAndStop) {
    // The malformed cabinets come from a test directory installed on the system; without it the
    // test is skipped.
    const std::string dir = "/usr/libexec/installed-tests/libgcab-1.0";
    if (!std::filesystem::is_directory(dir) || !tmtest::HaveTool("cabextract"))
        GTEST_SKIP() << "the libgcab test cabinets or cabextract are missing";
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".cab") continue;
        ++files;
        std::string path = entry.path().string();
        SCOPED_TRACE(path);
        ArchiveListing ours = ListArchive(path, kArcCAB);
        // The listing's last result must be nonzero, meaning it stopped.
        EXPECT_NE(ours.lastResult, 0);
        std::string listing;
        RunCommand("cabextract -l '" + path + "' 2>/dev/null", &listing);
        std::vector<std::string> theirs;
        std::istringstream in(listing);
        std::string line;
        while (std::getline(in, line)) {
            size_t bar = line.rfind(" | ");
            // A member name is whatever follows the last " | "; the header row, which contains
            // "Name", is left out.
            if (bar != std::string::npos && line.find("Name") == std::string::npos) theirs.push_back(line.substr(bar + 3));
        }
        // What cabextract lists we list too, in order; where it gives up, what we list is well formed.
        for (size_t i = 0; i < ours.members.size(); ++i) {
            // Every name we list, including any past where cabextract stops, must stay inside the
            // archive.
            EXPECT_FALSE(CQSEDirSearchARC::IsEscapingMemberName(ours.members[i].name));
            if (i < theirs.size()) {
                EXPECT_EQ(ours.members[i].name, Backslashed(theirs[i]));
            }
        }
        // When cabextract lists nothing, the counts are not compared.
        if (!theirs.empty()) {
            EXPECT_EQ(ours.members.size(), theirs.size());
        }
    }
    // Guards against a directory without .cab files, which would pass with no checks made.
    EXPECT_GT(files, 0u);
}

TEST_F(ArchiveToolsTest, ArjMatchesSevenZip) {
    std::string sz = SevenZip();
    if (!tmtest::HaveTool("arj") || sz.empty()) GTEST_SKIP() << "arj or 7z missing";
    std::string arj = m_Dir.File("t.arj");
    // -r recurses into sub; arj's own output is discarded.
    Sh("arj a -r '" + arj + "' a.txt sub rand.bin empty >/dev/null");
    ArchiveListing ours = ListArchive(arj, kArcARJ);
    ToolListing theirs = ParseSevenZip(Sh(sz + " l -slt '" + arj + "'"));
    // CRCs are compared here but times are not; each time is checked against the fixture's below.
    ExpectMatches(ours, theirs, false, true);
    // arj on this system stamps members with Unix seconds.
    for (const auto& m : ours.members) EXPECT_EQ(FormatTime(m.modified), "2021-03-04 05:06:08") << m.name;
}

TEST_F(ArchiveToolsTest, ArcMatchesArcVerboseListing) {
    if (!tmtest::HaveTool("arc")) GTEST_SKIP() << "arc missing";
    std::string arcFile = m_Dir.File("t.arc");
    // Three files go in, which the row count below must match.
    Sh("arc a '" + arcFile + "' a.txt rand.bin empty >/dev/null");
    ArchiveListing ours = ListArchive(arcFile, kArcARC);
    std::string listing = Sh("arc v '" + arcFile + "'");
    // Name  Length  Stowage  SF  Size-now  Day Month Year  Time  CRC
    std::map<std::string, std::pair<uint64_t, unsigned>> theirs;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::vector<std::string> cells;
        std::string cell;
        while (row >> cell) cells.push_back(cell);
        // Only member rows are kept: exactly ten cells with an all-digit Length; the header,
        // separator and total rows fail this.
        if (cells.size() != 10 || cells[1].find_first_not_of("0123456789") != std::string::npos) continue;
        // Maps each name to its length and its CRC, read as hex.
        theirs[cells[0]] = {std::stoull(cells[1]), static_cast<unsigned>(std::stoul(cells[9], nullptr, 16))};
    }
    size_t rows = 0;
    for (const auto& m : ours.members) {
        SCOPED_TRACE(m.name);
        auto it = theirs.find(m.name);
        ASSERT_NE(it, theirs.end());
        EXPECT_EQ(m.size, it->second.first);
        EXPECT_EQ(m.checksum, it->second.second);
        ++rows;
    }
    EXPECT_EQ(theirs.size(), ours.members.size());
    // Only the first member's time is checked against the fixture's.
    EXPECT_EQ(FormatTime(ours.members[0].modified), "2021-03-04 05:06:08");
    EXPECT_EQ(rows, 3u);
}

// Members whose stored names would lie outside the archive: unzip and tar
// list every one of them, and so do we, inside the archive.
TEST_F(ArchiveToolsTest, NamesLeavingTheArchiveListLikeUnzipAndTar) {
    if (!tmtest::HaveTool("unzip") || !tmtest::HaveTool("tar") || !tmtest::HaveTool("python3"))
        GTEST_SKIP() << "unzip, tar or python3 missing";
    const std::string zip = m_Dir.File("names.zip"), tar = m_Dir.File("names.tar");
    // One Python script writes both archives from the same 15 names, each member four bytes of
    // data; the two paths arrive as its arguments.
    ASSERT_EQ(RunCommand("python3 - '" + zip + "' '" + tar + R"(' <<'PY'
import io, sys, tarfile, zipfile
names = ["../x", "/x", "C:\\x", "C:x", "\\\\srv\\x", "a/./b/../../../x", "../../up/y.exe", "ok.txt",
         "sub/in.txt", "/abs/dir/z.dll", "..\\w.txt", "d:/q", "sub/../../p", "fine/..x/a..b", "last"]
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for n in names:
        z.writestr(zipfile.ZipInfo(n, (2021, 3, 4, 5, 6, 8)), b"data")
with tarfile.open(sys.argv[2], "w", format=tarfile.USTAR_FORMAT) as t:
    for n in names:
        info = tarfile.TarInfo(n)
        info.size = 4
        t.addfile(info, io.BytesIO(b"data"))
PY)"),
              0);
    // Each archive is paired with a listing that prints its stored names unaltered: unzip -Z1, and
    // tar with -P so leading '/' stays and literal quoting so no character is escaped.
    struct Tool {
        std::string archive;
        uint32_t type;
        std::string list;
    } tools[] = {{zip, kArcPkZip2, "unzip -Z1 '" + zip + "'"},
                 {tar, kArcTAR, "tar --quoting-style=literal -tPf '" + tar + "'"}};
    for (const Tool& t : tools) {
        SCOPED_TRACE(t.list);
        std::string names;
        ASSERT_EQ(RunCommand(t.list, &names), 0);
        std::vector<std::string> expected;
        std::istringstream in(names);
        for (std::string line; std::getline(in, line);) {
            std::string name = Backslashed(line);
            // Names that IsEscapingMemberName flags are replaced by SafeMemberName, so our listing
            // must keep all 15 in the tool's order, with exactly those names rewritten.
            expected.push_back(CQSEDirSearchARC::IsEscapingMemberName(name) ? CQSEDirSearchARC::SafeMemberName(name)
                                                                            : name);
        }
        // All 15 names must come through the tool.
        ASSERT_EQ(expected.size(), 15u);
        std::vector<std::string> ours;
        for (const auto& m : ListArchive(t.archive, t.type).members) {
            EXPECT_FALSE(CQSEDirSearchARC::IsEscapingMemberName(m.name)) << m.name;
            ours.push_back(m.name);
        }
        EXPECT_EQ(ours, expected);
    }
}

// A level-1 LZH member whose folder lies in an extended header, as 7-Zip and
// lha list it.
TEST_F(ArchiveToolsTest, LzhFolderHeadersMatchSevenZipAndLha) {
    const std::string sz = SevenZip();
    if (sz.empty() || !tmtest::HaveTool("lha")) GTEST_SKIP() << "7z or lha (lhasa) missing";
    // The first two members carry folder headers in their extended headers and top.txt carries
    // none.
    tmtest::Bytes lzh = tmtest::LzhLevelOne("clam.exe", {{0x02, "sub\xFF"}}, std::string(10, 'c'));
    lzh.append(tmtest::LzhLevelOne("deep.txt", {{0x02, "a\xFF" "b\xFF"}}, "ddd"));
    // A trailing zero byte follows the last header.
    lzh.append(tmtest::LzhLevelOne("top.txt", {}, "tttt")).u8(0);
    const std::string path = m_Dir.File("folders.lzh");
    tmtest::WriteFileBytes(path, lzh.b.data(), lzh.size());
    ArchiveListing ours = ListArchive(path, kArcLZH);
    ASSERT_EQ(ours.members.size(), 3u);
    // Only names and sizes are compared.
    ExpectMatches(ours, ParseSevenZip(Sh(sz + " l -slt '" + path + "'")), false, false);

    // "lha l": the name is the last column, after the date.
    std::string listing = Sh("lha l '" + path + "'");
    std::vector<std::string> theirs;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        // Member rows begin with "[MS-DOS]"; the name is the text after the last space, so a name
        // containing a space would be cut.
        if (line.find("[MS-DOS]") != 0) continue;
        theirs.push_back(Backslashed(line.substr(line.rfind(' ') + 1)));
    }
    std::vector<std::string> names;
    for (const auto& m : ours.members) names.push_back(m.name);
    // Names must match lha's, in lha's order.
    EXPECT_EQ(names, theirs) << listing;
}
