// smbiosdump against dmidecode on made-up tables of every mapped structure
// type: each field both print must agree (data/compare_dmidecode.py).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/TestSupport.h"

namespace {

// Skipped when dmidecode is missing. Runs the comparison script with the smbiosdump binary and a
// work directory, and a nonzero exit prints the script's output.
TEST(SmbiosDmidecode, EveryFieldAgrees) {
    if (!tmtest::HaveTool("dmidecode")) GTEST_SKIP() << "dmidecode is not installed";
    const std::string work = std::string(TM_BINARY_DIR) + "/smbios-dmidecode";
    std::filesystem::create_directories(work);
    const std::string command = "python3 " + std::string(TM_SOURCE_DIR) +
                                "/tests/detect/firmware/data/compare_dmidecode.py " + TM_BINARY_DIR +
                                "/scanner/detect/smbiosdump " + work;
    std::string output;
    const int rc = tmtest::RunCommand(command, &output);
    EXPECT_EQ(rc, 0) << output;
}

// Needs both tools. The first script writes work/qemu.bin, and that must succeed before the
// comparison runs with this file as an extra argument.
TEST(SmbiosDmidecode, EmulatorTableAgrees) {
    if (!tmtest::HaveTool("dmidecode") || !tmtest::HaveTool("qemu-system-x86_64"))
        GTEST_SKIP() << "dmidecode or qemu-system-x86_64 is not installed";
    const std::string data = std::string(TM_SOURCE_DIR) + "/tests/detect/firmware/data/";
    const std::string work = std::string(TM_BINARY_DIR) + "/smbios-dmidecode";
    std::filesystem::create_directories(work);
    std::string output;
    ASSERT_EQ(tmtest::RunCommand("python3 " + data + "qemu_smbios_table.py " + work + "/qemu.bin", &output), 0)
        << output;
    const int rc = tmtest::RunCommand("python3 " + data + "compare_dmidecode.py " + TM_BINARY_DIR +
                                          "/scanner/detect/smbiosdump " + work + " " + work + "/qemu.bin",
                                      &output);
    EXPECT_EQ(rc, 0) << output;
}

}  // namespace
