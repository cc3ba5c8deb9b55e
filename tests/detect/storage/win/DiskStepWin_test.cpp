// The Windows detector's disk and storage steps in this process under Wine:
// which of the pre-scan and the step hands the drives over, and what the
// storage step stores when no ASPI layer and no SCSI port answers.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwRoot.h"
#include "detect/detector/FakeDetectorHost.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/storage/DiskStep.h"
#include "detect/storage/DriveMediaProbe.h"
#include "detect/storage/FakeStorage.h"
#include "detect/storage/win/StorageSystemWin.h"

namespace {

constexpr int32_t kTestDisk = 8;

class CStorageHost : public CFakeDetectorHost {
public:
    IStorageHandOver* GetStorageHandOver() override { return &m_HandOver; }
    CRecordingHandOver m_HandOver;
};

class DiskStepWin : public ::testing::Test {
protected:
    void SetUp() override {
        if (g_HwDefinitions.GetAll().GetCount() == 0)
            ASSERT_TRUE(CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
    }
    bool Handed(char letter) const {
        for (const SScanDrive& d : m_Host.m_HandOver.handed)
            if (d.letter == letter) return true;
        return false;
    }
    CHwRoot m_Store;
    CStorageHost m_Host;
};

TEST_F(DiskStepWin, WithTheDiskTestOnTheStepHandsTheDrivesOver) {
    CHWWin32 detector(m_Store, nullptr, m_Host);
    EXPECT_TRUE(m_Host.m_HandOver.handed.empty());  // no pre-scan
    ASSERT_EQ(detector.VDetectDisk(), 0);
    EXPECT_TRUE(Handed('C'));
    const size_t count = m_Host.m_HandOver.handed.size();
    ASSERT_EQ(detector.VDetectDisk(), 0);  // a second run hands nothing again
    EXPECT_EQ(m_Host.m_HandOver.handed.size(), count);
    EXPECT_EQ(m_Store.GetValueText(0x141F, nullptr).size(), 2u);  // boot disk "X:"
}

TEST_F(DiskStepWin, WithTheDiskTestOffThePreScanHandsTheDrivesOver) {
    m_Host.m_Config.SetBit(kTestDisk);
    CHWWin32 detector(m_Store, nullptr, m_Host);
    EXPECT_TRUE(Handed('C'));
    EXPECT_TRUE(m_Host.m_HandOver.IsMediaSelected(8));  // the pre-scan's media
}

TEST_F(DiskStepWin, WithoutSoftwareNeitherFormRunsBeforeTheStep) {
    m_Host.m_HandOver.software = false;
    m_Host.m_Config.SetBit(kTestDisk);
    CHWWin32 detector(m_Store, nullptr, m_Host);
    EXPECT_TRUE(m_Host.m_HandOver.handed.empty());
}

// Windows' own answers: a folder lies on its drive's volume, whose media
// (a local disk here) are the folder's.
TEST_F(DiskStepWin, DriveMediaOfAFolderIsThatOfItsVolume) {
    char windows[MAX_PATH] = {};
    ASSERT_NE(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
    const std::string folder = std::string(windows) + "\\system32";
    CVolumeResolver resolver(GetWinStorageSystem());
    EXPECT_EQ(resolver.VolumeRootOf(folder), std::string(windows, 3));
    EXPECT_EQ(WinGetDriveMedia(windows), 1);
    EXPECT_EQ(WinGetDriveMedia(folder), 1);
}

TEST_F(DiskStepWin, StorageStepStoresNoAdaptersWhereNoneAnswer) {
    CHWWin32 detector(m_Store, nullptr, m_Host);
    ASSERT_EQ(detector.VDetectSCSI(), 0);
    EXPECT_EQ(m_Store.GetValueText(0x1437, nullptr), "No");
    EXPECT_EQ(m_Store.GetInstanceCount(0x1438), 0);
}

}  // namespace
