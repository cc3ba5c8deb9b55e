#include "app/delivery/DeltaScanWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <wx/log.h>
#include <zlib.h>

#include "app/delivery/DeltaDecoder.h"
#include "app/scanfile/ScanLikeXml.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

void WriteGzip(const std::string& path, const std::string& text) {
    gzFile f = gzopen(path.c_str(), "wb9");
    ASSERT_NE(f, nullptr);
    if (!text.empty()) {
        ASSERT_EQ(gzwrite(f, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
    }
    ASSERT_EQ(gzclose(f), Z_OK);
}

uint32_t Le16(const Bytes& b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t Le32(const Bytes& b, size_t at) { return Le16(b, at) | (Le16(b, at + 2) << 16); }

// Bit-by-bit CRC-16 with the format's update: the byte enters at the low end
// after the register has been shifted through the polynomial.
uint16_t SlowCrc16(const uint8_t* p, size_t n) {
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        uint32_t reg = crc & 0xFF00;
        for (int bit = 0; bit < 8; ++bit) reg = (reg & 0x8000) ? (reg << 1) ^ 0x1021 : reg << 1;
        crc = ((crc << 8) ^ reg ^ p[i]) & 0xFFFF;
    }
    return static_cast<uint16_t>(crc);
}

uint32_t Crc32(const std::string& s) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

struct ParsedDelta {
    std::string error;
    Bytes stream;
    std::vector<uint32_t> blockLengths;
};

// Checks the header and block CRCs and joins the blocks.
ParsedDelta ParseDelta(const Bytes& file) {
    ParsedDelta p;
    if (file.size() < 48) {
        p.error = "short header";
        return p;
    }
    Bytes header(file.begin(), file.begin() + 48);
    const uint32_t stored = Le16(header, 6);
    header[6] = header[7] = 0;
    if (SlowCrc16(header.data(), 48) != stored) p.error = "header CRC";
    for (size_t at = 48; at < file.size() && p.error.empty();) {
        if (file.size() - at < 4) {
            p.error = "short block header";
            break;
        }
        const uint32_t crc = Le16(file, at), len = Le16(file, at + 2);
        if (len == 0 || len > 16384 || file.size() - at - 4 < len) {
            p.error = "bad block length";
            break;
        }
        if (SlowCrc16(file.data() + at + 4, len) != crc) p.error = "block CRC";
        p.stream.insert(p.stream.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                        file.begin() + static_cast<std::ptrdiff_t>(at + 4 + len));
        p.blockLengths.push_back(len);
        at += 4 + len;
    }
    return p;
}

TEST(DeltaScanWriter, Crc16CheckValue) {
    const char* check = "123456789";
    EXPECT_EQ(SlowCrc16(reinterpret_cast<const uint8_t*>(check), 9), 0xBEEF);
}

struct WriterCase {
    const char* name;
    std::string oldXml;
    std::string newXml;
};

TEST(DeltaScanWriter, WritesDecodableDeltaFiles) {
    const scanxml::Document doc = scanxml::Generate(60, 300000);
    const std::string base = doc.Text();
    const std::vector<WriterCase> cases = {
        {"identical", base, base},
        {"1 % changed", base, scanxml::Edit(doc, 61, 1.0).Text()},
        {"10 % changed", base, scanxml::Edit(doc, 62, 10.0).Text()},
        {"empty previous scan", "", base},
        {"empty new scan", base, ""},
        {"unrelated scans", scanxml::Generate(63, 50000).Text(), scanxml::Generate(64, 120000).Text()},
    };
    tmtest::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string oldPath = dir.File("oldscan$.xsf"), newPath = dir.File("PC1.xsf"), deltaPath = dir.File("PC1.dsf");
        WriteGzip(oldPath, c.oldXml);
        WriteGzip(newPath, c.newXml);
        {
            CDeltaScanWriter writer(oldPath, newPath, deltaPath);
            ASSERT_EQ(writer.GetErrorText(), "");
            ASSERT_TRUE(writer.Write()) << writer.GetErrorText();
            EXPECT_EQ(writer.GetErrorText(), "");
        }
        const Bytes file = tmtest::ReadFileBytes(deltaPath);
        ASSERT_GE(file.size(), 48u);
        EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "CDSF");
        EXPECT_EQ(file[4], 1);
        EXPECT_EQ(file[5], 1);
        EXPECT_EQ(Le32(file, 8), Crc32(c.oldXml));
        EXPECT_EQ(Le32(file, 12), Crc32(c.newXml));
        EXPECT_EQ(Le32(file, 16), c.oldXml.size());
        EXPECT_EQ(Le32(file, 20), c.newXml.size());
        for (size_t i = 24; i < 48; ++i) EXPECT_EQ(file[i], 0) << i;

        const ParsedDelta parsed = ParseDelta(file);
        ASSERT_EQ(parsed.error, "");
        ASSERT_FALSE(parsed.blockLengths.empty());
        for (size_t i = 0; i + 1 < parsed.blockLengths.size(); ++i) EXPECT_EQ(parsed.blockLengths[i], 16384u);
        const Bytes oldBytes(c.oldXml.begin(), c.oldXml.end());
        Bytes out;
        const auto r = deltadec::Decode(oldBytes, parsed.stream, out);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(out == Bytes(c.newXml.begin(), c.newXml.end()));
    }
}

