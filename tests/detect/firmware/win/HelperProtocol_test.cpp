// The scanner's side of the helper protocol under Wine, with a 64-bit
// stand-in helper that sends crafted blocks.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/ScanLogger.h"
#include "core/win/SystemError.h"
#include "support/TestSupport.h"
#include "detect/firmware/DriverPassStore.h"
#include "detect/firmware/win/AdminOnlyFolder.h"
#include "detect/firmware/win/HelperRunner.h"

namespace {

// SetUp puts a per-process output file in the temp folder and passes it to the helper through
// TM_STANDIN_OUT. TearDown clears both variables and deletes the file, so no later test sees them.
class HelperProtocol : public ::testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH] = {};
        GetTempPathA(sizeof temp, temp);
        m_Out = std::string(temp) + "tm_standin_" + std::to_string(GetCurrentProcessId()) + ".txt";
        SetEnvironmentVariableA("TM_STANDIN_OUT", m_Out.c_str());
    }
    void TearDown() override {
        SetEnvironmentVariableA("TM_STANDIN_MODE", nullptr);
        SetEnvironmentVariableA("TM_STANDIN_OUT", nullptr);
        DeleteFileA(m_Out.c_str());
    }
    // Mode is passed to the helper through TM_STANDIN_MODE. Tick and timeout values of 1000 and
    // 600 become 100 and 100 to keep the run short, while values a test sets itself pass
    // unchanged.
    SHelperRunResult Run(const char* mode, SHelperRunOptions options = {}) {
        SetEnvironmentVariableA("TM_STANDIN_MODE", mode);
        if (options.tickMilliseconds == 1000) options.tickMilliseconds = 100;
        if (options.timeoutTicks == 600) options.timeoutTicks = 100;
        return RunHelperDialog(StandIn(), options, m_Store);
    }
    // The helper executable beside the tests, given in Windows form.
    std::string StandIn() const {
        return tmtest::WindowsPath(std::string(TM_BINARY_DIR) + "/tests/tm_helper_standin.exe");
    }
    // Whatever the helper wrote, or empty text when it wrote nothing.
    std::string Output() const {
        std::ifstream in(m_Out);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string m_Out;
    CDriverPassStore m_Store;
};

TEST_F(HelperProtocol, GoodBlocksFillTheSmbiosCopyAndTheImage) {
    SHelperRunOptions options;
    // Both option ROMs and SMBIOS are requested.
    options.optionRoms = options.smbios = true;
    const SHelperRunResult result = Run("good", options);
    ASSERT_TRUE(result.started);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.blocksAccepted, 4u);
    EXPECT_EQ(result.blocksRefused, 1u);  // F001h
    const std::string output = Output();
    // Started by its quoted full path with the letters FDX.
    EXPECT_NE(output.find("\"" + StandIn() + "\" FDX"), std::string::npos) << output;
    EXPECT_NE(output.find("f001:512=0"), std::string::npos) << output;
    // 32 bytes of entry followed by the 0x40-byte table; byte 32 is the first table byte.
    ASSERT_EQ(m_Store.GetSmbiosCopy().size(), 32u + 0x40);
    EXPECT_EQ(m_Store.GetSmbiosCopy()[32], 0x7A);
    ASSERT_TRUE(m_Store.HasBiosImage());
    EXPECT_EQ(m_Store.GetBiosImage()[0x3FFFF], 0xF0);
    EXPECT_EQ(m_Store.GetBiosImage()[0x3FF], 0xC5);
    EXPECT_EQ(m_Store.GetBiosImage()[0x400], 0);
}

// The store is cleared before each mode. Neither run may leave 0xF0 at 0x30000, and neither may
// keep more than the 32 entry bytes.
TEST_F(HelperProtocol, ShortAndOversizedBlocksAreRefused) {
    for (const char* mode : {"short", "oversized"}) {
        m_Store.Clear();
        const SHelperRunResult result = Run(mode);
        ASSERT_TRUE(result.started) << mode;
        EXPECT_FALSE(m_Store.HasBiosImage() && m_Store.GetBiosImage()[0x30000] == 0xF0) << mode;
        EXPECT_LE(m_Store.GetSmbiosCopy().size(), 32u) << mode;
    }
    // The oversized run's entry and ROM were right; its table and F000h block were not.
    EXPECT_EQ(m_Store.GetSmbiosCopy().size(), 32u);
    EXPECT_NE(Output().find("2:65=0"), std::string::npos) << Output();
}

