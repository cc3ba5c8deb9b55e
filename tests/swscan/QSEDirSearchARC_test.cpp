/*
 * Tests CQSEDirSearchARC on archives of several formats that are built byte by byte and written to
 * a temporary directory. Local builders (TarHeader, ArcHeader, LzhMember, ArjHeader, MakeCab) and
 * shared helpers produce the bytes. ListArchive, or a search driven with FindFirst and FindNext,
 * collects each member's name, size, checksum, ratio, time and attributes. Cases cover normal
 * listings, member names that would lead outside the archive, and malformed headers that must end
 * a listing cleanly. Two tables exercise ParseOctalField and IsValidMemberName. The fixture pins
 * the time zone to UTC so stored local times map to fixed milliseconds.
 */
#include "swscan/QSEDirSearchARC.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "support/TestSupport.h"
#include "swscan/ArchiveListing.h"
#include "swscan/ZipBuilder.h"
#include "swscan/FileIdentify.h"
#include "swscan/QSEFileArchive.h"

using tmtest::ArchiveListing;
using tmtest::ListArchive;

namespace {

// The result a search gives when the listing has ended.
constexpr int32_t kEnd = CQSEDirSearchBasic::kErrNoMoreEntries;

using tmtest::Bytes;
using tmtest::kDosDate;
using tmtest::kDosDateTime;
using tmtest::kDosTime;
using tmtest::LzhLevelOne;
using tmtest::MakeZip;
using tmtest::ZipMember;

// The time, in milliseconds, that members carrying the builders' DOS date and time are expected to
// report under UTC.
const int64_t kDosMillis = tmtest::UtcSeconds(2021, 3, 4, 5, 6, 8) * 1000;

// The field widths add up to 512 bytes, one tar block. The checksum field holds a fixed value, and
// the listing reports it as the member's checksum.
Bytes TarHeader(const std::string& name, const std::string& sizeField, const std::string& prefix = "",
                const std::string& mtimeField = "14020650300") {
    Bytes h;
    h.field(name, 100).field("0000644", 8).field("0000000", 8).field("0000000", 8);
    h.field(sizeField, 12).field(mtimeField, 12).field("0012345", 8).u8('0').zeros(100);
    h.field("ustar", 6).str("00").zeros(32 + 32 + 8 + 8).field(prefix, 155).zeros(12);
    return h;
}

// The size is written as 11 octal digits, and the data is zero-padded to whole blocks: 700 bytes
// take 1024, 1 byte takes 512, 0 takes none.
Bytes TarMember(const std::string& name, uint32_t size, const std::string& prefix = "") {
    char sizeField[16];
    snprintf(sizeField, sizeof sizeField, "%011o", size);
    Bytes t = TarHeader(name, sizeField, prefix);
    t.zeros((size + 511) / 512 * 512);
    return t;
}

class ArchiveSearchTest : public ::testing::Test {
protected:
    // Without a pinned zone, DOS and tar times would convert differently on each machine.
    void SetUp() override { tmtest::PinTimeZoneToUtc(); }
    std::string Write(const std::string& name, const Bytes& bytes) {
        std::string path = m_Dir.File(name);
        tmtest::WriteFileBytes(path, bytes.b.data(), bytes.b.size());
        return path;
    }
    tmtest::TempDir m_Dir;
};

std::vector<std::string> Names(const ArchiveListing& l) {
    std::vector<std::string> names;
    for (const auto& m : l.members) names.push_back(m.name);
    return names;
}

}  // namespace

// The ratio expected is packed times 1000 over unpacked: 40 of 100 gives 400, 7 of 7 gives 1000,
// and an empty directory gives 0.
TEST_F(ArchiveSearchTest, ZipListsCentralDirectoryWithUnpackedSizes) {
    std::string path = Write("a.zip", MakeZip({{"dir/a.txt", 40, 100, 0x12345678},
                                               {"b.bin", 7, 7, 0xCAFEBABE, std::string(9, 'x')},
                                               {"dir/", 0, 0, 0}}));
    ArchiveListing l = ListArchive(path, kArcPkZip2);
    ASSERT_EQ(l.firstResult, 0);
    EXPECT_EQ(l.lastResult, kEnd);
    // Forward slashes are listed as backslashes, and a directory keeps its trailing separator.
    ASSERT_EQ(Names(l), (std::vector<std::string>{"dir\\a.txt", "b.bin", "dir\\"}));
    EXPECT_EQ(l.members[0].size, 100u);
    EXPECT_EQ(l.members[0].checksum, 0x12345678u);
    EXPECT_EQ(l.members[0].ratio, 400u);
    EXPECT_EQ(l.members[0].modified, kDosMillis);
    // Every listed member carries the archive-member attribute bit.
    EXPECT_TRUE(l.members[0].attributes & (1u << kAttrArchiveMember));
    EXPECT_EQ(l.members[1].ratio, 1000u);
    EXPECT_EQ(l.members[2].ratio, 0u);
}

