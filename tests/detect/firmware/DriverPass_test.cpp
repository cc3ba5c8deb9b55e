// The driver pass's decisions on a fake driver: what it asks, what it keeps,
// when it stops and what it removes.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "MorvikChecks.h"
#include "detect/firmware/DriverPass.h"
#include "detect/firmware/DriverPassStore.h"

namespace {

// Stands in for the platform. Each call appends one letter to m_Calls: S/U user context, M/m
// service manager, r remove, C create, O/c device, D/d DOS name, F file deletion. A test can then
// check the whole call order as one string.
class CFakeDriver : public IDriverPlatform {
public:
    void SwitchUserContext(bool toSystem) override { m_Calls += toSystem ? "S" : "U"; }
    // m_ManagerOpens lets a test make the manager fail to open.
    bool OpenServiceManager() override { m_Calls += "M"; return m_ManagerOpens; }
    void CloseServiceManager() override { m_Calls += "m"; }
    void RemoveService() override { m_Calls += "r"; }
    bool CreateAndStartService(const std::string& path) override {
        m_Calls += "C";
        m_ServicePath = path;
        return true;
    }
    // Returns the queued errors one per call, then 0 once the queue is empty.
    uint32_t OpenDevice() override {
        m_Calls += "O";
        if (m_OpenErrors.empty()) return 0;
        const uint32_t error = m_OpenErrors.front();
        m_OpenErrors.erase(m_OpenErrors.begin());
        return error;
    }
    bool DefineDosName() override { m_Calls += "D"; return true; }
    void RemoveDosName() override { m_Calls += "d"; }
    void CloseDevice() override { m_Calls += "c"; }
    // Records each request's code and input bytes, then copies the prepared answer, cut to the
    // output size, into output.
    uint32_t Control(uint32_t code, const void* input, uint32_t inputLength, void* output,
                     uint32_t outputLength) override {
        m_Codes.push_back(code);
        m_Inputs.emplace_back(static_cast<const uint8_t*>(input), static_cast<const uint8_t*>(input) + inputLength);
        auto answer = m_Answers.find(code);
        // BIOS service calls share one code, so their answers are keyed by the code plus the
        // function number in the input's low 16 bits, e.g. IOCTL_MORVIK_CALL_BIOS_SERVICE +
        // 0xD820.
        if (code == IOCTL_MORVIK_CALL_BIOS_SERVICE) {
            const uint32_t function = MorvikReadU32(static_cast<const uint8_t*>(input)) & 0xFFFF;
            answer = m_Answers.find(code + function);
        }
        // The throw comes after the request is recorded, so the test still sees it in m_Codes.
        if (code == m_ThrowOn) throw std::runtime_error("device went away");
        // A request with no prepared answer reports 0 bytes.
        if (answer == m_Answers.end()) return 0;
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(answer->second.size(), outputLength));
        std::memcpy(output, answer->second.data(), n);
        // A nonzero m_ReturnedOverride is reported instead of the copied count.
        return m_ReturnedOverride ? m_ReturnedOverride : n;
    }
    void DeleteDriverFile(const std::string& path) override { m_Calls += "F"; m_Deleted = path; }
    bool IsServerEdition() override { return m_Server; }

    std::string m_Calls;
    bool m_ManagerOpens = true;
    std::vector<uint32_t> m_OpenErrors;
    std::string m_ServicePath, m_Deleted;
    std::vector<uint32_t> m_Codes;
    std::vector<std::vector<uint8_t>> m_Inputs;
    std::map<uint32_t, std::vector<uint8_t>> m_Answers;
    uint32_t m_ReturnedOverride = 0;
    uint32_t m_ThrowOn = 0;
    bool m_Server = false;
};

CWin32DrvFlags AllFlags() {
    CWin32DrvFlags flags;
    for (auto bit : {CWin32DrvFlags::kOptionRoms, CWin32DrvFlags::kSegmentE000, CWin32DrvFlags::kSegmentF000,
                     CWin32DrvFlags::kSmbios, CWin32DrvFlags::kKeston})
        flags.Set(bit);
    return flags;
}