TEST_F(HelperProtocol, BlocksFromAnotherSenderAreRefused) {
    for (const char* mode : {"wrongsender", "nosender"}) {
        m_Store.Clear();
        const SHelperRunResult result = Run(mode);
        ASSERT_TRUE(result.started) << mode;
        // All five blocks are refused and nothing reaches the store.
        EXPECT_EQ(result.blocksAccepted, 0u) << mode;
        EXPECT_EQ(result.blocksRefused, 5u) << mode;
        EXPECT_FALSE(m_Store.HasBiosImage()) << mode;
        EXPECT_TRUE(m_Store.GetSmbiosCopy().empty()) << mode;
    }
}

TEST_F(HelperProtocol, AHelperThatOverrunsItsTimeIsTerminated) {
    SHelperRunOptions options;
    // 3 ticks of 100 ms each, after Run's own tick shortening.
    options.timeoutTicks = 3;
    const DWORD start = GetTickCount();
    const SHelperRunResult result = Run("hang", options);
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.timedOut);
    // The unsigned tick difference holds across a counter wrap.
    EXPECT_LT(GetTickCount() - start, 20000u);
}

TEST_F(HelperProtocol, AHelperThatCannotStartLeavesNoImage) {
    std::vector<uint8_t> block(16, 1);
    // An image is put in first, so the assertion below shows that a failed start drops it.
    m_Store.CopyToBiosImage(0, block.data(), block.size());
    CScanLogger* logger = StartLogging(false);
    const SHelperRunResult result = RunHelperDialog("C:\\no\\such\\helper.exe", SHelperRunOptions{}, m_Store);
    const std::string log = logger->BufferedText();
    StopLogging();
    EXPECT_FALSE(result.started);
    EXPECT_FALSE(m_Store.HasBiosImage());
    // The line names the error in the system's words.
    const size_t at = log.find("error code: ");
    ASSERT_NE(at, std::string::npos) << log;
    // The 12 characters of "error code: " are skipped to read the number.
    const unsigned long code = std::strtoul(log.c_str() + at + 12, nullptr, 10);
    const std::string text = WinGetSystemErrorText(static_cast<uint32_t>(code));
    ASSERT_FALSE(text.empty()) << code;
    // The whole log line must read the number followed by the system's text in parentheses.
    EXPECT_NE(log.find("error code: " + std::to_string(code) + " (" + text + ")"), std::string::npos) << log;
}

TEST_F(HelperProtocol, AdminOnlyFolderIsNewAndRemovedWithItsObject) {
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    const std::string path = std::string(temp) + "tm_adminfolder_" + std::to_string(GetCurrentProcessId());
    {
        CAdminOnlyFolder folder(path);
        ASSERT_TRUE(folder.IsCreated());
        // An existing folder is never taken over.
        CAdminOnlyFolder again(path);
        EXPECT_FALSE(again.IsCreated());
        EXPECT_FALSE(again.Remove());  // not its own folder: left alone
        EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
        // Extraction without the resource in this program gives no file.
        EXPECT_EQ(ExtractResourceToTempFile("HELPER", folder), "");
        const std::string file = folder.GetFilePath("x.bin");
        HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        CloseHandle(h);
        void* lock = WinLockFileForLoading(file);
        ASSERT_NE(lock, nullptr);
        // Held for loading: nobody may open it for writing.
        EXPECT_EQ(CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr),
                  INVALID_HANDLE_VALUE);
        WinCloseHandle(lock);
        EXPECT_FALSE(folder.Remove());  // not empty yet
        DeleteFileA(file.c_str());
        EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
    }
    // Leaving the scope removes the folder, once it is empty.
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
