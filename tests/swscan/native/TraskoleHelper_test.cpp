// The 16-bit helper TRASKOLE as the software scan and outside tools see it:
// our identification and NE name reader, file(1) and ndisasm.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FileReaders.h"
#include "support/TestSupport.h"
#include "swscan/FileIdentify.h"

namespace {

std::string HelperPath() { return std::string(TM_BINARY_DIR) + "/helper/TRASKOLE.EXE"; }

uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8); }

// The code segment (segment 1) and its relocation records, from the headers.
struct SCodeSegment {
    size_t offset = 0, length = 0;
    std::vector<uint16_t> relocationSites;
};

SCodeSegment ReadCodeSegment(const std::vector<uint8_t>& file) {
    SCodeSegment code;
    const size_t ne = U16(file, 0x3C);
    const size_t segments = ne + U16(file, ne + 0x22);
    const unsigned shift = U16(file, ne + 0x32);
    code.offset = size_t(U16(file, segments)) << shift;
    code.length = U16(file, segments + 2);
    const size_t relocations = code.offset + code.length;
    const uint16_t count = U16(file, relocations);
    for (uint16_t i = 0; i < count; ++i) code.relocationSites.push_back(U16(file, relocations + 2 + i * 8 + 2));
    return code;
}

TEST(TraskoleHelper, IsAWindowsNeProgramForOurReaders) {
    if (!std::filesystem::exists(HelperPath())) GTEST_SKIP() << "nasm is missing: no helper was assembled";
    const SFileFacts facts = ReadFileFacts(HelperPath());
    ASSERT_TRUE(facts.opened);
    EXPECT_EQ(facts.exeType, kExeWin16Exe);
    EXPECT_EQ(facts.module, "TRASKOLE");
    EXPECT_EQ(facts.description, "TRASKOLE firmware reader 1");
}

TEST(TraskoleHelper, FileCallsItAWindowsNeExecutable) {
    if (!std::filesystem::exists(HelperPath())) GTEST_SKIP() << "nasm is missing: no helper was assembled";
    std::string out;
    ASSERT_EQ(tmtest::RunCommand("file -b '" + HelperPath() + "'", &out), 0);
    EXPECT_NE(out.find("MS-DOS executable, NE for MS Windows 3.x"), std::string::npos) << out;
}

TEST(TraskoleHelper, EveryImportRelocationPatchesAFarCall) {
    if (!std::filesystem::exists(HelperPath())) GTEST_SKIP() << "nasm is missing: no helper was assembled";
    const std::vector<uint8_t> file = tmtest::ReadFileBytes(HelperPath());
    const SCodeSegment code = ReadCodeSegment(file);
    ASSERT_GT(code.length, 0u);
    ASSERT_LE(code.offset + code.length, file.size());
    ASSERT_FALSE(code.relocationSites.empty());
    for (uint16_t site : code.relocationSites) {
        ASSERT_GE(site, 1u);
        ASSERT_LE(site + 4u, code.length);
        EXPECT_EQ(file[code.offset + site - 1], 0x9A) << site;  // call far ptr16:16
    }
    // ndisasm, in 16-bit mode over the code segment, sees as many far calls
    // and the DOS exit and DPMI mapping calls.
    tmtest::TempDir tmp;
    const std::string segment = tmp.File("code.bin");
    tmtest::WriteFileBytes(segment, file.data() + code.offset, code.length);
    std::string listing;
    ASSERT_EQ(tmtest::RunCommand("ndisasm -b 16 '" + segment + "'", &listing), 0);
    const std::string& inCode = listing;
    // Segment 0, offset FFFFh: the end of each fixup chain.
    const std::string farCall = "call 0x0:0xffff";
    size_t calls = 0;
    for (size_t at = inCode.find(farCall); at != std::string::npos; at = inCode.find(farCall, at + 1)) ++calls;
    EXPECT_EQ(calls, code.relocationSites.size()) << listing.substr(0, 4000);
    EXPECT_NE(listing.find("int 0x21"), std::string::npos);
    EXPECT_NE(listing.find("int 0x31"), std::string::npos);
}

}  // namespace
