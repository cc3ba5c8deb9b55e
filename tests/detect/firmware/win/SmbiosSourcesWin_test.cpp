// Windows' own SMBIOS sources in this process: Wine answers the firmware
// table 'RSMB' with a small made-up table; the BIOS step decodes it.
#include <gtest/gtest.h>

#include <windows.h>
#include <wmistr.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <string>
#include <vector>

#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwRoot.h"
#include "core/ScanLogger.h"
#include "detect/detector/FakeDetectorHost.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/firmware/BiosImage.h"
#include "detect/firmware/FirmwareSources.h"
#include "detect/firmware/SmbiosFixture.h"
#include "detect/firmware/SmbiosTable.h"
#include "detect/firmware/win/SmbiosSourcesWin.h"
#include "support/TestSupport.h"

namespace {

class SmbiosSourcesWin : public ::testing::Test {
protected:
    // Each test starts and ends with the sources reset, because the chosen reader is held in
    // g_pfnGetSmbiosTable across tests.
    void SetUp() override {
        LoadDefinitionsOnce();
        ResetFirmwareSources();
    }
    void TearDown() override { ResetFirmwareSources(); }
};

std::vector<uint8_t> FirmwareTable() {
    // The first call gives the size and the second fills the block, which is cut to what that call
    // reports. A size of 0 leaves the block empty.
    const UINT n = GetSystemFirmwareTable(0x52534D42, 0, nullptr, 0);
    std::vector<uint8_t> block(n);
    if (n) block.resize(GetSystemFirmwareTable(0x52534D42, 0, block.data(), n));
    return block;
}

TEST_F(SmbiosSourcesWin, FirmwareTableBecomesTheDriverCopy) {
    const std::vector<uint8_t> block = FirmwareTable();
    // The block holds 8 header bytes and then the table.
    ASSERT_GE(block.size(), 8u);
    // Kept for comparing with dmidecode natively (smbiosdump reads this form).
    tmtest::WriteFileBytes(std::string(TM_BINARY_DIR) + "/wine-rsmb.bin", block.data(), block.size());
    ASSERT_TRUE(ReadSmbiosFromFirmwareTable());
    ASSERT_TRUE(HasDriverSmbiosCopy());
    uint8_t entry[kSmbiosEntrySize];
    const uint8_t* table = g_pfnGetSmbiosTable(entry);
    ASSERT_NE(table, nullptr);
    // The entry takes the version from block bytes 1 and 2 and the table size from the block minus
    // its 8 header bytes, little-endian at 22 and 23.
    EXPECT_EQ(entry[6], block[1]);
    EXPECT_EQ(entry[7], block[2]);
    EXPECT_EQ(entry[22] | (entry[23] << 8), static_cast<int>(block.size() - 8));
    // The decoder reads the DMI part of the entry at kSmbiosDmiOffset.
    CSmbiosTable smbios(entry + kSmbiosDmiOffset, table);
    EXPECT_FALSE(smbios.GetStructures().empty());
}

TEST_F(SmbiosSourcesWin, CheckLeavesAnAnsweringSourceAlone) {
    CSmbiosBuilder b;
    b.Add(1, 0x1, {1, 0, 0, 0}, {"Mine"}).End();
    std::vector<uint8_t> copy = b.Entry(2, 8);
    copy.insert(copy.end(), b.Table().begin(), b.Table().end());
    ASSERT_TRUE(SetHelperSmbiosCopy(copy.data(), copy.size()));
    // A source that already answers is kept as it is.
    CheckSmbiosSource(true);
    EXPECT_EQ(g_pfnGetSmbiosTable, &GetHelperSmbiosTable);
    ResetFirmwareSources();
    // WMI only (after a driver pass): Wine does not answer its raw SMBIOS block.
    CheckSmbiosSource(false);
    EXPECT_EQ(g_pfnGetSmbiosTable, &FindSmbiosInBiosImage);
    // Where no driver loads, Wine's 'RSMB', in either build.
    CheckSmbiosSource(true);
    EXPECT_EQ(g_pfnGetSmbiosTable, &GetDriverSmbiosTable);
}

// ---- the readers over answers of our making ----

CSmbiosBuilder SmallTable() {
    CSmbiosBuilder b;
    b.Add(1, 0x1, {1, 2, 3, 4}, {"Maker", "Model", "1.0", "SERIAL"}).End();
    return b;
}

// The raw SMBIOS block: calling method, version 2.7, DMI revision, table size, table.
std::vector<uint8_t> RawBlock(const std::vector<uint8_t>& table, uint32_t claimed) {
    // The claimed table size is a separate argument, so a block can state more bytes than it
    // carries.
    std::vector<uint8_t> block = Cat({{0, 2, 7, 0}, U32(claimed)});
    block.insert(block.end(), table.begin(), table.end());
    return block;
}

// A WMI "all data" answer holding block at dataOffset.
std::vector<uint8_t> WmiAnswer(const std::vector<uint8_t>& block, uint32_t dataOffset = sizeof(WNODE_ALL_DATA)) {
    // The header is zeroed and padded out to dataOffset before the block. An offset below the
    // header size (8, say) still puts the block after the header while the offset points inside
    // it.
    std::vector<uint8_t> answer(sizeof(WNODE_ALL_DATA), 0);
    answer.resize(std::max<size_t>(answer.size(), dataOffset));
    answer.insert(answer.end(), block.begin(), block.end());
    WNODE_ALL_DATA node{};
    node.WnodeHeader.BufferSize = static_cast<ULONG>(answer.size());
    node.DataBlockOffset = dataOffset;
    node.InstanceCount = 1;
    memcpy(answer.data(), &node, sizeof node);
    return answer;
}

std::vector<uint8_t> Patched(std::vector<uint8_t> answer, size_t at, size_t value) {
    // Writes value as four bytes at position at, for breaking one header field.
    const std::vector<uint8_t> bytes = U32(static_cast<uint32_t>(value));
    std::copy(bytes.begin(), bytes.end(), answer.begin() + static_cast<std::ptrdiff_t>(at));
    return answer;
}

bool TableIsInstalled(const std::vector<uint8_t>& expected) {
    uint8_t entry[kSmbiosEntrySize];
    const uint8_t* table = g_pfnGetSmbiosTable(entry);
    // True only when the driver reader is selected, returns a table, reports expected's size at
    // entry bytes 22 and 23, and holds the same bytes.
    return g_pfnGetSmbiosTable == &GetDriverSmbiosTable && table &&
           static_cast<size_t>(entry[22] | (entry[23] << 8)) == expected.size() &&
           memcmp(table, expected.data(), expected.size()) == 0;
}

// The firmware table function: the size first, then the bytes (or what
// the second call is told to answer).
struct SFakeFirmware {
    // State is static so the plain function pointer Get can reach it.
    static inline std::vector<uint8_t> block;
    static inline UINT sizeAnswer = 0;
    static inline UINT copyAnswer = 0;
    static UINT WINAPI Get(DWORD provider, DWORD id, PVOID buffer, DWORD size) {
        if (provider != 0x52534D42 || id != 0) return 0;
        // The call without a buffer asks for the size. The call with one copies at most size bytes
        // and returns copyAnswer, which may differ from what was copied.
        if (!buffer) return sizeAnswer;
        memcpy(buffer, block.data(), std::min<size_t>(size, block.size()));
        return copyAnswer;
    }
};

TEST_F(SmbiosSourcesWin, FirmwareTableAnswersTrueOnlyForAnInstalledTable) {
    const std::vector<uint8_t> table = SmallTable().Table();
    const UINT n = static_cast<UINT>(table.size());
    const struct {
        const char* name;
        std::vector<uint8_t> block;
        UINT sizeAnswer, copyAnswer;
        // Installed only when the second call reports exactly the size the first gave, the header
        // is whole, and the stated table is non-empty and fits inside the block.
        bool installed;
    } cases[] = {
        {"a table", RawBlock(table, n), n + 8, n + 8, true},
        {"no table at all", {}, 0, 0, false},
        {"zero bytes read", RawBlock(table, n), n + 8, 0, false},
        {"more read than asked", RawBlock(table, n), n + 8, n + 9, false},
        {"an empty table", RawBlock({}, 0), 8, 8, false},
        {"a table longer than the block", RawBlock(table, n + 1), n + 8, n + 8, false},
        {"a header cut short", {0, 2, 7}, 3, 3, false},
    };
    for (const auto& c : cases) {
        ResetFirmwareSources();
        SFakeFirmware::block = c.block;
        SFakeFirmware::sizeAnswer = c.sizeAnswer;
        SFakeFirmware::copyAnswer = c.copyAnswer;
        EXPECT_EQ(ReadSmbiosFromFirmwareTable(&SFakeFirmware::Get), c.installed) << c.name;
        EXPECT_EQ(TableIsInstalled(table), c.installed) << c.name;
    }
    // A null function installs nothing.
    EXPECT_FALSE(ReadSmbiosFromFirmwareTable(nullptr));
}

// wmi.dll's three functions: the open hands out a handle, each query
// answers the next scripted answer.
struct SFakeWmi {
    struct SAnswer {
        ULONG result;
        ULONG size;  // the size asked for (122), or the answer's bytes
        std::vector<uint8_t> bytes;
    };
    // An opaque value, checked by Query and Close.
    static inline const HANDLE kHandle = reinterpret_cast<HANDLE>(0x5150);
    static inline bool openFails = false;
    static inline std::vector<SAnswer> answers;
    static inline std::vector<ULONG> buffers;  // the buffer size of each query
    static inline int closes = 0;
    static inline bool wrongHandle = false;

