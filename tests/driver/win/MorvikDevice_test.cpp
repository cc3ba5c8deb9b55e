// The driver's device and dispatch end to end: the 64-bit test build of the
// driver, or in the 32-bit build the driver itself, is loaded by Wine's
// device host as a kernel-driver service and driven through DeviceIoControl
// like the scanner's driver pass drives it. Wine maps no physical memory, so
// the real driver finds no firmware service either and answers as the test
// build does.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MorvikChecks.h"
#include "detect/os/win/OsHandles.h"
#include "support/TestSupport.h"

namespace {

#ifdef _WIN64
const wchar_t kServiceName[] = L"tm_morvik_hosted";
const char kDriverFile[] = "/driver/morvik_hosted.sys";
#else
const wchar_t kServiceName[] = L"tm_morvik";
const char kDriverFile[] = "/driver/morvik.sys";
#endif

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

struct SReply {
    BOOL ok = FALSE;
    DWORD error = 0;
    DWORD returned = 0;
    std::vector<uint8_t> output;
};

class MorvikDevice : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_Manager.Reset(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        ASSERT_NE(s_Manager.Get(), nullptr) << GetLastError();
        RemoveService();
        const std::wstring path =
            Wide(tmtest::WindowsPath(std::string(TM_BINARY_DIR) + kDriverFile));
        s_Service.Reset(CreateServiceW(s_Manager.Get(), kServiceName, kServiceName, SERVICE_ALL_ACCESS,
                                       SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                       path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
        ASSERT_NE(s_Service.Get(), nullptr) << GetLastError();
        ASSERT_TRUE(StartServiceW(s_Service.Get(), 0, nullptr)) << GetLastError();
    }
    static void TearDownTestSuite() {
        RemoveService();
        s_Service.Reset(nullptr);
        s_Manager.Reset(nullptr);
    }
    // Stops and deletes the service a run may have left behind.
    static void RemoveService() {
        CServiceHandle service(OpenServiceW(s_Manager.Get(), kServiceName, SERVICE_ALL_ACCESS));
        if (!service.Get()) return;
        SERVICE_STATUS status = {};
        ControlService(service.Get(), SERVICE_CONTROL_STOP, &status);
        for (int i = 0; i < 50 && QueryServiceStatus(service.Get(), &status) &&
                        status.dwCurrentState != SERVICE_STOPPED;
             ++i)
            Sleep(100);
        DeleteService(service.Get());
    }

    void SetUp() override {
        m_Device = CreateFileA("\\\\.\\morvik", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(m_Device, INVALID_HANDLE_VALUE) << GetLastError();
    }
    void TearDown() override {
        if (m_Device != INVALID_HANDLE_VALUE) CloseHandle(m_Device);
    }

    // The output buffer is filled with a marker first, so bytes the driver
    // did not write show.
    SReply Control(DWORD code, std::vector<uint8_t> input, DWORD outputLength) {
        SReply reply;
        reply.output.assign(outputLength, 0xCC);
        reply.ok = DeviceIoControl(m_Device, code, input.empty() ? nullptr : input.data(),
                                   static_cast<DWORD>(input.size()), reply.output.empty() ? nullptr : reply.output.data(),
                                   outputLength, &reply.returned, nullptr);
        reply.error = reply.ok ? 0 : GetLastError();
        return reply;
    }

    static CServiceHandle s_Manager;
    static CServiceHandle s_Service;
    HANDLE m_Device = INVALID_HANDLE_VALUE;
};

CServiceHandle MorvikDevice::s_Manager;
CServiceHandle MorvikDevice::s_Service;

std::vector<uint8_t> MemoryRequest(uint32_t address, uint32_t length) {
    std::vector<uint8_t> bytes(MORVIK_MEMORY_REQUEST_SIZE, 0);
    MorvikWriteU32(bytes.data(), address);
    MorvikWriteU32(bytes.data() + 4, length);
    return bytes;
}

std::vector<uint8_t> ServiceRequest(uint32_t eax, uint32_t esi) {
    std::vector<uint8_t> bytes(MORVIK_SERVICE_REQUEST_SIZE, 0);
    MorvikRegisters registers = {};
    registers.eax = eax;
    registers.ebx = 0x1234;
    registers.esi = esi;
    MorvikStoreRegisters(bytes.data(), &registers);
    return bytes;
}

TEST_F(MorvikDevice, AnUnknownControlCodeIsAnInvalidParameter) {
    const SReply reply = Control(MORVIK_CTL_CODE(0x8FF), {}, 16);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(reply.returned, 0u);
}

TEST_F(MorvikDevice, AssetStringServicesAnswerWithinTheOutputGiven) {
    struct Case {
        uint32_t eax;
        DWORD outputLength;
        DWORD expected;
    } cases[] = {
        {0xD820, MORVIK_SERVICE_REPLY_SIZE, MORVIK_SERVICE_REPLY_SIZE},
        {0xE819, MORVIK_SERVICE_REPLY_SIZE + 100, MORVIK_SERVICE_REPLY_SIZE},
        {0xD820, MORVIK_REGISTERS_SIZE, MORVIK_REGISTERS_SIZE},  // registers only
        {0xD820, MORVIK_REGISTERS_SIZE - 1, 0},                   // too short for the registers
        {0xB101, MORVIK_SERVICE_REPLY_SIZE, 0},                   // not an asset-string function
        {0x0000, MORVIK_SERVICE_REPLY_SIZE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.eax << " out " << std::dec << c.outputLength);
        const SReply reply = Control(IOCTL_MORVIK_CALL_BIOS_SERVICE, ServiceRequest(c.eax, 0xDEADBEEF), c.outputLength);
        ASSERT_TRUE(reply.ok) << reply.error;
        ASSERT_EQ(reply.returned, c.expected);
        for (DWORD i = c.expected; i < c.outputLength; ++i) ASSERT_EQ(reply.output[i], 0xCC) << i;
        if (c.expected == 0) continue;
        // No firmware service here: AH says so, the caller's other registers
        // were not handed on, its ESI comes back unchanged, and the data part
        // is zeros, not driver memory.
        EXPECT_EQ((MorvikReadU32(reply.output.data()) >> 8) & 0xFF, MORVIK_AH_NO_SERVICE);
        EXPECT_EQ(MorvikReadU32(reply.output.data() + 4), 0u);
        EXPECT_EQ(MorvikReadU32(reply.output.data() + 16), 0xDEADBEEFu);
        for (DWORD i = MORVIK_REGISTERS_SIZE; i < c.expected; ++i) ASSERT_EQ(reply.output[i], 0) << i;
    }
}

TEST_F(MorvikDevice, MemoryOutsideTheRomWindowIsNeverRead) {
    struct Case {
        uint32_t address, length;
    } cases[] = {
        {0x0, 0x1000}, {0xBFFFF, 2}, {0xFFFFF, 2}, {0xFFFFFFFF, 2}, {0xF0000, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address << "+" << c.length);
        const SReply reply = Control(IOCTL_MORVIK_READ_MEMORY, MemoryRequest(c.address, c.length), 0x1000);
        ASSERT_TRUE(reply.ok) << reply.error;
        EXPECT_EQ(reply.returned, 0u);
    }
}

TEST_F(MorvikDevice, ShortRequestsAndTheEdidCodeGetNothing) {
    EXPECT_EQ(Control(IOCTL_MORVIK_READ_MEMORY, {1, 2, 3}, 0x1000).returned, 0u);
    EXPECT_EQ(Control(IOCTL_MORVIK_CALL_BIOS_SERVICE, {0x20, 0xD8}, MORVIK_SERVICE_REPLY_SIZE).returned, 0u);
    EXPECT_EQ(Control(IOCTL_MORVIK_GET_EDID, std::vector<uint8_t>(16, 0), 256).returned, 0u);
}

// Wine's HAL and memory manager hold no buses and no firmware, so the
// readers return nothing here: the requests must still complete. How much a
// reader may write is the request rules' (MorvikChecks.RecordsFit...,
// SmbiosTableMustFit...), tested natively on made-up records.
TEST_F(MorvikDevice, BusAndTableReadersCompleteWithoutFirmware) {
    for (DWORD code : {IOCTL_MORVIK_GET_PCI_HEADERS, IOCTL_MORVIK_GET_EISA_DATA, IOCTL_MORVIK_GET_SMBIOS}) {
        SCOPED_TRACE(testing::Message() << std::hex << code);
        const SReply reply = Control(code, {}, 4096);
        ASSERT_TRUE(reply.ok) << reply.error;
    }
}

}  // namespace
