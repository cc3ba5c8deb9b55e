// The build's append tool on real i686 and x86_64 programs, signed and
// unsigned: the program's own reader must get every item back unchanged.
#include <gtest/gtest.h>

#include "app/config/ParamTail.h"
#include "core/DataFile.h"
#include "core/QSEFileStream.h"
#include "support/TestSupport.h"

namespace {

// Root of the source tree, from the build; the script, configuration and definitions paths all
// hang off it.
const std::string kSource = std::string(TM_SOURCE_DIR);

// Single quotes keep paths with blanks as one shell word in the command lines below.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Parameterised by the MinGW target prefix. SetUp builds a fresh hello.exe in a temporary folder
// and appends the items to it, so each test reads a program of its own.
class AppendToolTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // A missing outside tool skips the test rather than failing it.
        for (const char* tool : {"python3", "gzip", "cmp"})
            if (!tmtest::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
        // For example, i686 gives i686-w64-mingw32-gcc.
        m_Compiler = GetParam() + "-w64-mingw32-gcc";
        if (!tmtest::HaveTool(m_Compiler)) GTEST_SKIP() << m_Compiler << " is not installed";
        tmtest::WriteFileText(m_Dir.File("hello.c"), "int main(void) { return 0; }\n");
        ASSERT_EQ(tmtest::RunCommand(m_Compiler + " -o " + Quote(m_Dir.File("hello.exe")) + " " +
                                     Quote(m_Dir.File("hello.c"))),
                  0);
        m_Driver = m_Dir.File("driver.bin");
        std::string driver;
        // The driver holds binary rather than text bytes. Byte i is (i * 7919) & 0xFF, so byte 1
        // is 0xEF, since 7919 = 30 * 256 + 239.
        for (int i = 0; i < 5000; ++i) driver += static_cast<char>((i * 7919) & 0xFF);
        tmtest::WriteFileText(m_Driver, driver);
        // The script writes into hello.exe itself. Both tests then read that file or a signed copy
        // of it.
        std::string cmd = "python3 " + Quote(kSource + "/tools/appenddata.py") + " " + Quote(m_Dir.File("hello.exe")) +
                          " --config " + Quote(Config()) + " --definitions " + Quote(Definitions()) +
                          " --driver " + Quote(m_Driver);
        ASSERT_EQ(tmtest::RunCommand(cmd), 0);
    }

    static std::string Config() { return kSource + "/scanner/app/data/default-config.xml"; }
    static std::string Definitions() { return kSource + "/scanner/core/data/vscandef.txt"; }

    // Reads the trailer of program and checks every item against its source.
    void ExpectItemsIntact(const std::string& program) {
        CQSEFileStream stream(program, "rb");
        CParamTail tail;
        ASSERT_TRUE(tail.Read(stream)) << program;
        // Five items are recorded. Items 5, 4 and 2 are checked here by content, and the
        // configuration separately by its offset.
        EXPECT_EQ(tail.m_ItemCountField, 5u);
        auto extract = [&](int32_t item, const std::string& target, bool gzip) {
            return CDataFile::ExtractItem(program, &tail, item, target, gzip);
        };
        std::string out = m_Dir.File("out.bin");
        // The last argument asks for gunzip on extraction. The definitions and the driver come
        // back decompressed, while item 2 is read raw.
        ASSERT_EQ(extract(5, out, true), 0);
        EXPECT_EQ(tmtest::RunCommand("cmp " + Quote(out) + " " + Quote(Definitions())), 0);
        ASSERT_EQ(extract(4, out, true), 0);
        EXPECT_EQ(tmtest::RunCommand("cmp " + Quote(out) + " " + Quote(m_Driver)), 0);
        ASSERT_EQ(extract(2, out, false), 0);
        EXPECT_EQ(tmtest::ReadFileText(out), "** Dummy file **");

        // The configuration record: one gzip member whose header holds no name.
        std::vector<uint8_t> bytes = tmtest::ReadFileBytes(program);
        // The configuration record is a 4-byte little-endian length followed by a gzip member;
        // bytes 10 01 00 00 mean 272.
        uint32_t at = tail.m_ConfigOffset;
        ASSERT_LT(at + 4u, bytes.size());
        uint32_t length = bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (uint32_t(bytes[at + 3]) << 24);
        ASSERT_LE(at + 4u + length, bytes.size());
        // The fourth byte of the gzip header is FLG, and its bit 0x08 is FNAME.
        EXPECT_EQ(bytes[at + 4 + 3] & 0x08, 0) << "FNAME set on the configuration member";
        tmtest::WriteFileBytes(m_Dir.File("config.gz"), bytes.data() + at + 4, length);
        // Decompressing that member must give default-config.xml byte for byte.
        EXPECT_EQ(tmtest::RunCommand("gzip -dc " + Quote(m_Dir.File("config.gz")) + " | cmp - " + Quote(Config())), 0);
    }

    tmtest::TempDir m_Dir;
    std::string m_Compiler;
    std::string m_Driver;
};

TEST_P(AppendToolTest, UnsignedProgramKeepsItems) { ExpectItemsIntact(m_Dir.File("hello.exe")); }

TEST_P(AppendToolTest, SignedProgramKeepsItems) {
    for (const char* tool : {"osslsigncode", "openssl"})
        if (!tmtest::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    std::string key = Quote(m_Dir.File("key.pem")), cert = Quote(m_Dir.File("cert.pem"));
    // A throwaway self-signed key and certificate, made without a passphrase.
    ASSERT_EQ(tmtest::RunCommand("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=tallymond-test -keyout " +
                                 key + " -out " + cert + " 2>/dev/null"),
              0);
    std::string signedExe = m_Dir.File("signed.exe");
    ASSERT_EQ(tmtest::RunCommand("osslsigncode sign -certs " + cert + " -key " + key + " -in " +
                                 Quote(m_Dir.File("hello.exe")) + " -out " + Quote(signedExe) + " >/dev/null"),
              0);
    // The signature really follows the data: the file grew past the trailer.
    EXPECT_GT(tmtest::ReadFileBytes(signedExe).size(), tmtest::ReadFileBytes(m_Dir.File("hello.exe")).size() + 64);
    // The reader must still find the trailer and every item, though the signature now follows
    // them.
    ExpectItemsIntact(signedExe);
}

// Every test runs once per architecture, four runs in all.
INSTANTIATE_TEST_SUITE_P(Architectures, AppendToolTest, ::testing::Values("i686", "x86_64"));

}  // namespace
