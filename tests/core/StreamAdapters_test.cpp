#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include <wx/log.h>

#include "core/FileCompressInputStream.h"
#include "core/FileCompressOutputStream.h"
#include "core/GZipFileInputStream.h"
#include "core/GZipFileOutputStream.h"
#include "core/ScanLogger.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(size_t n) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((i * 31) ^ (i >> 8));
    return out;
}

Bytes ReadN(wxInputStream& in, size_t n) {
    Bytes out(n);
    in.Read(out.data(), n);
    out.resize(in.LastRead());
    return out;
}

TEST(FileCompressStreamTest, WriteThenReadAndSeek) {
    tmtest::TempDir dir;
    const std::string path = dir.File("s.scx");
    const Bytes data = Pattern(100);
    {
        CFileCompressOutputStream out(path);
        ASSERT_TRUE(out.IsOk());
        EXPECT_GE(out.GetFileDescriptor(), 0);
        out.Write(data.data(), 60);
        EXPECT_EQ(out.LastWrite(), 60u);
        out.Write(data.data() + 60, 40);
        EXPECT_EQ(out.TellO(), 100);
        EXPECT_TRUE(out.Close());
    }
    CFileCompressInputStream in(path);
    ASSERT_TRUE(in.IsOk());
    EXPECT_EQ(in.SeekI(-10, wxFromEnd), 90);
    EXPECT_EQ(ReadN(in, 10), Bytes(data.begin() + 90, data.end()));
    EXPECT_EQ(in.SeekI(20, wxFromStart), 20);
    EXPECT_EQ(in.SeekI(5, wxFromCurrent), 25);
    // A read over the end returns what is there and then reports EOF.
    EXPECT_EQ(ReadN(in, 200), Bytes(data.begin() + 25, data.end()));
    EXPECT_TRUE(in.Eof());
    // Seeking back after EOF works, as on any wx stream.
    EXPECT_EQ(in.SeekI(0), 0);
    EXPECT_EQ(ReadN(in, 100), data);
}

TEST(FileCompressStreamTest, FailedOpenGivesNothing) {
    wxLogNull quiet;
    tmtest::TempDir dir;
    CFileCompressOutputStream out(dir.File("no/such/dir.scx"));
    EXPECT_FALSE(out.IsOk());
    EXPECT_EQ(out.GetFileDescriptor(), -1);
    out.Write("abc", 3);
    EXPECT_EQ(out.LastWrite(), 0u);
    EXPECT_EQ(out.TellO(), wxInvalidOffset);
    EXPECT_FALSE(out.Close());

    tmtest::WriteFileText(dir.File("plain.txt"), "not a container at all, just text");
    for (const std::string& name : {dir.File("missing.scx"), dir.File("plain.txt")}) {
        CFileCompressInputStream in(name);
        EXPECT_FALSE(in.IsOk()) << name;
        char buffer[4];
        in.Read(buffer, 4);
        EXPECT_EQ(in.LastRead(), 0u);
        EXPECT_EQ(in.TellI(), wxInvalidOffset);
        EXPECT_EQ(in.SeekI(0), wxInvalidOffset);
    }
}

TEST(GZipFileStreamTest, HeaderCarriesNameTextFlagTimeAndOs) {
    tmtest::TempDir dir;
    const std::string path = dir.File("PC1.xsf");
    const time_t before = time(nullptr);
    {
        CGZipFileOutputStream out(path, "PC1.xml");
        ASSERT_TRUE(out.IsOk());
        out.Write("<a/>\r\n", 6);
    }
    const Bytes file = tmtest::ReadFileBytes(path);
    ASSERT_GT(file.size(), 20u);
    EXPECT_EQ(file[0], 0x1F);
    EXPECT_EQ(file[1], 0x8B);
    EXPECT_EQ(file[2], 8);
    EXPECT_EQ(file[3], 0x01 | 0x08);  // FTEXT | FNAME
    const uint32_t mtime = file[4] | (file[5] << 8) | (file[6] << 16) | (static_cast<uint32_t>(file[7]) << 24);
    EXPECT_GE(mtime, static_cast<uint32_t>(before));
    EXPECT_LE(mtime, static_cast<uint32_t>(time(nullptr)));
    EXPECT_EQ(file[9], 0);  // OS byte
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[10]), 8), std::string("PC1.xml\0", 8));

    CGZipFileInputStream in(path);
    EXPECT_TRUE(in.IsOk());
    EXPECT_EQ(ReadN(in, 100), Bytes({'<', 'a', '/', '>', '\r', '\n'}));
}

TEST(GZipFileStreamTest, EmptyNameKeepsDefaultHeaderAndEmptyData) {
    tmtest::TempDir dir;
    const std::string path = dir.File("e.gz");
    { CGZipFileOutputStream out(path, ""); }
    const Bytes file = tmtest::ReadFileBytes(path);
    ASSERT_GE(file.size(), 18u);
    EXPECT_EQ(file[3] & 0x08, 0);
    CGZipFileInputStream in(path);
    EXPECT_TRUE(in.IsOk());
    EXPECT_TRUE(ReadN(in, 10).empty());
}