// A 32-byte head with "_DMI_" at 16 and the table length at 22, followed by the table and any
// extra bytes, all filled with 5Ah.
std::vector<uint8_t> Smbios(uint16_t tableLength, size_t extra = 0) {
    std::vector<uint8_t> bytes(32 + tableLength + extra, 0x5A);
    std::memcpy(bytes.data() + 16, "_DMI_", 5);
    bytes[22] = static_cast<uint8_t>(tableLength), bytes[23] = static_cast<uint8_t>(tableLength >> 8);
    return bytes;
}

// A 64-byte reply with EAX in its first four bytes and up to 32 bytes of text from offset 32.
std::vector<uint8_t> ServiceReply(uint32_t eax, const std::string& text) {
    std::vector<uint8_t> reply(64, 0);
    MorvikWriteU32(reply.data(), eax);
    std::memcpy(reply.data() + 32, text.data(), std::min<size_t>(text.size(), 32));
    return reply;
}

std::vector<std::string> g_Progress;
// Records each progress id in call order.
void RecordProgress(const char* id, void*) { g_Progress.push_back(id); }

class DriverPass : public ::testing::Test {
protected:
    void SetUp() override { g_Progress.clear(); }
    void Run(CWin32DrvFlags flags) {
        CDriverPass pass(m_Driver, m_Store);
        // The asset-tag check is replaced by the fixture's flag, so tests choose whether the pass
        // stops early.
        pass.m_HasAssetTag = [this](const std::vector<uint8_t>&) { return m_AssetTag; };
        pass.RunDriverPass("C:\\t\\scv1.tmp.d\\scv1.tmp", flags, RecordProgress, nullptr);
    }
    CFakeDriver m_Driver;
    CDriverPassStore m_Store;
    bool m_AssetTag = false;
};

TEST_F(DriverPass, FullPassReadsEverythingInOrderAndRemovesTheDriver) {
    m_Driver.m_Answers[IOCTL_MORVIK_GET_PCI_HEADERS] = std::vector<uint8_t>(3 * 64 + 10, 0x11);
    m_Driver.m_Answers[IOCTL_MORVIK_GET_EISA_DATA] = std::vector<uint8_t>(384, 0x22);
    m_Driver.m_Answers[IOCTL_MORVIK_GET_SMBIOS] = Smbios(0x40);
    m_Driver.m_Answers[IOCTL_MORVIK_READ_MEMORY] = std::vector<uint8_t>(0x30000, 0x33);
    // EAX 20h leaves AH at 0, so this text is kept; the E819h reply has AH 86h and yields empty
    // text.
    m_Driver.m_Answers[IOCTL_MORVIK_CALL_BIOS_SERVICE + 0xD820] = ServiceReply(0xD820 & 0xFF, "ASSET-0123456789ABCDEFGHIJKLMN");
    m_Driver.m_Answers[IOCTL_MORVIK_CALL_BIOS_SERVICE + 0xE819] = ServiceReply(0x8600, "refused");
    Run(AllFlags());

    // The pass switches to system, opens the manager, removes any old service, creates and starts
    // it, and opens the device. After the reads it closes the device, removes the service, closes
    // the manager, deletes the driver file and switches back to user.
    EXPECT_EQ(m_Driver.m_Calls, "SMrCOcrmFU");
    EXPECT_EQ(m_Driver.m_ServicePath, "C:\\t\\scv1.tmp.d\\scv1.tmp");
    EXPECT_EQ(m_Driver.m_Deleted, m_Driver.m_ServicePath);
    EXPECT_EQ(g_Progress, (std::vector<std::string>{"msg_vdd_Init", "msg_vdd_PCI", "msg_vdd_EISA", "msg_vdd_BIOS",
                                                    "msg_vdd_Keston"}));
    EXPECT_EQ(m_Store.GetPciRecords().size(), 3u);  // the 10 trailing bytes are no record
    // 384 bytes are three 128-byte EISA records.
    EXPECT_EQ(m_Store.GetEisaRecords().size(), 3u);
    EXPECT_EQ(m_Store.GetSmbiosCopy().size(), 32u + 0x40);
    EXPECT_EQ(m_Store.GetSmbiosSource(), ESmbiosCopySource::kDriver);
    ASSERT_TRUE(m_Store.HasBiosImage());
    EXPECT_EQ(m_Store.GetBiosImage().size(), 0x40000u);
    // The three memory requests: option ROMs, E0000h, F0000h.
    std::vector<std::vector<uint8_t>> memory;
    // Collects the inputs of the memory reads in the order they were asked.
    for (size_t i = 0; i < m_Driver.m_Codes.size(); ++i)
        if (m_Driver.m_Codes[i] == IOCTL_MORVIK_READ_MEMORY) memory.push_back(m_Driver.m_Inputs[i]);
    ASSERT_EQ(memory.size(), 3u);
    // The option-ROM read starts at C0000h, and the value at offset 8 of its request is 1.
    EXPECT_EQ(MorvikReadU32(memory[0].data()), 0xC0000u);
    EXPECT_EQ(MorvikReadU32(memory[0].data() + 8), 1u);
    EXPECT_EQ(MorvikReadU32(memory[1].data()), 0xE0000u);
    // The F0000h read asks for 0x10000 bytes, the length at offset 4.
    EXPECT_EQ(MorvikReadU32(memory[2].data() + 4), 0x10000u);
    // A 30-character text is kept as its first 20; AH not 0 gives empty text.
    EXPECT_EQ(m_Store.GetKestonString(0), "ASSET-0123456789ABCD");
    EXPECT_EQ(m_Store.GetKestonString(1), "");
}

