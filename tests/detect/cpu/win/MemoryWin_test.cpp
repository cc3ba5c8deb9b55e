// The memory step's page-file listing under Wine, over page files of the
// test's making named in the registry.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/ScanLogger.h"
#include "detect/cpu/win/SeededPageFiles.h"
#include "detect/cpu/win/WinDetectorFixture.h"
#include "detect/detector/FakeDetectorHost.h"
#include "detect/detector/win/HWWin32.h"

namespace {

constexpr int32_t kIdSwapFileName = 0x103A, kIdSwapFileSize = 0x103B;

class MemoryWin : public CWinDetectorFixture {};

// Windows 6.1 lists "ExistingPageFiles" ("\??\" dropped); a page file that
// is not there keeps its name without a size and logs the failed search.
TEST_F(MemoryWin, ListsThePageFilesOfTheRegistry) {
    ASSERT_EQ(GetVersion() & 0xFF, 6u) << "the seeded value is the one Windows 6.x lists";
    tmtest::CSeededPageFiles pageFiles;
    {
        CHWWin32 detector(m_Store, nullptr, m_Host);
        ASSERT_EQ(detector.VDetectMemory(), 0);
    }
    ASSERT_EQ(m_Store.GetInstanceCount(kIdSwapFileName), 3) << m_Logger->BufferedText();
    const char* const sizes[] = {"3", "0", ""};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Text(kIdSwapFileName, i), pageFiles.Listed(i)) << i;
        EXPECT_EQ(Text(kIdSwapFileSize, i), sizes[i]) << i;
    }
    const std::string log = m_Logger->BufferedText();
    EXPECT_NE(log.find("FindFirstFile() failed: error code: 2 ("), std::string::npos) << log;
    EXPECT_NE(log.find("strSwapName: " + pageFiles.Listed(2) + " )"), std::string::npos) << log;
    EXPECT_EQ(log.find("older.sys"), std::string::npos) << log;  // "PagingFiles" is for older Windows
}

}  // namespace
