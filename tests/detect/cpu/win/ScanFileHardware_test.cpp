// tallymond.exe with every hardware test on: the scan file's processor and
// memory values against /proc, the hypervisor named in the log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "detect/cpu/CpuRecord.h"
#include "detect/cpu/Cpuid.h"
#include "detect/cpu/VirtualMachine.h"
#include "support/TestSupport.h"

namespace {

// The text of the first element of that name.
std::string ElementText(const std::string& xml, const std::string& name) {
    // The trailing space matches only an element that has attributes; the text runs up to the next
    // '<', so "<hwCPUSpeed a=\"1\">2400<" gives "2400", and an absent element gives an empty
    // string.
    const size_t start = xml.find("<" + name + " ");
    if (start == std::string::npos) return {};
    const size_t open = xml.find('>', start);
    const size_t close = xml.find('<', open);
    return open == std::string::npos || close == std::string::npos ? std::string() : xml.substr(open + 1, close - open - 1);
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes one past each hit, so overlapping occurrences are all counted.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::string ProcValue(const char* path, const std::string& key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // The key is matched as a prefix of the line, which is why the model lookup passes
        // "model\t" to pass over "model name".
        if (line.rfind(key, 0) != 0) continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        return value;
    }
    return {};
}

TEST(ScanFileHardware, ProcessorAndMemoryGroupsMatchLinux) {
    // Under emulation the processor is the emulator's model, not the host's.
    if (std::getenv("TALLYMOND_EMULATED_CPU")) GTEST_SKIP() << "processor emulated by " << std::getenv("TALLYMOND_EMULATED_CPU");
    tmtest::TempDir dir;
    const std::string base = dir.File("scan");
    // A zero exit is required; the scan writes base + ".xsf" and base + ".log".
    ASSERT_EQ(tmtest::RunScanner("-log:debug \"-l:" + base + "\""), 0u);
    const std::string xml = tmtest::ReadGzipText(base + ".xsf");
    ASSERT_FALSE(xml.empty());

    EXPECT_EQ(ElementText(xml, "hwCPUVendor"), ProcValue("Z:\\proc\\cpuinfo", "vendor_id"));
    EXPECT_EQ(ElementText(xml, "hwCPUFamily"), ProcValue("Z:\\proc\\cpuinfo", "cpu family"));
    EXPECT_EQ(ElementText(xml, "hwCPUModel"), ProcValue("Z:\\proc\\cpuinfo", "model\t"));
    EXPECT_EQ(ElementText(xml, "hwCPUStepping"), ProcValue("Z:\\proc\\cpuinfo", "stepping"));
    SCpuRecord record;
    ASSERT_TRUE(ReadCpuRecord(CHostCpuid(), record));
    EXPECT_EQ(ElementText(xml, "hwCPUDescription"), TrimBrand(record.brand));
    size_t processors = 0;
    {
        std::ifstream in("Z:\\proc\\cpuinfo");
        std::string line;
        while (std::getline(in, line)) processors += line.rfind("processor", 0) == 0;
    }
    EXPECT_EQ(Count(xml, "<hwCPUVendor "), processors);
    // A processor with CPUID is never a 486; its summary names a speed
    // (the measured one where SMBIOS rates none).
    const std::string type = ElementText(xml, "hwCPUType");
    EXPECT_TRUE(type != "i486DX" && type != "i486SX") << type;
    const std::string summary = ElementText(xml, "hwCPUSummary");
    // The summary must be exactly vendor, type and speed joined by spaces and ending " MHz".
    EXPECT_EQ(summary, ElementText(xml, "hwCPUVendor") + " " + type + " " + ElementText(xml, "hwCPUSpeed") + " MHz");
    EXPECT_GT(std::atoi(ElementText(xml, "hwCPUSpeed").c_str()), 0) << summary;

    const double linuxKb = std::atof(ProcValue("Z:\\proc\\meminfo", "MemTotal").c_str());
    const double kb = std::atof(ElementText(xml, "hwMemCMOSTotal").c_str());
    // The same one-percent tolerance as the detector test, here on the scan file's value.
    EXPECT_NEAR(kb, linuxKb, linuxKb / 100);
    EXPECT_NE(ElementText(xml, "hwMemTotalMB"), "");

    const std::string log = tmtest::ReadFileText(base + ".log");
    const CHostCpuid cpuid;
    if (cpuid.Query(1).ecx & 0x80000000u) {
        std::string signature = HypervisorSignature(cpuid);
        signature = signature.substr(0, signature.find('\0'));
        if (signature != "Microsoft Hv") {
            EXPECT_NE(log.find("Non-Microsoft hypervisor detected: " + signature), std::string::npos) << log;
        }
    }
    // No step may have failed during the whole scan.
    EXPECT_EQ(log.find("Error in hardware detection"), std::string::npos) << log;
}

}  // namespace