// A found asset tag skips every BIOS service call, but the driver file is still deleted and the
// context restored.
TEST_F(DriverPass, AnAssetTagInTheSmbiosTableEndsThePassBeforeTheKestonStrings) {
    m_Driver.m_Answers[IOCTL_MORVIK_GET_SMBIOS] = Smbios(0x20);
    m_AssetTag = true;
    Run(AllFlags());
    for (uint32_t code : m_Driver.m_Codes) EXPECT_NE(code, IOCTL_MORVIK_CALL_BIOS_SERVICE);
    EXPECT_FALSE(m_Store.HasKestonStrings());
    EXPECT_EQ(m_Driver.m_Calls.back(), 'U');
    EXPECT_NE(m_Driver.m_Calls.find("F"), std::string::npos);
}

// With no manager, the pass neither removes nor creates a service. It tries the device once, gets
// error 5, and still deletes the file and returns to user.
TEST_F(DriverPass, NoDriverLeavesTheStoresEmpty) {
    m_Driver.m_ManagerOpens = false;
    m_Driver.m_OpenErrors = {5};
    CWin32DrvFlags flags;
    flags.Set(CWin32DrvFlags::kSegmentF000);
    Run(flags);
    EXPECT_EQ(m_Driver.m_Calls, "SMOFU");
    EXPECT_TRUE(m_Store.GetPciRecords().empty());
    EXPECT_FALSE(m_Store.HasBiosImage());  // nothing was copied
}

// Error 2 on the first open makes the pass define the DOS name and open again; cleanup then
// removes the name after closing the device.
TEST_F(DriverPass, DeviceNotFoundDefinesTheDosNameAndRemovesItAgain) {
    m_Driver.m_OpenErrors = {2};
    Run(CWin32DrvFlags());
    EXPECT_EQ(m_Driver.m_Calls, "SMrCODOcdrmFU");
}

// The kept size is the 32-byte head plus the announced length; an answer shorter than that, or
// under 32 bytes, keeps nothing.
TEST_F(DriverPass, SmbiosAnswersThatContradictTheirEntryAreRefused) {
    struct Case {
        std::vector<uint8_t> answer;
        size_t kept;
    } cases[] = {
        {Smbios(0x100), 32 + 0x100},
        {Smbios(0x100, 50), 32 + 0x100},                        // bytes past the announced table are dropped
        {[] { auto b = Smbios(0x100); b.pop_back(); return b; }(), 0},  // shorter than announced
        {std::vector<uint8_t>(31, 0), 0},
    };
    for (const Case& c : cases) {
        CFakeDriver driver;
        CDriverPassStore store;
        driver.m_Answers[IOCTL_MORVIK_GET_SMBIOS] = c.answer;
        CDriverPass pass(driver, store);
        CWin32DrvFlags flags;
        flags.Set(CWin32DrvFlags::kSmbios);
        // A null progress callback is accepted.
        pass.RunDriverPass("x", flags, nullptr, nullptr);
        EXPECT_EQ(store.GetSmbiosCopy().size(), c.kept) << c.answer.size();
    }
}

