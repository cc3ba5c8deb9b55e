// The Windows detector in this process, against what Linux says about the
// same machine (/proc through Wine's Z: drive) and what CPUID says directly.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/ScanLogger.h"
#include "detect/cpu/CpuRecord.h"
#include "detect/cpu/Cpuid.h"
#include "detect/cpu/MemoryLayout.h"
#include "detect/cpu/VirtualMachine.h"
#include "detect/cpu/win/SeededPageFiles.h"
#include "detect/cpu/win/WinDetectorFixture.h"
#include "detect/cpu/win/VirtualMachineWin.h"
#include "detect/detector/FakeDetectorHost.h"
#include "detect/detector/win/HWWin32.h"
#include "support/TestSupport.h"

namespace {

// The first value of every "key : value" line of a /proc file.
std::map<std::string, std::string> ReadProcFile(const char* path) {
    // Later keys go through emplace, so the first processor's value is kept, while "count" is
    // overwritten on each "processor" line: a last line of "processor : 7" leaves "8".
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        if (key == "processor") values["count"] = std::to_string(std::atoi(value.c_str()) + 1);
        values.emplace(key, value);
    }
    return values;
}

class DetectorWin : public CWinDetectorFixture {};

TEST_F(DetectorWin, ProcessorValuesEqualLinuxAndCpuid) {
    // Under emulation the processor is the emulator's model, not the host's.
    if (std::getenv("TALLYMOND_EMULATED_CPU")) GTEST_SKIP() << "processor emulated by " << std::getenv("TALLYMOND_EMULATED_CPU");
    CHWWin32 detector(m_Store, nullptr, m_Host);
    ASSERT_EQ(detector.VDetectCPU(), 0);
    // Wine maps the Linux root to Z:, so this reads the host kernel's cpuinfo.
    const auto proc = ReadProcFile("Z:\\proc\\cpuinfo");
    ASSERT_FALSE(proc.empty());
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    const int32_t count = static_cast<int32_t>(info.dwNumberOfProcessors);
    EXPECT_EQ(std::to_string(count), proc.at("count"));
    EXPECT_EQ(m_Store.GetInstanceCount(0x1390), count);  // one vendor per logical processor
    SCpuRecord record;
    ASSERT_TRUE(ReadCpuRecord(CHostCpuid(), record));
    // Every instance is checked against the first processor's /proc values, since ReadProcFile
    // keeps only the first.
    for (int32_t cpu = 0; cpu < count; ++cpu) {
        EXPECT_EQ(Text(0x1390, cpu), proc.at("vendor_id")) << cpu;
        EXPECT_EQ(Text(0x1392, cpu), proc.at("cpu family")) << cpu;
        EXPECT_EQ(Text(0x1391, cpu), proc.at("model")) << cpu;
        EXPECT_EQ(Text(0x1393, cpu), proc.at("stepping")) << cpu;
        EXPECT_EQ(Text(0x15C3, cpu), TrimBrand(record.brand)) << cpu;
        EXPECT_NE(Text(0x1012, cpu), "") << cpu;
    }
    EXPECT_EQ(m_Store.GetInstanceCount(0x1011), 1);  // coprocessor type: first processor only
    EXPECT_GE(std::atoi(Text(0x1756).c_str()), 1);
    EXPECT_GE(std::atoi(Text(0x17BE).c_str()), 1);
    // The measured speed within a third of what Linux measured.
    const double linuxMhz = std::atof(proc.at("cpu MHz").c_str());
    const double ours = std::atof(Text(0x1012, 0).c_str());
    // Within a third: Linux at 3000 MHz accepts 2000 to 4000; the debug log is printed on failure
    // to show how the speed was measured.
    EXPECT_NEAR(ours, linuxMhz, linuxMhz / 3) << m_Logger->BufferedText();
}