TEST(DeltaScanWriter, CutsLongOutputIntoFullBlocks) {
    // Random bytes do not compress: the output is a little over 40000 bytes.
    scanxml::Random rng(70);
    std::string noise(40000, '\0');
    for (char& ch : noise) ch = static_cast<char>(rng.Next() >> 32);
    tmtest::TempDir dir;
    WriteGzip(dir.File("a.xsf"), "<a/>");
    WriteGzip(dir.File("b.xsf"), noise);
    CDeltaScanWriter writer(dir.File("a.xsf"), dir.File("b.xsf"), dir.File("b.dsf"));
    ASSERT_TRUE(writer.Write()) << writer.GetErrorText();
    const ParsedDelta parsed = ParseDelta(tmtest::ReadFileBytes(dir.File("b.dsf")));
    ASSERT_EQ(parsed.error, "");
    ASSERT_EQ(parsed.blockLengths.size(), 3u);
    EXPECT_EQ(parsed.blockLengths[0], 16384u);
    EXPECT_EQ(parsed.blockLengths[1], 16384u);
    EXPECT_EQ(parsed.blockLengths[2], parsed.stream.size() - 32768u);
}

TEST(DeltaScanWriter, RefusesOtherExtensions) {
    struct Case {
        const char* oldPath;
        const char* newPath;
        const char* text;
    };
    const Case cases[] = {
        {"C:\\scans\\oldscan$.XSF", "PC1.xsf", "Unsupported file extension C:\\scans\\oldscan$.XSF. Must be .xsf"},
        {"oldscan$.xsf", "PC1.xml", "Unsupported file extension PC1.xml. Must be .xsf"},
        {"old.xsf.gz", "new.gz", "Unsupported file extension old.xsf.gz. Must be .xsf"},
    };
    for (const auto& c : cases) {
        CDeltaScanWriter writer(c.oldPath, c.newPath, "x.dsf");
        EXPECT_EQ(writer.GetErrorText(), c.text);
        EXPECT_FALSE(writer.Write());
    }
}

TEST(DeltaScanWriter, ReportsFilesItCannotOpenOrCreate) {
    wxLogNull quiet;  // the framework's own complaints would open message boxes on Windows
    tmtest::TempDir dir;
    const std::string good = dir.File("good.xsf"), missing = dir.File("missing.xsf");
    WriteGzip(good, "<scan/>");
    {
        CDeltaScanWriter writer(missing, good, dir.File("d.dsf"));
        EXPECT_FALSE(writer.Write());
        EXPECT_EQ(writer.GetErrorText(), "Cannot open XSF file " + missing + " for processing");
    }
    {
        CDeltaScanWriter writer(good, missing, dir.File("d.dsf"));
        EXPECT_FALSE(writer.Write());
        EXPECT_EQ(writer.GetErrorText(), "Cannot open XSF file " + missing + " for processing");
    }
    {
        const std::string bad = dir.File("no-such-folder/d.dsf");
        CDeltaScanWriter writer(good, good, bad);
        EXPECT_FALSE(writer.Write());
        EXPECT_EQ(writer.GetErrorText(), "Cannot create XSF file " + bad);
    }
}