// F000h needs 0x10000 bytes; a 0x8000-byte answer leaves the image uncreated.
TEST_F(DriverPass, AShortMemoryAnswerIsNotCopiedIntoTheImage) {
    m_Driver.m_Answers[IOCTL_MORVIK_READ_MEMORY] = std::vector<uint8_t>(0x8000, 0x44);
    CWin32DrvFlags flags;
    flags.Set(CWin32DrvFlags::kSegmentF000);
    Run(flags);
    EXPECT_FALSE(m_Store.HasBiosImage());
}

// The request is 36 bytes: the function at 0, zero at 16, and at 32 a fallback flag, 1 off server
// editions and 0 on them.
TEST_F(DriverPass, KestonRequestAsksForTheFallbackOnlyOffServerEditions) {
    for (bool server : {false, true}) {
        CFakeDriver driver;
        CDriverPassStore store;
        driver.m_Server = server;
        CDriverPass pass(driver, store);
        pass.GetKestonBiosString(0xD820);
        ASSERT_EQ(driver.m_Inputs.size(), 1u);
        ASSERT_EQ(driver.m_Inputs[0].size(), 36u);
        EXPECT_EQ(MorvikReadU32(driver.m_Inputs[0].data()), 0xD820u);
        EXPECT_EQ(MorvikReadU32(driver.m_Inputs[0].data() + 16), 0u);  // no caller address for the firmware
        EXPECT_EQ(MorvikReadU32(driver.m_Inputs[0].data() + 32), server ? 0u : 1u);
    }
}

// The text is read from offset 32 up to a NUL or 32 bytes; a 31-byte reply has no text area and
// gives empty text.
TEST_F(DriverPass, KestonTextStopsAtItsNulAndAtTheReplyEnd) {
    CDriverPass pass(m_Driver, m_Store);
    m_Driver.m_Answers[IOCTL_MORVIK_CALL_BIOS_SERVICE + 0xD820] = ServiceReply(0, "AB\0CD");
    EXPECT_EQ(pass.GetKestonBiosString(0xD820), "AB");
    std::vector<uint8_t> full = ServiceReply(0, "");
    std::memset(full.data() + 32, 'Z', 32);  // no NUL at all
    m_Driver.m_Answers[IOCTL_MORVIK_CALL_BIOS_SERVICE + 0xE819] = full;
    EXPECT_EQ(pass.GetKestonBiosString(0xE819), std::string(32, 'Z'));
    m_Driver.m_Answers[IOCTL_MORVIK_CALL_BIOS_SERVICE + 0xD820] = std::vector<uint8_t>(31, 0);
    EXPECT_EQ(pass.GetKestonBiosString(0xD820), "");
}

// A pass that an exception ended leaves the driver to the exit's unload,
// which removes it with the service's rights.
TEST_F(DriverPass, AnInterruptedPassIsUnloadedWithTheServiceRights) {
    // The exception on the PCI request ends the pass after the device is open; only the switch
    // back to user runs, leaving the device and service in place.
    m_Driver.m_ThrowOn = IOCTL_MORVIK_GET_PCI_HEADERS;
    CDriverPass pass(m_Driver, m_Store);
    EXPECT_THROW(pass.RunDriverPass("C:\\t\\scv1.tmp.d\\scv1.tmp", AllFlags(), RecordProgress, nullptr),
                 std::runtime_error);
    EXPECT_EQ(m_Driver.m_Calls, "SMrCOU");
    // Unload switches to system, closes the device, removes the service, closes the manager,
    // deletes the file and switches back.
    pass.UnloadHardwareDriver();
    EXPECT_EQ(m_Driver.m_Calls, "SMrCOUScrmFU");
    pass.UnloadHardwareDriver();  // nothing left: no switch either
    EXPECT_EQ(m_Driver.m_Calls, "SMrCOUScrmFU");
}

// After a complete pass nothing is left, so neither unload adds a driver call.
TEST_F(DriverPass, UnloadRunsEachPartOnce) {
    CDriverPass pass(m_Driver, m_Store);
    pass.RunDriverPass("x", CWin32DrvFlags(), nullptr, nullptr);
    const std::string calls = m_Driver.m_Calls;
    pass.UnloadHardwareDriver();
    pass.UnloadHardwareDriver();
    EXPECT_EQ(m_Driver.m_Calls, calls);
}

}  // namespace
