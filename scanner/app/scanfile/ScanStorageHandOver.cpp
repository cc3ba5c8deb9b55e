/*
 * Implements the scan machine's side of the storage hand-over. Questions about what is collected
 * and which media are selected are answered by reading or changing the shared configuration. Each
 * handed drive letter becomes one drive object, kept by the machine's scope. The constructor
 * points the file-level hardware-test exclusion hook at this object's configuration. The
 * destructor undoes that only while this object is still the registered owner, so a later
 * hand-over keeps its own hook.
 */
#include "app/scanfile/ScanStorageHandOver.h"

#include <cctype>
#include <memory>

#include "app/config/ScanConfiguration.h"
#include "app/scanfile/ScanMachine.h"
#include "core/OSUtils.h"
#include "swscan/QSECDROMDrive.h"
#include "swscan/QSEDeviceDrivenDrive.h"
#include "swscan/QSESubstDrive.h"
#include "swscan/QSEUNCNameDrive41.h"

namespace {

// These media values choose the drive class in MakeDrive. Subst drives get the device-driven drive
// type, not the drive's own type.
enum : int32_t { kMediaCdRom = 3, kMediaNetwork = 4, kMediaSubst = 7, kDriveTypeDeviceDriven = 4 };

// The configuration the "Local USB hard disks" query reads while a hand-over lives.
const CScanConfiguration* g_UsbTestConfig = nullptr;
const void* g_UsbTestOwner = nullptr;

// A test is excluded when its bit is set in either the configured or the command-line hardware
// exclusion set. When no hand-over is live, the answer is false.
bool IsTestExcludedByConfiguration(int32_t test) {
    return g_UsbTestConfig &&
           (g_UsbTestConfig->m_HwExclude.IsSet(test) || g_UsbTestConfig->m_HwExcludeCmdLine.IsSet(test));
}

// Any media value not listed, unknown ones included, yields a device-driven drive. A CD-ROM drive
// also receives a flag that is true when its total size is nonzero.
std::unique_ptr<CQSEBaseDrive> MakeDrive(const SScanDrive& d) {
    switch (d.media) {
        case kMediaCdRom:
            return std::make_unique<CQSECDROMDrive>(d.letter, d.totalBytes, d.freeBytes, d.type, d.totalBytes != 0);
        case kMediaNetwork:
            return std::make_unique<CQSEUNCNameDrive41>(d.letter, d.totalBytes, d.freeBytes, d.type, d.target);
        case kMediaSubst:
            return std::make_unique<CQSESubstDrive>(d.letter, d.totalBytes, d.freeBytes, kDriveTypeDeviceDriven,
                                                    d.target);
        default: return std::make_unique<CQSEDeviceDrivenDrive>(d.letter, d.totalBytes, d.freeBytes, d.type);
    }
}

}  // namespace

CScanStorageHandOver::CScanStorageHandOver(CScanMachine& machine, CScanConfiguration& config)
    : m_Machine(machine), m_Config(config) {
    g_UsbTestConfig = &config;
    g_UsbTestOwner = this;
    g_pfnIsHardwareTestExcluded = &IsTestExcludedByConfiguration;
}

CScanStorageHandOver::~CScanStorageHandOver() {
    // If another hand-over has since registered itself, the globals are left alone so its
    // configuration stays in use.
    if (g_UsbTestOwner != this) return;
    g_UsbTestOwner = nullptr;
    g_UsbTestConfig = nullptr;
    // The hook is cleared only if it still points at this file's function.
    if (g_pfnIsHardwareTestExcluded == &IsTestExcludedByConfiguration) g_pfnIsHardwareTestExcluded = nullptr;
}

bool CScanStorageHandOver::CollectsSoftware() const { return m_Config.Collects(kCollectSoftware); }

bool CScanStorageHandOver::CollectsHardware() const { return m_Config.Collects(kCollectHardware); }

bool CScanStorageHandOver::IsMediaSelected(int32_t media) const { return m_Config.m_DriveMedia.IsSet(media); }

void CScanStorageHandOver::SelectMedia(int32_t media) { m_Config.m_DriveMedia.SetBit(media); }

void CScanStorageHandOver::ExcludeDirectory(const std::string& folder) { m_Config.AddExcludedDirectory(folder); }

// A letter reaches the scope once per run, however often it is handed over.
bool CScanStorageHandOver::AddScanVolume(const SScanDrive& drive, const CHwIndex* mountPointItem) {
    // Letters are folded to upper case, so 'c' and 'C' share one entry. Anything outside A–Z is
    // refused.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(drive.letter)));
    if (letter < 'A' || letter > 'Z') return false;
    SHanded& handed = m_Drives[letter];
    if (handed.added) return true;
    // A drive object made on an earlier failed attempt is reused, so a retry does not create a
    // second drive for the same letter.
    if (!handed.drive) {
        std::unique_ptr<CQSEBaseDrive> made = MakeDrive(drive);
        made->SetMedia(drive.media);
        handed.drive = m_Machine.GetScope().KeepDrive(std::move(made));
    }
    // The added flag stays false when AddVolume fails, so a later hand-over of the same letter
    // tries again.
    handed.added = m_Machine.AddVolume(handed.drive, mountPointItem);
    return handed.added;
}
