// The trailer search and item extraction on synthetic data files.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <vector>

#include "app/config/ParamTail.h"
#include "core/DataFile.h"
#include "core/QSEFileStream.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Append32(Bytes& b, uint32_t v) {
    b.resize(b.size() + 4);
    Put32(b, b.size() - 4, v);
}

Bytes Gzip(const std::string& content, const char* fname) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    gz_header header{};
    header.name = reinterpret_cast<Bytef*>(const_cast<char*>(fname ? fname : ""));
    if (fname) deflateSetHeader(&z, &header);
    Bytes out(deflateBound(&z, content.size()) + 64);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    z.avail_in = static_cast<uInt>(content.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

enum class Kind { NotPe, Pe32, Pe32Plus };

struct DataFileSpec {
    Kind kind = Kind::Pe32;
    bool signedFile = false;
    uint32_t padding = 0;          // bytes between trailer and certificate table
    uint32_t certOffsetOverride = 0;  // when non-zero, written as the table offset
};

const std::string kDefinitions = "13,C00001,0,\"enumBool\",\"Yes/No\",0=\"No\"|1=\"Yes\"\n";
const std::string kDriver(3000, 'D');

// An image of 512 bytes, the records, the trailer, padding and a certificate table.
Bytes MakeDataFile(const DataFileSpec& spec, uint32_t* trailerAt = nullptr) {
    Bytes file(512, 0);
    const size_t pe = 128;
    size_t securityEntry = 0;
    if (spec.kind != Kind::NotPe) {
        file[0] = 'M';
        file[1] = 'Z';
        Put32(file, 60, pe);
        Put32(file, pe, 0x00004550);
        size_t opt = pe + 24;
        bool plus = spec.kind == Kind::Pe32Plus;
        Put16(file, opt, plus ? 0x20B : 0x10B);
        size_t dirs = opt + (plus ? 112 : 96);
        Put32(file, dirs - 4, 16);
        securityEntry = dirs + 4 * 8;
    }
    const std::string config = "<configurationdata type=\"shell\"></configurationdata>";
    std::vector<Bytes> records = {Gzip(config, nullptr), Bytes{'*', '*'}, Bytes{'*', '*'}, Bytes{'*', '*'},
                                  Gzip(kDriver, "MORVIK.SYS"), Gzip(kDefinitions, "vscandef.txt")};
    std::vector<uint32_t> offsets;
    for (const Bytes& r : records) {
        offsets.push_back(static_cast<uint32_t>(file.size()));
        Append32(file, static_cast<uint32_t>(r.size()));
        file.insert(file.end(), r.begin(), r.end());
    }
    if (trailerAt) *trailerAt = static_cast<uint32_t>(file.size());
    file.insert(file.end(), {9, 3, 2});
    Append32(file, CParamTail::kMagic);
    Append32(file, offsets[0]);
    Append32(file, 0);
    Append32(file, 5);
    for (int i = 1; i <= 8; ++i) Append32(file, i < 6 ? offsets[i] : 0);
    Append32(file, 0);
    if (spec.signedFile) {
        file.resize(file.size() + spec.padding, 0);
        uint32_t table = static_cast<uint32_t>(file.size());
        file.resize(file.size() + 64, 0xCC);
        if (securityEntry) {
            Put32(file, securityEntry, spec.certOffsetOverride ? spec.certOffsetOverride : table);
            Put32(file, securityEntry + 4, 64);
        }
    }
    return file;
}

struct TailCase {
    const char* name;
    DataFileSpec spec;
    bool found;
};

TEST(ParamTail, FoundAtTheRightPlace) {
    const TailCase cases[] = {
        {"unsigned PE32", {Kind::Pe32, false, 0, 0}, true},
        {"unsigned PE32+", {Kind::Pe32Plus, false, 0, 0}, true},
        {"not a PE file", {Kind::NotPe, false, 0, 0}, true},
        {"signed PE32, no padding", {Kind::Pe32, true, 0, 0}, true},
        {"signed PE32, 7 bytes", {Kind::Pe32, true, 7, 0}, true},
        {"signed PE32+, 14 bytes", {Kind::Pe32Plus, true, 14, 0}, true},
        {"signed PE32, 15 bytes", {Kind::Pe32, true, 15, 0}, false},
        {"signed, table offset below 72", {Kind::Pe32, true, 0, 40}, false},
        {"signed, table offset past the end", {Kind::Pe32, true, 0, 0x7FFFFFFF}, false},
    };
    tmtest::TempDir dir;
    for (const TailCase& c : cases) {
        uint32_t trailerAt = 0;
        Bytes bytes = MakeDataFile(c.spec, &trailerAt);
        std::string path = dir.File("data.bin");
        tmtest::WriteFileBytes(path, bytes.data(), bytes.size());
        CQSEFileStream stream(path, "rb");
        CParamTail tail;
        EXPECT_EQ(tail.Read(stream), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(tail.m_ItemCountField, 5u) << c.name;
            EXPECT_EQ(FindParamTailOffset(stream), trailerAt) << c.name;
        }
    }
}

TEST(ParamTail, ShortOrGarbageFilesFailCleanly) {
    tmtest::TempDir dir;
    for (size_t size : {0u, 10u, 54u, 55u, 64u, 300u}) {
        Bytes bytes(size, 0xAB);
        if (size >= 64) {
            bytes[0] = 'M';
            bytes[1] = 'Z';
            Put32(bytes, 60, 0xFFFFFFF0u);
        }
        std::string path = dir.File("junk.bin");
        tmtest::WriteFileBytes(path, bytes.data(), bytes.size());
        CQSEFileStream stream(path, "rb");
        CParamTail tail;
        EXPECT_FALSE(tail.Read(stream)) << size;
    }
}

class DataFileTest : public ::testing::Test {
protected:
    void Load(const DataFileSpec& spec) {
        Bytes bytes = MakeDataFile(spec);
        m_Path = m_Dir.File("data.bin");
        tmtest::WriteFileBytes(m_Path, bytes.data(), bytes.size());
        CQSEFileStream stream(m_Path, "rb");
        ASSERT_TRUE(m_Tail.Read(stream));
    }
    tmtest::TempDir m_Dir;
    std::string m_Path;
    CParamTail m_Tail;
};

TEST_F(DataFileTest, ExtractsGzipItemsExactly) {
    for (Kind kind : {Kind::Pe32, Kind::Pe32Plus}) {
        for (bool signedFile : {false, true}) {
            Load({kind, signedFile, 5, 0});
            auto extract = [&](int32_t item, const std::string& target, bool gzip) {
                return CDataFile::ExtractItem(m_Path, &m_Tail, item, target, gzip);
            };
            std::string target = m_Dir.File("out.txt");
            ASSERT_EQ(extract(5, target, true), 0);
            EXPECT_EQ(tmtest::ReadFileText(target), kDefinitions);
            ASSERT_EQ(extract(4, target, true), 0);
            EXPECT_EQ(tmtest::ReadFileText(target), kDriver);
            ASSERT_EQ(extract(1, target, false), 0);
            EXPECT_EQ(tmtest::ReadFileText(target), "**");
        }
    }
}

TEST_F(DataFileTest, BadOffsetsGiveMinusOne) {
    Load({});
    std::string target = m_Dir.File("out.txt");
    struct Case {
        int32_t item;
        uint32_t offset;
    } const cases[] = {{6, 0}, {0, 0}, {9, 0}, {5, 0x7FFFFFF0u}, {5, 0}};
    for (const Case& c : cases) {
        CParamTail tail = m_Tail;
        if (c.item >= 1 && c.item <= 8) tail.m_ItemOffsets[c.item - 1] = c.offset;
        EXPECT_EQ(CDataFile::ExtractItem(m_Path, &tail, c.item, target, true), -1) << c.item;
    }
    // A record length that runs past the end of the file.
    CParamTail tail = m_Tail;
    Bytes bytes = tmtest::ReadFileBytes(m_Path);
    Put32(bytes, tail.m_ItemOffsets[4], 0x00FFFFFF);
    tmtest::WriteFileBytes(m_Path, bytes.data(), bytes.size());
    EXPECT_EQ(CDataFile::ExtractItem(m_Path, &tail, 5, target, true), -1);
    EXPECT_EQ(CDataFile::ExtractItem(m_Dir.File("missing.bin"), &tail, 5, target, true), -1);
}

TEST_F(DataFileTest, CorruptMemberGivesShortFileAndOne) {
    Load({});
    Bytes bytes = tmtest::ReadFileBytes(m_Path);
    bytes[m_Tail.m_ItemOffsets[3] + 4] ^= 0xFF;  // gzip magic of the driver item
    tmtest::WriteFileBytes(m_Path, bytes.data(), bytes.size());
    std::string target = m_Dir.File("out.txt");
    EXPECT_EQ(CDataFile::ExtractItem(m_Path, &m_Tail, 4, target, true), 1);
    EXPECT_LT(tmtest::ReadFileBytes(target).size(), kDriver.size());
}

TEST_F(DataFileTest, LargerIsizeThanMemberStopsAtMemberEnd) {
    Load({});
    Bytes bytes = tmtest::ReadFileBytes(m_Path);
    uint32_t offset = m_Tail.m_ItemOffsets[4];
    uint32_t length = bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) | (bytes[offset + 3] << 24);
    Put32(bytes, offset + length, 0x7FFFFFFF);  // ISIZE claims 2 GB
    tmtest::WriteFileBytes(m_Path, bytes.data(), bytes.size());
    std::string target = m_Dir.File("out.txt");
    EXPECT_EQ(CDataFile::ExtractItem(m_Path, &m_Tail, 5, target, true), 1);
    EXPECT_EQ(tmtest::ReadFileText(target), kDefinitions);
}

}  // namespace