TEST_F(DetectorWin, TotalMemoryWithinOnePercentOfLinux) {
    CHWWin32 detector(m_Store, nullptr, m_Host);
    ASSERT_EQ(detector.VDetectMemory(), 0);
    const auto meminfo = ReadProcFile("Z:\\proc\\meminfo");
    const double linuxKb = std::atof(meminfo.at("MemTotal").c_str());
    ASSERT_GT(linuxKb, 0);
    // 3 * 1024 * 1024 KB is 3 GB; above it a 32-bit Windows cannot see the whole total, so the
    // one-percent check would fail.
    if (WinGetWin64Architecture() == kWin64None && linuxKb > 3.0 * 1024 * 1024)
        GTEST_SKIP() << "a 32-bit Windows sees at most 4 GB of this machine's " << linuxKb << " KB";
    const double kb = std::atof(Text(0x1032).c_str());
    // One percent of Linux's total: 16,000,000 KB accepts 15,840,000 to 16,160,000.
    EXPECT_NEAR(kb, linuxKb, linuxKb / 100);
    EXPECT_EQ(Text(0x1030), "640");
    EXPECT_EQ(Text(0x1038), "640");
    // This value equals the total less the fixed 640, after the total is truncated to whole
    // kilobytes.
    EXPECT_EQ(std::atoll(Text(0x1031).c_str()), static_cast<long long>(kb) - 640);
    EXPECT_EQ(Text(0x1039), std::to_string(TotalMemoryMB(static_cast<uint64_t>(kb))));
}

TEST_F(DetectorWin, SwapFileTestOffListsNoPageFiles) {
    const tmtest::CSeededPageFiles pageFiles;  // three to list, were the test on
    // Configuration bit 23 turns the swap-file test off although the seeded files exist, so the
    // step must list nothing and log no swap-files line.
    m_Host.m_Config.SetBit(23);
    CHWWin32 detector(m_Store, nullptr, m_Host);
    ASSERT_EQ(detector.VDetectMemory(), 0);
    EXPECT_EQ(m_Store.GetInstanceCount(0x103A), 0);
    EXPECT_EQ(m_Logger->BufferedText().find("msg_hwd_SwapFiles"), std::string::npos);
}

TEST_F(DetectorWin, ProbesFaultQuietlyAndNameTheHypervisor) {
    EXPECT_FALSE(IsVMwareGuest());
    EXPECT_FALSE(IsVirtualPcGuest());
    CHWWin32 detector(m_Store, nullptr, m_Host);
    const CVMTypes found = detector.VDetectVirtualMachine();
    EXPECT_FALSE(found.IsSet(kVMVMware));
    EXPECT_FALSE(found.IsSet(kVMVirtualPC));
    const CHostCpuid cpuid;
    // Bit 31 of leaf 1 ecx is set when a hypervisor is present.
    const bool hypervisor = (cpuid.Query(1).ecx & 0x80000000u) != 0;
    const std::string signature = HypervisorSignature(cpuid);
    if (hypervisor && signature != "Microsoft Hv") {
        EXPECT_FALSE(found.IsSet(kVMHyperV));
        // The signature may carry NUL padding, so only the text before the first NUL is sought in
        // the log.
        EXPECT_NE(m_Logger->BufferedText().find("Non-Microsoft hypervisor detected: " + signature.substr(0, signature.find('\0'))),
                  std::string::npos)
            << m_Logger->BufferedText();
    }
}

#ifdef _WIN64
// Writing the driver starts with a temporary name from the host: a build
// that never asks for one never writes, installs or removes a driver.
TEST_F(DetectorWin, SixtyFourBitBuildNeverTouchesTheDriver) {
    EXPECT_EQ(WinGetWin64Architecture(), kWin64X64);
    // The fake host is set so that a driver write would go ahead if asked; the counters staying at
    // zero show it never was.
    m_Host.m_TempName = "C:\\never-used.tmp";
    m_Host.m_ExtractResult = 0;
    { CHWWin32 detector(m_Store, nullptr, m_Host); }
    EXPECT_EQ(m_Host.m_TempNamesAsked, 0);
    EXPECT_EQ(m_Host.m_Extractions, 0);
    EXPECT_EQ(m_Host.m_Switches, "");
}
#endif

}  // namespace
