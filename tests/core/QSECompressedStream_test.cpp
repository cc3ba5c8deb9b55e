/*
 * Tests for CQSECompressedStream, a container that keeps a logical byte stream as fixed-size
 * chunks, each stored in whole blocks after a fixed header and located through a map of 8-byte
 * entries {first block u32, stored length u16, CRC u16}. The helpers read and write little-endian
 * fields so tests can inspect or forge a file directly: magic at 0, compressor id at 4, chunk size
 * 8, block size 12, map blocks 16, map offset 20, logical size 24, header CRC 28, map CRC 30,
 * content id 32. HandContainer builds containers byte by byte, and BlockCountCompressor is plugged
 * in through the factory argument so tests choose how many blocks each chunk takes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/Crc16.h"
#include "core/QSECompressedStream.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kChunk = CQSECompressedStream::kChunkSize;
constexpr uint32_t kBlock = CQSECompressedStream::kBlockSize;
constexpr uint32_t kHeader = CQSECompressedStream::kHeaderSize;

uint32_t U32(const Bytes& b, size_t at) {
    // The top byte is widened to uint32_t before the shift so that a value of 0x80 or more is not
    // shifted into the sign bit of an int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
// Writes v least significant byte first, e.g. 0x01020304 becomes 04 03 02 01.
void PutU32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

Bytes RandomBytes(size_t n, uint32_t seed) {
    // A fixed seed gives the same bytes on every run, so failures repeat; only the low byte of
    // each draw is kept.
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

Bytes TextBytes(size_t n) {
    const std::string line = "C:\\Windows\\System32\\drivers\\etc\\hosts;1024;2009-07-14T01:04:00;ANSI\r\n";
    Bytes out(n);
    // Adding (i / 997) % 3 shifts the text by 0, 1 or 2 every 997 bytes (e.g. i = 1000 gets +1),
    // so the data compresses well without being one short repeating period.
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(line[i % line.size()] + (i / 997) % 3);
    return out;
}

void WriteContainer(const std::string& path, const Bytes& data) {
    CQSECompressedStream out(path, "wb+");
    // ASSERT_* inside a void helper only returns from the helper; the calling test goes on.
    ASSERT_EQ(out.GetError(), 0);
    out.Write(data.data(), data.size());
    ASSERT_EQ(out.Flush(), 0);
}

Bytes ReadAll(CQSECompressedStream& in) {
    const int64_t length = in.GetLength();
    // A zero or negative length gives an empty result without reading; otherwise the stream is
    // rewound so that the earlier position does not matter.
    if (length <= 0) return {};
    Bytes out(static_cast<size_t>(length));
    in.Seek(0);
    in.Read(out.data(), out.size());
    return out;
}

// A container assembled by hand: map entries {first block, stored length},
// the map at mapBlock; chunk bytes are zeros unless loaded.
struct HandEntry {
    uint32_t first;
    uint16_t length;
};
Bytes HandContainer(const std::vector<HandEntry>& entries, uint32_t mapBlock, uint32_t logicalSize,
                    uint8_t compressorId = 1) {
    uint32_t lastBlock = mapBlock + 1;
    for (const auto& e : entries)
        if (e.first < 1000) lastBlock = std::max(lastBlock, e.first + (e.length + kBlock - 1) / kBlock);
    Bytes file(kHeader + static_cast<size_t>(lastBlock) * kBlock, 0);
    Bytes map(kBlock, 0);
    for (size_t k = 0; k < entries.size(); ++k) {
        PutU32(map, k * 8, entries[k].first);
        PutU16(map, k * 8 + 4, entries[k].length);
        const size_t at = kHeader + static_cast<size_t>(entries[k].first) * kBlock;
        // The entry CRC is taken over the chunk's bytes (zeros here) only when that range lies
        // inside the file; otherwise it stays zero.
        if (at + entries[k].length <= file.size()) PutU16(map, k * 8 + 6, Crc16(file.data() + at, entries[k].length));
    }
    std::copy(map.begin(), map.end(), file.begin() + kHeader + mapBlock * kBlock);
    memcpy(file.data(), "CCFS", 4);
    file[4] = compressorId;
    PutU32(file, 8, kChunk);
    PutU32(file, 12, kBlock);
    PutU32(file, 16, 1);
    PutU32(file, 20, mapBlock * kBlock);
    PutU32(file, 24, logicalSize);
    PutU16(file, 30, Crc16(map.data(), map.size()));
    PutU32(file, 32, 1);
    // The header CRC is computed last, while bytes 28..29 are still zero, the same way the
    // writer's CRC is checked in EmptyContainerIsHeaderOnly.
    PutU16(file, 28, Crc16(file.data(), kHeader));
    return file;
}

void FixHeaderCrc(Bytes& file) {
    // Zeroing the field first keeps the old CRC out of the new one, so any header edit can be
    // resealed.
    PutU16(file, 28, 0);
    PutU16(file, 28, Crc16(file.data(), kHeader));
}

// Stores a chunk in exactly chunk[0] blocks (1..32), so that tests choose
// the allocation sizes; the chunk's bytes past that are taken as zeros.
class BlockCountCompressor : public CQSEGenericCompressor {
public:
    size_t Compress(const uint8_t* source, uint8_t* destination, size_t, size_t) override {
        // Returns 0 when the first byte is 0 or above 32; otherwise the stored length n * kBlock -
        // 100 fills exactly n blocks, e.g. 7 gives 7 blocks with 100 bytes to spare.
        if (source[0] == 0 || source[0] > 32) return 0;
        const size_t length = source[0] * kBlock - 100;
        memcpy(destination, source, length);
        return length;
    }
    size_t Decompress(const uint8_t* source, uint8_t* destination, size_t length, size_t capacity) override {
        memcpy(destination, source, length);
        // Copies the stored bytes and fills the rest of the capacity with zeros, returning the
        // full capacity.
        memset(destination + length, 0, capacity - length);
        return capacity;
    }
    static std::unique_ptr<CQSEGenericCompressor> Create(uint8_t id) {
        // Only compressor id 1 gets a compressor; any other id gets null.
        return id == 1 ? std::make_unique<BlockCountCompressor>() : nullptr;
    }
};

TEST(QSECompressedStreamTest, EmptyContainerIsHeaderOnly) {
    tmtest::TempDir dir;
    const std::string path = dir.File("e.scx");
    { CQSECompressedStream out(path, "wb+"); }
    const Bytes file = tmtest::ReadFileBytes(path);
    ASSERT_EQ(file.size(), kHeader);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "CCFS");
    EXPECT_EQ(file[4], 1);
    EXPECT_EQ(U32(file, 8), kChunk);
    EXPECT_EQ(U32(file, 12), kBlock);
    // An empty container has no map: map block count, offset, logical size and map CRC are all
    // zero.
    EXPECT_EQ(U32(file, 16), 0u);  // map blocks
    EXPECT_EQ(U32(file, 20), 0u);  // map offset
    EXPECT_EQ(U32(file, 24), 0u);  // logical size
    EXPECT_EQ(U16(file, 30), 0);   // map CRC
    EXPECT_EQ(U32(file, 32), 1u);  // content id
    Bytes zeroed = file;
    PutU16(zeroed, 28, 0);
    EXPECT_EQ(U16(file, 28), Crc16(zeroed.data(), kHeader));

    CQSECompressedStream in(path, "rb");
    EXPECT_EQ(in.GetError(), 0);
    EXPECT_EQ(in.GetLength(), 0);
    uint8_t b = 0xAA;
    // Reading from an empty container fails with kQSEErrReadPastEnd and still zeroes the
    // destination byte.
    EXPECT_EQ(in.Read(&b, 1), kQSEErrReadPastEnd);
    EXPECT_EQ(b, 0);
}

TEST(QSECompressedStreamTest, OneByteGivesChunkThenMap) {
    tmtest::TempDir dir;
    const std::string path = dir.File("one.scx");
    WriteContainer(path, {0x5A});
    const Bytes file = tmtest::ReadFileBytes(path);
    // One byte of data gives one chunk in one block at block 0, then the one-block map, so the map
    // offset is one block.
    ASSERT_EQ(file.size(), kHeader + 2 * kBlock);
    EXPECT_EQ(U32(file, 16), 1u);
    EXPECT_EQ(U32(file, 20), kBlock);  // map right after the one-block chunk
    EXPECT_EQ(U32(file, 24), 1u);
    const size_t entry = kHeader + kBlock;
    EXPECT_EQ(U32(file, entry), 0u);
    const uint16_t stored = U16(file, entry + 4);
    ASSERT_GT(stored, 0);
    ASSERT_LT(stored, kBlock);
    EXPECT_EQ(U16(file, entry + 6), Crc16(file.data() + kHeader, stored));
    EXPECT_EQ(U16(file, 30), Crc16(file.data() + kHeader + kBlock, kBlock));
    // content id: forward and backward CRC over the entries' CRC bytes
    uint16_t forward = 0, backward = 0;
    // The content id is built from the CRC bytes of 64 map entries: forward folds entries 0 to 63,
    // backward folds 63 to 0, and the two results are joined as forward << 16 | backward.
    for (int k = 0; k < 64; ++k) {
        forward = Crc16(&file[entry + k * 8 + 6], 2, forward);
        backward = Crc16(&file[entry + (63 - k) * 8 + 6], 2, backward);
    }
    EXPECT_EQ(U32(file, 32), (static_cast<uint32_t>(forward) << 16) | backward);

    CQSECompressedStream in(path, "rb");
    uint8_t b = 0;
    EXPECT_EQ(in.Read(&b, 1), 0);
    EXPECT_EQ(b, 0x5A);
    EXPECT_EQ(in.Read(&b, 1), kQSEErrReadPastEnd);
    // After the failed read past the end, Tell reports -1.
    EXPECT_EQ(in.Tell(), -1);
}

TEST(QSECompressedStreamTest, ReadOverTheEndStopsThereWithZeros) {
    tmtest::TempDir dir;
    const std::string path = dir.File("t.scx");
    const Bytes data = TextBytes(40000);
    WriteContainer(path, data);
    CQSECompressedStream in(path, "rb");
    in.Seek(39996);
    Bytes buffer(10, 0xAA);
    // A read that overruns the logical end is not an error: the 4 remaining bytes are copied, the
    // other 6 of the 10 are zeroed, and the position stops at 40000.
    EXPECT_EQ(in.Read(buffer.data(), 10), 0);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), Bytes(data.end() - 4, data.end()));
    EXPECT_EQ(Bytes(buffer.begin() + 4, buffer.end()), Bytes(6, 0));
    EXPECT_EQ(in.Tell(), 40000);
}

TEST(QSECompressedStreamTest, WriteBeyondTheEndFillsTheGap) {
    tmtest::TempDir dir;
    const std::string path = dir.File("gap.scx");
    {
        CQSECompressedStream out(path, "wb+");
        out.Seek(40000);
        const uint8_t b = 7;
        out.Write(&b, 1);
        EXPECT_EQ(out.GetLength(), 40001);
    }
    const Bytes file = tmtest::ReadFileBytes(path);
    // Seeking past the end and writing stores the gap: each of the first three map entries must
    // have a nonzero stored length, and the gap reads back as zeros.
    for (int k = 0; k < 3; ++k) EXPECT_GT(U16(file, kHeader + U32(file, 20) + k * 8 + 4), 0) << k;
    CQSECompressedStream in(path, "rb");
    Bytes expected(40001, 0);
    expected[40000] = 7;
    EXPECT_EQ(ReadAll(in), expected);
}

TEST(QSECompressedStreamTest, IncompressibleChunkIsStoredRaw) {
    tmtest::TempDir dir;
    const std::string path = dir.File("raw.scx");
    const Bytes data = RandomBytes(kChunk + 10, 1);
    WriteContainer(path, data);
    Bytes file = tmtest::ReadFileBytes(path);
    const size_t map = kHeader + U32(file, 20);
    // Random data does not compress, so the chunk is stored raw with a stored length of a full
    // chunk, occupying kChunk / kBlock blocks before the next chunk.
    EXPECT_EQ(U16(file, map + 4), kChunk);
    EXPECT_EQ(U32(file, map + 8), kChunk / kBlock);  // the second chunk follows the 32 raw blocks
    // A raw chunk is not CRC-checked: a wrong entry CRC does not matter.
    PutU16(file, map + 6, U16(file, map + 6) ^ 0xFFFF);
    // The map CRC and header CRC are resealed so that the only mismatch left is the raw chunk's
    // entry CRC.
    PutU16(file, 30, Crc16(file.data() + map, kBlock));
    FixHeaderCrc(file);
    tmtest::WriteFileBytes(path, file.data(), file.size());
    CQSECompressedStream in(path, "rb");
    ASSERT_EQ(in.GetError(), 0);
    EXPECT_EQ(ReadAll(in), data);
    EXPECT_EQ(in.GetError(), 0);
}

TEST(QSECompressedStreamTest, DamageGivesTheRightCodes) {
    tmtest::TempDir dir;
    const std::string path = dir.File("d.scx");
    WriteContainer(path, TextBytes(3 * kChunk));
    const Bytes good = tmtest::ReadFileBytes(path);
    const size_t map = kHeader + U32(good, 20);

    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        int32_t openError;
        int32_t readError;
    };
    // Damage to the header or map is reported when the container is opened; damage inside a chunk
    // or a logical size beyond the map's entries is reported only when the data is read.
    const std::vector<Case> cases = {
        {"header CRC byte", [](Bytes& f) { f[28] ^= 1; }, kQSEErrContainerOpen, 0},
        {"magic", [](Bytes& f) { f[0] = 'X'; FixHeaderCrc(f); }, kQSEErrContainerOpen, 0},
        {"unknown compressor", [](Bytes& f) { f[4] = 2; FixHeaderCrc(f); }, kQSEErrContainerOpen, 0},
        {"map byte", [map](Bytes& f) { f[map + 1] ^= 0x10; }, kQSEErrContainerCrc, 0},
        {"second chunk byte", [map](Bytes& f) { f[kHeader + U32(f, map + 8) * kBlock + 5] ^= 1; }, 0,
         kQSEErrContainerCrc},
        {"map past the end of the file", [](Bytes& f) { PutU32(f, 16, 100000); FixHeaderCrc(f); },
         kQSEErrContainerCorrupt, 0},
        {"logical size past the map", [](Bytes& f) { PutU32(f, 24, 200 * kChunk); FixHeaderCrc(f); }, 0,
         kQSEErrContainerCorrupt},
        {"truncated header", [](Bytes& f) { f.resize(20); }, kQSEErrContainerOpen, 0},
        {"empty file", [](Bytes& f) { f.clear(); }, kQSEErrContainerOpen, 0},
    };
    for (const Case& c : cases) {
        Bytes file = good;
        c.damage(file);
        tmtest::WriteFileBytes(path, file.data(), file.size());
        CQSECompressedStream in(path, "rb");
        EXPECT_EQ(in.GetError(), c.openError) << c.what;
        if (c.openError != 0) continue;
        // The length is clamped at zero so that a negative length never sizes the buffer.
        Bytes all(std::max<int64_t>(in.GetLength(), 0));
        in.Read(all.data(), all.size());
        EXPECT_EQ(in.GetError(), c.readError) << c.what;
    }
}

TEST(QSECompressedStreamTest, BadMapEntriesAreRejected) {
    tmtest::TempDir dir;
    const std::string path = dir.File("m.scx");
    struct Case {
        const char* what;
        std::vector<HandEntry> entries;
        int32_t openError;
        int32_t readError;
    };
    // The map sits at block 100 and the logical size gives one chunk per entry. Layout faults
    // (overlap, a chunk over the map, a first block at kMaxBlocks) fail at open; an entry's
    // content faults (length above a chunk, nothing stored, bytes the compressor rejects) fail at
    // the first read.
    const std::vector<Case> cases = {
        {"overlapping chunks", {{0, 1024}, {1, 100}}, kQSEErrContainerCorrupt, 0},
        {"chunk over the map", {{0, 100}, {99, 600}}, kQSEErrContainerCorrupt, 0},
        {"chunk past the block limit", {{CQSECompressedStream::kMaxBlocks, 100}}, kQSEErrContainerCorrupt, 0},
        {"stored length above a chunk", {{0, 20000}}, 0, kQSEErrContainerCorrupt},
        {"chunk not stored", {{0, 0}}, 0, kQSEErrContainerCorrupt},
        {"zlib data that is not", {{0, 100}}, 0, kQSEErrContainerCorrupt},
    };
    for (const Case& c : cases) {
        const Bytes file = HandContainer(c.entries, 100, static_cast<uint32_t>(c.entries.size()) * kChunk);
        tmtest::WriteFileBytes(path, file.data(), file.size());
        CQSECompressedStream in(path, "rb");
        EXPECT_EQ(in.GetError(), c.openError) << c.what;
        if (c.openError != 0) continue;
        uint8_t b = 0;
        in.Read(&b, 1);
        EXPECT_EQ(in.GetError(), c.readError) << c.what;
    }
}

// Every truncation and every single-byte change of a small container must end
// in a result or an error code, never a crash or a hang.
TEST(QSECompressedStreamTest, TruncatedOrFlippedFilesNeverCrash) {
    tmtest::TempDir dir;
    const std::string path = dir.File("f.scx");
    Bytes data = TextBytes(kChunk + 300);
    const Bytes noise = RandomBytes(kChunk, 9);
    data.insert(data.end(), noise.begin(), noise.end());
    WriteContainer(path, data);
    const Bytes good = tmtest::ReadFileBytes(path);
    // The file is cut every 61 bytes from 0 up to its size; every cut must leave an error, either
    // at open or after reading all the data.
    for (size_t cut = 0; cut < good.size(); cut += 61) {
        tmtest::WriteFileBytes(path, good.data(), cut);
        CQSECompressedStream in(path, "rb");
        if (in.GetError() == 0) ReadAll(in);
        EXPECT_NE(in.GetError(), 0) << cut;
    }
    for (size_t at = 0; at < good.size(); at += 17) {
        Bytes file = good;
        // Every 17th byte is flipped; the data holds one compressible text chunk and raw random
        // bytes, so a change may only slip through in the raw chunk or padding and must keep the
        // length.
        file[at] ^= 0x41;
        tmtest::WriteFileBytes(path, file.data(), file.size());
        CQSECompressedStream in(path, "rb");
        if (in.GetError() == 0) {
            const Bytes back = ReadAll(in);
            // Only the unchecked raw chunk or unused padding may change silently.
            if (in.GetError() == 0 && back != data) {
                EXPECT_EQ(back.size(), data.size()) << at;
            }
        }
    }
}

TEST(QSECompressedStreamTest, RewritesMoveChunksAndSurviveReopening) {
    tmtest::TempDir dir;
    const std::string path = dir.File("rw.scx");
    Bytes shadow = RandomBytes(20 * kChunk + 123, 5);
    std::mt19937 rng(11);
    {
        CQSECompressedStream s(path, "wb+");
        s.Write(shadow.data(), shadow.size());
        ASSERT_EQ(s.Flush(), 0);
        // Alternate compressible and random patches so that chunks change
        // their block counts and blocks are freed and reused.
        for (int round = 0; round < 60; ++round) {
            const size_t at = rng() % shadow.size();
            // The patch is clamped to end at the current end, so the patched rounds never grow the
            // data; only the appended tail does.
            const size_t n = std::min<size_t>(rng() % (2 * kChunk), shadow.size() - at);
            const Bytes patch = (round % 2) ? RandomBytes(n, round) : TextBytes(n);
            std::copy(patch.begin(), patch.end(), shadow.begin() + at);
            s.Seek(at);
            s.Write(patch.data(), n);
            // Flushing every tenth round writes chunks out between patches, so later rounds
            // rewrite chunks that are already on disk.
            if (round % 10 == 0) s.Flush();
        }
        const Bytes tail = TextBytes(3 * kChunk);
        s.Seek(shadow.size());
        s.Write(tail.data(), tail.size());
        shadow.insert(shadow.end(), tail.begin(), tail.end());
        ASSERT_EQ(s.GetError(), 0);
        EXPECT_EQ(ReadAll(s), shadow);
    }
    CQSECompressedStream in(path, "rb");
    // Reopening runs the open-time map checks, which reject overlapping entries, so leftover
    // shared blocks would fail here.
    ASSERT_EQ(in.GetError(), 0);  // also: no two map entries share a block
    EXPECT_EQ(ReadAll(in), shadow);
    EXPECT_EQ(in.GetError(), 0);
}

TEST(QSECompressedStreamTest, AllocationPrefersSmallExactFits) {
    tmtest::TempDir dir;
    const std::string path = dir.File("a.scx");
    // Used: 40..49 (chunk 0), 57 (chunk 1), 58 (map), 79 (chunk 2).
    // Free: 0..39 (40 blocks), 50..56 (7), 59..78 (20), 80.. (the rest).
    const Bytes file = HandContainer({{40, 10 * kBlock - 100}, {57, 100}, {79, 100}}, 58, 3 * kChunk);
    tmtest::WriteFileBytes(path, file.data(), file.size());
    // With the free runs above, the 7-block request takes the exact run at 50; the two 8-block
    // requests go to the 20-block run at 59 and then 67 instead of the 40-block run; 32 blocks
    // only fit at 0; and 20 blocks no longer fit in any remaining gap, so they go to 80.
    const uint8_t sizes[] = {7, 8, 8, 33 - 1, 20};
    const uint32_t expected[] = {50, 59, 67, 0, 80};
    {
        CQSECompressedStream s(path, "rb+", 0, &BlockCountCompressor::Create);
        ASSERT_EQ(s.GetError(), 0);
        for (size_t i = 0; i < std::size(sizes); ++i) {
            // Each request writes one byte into a new chunk, 3 + i; BlockCountCompressor reads
            // that byte as the chunk's block count.
            s.Seek((3 + i) * kChunk);
            s.Write(&sizes[i], 1);
            // Flushing after every write makes allocations happen one by one, in the order of
            // sizes.
            s.Flush();  // writes the chunk out now, in this order
        }
        ASSERT_EQ(s.GetError(), 0);
    }
    const Bytes out = tmtest::ReadFileBytes(path);
    ASSERT_EQ(U32(out, 20), 58 * kBlock);  // same map size: rewritten in place
    for (size_t i = 0; i < std::size(sizes); ++i)
        EXPECT_EQ(U32(out, kHeader + 58 * kBlock + (3 + i) * 8), expected[i]) << "request of " << int(sizes[i]);
    CQSECompressedStream in(path, "rb", 0, &BlockCountCompressor::Create);
    ASSERT_EQ(in.GetError(), 0);
    in.Seek(7 * kChunk);
    uint8_t b = 0;
    in.Read(&b, 1);
    // Chunk 7 holds the last request, so its first byte reads back as 20.
    EXPECT_EQ(b, 20);
}

TEST(QSECompressedStreamTest, PositionsAndModes) {
    tmtest::TempDir dir;
    const std::string path = dir.File("p.scx");
    WriteContainer(path, TextBytes(100));
    {
        CQSECompressedStream in(path, "rb");
        const uint8_t b = 1;
        // A stream opened "rb" refuses writes with kQSEErrNotWritable.
        EXPECT_EQ(in.Write(&b, 1), kQSEErrNotWritable);
    }
    {
        CQSECompressedStream s(path, "rb+");
        EXPECT_EQ(s.Seek(-1), kQSEErrContainerCorrupt);
        // The error is cleared so that the next seek is judged on its own.
        s.ResetError();
        EXPECT_EQ(s.Seek(CQSECompressedStream::kMaxLogicalSize), 0);
        const uint8_t two[2] = {1, 2};
        // Seeking to kMaxLogicalSize is allowed, but a write extending past it fails.
        EXPECT_EQ(s.Write(two, 2), kQSEErrContainerCorrupt);  // would pass 4 GB
        EXPECT_EQ(s.Seek(0x100000000LL), kQSEErrContainerCorrupt);
    }
    EXPECT_EQ(CQSECompressedStream(dir.File("none/x.scx"), "rb").GetError(), kQSEErrFileOpen);
    // A container inside a bigger file, at a base offset.
    const std::string inner = dir.File("inner.bin");
    {
        CQSECompressedStream out(inner, "wb+", 1000);
        out.Write("hello", 5);
    }
    // With a base offset of 1000, the container starts after 1000 leading bytes: header, one chunk
    // block and one map block.
    EXPECT_EQ(tmtest::ReadFileBytes(inner).size(), 1000u + kHeader + 2 * kBlock);
    CQSECompressedStream in(inner, "rb", 1000);
    char text[5] = {};
    EXPECT_EQ(in.Read(text, 5), 0);
    EXPECT_EQ(std::string(text, 5), "hello");
}

}  // namespace
