// The disk step of the Windows detector and the volume pre-scan its
// constructor runs.
#include "core/ScanLogger.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/storage/DiskStep.h"
#include "detect/storage/StorageHandOver.h"
#include "detect/storage/win/StorageSystemWin.h"

namespace {

constexpr int32_t kTestDisk = 8;

}  // namespace

CDiskStep& CHWWin32::GetDiskStep() {
    // Created on first use and kept, so the pre-scan and VDetectDisk work on the same step object.
    if (!m_DiskStep) m_DiskStep = std::make_unique<CDiskStep>(GetWinStorageSystem(), GetStore());
    return *m_DiskStep;
}

int32_t CHWWin32::VDetectDisk() {
    if (IsTestOn(kTestDisk)) GetDiskStep().DetectDisks(false, GetHost().GetStorageHandOver());
    // Returns 0 whether or not the disk test is on.
    return 0;
}

void CHWWin32::PreScanVolumes() {
    IStorageHandOver* handOver = GetHost().GetStorageHandOver();
    // The pre-scan runs only when a handover exists and ShouldPreScan approves the software,
    // hardware and test settings.
    if (!handOver ||
        !CDiskStep::ShouldPreScan(handOver->CollectsSoftware(), handOver->CollectsHardware(), IsTestOn(kTestDisk)))
        return;
    GetDiskStep().DetectDisks(true, handOver);
}