// The member records written into the scan file carry each member's packed
// share of the archive: a deflated member its compressed size, a TAR member
// its whole size.
TEST_F(ArchiveSearchTest, MemberRecordsCarryThePackedShare) {
    struct Case {
        const char* file;
        uint32_t type;
        Bytes bytes;
        std::vector<uint64_t> sizes;
    } cases[] = {
        {"p.zip", kArcPkZip2, MakeZip({{"a.txt", 40, 100, 1}, {"b.bin", 7, 7, 2}, {"c.bin", 3, 1000, 3}}),
         {40, 7, 3}},
        {"p.tar", kArcTAR, TarMember("a.txt", 700).append(TarMember("b.txt", 1)), {700, 1}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.file);
        CQSEDirSearchARC search(std::make_unique<CArchiveInput>(Write(c.file, c.bytes) + "/*", false), c.type);
        std::vector<uint64_t> sizes;
        // The cap of 10 stops the loop if a listing never ends.
        for (int32_t r = search.FindFirst(); r == 0 && sizes.size() < 10; r = search.FindNext())
            sizes.push_back(CQSEFileArchive(&search).GetSize());
        EXPECT_EQ(sizes, c.sizes);
    }
}

// 2048 - 22 is a comment length that starts the 22-byte end record exactly 2048 bytes before the
// end. 65535 is the largest length a 16-bit comment field holds.
TEST_F(ArchiveSearchTest, ZipEndRecordPlacements) {
    // Where the end record sits relative to the end of the file.
    struct Case {
        const char* what;
        size_t commentLength;
        size_t members;
    } cases[] = {
        {"no comment", 0, 2},
        {"end record exactly 2048 bytes before the end", 2048 - 22, 2},
        {"long comment", 40000, 2},
        {"longest comment", 65535, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ZipMember> members = {{"one.txt", 1, 1, 1}, {"two.txt", 2, 2, 2}};
        // Cuts the member list to one for the longest-comment case.
        members.resize(c.members);
        std::string path = Write("c.zip", MakeZip(members, std::string(c.commentLength, 'c')));
        ArchiveListing l = ListArchive(path, kArcPkZip1);
        EXPECT_EQ(l.firstResult, 0);
        EXPECT_EQ(l.members.size(), c.members);
    }
}

TEST_F(ArchiveSearchTest, ZipWithoutMembersListsNothing) {
    std::string path = Write("empty.zip", MakeZip({}));
    // With no members the file is the 22-byte end record alone.
    ASSERT_EQ(tmtest::ReadFileBytes(path).size(), 22u);
    ArchiveListing l = ListArchive(path, kArcPkZip2);
    // An archive with no members ends on FindFirst itself.
    EXPECT_EQ(l.firstResult, kEnd);
    EXPECT_TRUE(l.members.empty());
}

TEST_F(ArchiveSearchTest, ZipSignatureInsideCommentIsNotTakenForTheEndRecord) {
    // A fake end record in the comment points at garbage; the real one must win.
    Bytes fake;
    fake.u32(0x06054B50).zeros(12).u32(3).u16(0);
    std::string comment(reinterpret_cast<const char*>(fake.b.data()), fake.size());
    comment += "tail";
    std::string path = Write("fake.zip", MakeZip({{"real.txt", 3, 3, 3}}, comment));
    // Only the real member being listed shows the end record read is the real one, not the copy
    // inside the comment.
    EXPECT_EQ(Names(ListArchive(path, kArcPkZip2)), (std::vector<std::string>{"real.txt"}));
}

// A 300-character name is listed as its first 255 characters. The rest of the name and the extra
// field are skipped, so the next member's header is still found.
TEST_F(ArchiveSearchTest, ZipLongNameIsCutAndTheRestSkipped) {
    std::string longName(300, 'n');
    std::string path = Write("long.zip", MakeZip({{longName, 1, 1, 1, "extra"}, {"next.txt", 1, 1, 1}}));
    ArchiveListing l = ListArchive(path, kArcPkZip2);
    ASSERT_EQ(l.members.size(), 2u);
    EXPECT_EQ(l.members[0].name, std::string(255, 'n'));
    EXPECT_EQ(l.members[1].name, "next.txt");
}

// A member cannot hide by its name: one that would lie outside the archive is
// listed inside it under what is left of its name.
TEST_F(ArchiveSearchTest, MemberNamesLeavingTheArchiveAreListedInsideIt) {
    // Each stored name pairs with the listed name at the same index. "." and ".." parts are
    // dropped, not resolved, so "a/./b/../../../x" becomes "a\b\x". Dots inside a part, as in
    // "ok..name", are kept.
    const std::vector<std::string> stored = {"../x", "/x", "C:\\x", "C:x", "\\\\srv\\x", "a/./b/../../../x",
                                             "ok..name/..x/a..b.txt", "../dir/", "last.txt"};
    const std::vector<std::string> listed = {"x", "x", "x", "x", "srv\\x", "a\\b\\x",
                                             "ok..name\\..x\\a..b.txt", "dir\\", "last.txt"};
    std::vector<ZipMember> zipMembers;
    Bytes tar;
    for (const auto& name : stored) {
        zipMembers.push_back({name, 1, 1, 1});
        tar.append(TarMember(name, 1));
    }
    // Two zero blocks end the tar stream.
    tar.zeros(1024);
    using Archive = std::tuple<const char*, uint32_t, Bytes>;
    for (const auto& [file, type, bytes] : {Archive{"evil.zip", kArcPkZip2, MakeZip(zipMembers)},
                                            Archive{"evil.tar", kArcTAR, tar}}) {
        SCOPED_TRACE(file);
        CQSEDirSearchARC search(std::make_unique<CArchiveInput>(Write(file, bytes) + "/*", false), type);
        std::vector<std::string> names, kept;
        // The cap of 20 stops the loop if a listing never ends.
        for (int32_t r = search.FindFirst(); r == 0 && names.size() < 20; r = search.FindNext()) {
            names.push_back(search.GetFullName());
            std::string original;
            // GetStoredName returns false for names that needed no change; those are recorded as
            // "-".
            kept.push_back(search.GetStoredName(original) ? original : "-");
        }
        EXPECT_EQ(names, listed);
        // The stored name is kept for the warning, with "/" shown as "\".
        EXPECT_EQ(kept, (std::vector<std::string>{"..\\x", "\\x", "C:\\x", "C:x", "\\\\srv\\x",
                                                  "a\\.\\b\\..\\..\\..\\x", "-", "..\\dir\\", "-"}));
    }
    // Nothing left of the name: nothing to list.
    EXPECT_EQ(Names(ListArchive(Write("none.zip", MakeZip({{"../", 0, 0, 0}, {"C:", 1, 1, 1}, {"/..", 1, 1, 1},
                                                          {"y", 1, 1, 1}})),
                                kArcPkZip2)),
              (std::vector<std::string>{"y"}));
}

// Only a whole ".." part escapes, so "..." and "a..b" do not. A drive prefix needs a letter, so
// "1:a" does not escape. Repeated separators collapse and a trailing one is kept: "//a//b/"
// becomes "a\b\".
TEST_F(ArchiveSearchTest, EscapingNameTable) {
    struct Case {
        const char* name;
        bool escapes;
        const char* safe;  // what SafeMemberName leaves of an escaping name
    } cases[] = {{"a.txt", false, ""},        {"..", true, ""},
                 {"..\\a", true, "a"},        {"a\\..", true, "a"},
                 {"a\\..\\b", true, "a\\b"},  {"...", false, ""},
                 {"a..b", false, ""},         {"\\a", true, "a"},
                 {"/a", true, "a"},           {"c:a", true, "a"},
                 {"Z:\\a", true, "a"},        {"1:a", false, ""},
                 {"dir\\", false, ""},        {"", false, ""},
                 {"\\\\srv\\share\\x", true, "srv\\share\\x"},
                 {"C:\\..\\..\\d\\", true, "d\\"},
                 {"a\\.\\b\\..\\..\\..\\x", true, "a\\b\\x"},
                 {"//a//b/", true, "a\\b\\"}};
    for (const auto& c : cases) {
        EXPECT_EQ(CQSEDirSearchARC::IsEscapingMemberName(c.name), c.escapes) << c.name;
        if (c.escapes) {
            EXPECT_EQ(CQSEDirSearchARC::SafeMemberName(c.name), c.safe) << c.name;
        }
    }
}

TEST_F(ArchiveSearchTest, TarPrefixSizeAndTime) {
    // The ustar prefix is joined in front of the name, giving "usr\share\doc\a.txt".
    Bytes tar = TarMember("doc/a.txt", 700, "usr/share");
    tar.append(TarMember("b", 0)).zeros(1024);
    std::string path = Write("a.tar", tar);
    ArchiveListing l = ListArchive(path, kArcTAR);
    ASSERT_EQ(Names(l), (std::vector<std::string>{"usr\\share\\doc\\a.txt", "b"}));
    EXPECT_EQ(l.members[0].size, 700u);
    // The octal mtime field counts seconds; the listing reports milliseconds.
    EXPECT_EQ(l.members[0].modified, 014020650300LL * 1000);
    EXPECT_EQ(l.members[0].checksum, 012345u);
    EXPECT_EQ(l.members[0].ratio, 1000u);
    EXPECT_EQ(l.lastResult, kEnd);

    CQSEDirSearchARC search(std::make_unique<CArchiveInput>(path + "/*", false), kArcTAR);
    ASSERT_EQ(search.FindFirst(), 0);
    // After NormalisePath, GetName gives only the last part of the member's path.
    search.NormalisePath();
    EXPECT_EQ(search.GetName(), "a.txt");
}

TEST_F(ArchiveSearchTest, TarBadNumericFieldsEndTheListing) {
    Bytes spaces = TarMember("first.txt", 3);
    // The size field has leading spaces and a trailing space, so it does not parse. The listing
    // stops there and the third member is never reached. The 512 zero bytes stand in for the
    // second member's data.
    spaces.append(TarHeader("second.txt", "        144 ")).zeros(512);
    spaces.append(TarMember("third.txt", 3));
    EXPECT_EQ(Names(ListArchive(Write("s.tar", spaces), kArcTAR)), (std::vector<std::string>{"first.txt"}));

    // A non-octal digit in the time field drops even the first and only member.
    Bytes badTime = TarHeader("t.txt", "00000000000", "", "1402065030x");
    EXPECT_TRUE(ListArchive(Write("t.tar", badTime), kArcTAR).members.empty());
}

TEST_F(ArchiveSearchTest, TarInsideGzipIsListedThroughTheDecoder) {
    Bytes tar;
    // Fifty members of 1000 to 1049 bytes make enough data that the decoder must refill while
    // listing.
    for (int i = 0; i < 50; ++i) tar.append(TarMember("m" + std::to_string(i), 1000 + i));
    tar.zeros(1024);
    // gzip it with zlib's gzip wrapper.
    z_stream zs{};
    // Window bits of 31, that is 15 plus 16, select zlib's gzip header and trailer.
    ASSERT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // compressBound covers the deflate data; the 64 extra bytes leave room for the gzip header and
    // trailer.
    std::vector<uint8_t> gz(compressBound(static_cast<uLong>(tar.size())) + 64);
    zs.next_in = tar.b.data();
    zs.avail_in = static_cast<uInt>(tar.size());
    zs.next_out = gz.data();
    zs.avail_out = static_cast<uInt>(gz.size());
    ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    // Shrinks the buffer to the bytes deflate wrote.
    gz.resize(zs.total_out);
    deflateEnd(&zs);
    std::string path = m_Dir.File("x.tar.gz");
    tmtest::WriteFileBytes(path, gz.data(), gz.size());

    ArchiveListing l = ListArchive(path, kArcTAR, true);
    ASSERT_EQ(l.members.size(), 50u);
    EXPECT_EQ(l.members[49].name, "m49");
    EXPECT_EQ(l.members[49].size, 1049u);
}

TEST_F(ArchiveSearchTest, GzipMembers) {
    // A 10-byte gzip header: magic, deflate method 8, flags, mtime, extra flags and OS byte.
    auto gzipHeader = [](uint8_t flags, uint32_t mtime) {
        Bytes g;
        g.u8(0x1F).u8(0x8B).u8(8).u8(flags).u32(mtime).u8(0).u8(3);
        return g;
    };
    // Without a stored name: the file name less ".gz".
    Bytes plain = gzipHeader(0, 1600000000);
    // Ten data bytes, then the CRC and size trailer. The CRC is listed as the checksum and the
    // size as the unpacked size. The packed share is the 10 bytes between header and trailer, so
    // the ratio is 10 * 1000 / 1000 = 10.
    plain.zeros(10).u32(0xAABBCCDD).u32(1000);
    ArchiveListing l = ListArchive(Write("Data.TAR.GZ", plain), kArcGZ);
    // The ".GZ" suffix is dropped despite its capitals, and the rest keeps its case.
    ASSERT_EQ(Names(l), (std::vector<std::string>{"Data.TAR"}));
    EXPECT_EQ(l.members[0].size, 1000u);
    EXPECT_EQ(l.members[0].checksum, 0xAABBCCDDu);
    EXPECT_EQ(l.members[0].modified, 1600000000LL * 1000);
    EXPECT_EQ(l.members[0].ratio, 10u);
    EXPECT_EQ(l.lastResult, kEnd);

    // Extra field and stored name; a comment that runs to the end of the data.
    Bytes named = gzipHeader(0x04 | 0x08 | 0x10, 0);
    named.u16(3).str("xyz").str("inner.txt").u8(0).str("no end to this comment").u32(0x01020304).u32(77);
    l = ListArchive(Write("n.gz", named), kArcGZ);
    ASSERT_EQ(Names(l), (std::vector<std::string>{"inner.txt"}));
    EXPECT_EQ(l.members[0].size, 77u);
    EXPECT_EQ(l.members[0].checksum, 0x01020304u);
    // An mtime of 0 is reported as -1 rather than as a time.
    EXPECT_EQ(l.members[0].modified, -1);

    Bytes escaping = gzipHeader(0x08, 0);
    // A stored name leading outside the archive is listed as what remains, "x".
    escaping.str("../../x").u8(0).zeros(10).u32(0).u32(1);
    EXPECT_EQ(Names(ListArchive(Write("e.gz", escaping), kArcGZ)), (std::vector<std::string>{"x"}));

    // Four bytes of a gzip header give no members.
    EXPECT_TRUE(ListArchive(Write("t.gz", Bytes().u8(0x1F).u8(0x8B).u8(8).u8(0)), kArcGZ).members.empty());
}

namespace {

// An ARC header: marker, method, 13-byte name, packed size, date, time and 16-bit checksum. An
// unpacked size follows for every method except 1, then the packed data as zeros.
Bytes ArcHeader(uint8_t method, const std::string& name, uint32_t packed, uint32_t unpacked) {
    Bytes h;
    h.u8(0x1A).u8(method).field(name, 13).u32(packed).u16(kDosDate).u16(kDosTime).u16(0xBEEF);
    if (method != 1) h.u32(unpacked);
    h.zeros(packed);
    return h;
}

}  // namespace

TEST_F(ArchiveSearchTest, ArcAndPakHeaders) {
    Bytes arc = ArcHeader(8, "CRUNCH.TXT", 50, 100);
    arc.append(ArcHeader(2, "STORED.BIN", 10, 10)).append(ArcHeader(1, "OLD.TXT", 5, 0));
    // A marker followed by 0 ends the archive.
    arc.append(ArcHeader(0x0B, "PAKED.DAT", 10, 20)).u8(0x1A).u8(0);
    ArchiveListing l = ListArchive(Write("a.arc", arc), kArcARC);
    ASSERT_EQ(Names(l), (std::vector<std::string>{"CRUNCH.TXT", "STORED.BIN", "OLD.TXT", "PAKED.DAT"}));
    EXPECT_EQ(l.members[0].size, 100u);
    EXPECT_EQ(l.members[0].ratio, 500u);
    EXPECT_EQ(l.members[0].checksum, 0xBEEFu);
    EXPECT_EQ(l.members[0].modified, kDosMillis);
    // Method 1 stores no unpacked size, so the packed 5 is reported as the size.
    EXPECT_EQ(l.members[2].size, 5u);

    struct Case {
        const char* what;
        Bytes second;
    } stops[] = {
        {"packed more than 1.001 times the size", ArcHeader(8, "BIG.TXT", 1002, 1000)},
        {"name with a wildcard", ArcHeader(8, "A*.TXT", 1, 1)},
        {"name with a high byte", ArcHeader(8, "A\xE9.TXT", 1, 1)},
        {"unknown method", ArcHeader(0x14, "INFO", 1, 1)},
    };
    for (auto& c : stops) {
        SCOPED_TRACE(c.what);
        Bytes a = ArcHeader(9, "FIRST.TXT", 5, 5);
        a.append(c.second).append(ArcHeader(9, "AFTER.TXT", 5, 5));
        // Each bad second header ends a PAK listing, so AFTER.TXT is never listed.
        EXPECT_EQ(Names(ListArchive(Write("s.arc", a), kArcPAK)), (std::vector<std::string>{"FIRST.TXT"}));
    }
}

namespace {

// LZH member header of level 0 or 1 ("M" as the system); ext: size of the
// first extended header of level 1 (counted in the packed size).
Bytes LzhMember(uint8_t level, const std::string& name, uint32_t packed, uint32_t unpacked, uint16_t ext = 0,
                char system = 'M') {
    uint32_t n = static_cast<uint32_t>(name.size());
    Bytes h;
    // Level 1 adds three bytes to the header: the system byte and the 16-bit extended size.
    uint32_t headerSize = level == 0 ? n + 22 : n + 25;
    // For level 1 the extended header is counted into the packed size field.
    h.u8(headerSize).u8(0).str("-lh5-").u32(packed + (level == 1 ? ext : 0)).u32(unpacked).u32(kDosDateTime);
    h.u8(level == 0 ? 0x20 : 0x20).u8(level).u8(n).str(name).u16(0x4321);
    if (level == 1) h.u8(static_cast<uint8_t>(system)).u16(ext);
    if (level == 1 && ext) h.zeros(ext);
    h.zeros(packed);
    return h;
}

}  // namespace

// The folder of a level-1 member may lie in an extended header of type 2,
// its parts separated by FFh.
TEST_F(ArchiveSearchTest, LzhLevelOneFolderFromItsExtendedHeader) {
    // Type 2 parts separated by FFh become folder parts, so "sub\xFF" gives "sub\clam.exe" and
    // "a\xFFb" gives "a\b\".
    Bytes lzh = LzhLevelOne("clam.exe", {{0x02, "sub\xFF"}, {0x54, "\x01\x02\x03\x04"}}, std::string(10, 'c'));
    lzh.append(LzhLevelOne("deep.txt", {{0x54, "abcd"}, {0x02, "a\xFF" "b"}}, "ddd"));
    lzh.append(LzhLevelOne("top.txt", {{0x54, "abcd"}}, "tttt"));
    // A chain that claims more than the packed size, and one of a size below
    // its own fields, are not followed; their members are still listed.
    Bytes tooLong, tooShort;
    // A type-2 header claiming 200 bytes runs past the small packed data.
    tooLong.u16(200).u8(0x02).str("far").u16(0);
    // A size of 2 is below the bytes its own fields take.
    tooShort.u16(2).u8(0x02).u16(0);
    lzh.append(LzhLevelOne("long.txt", {}, "ll", &tooLong)).append(LzhLevelOne("short.txt", {}, "ss", &tooShort));
    lzh.append(LzhLevelOne("last.txt", {{0x02, "z"}}, "z")).u8(0);
    ArchiveListing l = ListArchive(Write("d.lzh", lzh), kArcLZH);
    EXPECT_EQ(Names(l), (std::vector<std::string>{"sub\\clam.exe", "a\\b\\deep.txt", "top.txt", "long.txt",
                                                  "short.txt", "z\\last.txt"}));
    ASSERT_FALSE(l.members.empty());
    EXPECT_EQ(l.members[0].size, 10u);
    EXPECT_EQ(l.members[0].checksum, 0x1234u);
}

TEST_F(ArchiveSearchTest, LzhLevelsZeroAndOne) {
    Bytes lzh = LzhMember(0, "DIR\\ZERO.TXT", 30, 60);
    // The packed field holds 40 + 7 = 47, and 47 less 12 is 35, so the ratio is 35 * 1000 / 80 =
    // 437.
    lzh.append(LzhMember(1, "ONE.TXT", 40, 80, 7)).u8(0);
    ArchiveListing l = ListArchive(Write("a.lzh", lzh), kArcLZH);
    ASSERT_EQ(Names(l), (std::vector<std::string>{"DIR\\ZERO.TXT", "ONE.TXT"}));
    EXPECT_EQ(l.members[0].size, 60u);
    EXPECT_EQ(l.members[0].checksum, 0x4321u);
    EXPECT_EQ(l.members[0].ratio, 500u);
    EXPECT_EQ(l.members[0].modified, kDosMillis);
    // The extended header's size plus 5 is taken off the packed size.
    EXPECT_EQ(l.members[1].ratio, (40u + 7u - 12u) * 1000u / 80u);

    Bytes level2 = LzhMember(0, "A.TXT", 1, 1);
    Bytes two = LzhMember(0, "B.TXT", 1, 1);
    // Byte 20 is the level byte: 19 bytes of size, check, method, sizes and time, then the
    // attribute. Level 2 ends the listing after A.TXT.
    two.b[20] = 2;
    level2.append(two);
    EXPECT_EQ(Names(ListArchive(Write("b.lzh", level2), kArcLZH)), (std::vector<std::string>{"A.TXT"}));

    Bytes unix = LzhMember(1, "U.TXT", 1, 1, 0, 'U');
    // A level-1 header with system 'U' yields no members.
    EXPECT_TRUE(ListArchive(Write("u.lzh", unix), kArcLZH).members.empty());

    Bytes sfx;
    // A 1636-byte stub starting with "MZ" comes before the first header, and the LHA type still
    // finds SFX.TXT after it.
    sfx.str("MZ").zeros(1636 - 2).append(LzhMember(0, "SFX.TXT", 4, 4)).u8(0);
    EXPECT_EQ(Names(ListArchive(Write("sfx.exe", sfx), kArcLHA)), (std::vector<std::string>{"SFX.TXT"}));
}

namespace {

Bytes ArjHeader(const std::string& name, uint32_t packed, uint32_t unpacked, uint8_t hostOs = 0,
                uint32_t time = kDosDateTime) {
    // The first header is 30 bytes. The basic header size adds the name and two terminating zero
    // bytes, then a 32-bit CRC of 0 and an extended size of 0 end the header before the packed
    // data.
    const uint8_t firstSize = 30;
    Bytes first;
    first.u8(firstSize).u8(11).u8(1).u8(hostOs).u8(0).u8(1).u8(0).u8(0).u32(time).u32(packed).u32(unpacked);
    first.u32(0xDEADBEEF).u16(0).u16(0x20).u16(0).zeros(firstSize - 30);
    Bytes h;
    h.u8(0x60).u8(0xEA).u16(firstSize + static_cast<uint32_t>(name.size()) + 2).append(first).str(name).u8(0).u8(0);
    h.u32(0).u16(0).zeros(packed);
    return h;
}

Bytes ArjArchive(const std::vector<Bytes>& members) {
    // The leading header for "arch.arj" is the archive's main header and does not appear in the
    // listings.
    Bytes a = ArjHeader("arch.arj", 0, 0);
    for (const auto& m : members) a.append(m);
    // A basic header size of 0 ends the archive.
    a.u8(0x60).u8(0xEA).u16(0);
    return a;
}

}  // namespace

TEST_F(ArchiveSearchTest, ArjHeaders) {
    ArchiveListing l =
        ListArchive(Write("a.arj", ArjArchive({ArjHeader("sub/one.txt", 25, 100),
                                               ArjHeader("two.txt", 3, 3, 2, 1600000000)})),
                    kArcARJ);
    ASSERT_EQ(Names(l), (std::vector<std::string>{"sub\\one.txt", "two.txt"}));
    EXPECT_EQ(l.members[0].size, 100u);
    EXPECT_EQ(l.members[0].checksum, 0xDEADBEEFu);
    EXPECT_EQ(l.members[0].ratio, 250u);
    EXPECT_EQ(l.members[0].modified, kDosMillis);
    // Archives made on a Unix host keep Unix seconds.
    EXPECT_EQ(l.members[1].modified, 1600000000LL * 1000);

    // A first-header size beyond the basic header ends the listing cleanly.
    Bytes broken = ArjHeader("bad.txt", 1, 1);
    // Byte 4 is the first-header size, and 0xFF exceeds this member's basic size of 39.
    broken.b[4] = 0xFF;
    l = ListArchive(Write("b.arj", ArjArchive({ArjHeader("good.txt", 1, 1), broken})), kArcARJ);
    EXPECT_EQ(Names(l), (std::vector<std::string>{"good.txt"}));
    // A first header that fills the basic header leaves no name: the member is passed over.
    Bytes nameless = ArjHeader("n", 1, 1);
    // The first-header size is set to the basic size plus 4, that is 33 + 4 = 37, leaving no bytes
    // for a name.
    nameless.b[4] = static_cast<uint8_t>(nameless.b[2] + 4);
    l = ListArchive(Write("c.arj", ArjArchive({nameless})), kArcARJ);
    EXPECT_TRUE(l.members.empty());
}

namespace {

struct CabFile {
    std::string name;
    uint32_t size;
    uint16_t attributes;
};

// The count is passed separately from the list, so a test can claim more entries than it writes.
// The file table starts at offset 44, after the 36-byte header and one 8-byte folder.
Bytes MakeCab(const std::vector<CabFile>& files, uint16_t count) {
    Bytes entries;
    for (const auto& f : files)
        entries.u32(f.size).u32(0).u16(0).u16(kDosDate).u16(kDosTime).u16(f.attributes).str(f.name).u8(0);
    Bytes cab;
    const uint32_t headerSize = 36, folderSize = 8;
    cab.str("MSCF").u32(0).u32(0).u32(0).u32(headerSize + folderSize).u32(0).u8(3).u8(1);
    cab.u16(1).u16(count).u16(0).u16(0).u16(0);
    cab.u32(0).u16(0).u16(0);  // the folder
    cab.append(entries);
    return cab;
}

}  // namespace

TEST_F(ArchiveSearchTest, CabFileEntries) {
    Bytes cab = MakeCab({{"dir\\a.exe", 1234, 0x01 | 0x20 | 0x40}, {"b.txt", 5, 0x02 | 0x04}}, 2);
    ArchiveListing l = ListArchive(Write("a.cab", cab), kArcCAB);
    ASSERT_EQ(Names(l), (std::vector<std::string>{"dir\\a.exe", "b.txt"}));
    EXPECT_EQ(l.members[0].size, 1234u);
    EXPECT_EQ(l.members[0].modified, kDosMillis);
    // Attribute 0x01 maps to bit 0, 0x20 to bit 4, 0x40 to bit 8, 0x02 to bit 1 and 0x04 to bit 2.
    // Bit 7 is set on every listed member.
    EXPECT_EQ(l.members[0].attributes, (1u << 0) | (1u << 4) | (1u << 8) | (1u << 7));
    EXPECT_EQ(l.members[1].attributes, (1u << 1) | (1u << 2) | (1u << 7));
    // Cabinet members report no checksum and no ratio.
    EXPECT_EQ(l.members[0].checksum, 0u);
    EXPECT_EQ(l.members[0].ratio, 0u);

    // The count says three but the table ends after two: stop cleanly.
    EXPECT_EQ(ListArchive(Write("short.cab", MakeCab({{"x", 1, 0}, {"y", 1, 0}}, 3)), kArcCAB).members.size(), 2u);
    // A name without a terminator within 257 bytes ends the listing.
    Bytes unterminated = MakeCab({{"x", 1, 0}}, 2);
    // A second entry's fields followed by 400 name bytes with no zero byte.
    unterminated.u32(1).u32(0).u16(0).u16(0).u16(0).u16(0).str(std::string(400, 'n'));
    EXPECT_EQ(Names(ListArchive(Write("u.cab", unterminated), kArcCAB)), (std::vector<std::string>{"x"}));
    // Shorter than a cabinet header: not ready.
    EXPECT_EQ(ListArchive(Write("tiny.cab", Bytes().str("MSCF").zeros(20)), kArcCAB).firstResult, 1);
}

TEST_F(ArchiveSearchTest, TypesWithoutReaderAndMissingFiles) {
    std::string path = Write("z.zoo", Bytes().str("ZOO 2.10 Archive.").zeros(100));
    // Each of these type numbers has no reader, so the listing ends on FindFirst.
    for (uint32_t type : {5u, 10u, 11u, 13u}) {
        ArchiveListing l = ListArchive(path, type);
        EXPECT_EQ(l.firstResult, kEnd) << type;
        EXPECT_TRUE(l.members.empty());
    }
    // An archive file that does not exist makes FindFirst return 1.
    EXPECT_EQ(ListArchive(m_Dir.File("missing.zip"), kArcPkZip2).firstResult, 1);
    CQSEDirSearchARC search(std::make_unique<CArchiveInput>(path + "/*", false), kArcTAR);
    // OpenFile on an archive search returns -1.
    EXPECT_EQ(search.OpenFile("anything"), -1);
}

TEST(ParseOctalFieldTest, Table) {
    struct Case {
        const char* text;
        uint32_t width;
        int32_t result;
        uint64_t value;
    } cases[] = {{"0000644", 8, 0, 0644}, {"17", 1, 0, 1}, {"", 12, 0, 0}, {"12 ", 3, -1, 0},
                 {"777777777777", 12, 0, 0777777777777ULL}, {"8", 1, -1, 0}};
    for (const auto& c : cases) {
        // 99 shows the value is replaced on success.
        uint64_t v = 99;
        EXPECT_EQ(ParseOctalField(c.text, c.width, v), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(IsValidMemberNameTest, Table) {
    EXPECT_TRUE(CQSEDirSearchARC::IsValidMemberName("README.TXT"));
    EXPECT_TRUE(CQSEDirSearchARC::IsValidMemberName(""));
    // Colon, wildcard, tab and any byte above 7Fh each make a name invalid; an empty name is
    // valid.
    for (const char* bad : {"A:B", "A?", "*", "A\tB", "\x80"}) EXPECT_FALSE(CQSEDirSearchARC::IsValidMemberName(bad));
}