// Damaged (here: cut short) data inside a scanned file is a fact about that file: one warning
// naming it, never the framework's error line (which would fail the run), whether reading or
// seeking meets the damage, and however many streams read the file.
TEST(GZipFileStreamTest, DamagedDataEndsWithOneWarningPerFile) {
    tmtest::TempDir dir;
    const std::string readPath = dir.File("d.gz");
    const std::string seekPath = dir.File("e.gz");
    Bytes data;  // text that deflates to coded blocks, where damage shows at once
    for (int i = 0; data.size() < 300000; ++i) {
        const std::string line = "line " + std::to_string(i * 7919 % 100003) + " of the text\n";
        data.insert(data.end(), line.begin(), line.end());
    }
    {
        CGZipFileOutputStream out(readPath, "d");
        out.Write(data.data(), data.size());
        EXPECT_TRUE(out.Close());
    }
    Bytes file = tmtest::ReadFileBytes(readPath);
    file.resize(file.size() / 2);  // cut short: its deflate data ends in the middle
    for (const std::string& path : {readPath, seekPath}) tmtest::WriteFileBytes(path, file.data(), file.size());

    FILE* console = tmpfile();
    CScanLogger* logger = StartLogging(false, console);
    for (const std::string& path : {readPath, seekPath, readPath, seekPath}) {
        CGZipFileInputStream in(path);
        if (path == seekPath) {
            EXPECT_EQ(in.SeekI(static_cast<wxFileOffset>(data.size() + 10)), wxInvalidOffset);
        } else {
            Bytes got(data.size() + 10);
            in.Read(got.data(), got.size());
            EXPECT_LE(in.LastRead(), data.size());
        }
        EXPECT_EQ(in.GetLastError(), wxSTREAM_READ_ERROR);
        in.Read(file.data(), 100);  // a second read after the damage says nothing more
    }
    const std::string log = logger->BufferedText();
    StopLogging();
    fclose(console);
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    for (const std::string& path : {readPath, seekPath}) {
        const std::string warning = "Warning: CGZipFileInputStream: " + path + ": damaged compressed data";
        const size_t first = log.find(warning);
        ASSERT_NE(first, std::string::npos) << log;
        EXPECT_EQ(log.find(warning, first + 1), std::string::npos) << log;
    }
}

TEST(GZipFileStreamTest, SeekingForwardAndBack) {
    tmtest::TempDir dir;
    const std::string path = dir.File("s.gz");
    const Bytes data = Pattern(300000);
    {
        CGZipFileOutputStream out(path, "s");
        out.Write(data.data(), data.size());
        EXPECT_TRUE(out.Close());
    }
    CGZipFileInputStream in(path);
    EXPECT_EQ(in.SeekI(100), 100);
    EXPECT_EQ(in.SeekI(50), 50);
    EXPECT_EQ(ReadN(in, 1000), Bytes(data.begin() + 50, data.begin() + 1050));
    EXPECT_EQ(in.SeekI(200000, wxFromCurrent), 201050);
    EXPECT_EQ(in.TellI(), 201050);
    EXPECT_EQ(ReadN(in, 10), Bytes(data.begin() + 201050, data.begin() + 201060));
    EXPECT_EQ(in.SeekI(-10, wxFromEnd), wxInvalidOffset);
    EXPECT_EQ(in.SeekI(-5, wxFromCurrent), 201055);
    // Past the end: stops at the end and reports failure.
    EXPECT_EQ(in.SeekI(400000), wxInvalidOffset);
    // Back from there starts again.
    EXPECT_EQ(in.SeekI(7), 7);
    EXPECT_EQ(ReadN(in, 3), Bytes(data.begin() + 7, data.begin() + 10));
}

TEST(GZipFileStreamTest, ZlibDataIsReadToo) {
    tmtest::TempDir dir;
    const std::string path = dir.File("z.bin");
    {
        wxFileOutputStream file(path);
        wxZlibOutputStream zlib(file, -1, wxZLIB_ZLIB);
        zlib.Write("zlib data", 9);
    }
    CGZipFileInputStream in(path);
    EXPECT_EQ(ReadN(in, 20), Bytes({'z', 'l', 'i', 'b', ' ', 'd', 'a', 't', 'a'}));
}

TEST(GZipFileStreamTest, BadFilesEndInErrorsNotHangs) {
    wxLogNull quiet;
    tmtest::TempDir dir;
    const std::string good = dir.File("g.gz");
    {
        CGZipFileOutputStream out(good, "g");
        const Bytes data = Pattern(50000);
        out.Write(data.data(), data.size());
    }
    const Bytes file = tmtest::ReadFileBytes(good);
    {
        CGZipFileInputStream missing(dir.File("missing.gz"));
        EXPECT_FALSE(missing.IsOk());
        EXPECT_TRUE(ReadN(missing, 10).empty());
        EXPECT_EQ(missing.SeekI(5), wxInvalidOffset);
    }
    const std::string bad = dir.File("b.gz");
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes flipped = file;
    flipped[file.size() / 2] ^= 0xFF;
    const std::vector<Case> cases = {
        {"not gzip", Bytes(100, 'x')},
        {"truncated in the data", Bytes(file.begin(), file.begin() + file.size() / 2)},
        {"truncated header", Bytes(file.begin(), file.begin() + 5)},
        {"damaged data", flipped},
        {"no trailer", Bytes(file.begin(), file.end() - 8)},
    };
    for (const Case& c : cases) {
        tmtest::WriteFileBytes(bad, c.bytes.data(), c.bytes.size());
        CGZipFileInputStream in(bad);
        Bytes all;
        char buffer[4096];
        for (int guard = 0; guard < 1000 && in.IsOk(); ++guard) {
            in.Read(buffer, sizeof buffer);
            all.insert(all.end(), buffer, buffer + in.LastRead());
        }
        EXPECT_FALSE(in.IsOk()) << c.what;
        EXPECT_NE(in.GetLastError(), wxSTREAM_EOF) << c.what;
    }
}

}  // namespace
