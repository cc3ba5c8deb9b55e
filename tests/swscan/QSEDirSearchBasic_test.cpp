/*
 * Checks positioned byte reads from CMemDirSearch, built over a byte vector, and from CQSEDosFile,
 * read from disk. The cases cover reads with and without a read-ahead block, little-endian integer
 * reads, error codes once no file is open, and reads clipped to the size a file was listed at. The
 * last test checks that find attributes translate to and from CffAttribFlags. Table cases build a
 * fresh search each time, or seek within one open file, so only the file walks depend on the order
 * of their steps.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "MemDirSearch.h"
#include "support/TestSupport.h"
#include "swscan/QSEDosFile.h"

namespace {

// Byte i is (i*7+3) mod 256, so neighbouring bytes differ and a read from the wrong offset shows
// up; for example, i = 40 gives 283, which is stored as 27.
std::vector<uint8_t> Counting(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
    return v;
}

TEST(QSEDirSearchBasic, ReadAtMatchesTheBytesWithAndWithoutReadAhead) {
    const auto data = Counting(100);
    struct Case { uint32_t readAhead; uint64_t pos; uint32_t count; uint32_t expect; };
    // Each case reads count bytes at pos, with 0 meaning no read-ahead is set; expect is the count
    // clipped to the 100 bytes. For example, {7, 93, 20, 7} gets bytes 93 to 99, and positions at
    // or past 100 give 0 bytes with return code 0.
    const Case cases[] = {
        {0, 0, 10, 10}, {0, 95, 10, 5}, {0, 100, 4, 0}, {0, 250, 4, 0},
        {7, 0, 10, 10}, {7, 5, 30, 30}, {7, 93, 20, 7}, {7, 100, 1, 0},
        {1024, 3, 97, 97}, {1, 40, 20, 20},
    };
    for (const auto& c : cases) {
        // A fresh search per case, so no read-ahead block left by one case can serve the next.
        CMemDirSearch s(data);
        if (c.readAhead) s.SetReadAhead(c.readAhead);
        uint8_t out[128] = {};
        uint64_t pos = c.pos;
        // Starts at 99 so a call that leaves the count untouched cannot pass as a zero-byte read.
        uint32_t got = 99;
        EXPECT_EQ(0, s.ReadAt(pos, out, c.count, &got)) << c.pos;
        ASSERT_EQ(c.expect, got) << "read-ahead " << c.readAhead << " at " << c.pos;
        // ReadAt advances the caller's position by the bytes it returned, so the short read at 95
        // leaves pos at 100.
        EXPECT_EQ(c.pos + got, pos);
        for (uint32_t i = 0; i < got; ++i) ASSERT_EQ(data[c.pos + i], out[i]);
    }
}

TEST(QSEDirSearchBasic, SmallReadsAreServedFromTheReadAhead) {
    CMemDirSearch s(Counting(4000));
    s.SetReadAhead(1024);
    uint16_t v = 0;
    for (uint64_t p = 0; p < 1000; p += 2) ASSERT_EQ(0, s.ReadUInt16(p, v));
    // All 500 two-byte reads over the first 1000 bytes fall inside one 1024-byte block, so the
    // underlying memory file sees a single read.
    EXPECT_EQ(1, s.m_pMem->m_Reads);
    EXPECT_EQ(0, s.FreeReadAhead());
}

TEST(QSEDirSearchBasic, LittleEndianReadsStopAtTheEnd) {
    std::vector<uint8_t> data = {0x34, 0x12, 0x78, 0x56, 0xAB};
    // Repeats the checks with no read-ahead, with a block smaller than a four-byte value, and with
    // one larger than the data.
    for (uint32_t readAhead : {0u, 2u, 1024u}) {
        CMemDirSearch s(data);
        if (readAhead) s.SetReadAhead(readAhead);
        uint16_t v16 = 1;
        uint32_t v32 = 1;
        EXPECT_EQ(0, s.ReadUInt16(0, v16));
        EXPECT_EQ(0x1234, v16);
        EXPECT_EQ(0, s.ReadUInt32(0, v32));
        // The low byte comes first: 34 12 78 56 gives 0x56781234.
        EXPECT_EQ(0x56781234u, v32);
        EXPECT_EQ(-58, s.ReadUInt16(4, v16));  // the last byte
        // A value that would run past the end returns -58 and zeroes the out value instead of
        // leaving the 1 or a partial value; a position far beyond the data gives the same code.
        EXPECT_EQ(0, v16);
        EXPECT_EQ(-58, s.ReadUInt32(2, v32));
        EXPECT_EQ(0u, v32);
        EXPECT_EQ(-58, s.ReadUInt16(1ull << 40, v16));
    }
}

TEST(QSEDirSearchBasic, OperationsWithoutAnOpenFileGive5013) {
    CMemDirSearch s({1, 2, 3});
    // The search starts with a file open. The first close succeeds, and every call after it finds
    // no file and returns 5013.
    EXPECT_EQ(0, s.CloseFile());
    uint8_t b[4];
    uint32_t got = 7;
    uint64_t pos = 0, size = 0;
    uint16_t v = 0;
    EXPECT_EQ(5013, s.CloseFile());
    EXPECT_EQ(5013, s.ReadFile(b, 4, &got));
    // The count is cleared to 0 even though the read fails.
    EXPECT_EQ(0u, got);
    EXPECT_EQ(5013, s.SeekFile(0));
    EXPECT_EQ(5013, s.GetFilePosition(pos));
    EXPECT_EQ(5013, s.GetSize(size));
    EXPECT_EQ(5013, s.ReadAt(pos, b, 4, &got));
    EXPECT_EQ(5013, s.ReadUInt16(0, v));
}

TEST(QSEDosFile, ReadsStopAtTheListedSize) {
    tmtest::TempDir dir;
    std::string text(20, 'x');
    tmtest::WriteFileText(dir.File("grown.bin"), text);
    // Listed at 10 bytes; the file has grown to 20 since.
    CQSEDosFile f(dir.Path().string() + "/", "grown.bin", 10, CffAttribFlags());
    ASSERT_EQ(0, f.Open());
    char buf[64];
    uint32_t got = 0;
    // Reads stop at the listed 10 bytes although 20 are on disk; the next read gives 0 bytes and
    // still returns 0, so reaching the end is not an error.
    EXPECT_EQ(0, f.Read(buf, sizeof buf, &got));
    EXPECT_EQ(10u, got);
    EXPECT_EQ(10u, f.GetPosition());
    EXPECT_EQ(0, f.Read(buf, sizeof buf, &got));
    EXPECT_EQ(0u, got);
    // A position past the listed size reads nothing.
    EXPECT_EQ(15, f.Seek(15));
    EXPECT_EQ(0, f.Read(buf, sizeof buf, &got));
    EXPECT_EQ(0u, got);
    // Seek returns the new position, and reads inside the listed size work again after it.
    EXPECT_EQ(4, f.Seek(4));
    EXPECT_EQ(0, f.Read(buf, 3, &got));
    EXPECT_EQ(3u, got);
}

TEST(QSEDosFile, OpenOfAMissingFileGives1) {
    tmtest::TempDir dir;
    CQSEDosFile f(dir.Path().string() + "/", "missing.bin", 10, CffAttribFlags());
    // Open returns 1 for a missing file; a later Read returns -1 and sets the count to 0.
    EXPECT_EQ(1, f.Open());
    char buf[4];
    uint32_t got = 5;
    EXPECT_EQ(-1, f.Read(buf, 4, &got));
    EXPECT_EQ(0u, got);
}

// Times are put back only on files that were opened (and so read): a file
// that fails to open is dropped without a restore.
TEST(QSEDirSearchBasic, TimesAreRestoredOnlyForFilesThatOpened) {
    // Open, Seek and Read all fail, so the search is left with a replacement file it cannot open.
    class CFailingFile : public CQSEFile {
    public:
        CFailingFile() : CQSEFile("locked", 4, CffAttribFlags()) {}
        int32_t Open() override { return 1; }
        int64_t Seek(uint64_t) override { return -1; }
        int32_t Read(void*, uint32_t, uint32_t* countRead) override {
            *countRead = 0;
            return -1;
        }
    };
    class CCountingSearch : public CMemDirSearch {
    public:
        CCountingSearch() : CMemDirSearch({1, 2, 3}) {}
        // Counts restores instead of touching file times; the comma expression increments, then
        // returns 0.
        int32_t RestoreFileTimes() override { return ++m_Restores, 0; }
        // Exposes OpenAsCurrent, which the first check shows closes and restores the file open
        // before it.
        int32_t Open(std::unique_ptr<CQSEFile> f) { return OpenAsCurrent(std::move(f)); }
        int m_Restores = 0;
    };
    CCountingSearch search;  // starts with its memory file open
    EXPECT_EQ(1, search.Open(std::make_unique<CFailingFile>()));
    EXPECT_EQ(1, search.m_Restores) << "the file open before is closed and restored";
    uint64_t size = 0;
    // After the failed open no file is current, so size and close both report kErrNoFileOpen and
    // the restore count stays at 1.
    EXPECT_EQ(CQSEDirSearchBasic::kErrNoFileOpen, search.GetOpenFileSize(size));
    EXPECT_EQ(CQSEDirSearchBasic::kErrNoFileOpen, search.CloseFile());
    EXPECT_EQ(1, search.m_Restores) << "the file that failed to open is not restored";

    // A file that opens becomes current without a restore; the restore comes with its close,
    // bringing the count to 2.
    EXPECT_EQ(0, search.Open(std::make_unique<CMemFile>(std::vector<uint8_t>{9, 9}, 2)));
    EXPECT_EQ(1, search.m_Restores);
    EXPECT_EQ(0, search.GetOpenFileSize(size));
    EXPECT_EQ(2u, size);
    EXPECT_EQ(0, search.CloseFile());
    EXPECT_EQ(2, search.m_Restores);
}

// A seek only moves the position: reads after any sequence of seeks and
// reads give the bytes at the asked position.
TEST(QSEDosFile, ReadsAfterSeeksGiveTheBytesAtThePosition) {
    tmtest::TempDir dir;
    std::string text;
    // 100 bytes cycling through A to Z, so each offset's byte is known: offset 95 holds 'R'.
    for (int i = 0; i < 100; ++i) text.push_back(static_cast<char>('A' + i % 26));
    tmtest::WriteFileText(dir.File("f.bin"), text);
    CQSEDosFile f(dir.Path().string() + "/", "f.bin", text.size(), CffAttribFlags());
    ASSERT_EQ(0, f.Open());
    struct Step { uint64_t seek; uint32_t count; uint32_t got; };
    // Seek to the start right after the open, to where a read ended, twice to
    // the same place, past the end and back, and to the end after a short read.
    const Step steps[] = {{0, 8, 8}, {8, 4, 4}, {12, 0, 0}, {12, 10, 10}, {0, 3, 3},  {0, 3, 3},
                          {95, 10, 5}, {100, 4, 0}, {200, 4, 0}, {50, 5, 5},  {55, 50, 45}, {100, 1, 0}, {99, 1, 1}};
    for (const Step& s : steps) {
        // Seek returns the position it moved to, even past the end, as with 200.
        ASSERT_EQ(static_cast<int64_t>(s.seek), f.Seek(s.seek)) << s.seek;
        char buf[64] = {};
        uint32_t got = 0;
        EXPECT_EQ(0, f.Read(buf, s.count, &got)) << s.seek;
        EXPECT_EQ(s.got, got) << s.seek;
        // Only positions inside the text have bytes to compare; steps past the end check just the
        // 0 count.
        if (s.seek < text.size()) {
            EXPECT_EQ(text.substr(s.seek, got), std::string(buf, got)) << s.seek;
        }
    }
}

// Small reads come from a block read ahead; reads that leave it, start
// before it or reach past the file's real end (it shrank since it was listed)
// still give the file's bytes.
TEST(QSEDosFile, ReadsAroundTheReadAheadBlockGiveTheFilesBytes) {
    tmtest::TempDir dir;
    std::string text;
    // Adding i/251 shifts the i*7 pattern as i grows, so a block read from the wrong offset does
    // not match.
    for (int i = 0; i < 10000; ++i) text.push_back(static_cast<char>(i * 7 + i / 251));
    tmtest::WriteFileText(dir.File("big.bin"), text);
    // Listed at 12000 but only 10000 bytes on disk, so reads stop at the real end: {9990, 20, 10}
    // gets 10 bytes and {11000, 100, 0} gets none.
    CQSEDosFile f(dir.Path().string() + "/", "big.bin", 12000, CffAttribFlags());
    ASSERT_EQ(0, f.Open());
    struct Step { uint64_t seek; uint32_t count; uint32_t got; };
    // Steps straddle offsets such as 4096 and 8192, read more than 8000 bytes at once, step
    // backwards from 9000 to 8999, and cross the real end, where {8000, 4096} gets 2000.
    const Step steps[] = {
        {0, 16, 16},       {16, 100, 100},    {4000, 96, 96},    {4090, 10, 10},   {4095, 2, 2},
        {4200, 4000, 4000}, {100, 8192, 8192}, {8000, 4096, 2000}, {9990, 20, 10}, {9999, 1, 1},
        {10000, 4, 0},     {11000, 100, 0},   {9000, 1000, 1000}, {8999, 2, 2},    {3, 4093, 4093},
    };
    for (const Step& s : steps) {
        ASSERT_EQ(static_cast<int64_t>(s.seek), f.Seek(s.seek)) << s.seek;
        std::string buf(s.count, '\0');
        uint32_t got = 99;
        EXPECT_EQ(0, f.Read(buf.data(), s.count, &got)) << s.seek;
        EXPECT_EQ(s.got, got) << s.seek;
        // After each read the position is the seek target plus the bytes returned, short reads
        // included.
        EXPECT_EQ(s.seek + got, f.GetPosition()) << s.seek;
        if (s.seek < text.size()) {
            EXPECT_EQ(text.substr(s.seek, got), buf.substr(0, got)) << s.seek;
        }
    }
}

TEST(ffAttribBits, FindAttributesTranslateBothWays) {
    // Each pair gives a find-attribute value and the CffAttribFlags bit index it maps to, for
    // example 0x10 to bit 3 and 0x8 to bit 5; both directions must agree.
    const std::pair<uint32_t, uint32_t> table[] = {
        {0x1, 0}, {0x2, 1}, {0x4, 2}, {0x8, 5}, {0x10, 3},
        {0x20, 4}, {0x40, 9}, {0x100, 10}, {0x80, 12}, {0x400, 13},
    };
    uint32_t all = 0;
    for (auto [own, bit] : table) {
        CffAttribFlags f = AttribFlagsFromFindAttributes(own);
        EXPECT_EQ(1u << bit, f.GetValue()) << own;
        EXPECT_TRUE(f.IsSet(static_cast<int32_t>(bit)));
        EXPECT_EQ(own, AttribFlagsToFindAttributes(f));
        all |= own;
    }
    // Bits without a file-system meaning do not leak either way.
    EXPECT_EQ(0u, AttribFlagsFromFindAttributes(0x200 | 0x800).GetValue());
    CffAttribFlags marks;
    // These bits have no find-attribute value, so translating them gives 0.
    for (int32_t b : {6, 7, 8, 11, 14, 15, 16}) marks.SetBit(b);
    EXPECT_EQ(0u, AttribFlagsToFindAttributes(marks));
    // Translating all 32 bits there and back leaves exactly the ten mapped values OR-ed together.
    EXPECT_EQ(all, AttribFlagsToFindAttributes(AttribFlagsFromFindAttributes(0xFFFFFFFF)));
}

}  // namespace