    static ULONG WINAPI Open(GUID* guid, ULONG access, HANDLE* block) {
        const GUID raw = {0x8F680850, 0xA584, 0x11D1, {0xBF, 0x38, 0x00, 0xA0, 0xC9, 0x06, 0x29, 0x10}};
        // Opens only for this one GUID with access 1.
        if (openFails || memcmp(guid, &raw, sizeof raw) != 0 || access != 1) return ERROR_WMI_GUID_NOT_FOUND;
        *block = kHandle;
        return ERROR_SUCCESS;
    }
    static ULONG WINAPI Query(HANDLE block, ULONG* size, PVOID buffer) {
        // Each buffer size is recorded, and any call with another handle is flagged.
        wrongHandle |= block != kHandle;
        buffers.push_back(*size);
        // Once the script runs out, every further query fails.
        if (buffers.size() > answers.size()) return ERROR_INVALID_FUNCTION;
        const SAnswer& a = answers[buffers.size() - 1];
        if (a.result == ERROR_SUCCESS) {
            // A success answer that does not fit reports a short buffer, and a failing answer
            // reports a.size as the size wanted.
            if (*size < a.bytes.size()) return ERROR_INSUFFICIENT_BUFFER;
            memcpy(buffer, a.bytes.data(), a.bytes.size());
            *size = static_cast<ULONG>(a.bytes.size());
        } else {
            *size = a.size;
        }
        return a.result;
    }
    static ULONG WINAPI Close(HANDLE block) {
        wrongHandle |= block != kHandle;
        ++closes;
        return ERROR_SUCCESS;
    }
    static SWmiBlockFunctions Functions() { return {Open, Query, Close}; }
};

TEST_F(SmbiosSourcesWin, WmiAnswerIsParsedAndTheQueryRetriedWhileItGrows) {
    const std::vector<uint8_t> table = SmallTable().Table();
    const std::vector<uint8_t> good = WmiAnswer(RawBlock(table, static_cast<uint32_t>(table.size())));
    // Every query after the first uses the size the last one asked for. Growth stops after five
    // queries, so the sixth answer is never read, and it stops at once if the size asked is no
    // larger or above kWmiMaxBuffer. The data offset may lie past the header but not inside it or
    // past the answer; a BufferSize that cuts the table, an empty table and a cut answer are
    // rejected.
    const ULONG first = kWmiInitialBuffer;
    using A = SFakeWmi::SAnswer;
    const A grow{ERROR_INSUFFICIENT_BUFFER, 0, {}};
    const struct {
        const char* name;
        bool openFails;
        std::vector<A> answers;
        bool installed;
        std::vector<ULONG> buffers;
    } cases[] = {
        {"answered at once", false, {{ERROR_SUCCESS, 0, good}}, true, {first}},
        {"a larger buffer asked once", false, {{ERROR_INSUFFICIENT_BUFFER, 20000, {}}, {ERROR_SUCCESS, 0, good}}, true,
         {first, 20000}},
        {"growing at every query", false,
         {{ERROR_INSUFFICIENT_BUFFER, 20000, {}}, {ERROR_INSUFFICIENT_BUFFER, 30000, {}},
          {ERROR_INSUFFICIENT_BUFFER, 40000, {}}, {ERROR_INSUFFICIENT_BUFFER, 50000, {}},
          {ERROR_INSUFFICIENT_BUFFER, 60000, {}}, {ERROR_SUCCESS, 0, good}},
         false, {first, 20000, 30000, 40000, 50000}},
        {"no larger buffer asked", false, {{ERROR_INSUFFICIENT_BUFFER, first, {}}, {ERROR_SUCCESS, 0, good}}, false,
         {first}},
        {"a buffer beyond reason", false,
         {{ERROR_INSUFFICIENT_BUFFER, kWmiMaxBuffer + 1, {}}, {ERROR_SUCCESS, 0, good}}, false, {first}},
        {"a failed query", false, {{ERROR_WMI_GUID_NOT_FOUND, 0, {}}}, false, {first}},
        {"a data block further on", false,
         {{ERROR_SUCCESS, 0, WmiAnswer(RawBlock(table, static_cast<uint32_t>(table.size())), 4096)}}, true, {first}},
        {"a data offset inside the header", false,
         {{ERROR_SUCCESS, 0, WmiAnswer(RawBlock(table, static_cast<uint32_t>(table.size())), 8)}}, false, {first}},
        {"a data offset past the answer", false,
         {{ERROR_SUCCESS, 0, Patched(good, offsetof(WNODE_ALL_DATA, DataBlockOffset), good.size() + 8)}}, false,
         {first}},
        {"a buffer size that cuts the table", false,
         {{ERROR_SUCCESS, 0, Patched(good, offsetof(WNODE_ALL_DATA, WnodeHeader.BufferSize), good.size() - 1)}}, false,
         {first}},
        {"an empty table", false, {{ERROR_SUCCESS, 0, WmiAnswer(RawBlock({}, 0))}}, false, {first}},
        {"a cut answer", false, {{ERROR_SUCCESS, 0, std::vector<uint8_t>(good.begin(), good.begin() + 40)}}, false,
         {first}},
        {"no block opened", true, {{ERROR_SUCCESS, 0, good}}, false, {}},
    };
    for (const auto& c : cases) {
        ResetFirmwareSources();
        SFakeWmi::openFails = c.openFails;
        SFakeWmi::answers = c.answers;
        SFakeWmi::buffers.clear();
        SFakeWmi::closes = 0;
        SFakeWmi::wrongHandle = false;
        EXPECT_EQ(ReadSmbiosViaWmi(SFakeWmi::Functions()), c.installed) << c.name;
        EXPECT_EQ(TableIsInstalled(table), c.installed) << c.name;
        EXPECT_EQ(SFakeWmi::buffers, c.buffers) << c.name;
        // A handle that was opened is closed exactly once, whatever the outcome.
        EXPECT_EQ(SFakeWmi::closes, c.openFails ? 0 : 1) << c.name;
        EXPECT_FALSE(SFakeWmi::wrongHandle) << c.name;
    }
}

// After the driver pass: 'RSMB' first where no driver loads, WMI when it
// installed nothing or was not asked; nothing asked while a source answers.
TEST_F(SmbiosSourcesWin, CheckFallsBackToWmiWhenTheFirmwareTableFails) {
    // Static, so the lambdas capture nothing and convert to plain function pointers.
    static std::string s_Asked;
    const struct {
        bool firmwareTable;
        bool firmwareInstalls;
        const char* asked;
    } cases[] = {
        {true, true, "firmware "},
        {true, false, "firmware wmi "},
        {false, true, "wmi "},
        {false, false, "wmi "},
    };
    for (const auto& c : cases) {
        ResetFirmwareSources();
        s_Asked.clear();
        SSmbiosReaders readers;
        // The unary + makes both branches plain function pointers, so the conditional has one
        // type.
        readers.firmwareTable = c.firmwareInstalls ? +[] { s_Asked += "firmware "; return true; }
                                                   : +[] { s_Asked += "firmware "; return false; };
        readers.wmi = [] { s_Asked += "wmi "; return false; };
        CheckSmbiosSource(c.firmwareTable, readers);
        // With the firmware table allowed it is asked first and WMI only when it installs nothing.
        // Without it only WMI is asked.
        EXPECT_EQ(s_Asked, c.asked) << c.firmwareTable << c.firmwareInstalls;
    }
    const std::vector<uint8_t> block = RawBlock(SmallTable().Table(), static_cast<uint32_t>(SmallTable().Table().size()));
    // Once a table is installed, no reader is asked.
    ASSERT_TRUE(SetDriverSmbiosFromRawBlock(block.data(), block.size()));
    s_Asked.clear();
    CheckSmbiosSource(true, {[] { s_Asked += "firmware "; return true; }, [] { s_Asked += "wmi "; return true; }});
    EXPECT_EQ(s_Asked, "");
}

// A scanner that loads no driver (the 64-bit build, the 32-bit one under
// WOW64) decodes Wine's 'RSMB' table; in a pure 32-bit prefix only WMI is
// asked, which Wine does not answer.
TEST_F(SmbiosSourcesWin, BiosStepStoresWinesTableWhereNoDriverLoads) {
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    // Only a 32-bit build that is not under WOW64 loads a driver here.
    const bool driverLoads = sizeof(void*) == 4 && !wow64;
    // Debug logging is on only while the BIOS step runs.
    SetLogLevel(kScanLogDebug);
    StartLogging(false);
    CHwRoot store;
    CFakeDetectorHost host;
    {
        // The detector is scoped so it is destroyed before the store is checked.
        CHWWin32 detector(store, nullptr, host);
        ASSERT_EQ(detector.VDetectBIOS(), 0);
    }
    StopLogging();
    SetLogLevel(kScanLogOff);
    if (driverLoads) {
        // Where a driver loads, WMI is the only source and Wine does not answer it, so 0x100A
        // stays empty.
        EXPECT_FALSE(store.HasData(0x100A));
        return;
    }
    const std::vector<uint8_t> block = FirmwareTable();
    ASSERT_GE(block.size(), 8u);
    // Instance -1 must read major.minor, taken from block bytes 1 and 2.
    EXPECT_EQ(ValueAt(store, 0x100A, -1), std::to_string(block[1]) + "." + std::to_string(block[2]));
    EXPECT_GT(store.GetInstanceCount(0x1461) + store.GetInstanceCount(0x146A), 0);
    EXPECT_FALSE(HasBiosImage());
    EXPECT_FALSE(store.HasData(0x1449));  // no image: nothing said about ACPI
}

}  // namespace
