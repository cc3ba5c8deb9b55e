/*
 * Tests for Crc16 and the plain file and memory streams: error codes stay set until ResetError,
 * failed reads zero the whole destination, and the little-endian helpers and length-prefixed short
 * strings write the byte layouts checked here and read them back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Crc16.h"
#include "core/QSEFileStream.h"
#include "core/QSEMemoryStream.h"
#include "support/TestSupport.h"

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    // Each int keeps only its low 8 bits.
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

TEST(Crc16Test, CheckValueAndRunningValue) {
    const std::string text = "123456789";
    EXPECT_EQ(Crc16(text.data(), text.size()), 0xBEEF);
    // Continuing a running value gives the same result as one pass.
    const uint16_t part = Crc16(text.data(), 4);
    // Passing an earlier result as the third argument continues the CRC, so two parts give the
    // same value as one pass.
    EXPECT_EQ(Crc16(text.data() + 4, text.size() - 4, part), 0xBEEF);
    // Empty input gives 0, and a single byte 1 gives 1.
    EXPECT_EQ(Crc16(nullptr, 0), 0);
    const uint8_t one = 1;
    EXPECT_EQ(Crc16(&one, 1), 1);  // the byte enters at the low end
}

TEST(QSEFileStreamTest, OpenFailureSetsErrorAndReadsGiveZeros) {
    tmtest::TempDir dir;
    CQSEFileStream stream(dir.File("missing/none.bin"), "rb");
    EXPECT_EQ(stream.GetError(), kQSEErrFileOpen);
    EXPECT_EQ(stream.GetFile(), nullptr);
    std::vector<uint8_t> buffer(8, 0xAA);
    // After a failed open, reads return the open error and zero the buffer, GetLength gives -1 and
    // typed reads give 0.
    EXPECT_EQ(stream.Read(buffer.data(), buffer.size()), kQSEErrFileOpen);
    EXPECT_EQ(buffer, std::vector<uint8_t>(8, 0));
    EXPECT_EQ(stream.GetLength(), -1);
    EXPECT_EQ(stream.ReadUInt32(), 0u);
}

TEST(QSEFileStreamTest, ShortReadAtEndGivesMinus58AndZeros) {
    tmtest::TempDir dir;
    const std::string path = dir.File("f.bin");
    tmtest::WriteFileText(path, "0123456789ABCDEF");
    CQSEFileStream stream(path, "rb");
    ASSERT_EQ(stream.GetError(), 0);
    EXPECT_EQ(stream.GetLength(), 16);
    EXPECT_EQ(stream.Seek(12), 0);
    EXPECT_EQ(stream.Tell(), 12);
    std::vector<uint8_t> buffer(10, 0xAA);
    // Only 4 of the 10 bytes exist after position 12, yet none are copied: the whole buffer is
    // zeroed and kQSEErrShortRead is returned.
    EXPECT_EQ(stream.Read(buffer.data(), buffer.size()), kQSEErrShortRead);
    EXPECT_EQ(buffer, std::vector<uint8_t>(10, 0));
    // Sticky until reset.
    EXPECT_EQ(stream.Seek(0), kQSEErrShortRead);
    // While the error is set, Seek returns it and GetLength gives -1.
    EXPECT_EQ(stream.GetLength(), -1);
    stream.ResetError();
    EXPECT_EQ(stream.Seek(0), 0);
    char c = 0;
    EXPECT_EQ(stream.Read(&c, 1), 0);
    EXPECT_EQ(c, '0');
}

TEST(QSEFileStreamTest, NegativeSeekIsAnError) {
    tmtest::TempDir dir;
    CQSEFileStream stream(dir.File("f.bin"), "wb+");
    ASSERT_EQ(stream.GetError(), 0);
    EXPECT_NE(stream.Seek(-5), 0);
}

TEST(QSEFileStreamTest, WriteThenReadBackValues) {
    tmtest::TempDir dir;
    const std::string path = dir.File("values.bin");
    {
        CQSEFileStream out(path, "wb");
        out.WriteUInt16(0x1234);
        WriteLittleEndian(out, 4, 0xDEADBEEF);
        out.WriteShortString("abc");
        out.WriteZeros(3);
        EXPECT_EQ(out.Flush(), 0);
        // 2 bytes for the u16, 4 for the u32, a length byte plus 3 for "abc", and 3 zeros make 13.
        EXPECT_EQ(out.GetLength(), 2 + 4 + 4 + 3);
    }
    EXPECT_EQ(tmtest::ReadFileBytes(path),
              Bytes({0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE, 3, 'a', 'b', 'c', 0, 0, 0}));
    CQSEFileStream in(path, "rb");
    EXPECT_EQ(in.ReadUInt16(), 0x1234);
    EXPECT_EQ(in.ReadUInt32(), 0xDEADBEEFu);
    EXPECT_EQ(in.ReadShortString(), "abc");
    in.Skip(3);
    EXPECT_EQ(in.GetError(), 0);
    // Skipping past the end sets kQSEErrShortRead, as a short read does.
    in.Skip(1);
    EXPECT_EQ(in.GetError(), kQSEErrShortRead);
}

TEST(QSEMemoryStreamTest, CapacityEdges) {
    CQSEMemoryStream stream(8);
    const std::vector<uint8_t> eight(8, 7);
    EXPECT_EQ(stream.Write(eight.data(), 8), 0);
    EXPECT_EQ(stream.GetLength(), 8);
    const uint8_t one = 1;
    EXPECT_EQ(stream.Write(&one, 1), kQSEErrWriteBeyondCapacity);
    stream.ResetError();
    // A capacity of 8 allows positions 0..7 only; a failed seek leaves the position at 8.
    EXPECT_EQ(stream.Seek(8), kQSEErrSeekBeyondCapacity);
    EXPECT_EQ(stream.Tell(), 8);  // position left as it was
    stream.ResetError();
    EXPECT_EQ(stream.Seek(7), 0);
    EXPECT_EQ(stream.Seek(-1), kQSEErrSeekBeyondCapacity);
}

TEST(QSEMemoryStreamTest, ReadPastDataCopiesNothing) {
    CQSEMemoryStream stream(16);
    stream.Write("hello", 5);
    stream.Seek(0);
    std::vector<uint8_t> buffer(6, 0xAA);
    // Asking for 6 of 5 bytes fails, zeroes all 6, and leaves the position at 0.
    EXPECT_EQ(stream.Read(buffer.data(), 6), kQSEErrReadBeyondData);
    EXPECT_EQ(buffer, std::vector<uint8_t>(6, 0));
    EXPECT_EQ(stream.Tell(), 0);
    stream.ResetError();
    EXPECT_EQ(stream.Read(buffer.data(), 5), 0);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 5), "hello");
}

// Rewinding and rewriting must not push the length past the data (or the
// capacity), else a read would run off the buffer.
TEST(QSEMemoryStreamTest, RewriteAfterRewindKeepsLengthWithinCapacity) {
    CQSEMemoryStream stream(8);
    const std::vector<uint8_t> eight(8, 1);
    stream.Write(eight.data(), 8);
    stream.Seek(0);
    stream.Write(eight.data(), 8);
    EXPECT_EQ(stream.GetError(), 0);
    EXPECT_EQ(stream.GetLength(), 8);
    stream.Seek(0);
    stream.Write(eight.data(), 3);
    // The length stays the highest end written, 8, not the end of the last write; so a read of 6
    // at position 3 would need 9 bytes and fails.
    EXPECT_EQ(stream.GetLength(), 8);
    std::vector<uint8_t> rest(6);
    EXPECT_EQ(stream.Read(rest.data(), 6), kQSEErrReadBeyondData);
}

TEST(QSEMemoryStreamTest, ShortStringIsCutAt255) {
    CQSEMemoryStream stream(512);
    const std::string text(300, 'x');
    stream.WriteShortString(text);
    // 300 characters are cut to 255, after a length byte of 255, giving 256 bytes.
    EXPECT_EQ(stream.GetLength(), 256);
    EXPECT_EQ(stream.GetBuffer()[0], 255);
    stream.Seek(0);
    EXPECT_EQ(stream.ReadShortString(), std::string(255, 'x'));
    stream.Seek(0);
    // An empty string writes only a zero length byte.
    stream.WriteShortString("");
    stream.Seek(0);
    EXPECT_EQ(stream.ReadShortString(), "");
}

TEST(QSEMemoryStreamTest, LittleEndianWidths) {
    struct Case {
        int n;
        uint32_t value;
        std::vector<uint8_t> bytes;
        uint32_t readBack;
    };
    // Width 1 keeps the low byte, width 0 writes nothing and reads 0, and width 6 pads two zero
    // bytes after the 4 value bytes.
    const Case cases[] = {
        {3, 0x00ABCDEF, Bytes({0xEF, 0xCD, 0xAB}), 0x00ABCDEF},
        {1, 0x1234, Bytes({0x34}), 0x34},
        {4, 0x80000001, Bytes({0x01, 0, 0, 0x80}), 0x80000001},
        {0, 0xFFFF, {}, 0},
        {6, 0x01020304, Bytes({4, 3, 2, 1, 0, 0}), 0x01020304},
    };
    for (const Case& c : cases) {
        CQSEMemoryStream stream(16);
        WriteLittleEndian(stream, c.n, c.value);
        ASSERT_EQ(stream.GetLength(), static_cast<int64_t>(c.bytes.size())) << c.n;
        EXPECT_EQ(std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + c.bytes.size()), c.bytes) << c.n;
        stream.Seek(0);
        EXPECT_EQ(ReadLittleEndian(stream, c.n), c.readBack) << c.n;
    }
}

TEST(QSEMemoryStreamTest, CopyFromStopsAtSourceError) {
    CQSEMemoryStream source(4096);
    std::vector<uint8_t> data(3000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    source.Write(data.data(), data.size());
    source.Seek(0);
    CQSEMemoryStream target(4096);
    target.CopyFrom(source, 2500);
    EXPECT_EQ(source.GetError(), 0);
    EXPECT_EQ(target.GetLength(), 2500);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 2500, target.GetBuffer()));
    // Only 500 bytes remain in the source, so the source gets kQSEErrReadBeyondData while the
    // target's error stays 0.
    target.CopyFrom(source, 1000);  // only 500 left
    EXPECT_EQ(source.GetError(), kQSEErrReadBeyondData);
    EXPECT_EQ(target.GetError(), 0);
}

}  // namespace