// A scan that ends before its trailer's size, or whose XML is not what the
// trailer says, must not give a delta.
TEST(DeltaScanWriter, DamagedScansGiveNoDelta) {
    wxLogNull quiet;
    const std::string xml = scanxml::Generate(80, 200000).Text();
    tmtest::TempDir dir;
    const std::string ref = dir.File("oldscan$.xsf");
    WriteGzip(ref, xml);
    const Bytes good = [&] {
        WriteGzip(dir.File("tmp.xsf"), xml + "<extra/>");
        return tmtest::ReadFileBytes(dir.File("tmp.xsf"));
    }();
    auto withTrailerSize = [](Bytes b, uint32_t size) {
        for (int i = 0; i < 4; ++i) b[b.size() - 4 + i] = static_cast<uint8_t>(size >> (8 * i));
        return b;
    };
    auto withTrailerCrc = [](Bytes b) {
        b[b.size() - 8] ^= 0x55;
        return b;
    };
    struct Case {
        const char* name;
        Bytes file;
    };
    const uint32_t size = static_cast<uint32_t>(xml.size() + 8);
    const Case cases[] = {
        {"cut in half", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
        {"trailer size too large", withTrailerSize(good, size + 1000)},
        {"trailer size too small", withTrailerSize(good, size - 1000)},
        {"trailer CRC wrong", withTrailerCrc(good)},
        {"only a header", Bytes(good.begin(), good.begin() + 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool damagedIsNew : {true, false}) {
            const std::string damaged = dir.File("damaged.xsf");
            tmtest::WriteFileBytes(damaged, c.file.data(), c.file.size());
            const std::string oldPath = damagedIsNew ? ref : damaged;
            const std::string newPath = damagedIsNew ? damaged : ref;
            CDeltaScanWriter writer(oldPath, newPath, dir.File("d.dsf"));
            EXPECT_FALSE(writer.Write()) << (damagedIsNew ? "new" : "old");
            EXPECT_EQ(writer.GetErrorText(), "Error reading file " + damaged + ". Error code -1");
        }
    }
}

TEST(DeltaScanWriter, ReadsGzipTrailers) {
    tmtest::TempDir dir;
    const std::string text = "<inventory/>\n";
    WriteGzip(dir.File("s.xsf"), text);
    uint32_t crc = 1, size = 1;
    EXPECT_TRUE(ReadGzipScanId(dir.File("s.xsf"), crc, size));
    EXPECT_EQ(crc, Crc32(text));
    EXPECT_EQ(size, text.size());
    EXPECT_EQ(ReadGzipUncompressedSize(dir.File("s.xsf")), text.size());

    struct Case {
        const char* name;
        Bytes content;
    };
    const Case bad[] = {
        {"16 bytes", Bytes{0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}},
        {"zlib, not gzip", Bytes{0x78, 0x9C, 0x08, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"stored method", Bytes{0x1F, 0x8B, 0x00, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        tmtest::WriteFileBytes(dir.File("bad.xsf"), c.content.data(), c.content.size());
        crc = size = 1;
        EXPECT_FALSE(ReadGzipScanId(dir.File("bad.xsf"), crc, size));
        EXPECT_EQ(crc, 0u);
        EXPECT_EQ(size, 0u);
    }
    // The size reader does not look at the magic, only at the length.
    EXPECT_EQ(ReadGzipUncompressedSize(dir.File("bad.xsf")), 0x08070605u);
    crc = size = 1;
    EXPECT_FALSE(ReadGzipScanId(dir.File("missing.xsf"), crc, size));
    EXPECT_EQ(crc + size, 0u);
    EXPECT_EQ(ReadGzipUncompressedSize(dir.File("missing.xsf")), 0u);
}

}  // namespace
