/*
 * Builds one drive of each kind from a letter, total and free sizes, a drive type and, where the
 * kind has one, a share or subst path. It then checks the root, UNC name, subst target and media
 * each reports. Sizes, drive type and a media change are checked on single cases after the table.
 */
#include "swscan/QSEBaseDrive.h"

#include <gtest/gtest.h>

#include <memory>

#include "swscan/QSECDROMDrive.h"
#include "swscan/QSEDeviceDrivenDrive.h"
#include "swscan/QSESubstDrive.h"
#include "swscan/QSEUNCNameDrive41.h"

TEST(QSEBaseDriveTest, KindsSetRootShareTargetAndMedia) {
    const uint64_t total = 5000000000ULL, freeBytes = 123;
    struct Case {
        const char* what;
        std::unique_ptr<CQSEBaseDrive> drive;
        const char* root;
        const char* unc;
        const char* target;
        int32_t media;
    };
    // With letter 0 the network drive's root is the share path itself. The CD-ROM case is the only
    // one expected to report media 3, the others 8.
    Case cases[] = {
        {"lettered", std::make_unique<CQSEDeviceDrivenDrive>('C', total, freeBytes, 2), "C:", "", "", 8},
        {"network with letter",
         std::make_unique<CQSEUNCNameDrive41>('N', total, freeBytes, 4, "\\\\srv\\share"), "N:", "\\\\srv\\share", "",
         8},
        {"network without letter", std::make_unique<CQSEUNCNameDrive41>(0, 0, 0, 4, "\\\\srv\\share"),
         "\\\\srv\\share", "\\\\srv\\share", "", 8},
        {"subst", std::make_unique<CQSESubstDrive>('S', total, freeBytes, 4, "C:\\real\\path"), "S:", "",
         "C:\\real\\path", 8},
        {"cd-rom", std::make_unique<CQSECDROMDrive>('D', 0, 0, 3, false), "D:", "", "", 3},
    };
    for (const auto& c : cases) {
        // Labels any failure in the loop with the case's name.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.drive->GetRoot(), c.root);
        EXPECT_EQ(c.drive->GetUNCName(), c.unc);
        EXPECT_EQ(c.drive->GetSubstTarget(), c.target);
        EXPECT_EQ(c.drive->GetMedia(), c.media);
    }
    // The total is above 32 bits, so a match shows the full 64-bit size is kept.
    EXPECT_EQ(cases[0].drive->GetTotalSize(), total);
    EXPECT_EQ(cases[0].drive->GetFreeSize(), freeBytes);
    EXPECT_EQ(cases[0].drive->GetDriveType(), 2);
    // SetMedia overrides the media the drive reported at construction.
    cases[1].drive->SetMedia(4);
    EXPECT_EQ(cases[1].drive->GetMedia(), 4);
}
