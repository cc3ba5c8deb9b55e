/*
 * Tests COSVersionInfo and WindowsNameFromVersion. COSVersionInfo turns raw inputs into the
 * edition code m_NTMode, suite and edition flags, and the version fields. These include version
 * numbers, build, product type, suite mask and product-info result. WindowsNameFromVersion maps
 * the result to a kWinName constant. Each test starts from Inputs and changes only the fields
 * under test, so each case shows which input decides the result.
 */
#include <gtest/gtest.h>

#include "core/OSVersionInfo.h"

namespace {

// Product info is marked as available. Tests that want only the product type and suite mask to
// decide set haveProductInfo back to false.
SOSVersionInputs Inputs(uint32_t major, uint32_t minor, uint32_t build, uint8_t productType) {
    SOSVersionInputs in;
    in.major = major;
    in.minor = minor;
    in.build = build;
    in.productType = productType;
    in.haveProductInfo = true;
    return in;
}

// All rows use 6.1 build 7601 without product info. Some bits set m_SuiteFlags and leave the
// edition at 2: 0x10 sets bit 0, 0x4 sets bit 6, and product type 2 sets bit 8. With both the 0x2
// and 0x80 bits set, 0x80 decides.
TEST(OSVersionInfo, ProductTypeAndSuiteMaskGiveTheEdition) {
    struct Case {
        uint8_t productType;
        uint16_t suite;
        int32_t edition;
        uint32_t suiteFlags;
    } cases[] = {
        {1, 0, 4, 0},              // workstation becomes Professional
        {1, 0x200, 5, 0},          // personal -> Home
        {3, 0, 2, 0},              // server
        {2, 0, 2, 1u << 8},        // domain controller
        {3, 0x2, 9, 0},            // enterprise
        {3, 0x21, 10, 0},          // small business restricted
        {3, 0x10, 2, 1u << 0},     // terminal services
        {3, 0x80, 11, 0},          // datacenter
        {3, 0x400, 12, 0},         // web
        {3, 0x4, 2, 1u << 6},      // back office
        {3, 0x2000, 36, 0},        // last one tested wins
        {3, 0x82, 11, 0},          // enterprise then datacenter: datacenter
    };
    for (const auto& c : cases) {
        SOSVersionInputs in = Inputs(6, 1, 7601, c.productType);
        in.suiteMask = c.suite;
        in.haveProductInfo = false;
        COSVersionInfo info(in);
        EXPECT_EQ(info.m_NTMode, c.edition) << "suite " << c.suite << " type " << int(c.productType);
        EXPECT_EQ(info.m_SuiteFlags, c.suiteFlags) << "suite " << c.suite;
    }
}

// On major version 5 the result differs from the 6.x table: 5.0 with 0x2 gives 3 rather than 9,
// and 5.2 server gives 14. 5.1 workstation gives 6 with the tablet flag and 7 once media center is
// also set, so media center decides.
TEST(OSVersionInfo, Windows5SpecialCasesAndMetrics) {
    SOSVersionInputs in = Inputs(5, 0, 2195, 3);
    in.suiteMask = 0x2;
    in.haveProductInfo = false;
    EXPECT_EQ(COSVersionInfo(in).m_NTMode, 3);  // 2000 Advanced Server
    in = Inputs(5, 2, 3790, 3);
    in.haveProductInfo = false;
    EXPECT_EQ(COSVersionInfo(in).m_NTMode, 14);
    in = Inputs(5, 1, 2600, 1);
    in.tabletPc = true;
    in.haveProductInfo = false;
    EXPECT_EQ(COSVersionInfo(in).m_NTMode, 6);
    in.mediaCenter = true;
    EXPECT_EQ(COSVersionInfo(in).m_NTMode, 7);
}

// A known product-info type replaces the suite-mask edition (0x30 gives 4, 0x1F gives 41,
// 0xABCDABCD gives 35). When productInfoOk is false, the mask's 9 comes back.
TEST(OSVersionInfo, ProductInfoOverridesUnlessUnknownOrFailed) {
    SOSVersionInputs in = Inputs(6, 1, 7601, 3);
    in.suiteMask = 0x2;  // enterprise -> 9
    in.productInfoOk = true;
    in.productInfoType = 0x21;  // not in the table: suite mask answer stays
    EXPECT_EQ(COSVersionInfo(in).m_NTMode, 9);
    in.productInfoType = 0x30;
    EXPECT_EQ(COSVersionInfo(in).m_NTMode, 4);
    in.productInfoType = 0xABCDABCD;
    EXPECT_EQ(COSVersionInfo(in).m_NTMode, 35);
    in.productInfoType = 0x1F;
    EXPECT_EQ(COSVersionInfo(in).m_NTMode, 41);
    in.productInfoOk = false;
    EXPECT_EQ(COSVersionInfo(in).m_NTMode, 9);
}

// win64Arch 2 sets edition flag 1, and 1 sets flag 2. With mask 0x21, prodInfoVersion 0x00050002
// splits into SBS major 5 from the high word and minor 2 from the low word.
TEST(OSVersionInfo, ArchitectureFlagsAndSbsVersion) {
    SOSVersionInputs in = Inputs(5, 2, 3790, 3);
    in.haveProductInfo = false;
    in.win64Arch = 2;
    EXPECT_EQ(COSVersionInfo(in).m_EditionFlags, 1u);
    in.win64Arch = 1;
    EXPECT_EQ(COSVersionInfo(in).m_EditionFlags, 2u);
    in.suiteMask = 0x21;
    in.prodInfoVersion = 0x00050002;
    COSVersionInfo sbs(in);
    EXPECT_EQ(sbs.m_NTMode, 10);
    EXPECT_EQ(sbs.m_SbsVersionMinor, 2);
    EXPECT_EQ(sbs.m_SbsVersionMajor, 5);
    EXPECT_EQ(sbs.m_BuildNumber, 3790);
    EXPECT_EQ(sbs.m_MajorVersion, 5u);
    EXPECT_EQ(sbs.m_MinorVersion, 2u);
}

TEST(OSVersionInfo, ClearKeepsNothingOfTheVersion) {
    SOSVersionInputs in = Inputs(10, 0, 19045, 2);
    in.spMajor = 1;
    COSVersionInfo info(in);
    info.Clear();
    EXPECT_EQ(info.m_MajorVersion, 0u);
    EXPECT_EQ(info.m_NTMode, 0);
    EXPECT_EQ(info.m_SuiteFlags, 0u);
    EXPECT_EQ(info.m_BuildNumber, 0);
    EXPECT_EQ(info.m_ServicePackMajor, 0);
}

// On 10.0 the build decides: type 1 at 22631 names 11 and at 19045 names 10. Server builds 14393,
// 17763 and 20348 name 2016, 2019 and 2022. serverR2 separates 2003 from 2003 R2.
TEST(WindowsName, FromVersionBuildAndProductType) {
    struct Case {
        uint32_t major, minor, build;
        uint8_t productType;
        uint32_t productInfo;  // 0: none
        bool serverR2;
        int32_t name;
    } cases[] = {
        {5, 0, 2195, 1, 0, false, kWinName2000},
        {5, 1, 2600, 1, 0, false, kWinNameXP},
        {5, 2, 3790, 3, 0, false, kWinName2003},
        {5, 2, 3790, 3, 0, true, kWinName2003R2},
        {5, 2, 3790, 1, 0, false, kWinNameXP},  // XP x64 reports 5.2
        {6, 0, 6002, 1, 0x06, false, kWinNameVista},
        {6, 0, 6002, 3, 0x07, false, kWinName2008},
        {6, 1, 7601, 1, 0x30, false, kWinName7},
        {6, 1, 7601, 3, 0x07, false, kWinName2008R2},
        {6, 2, 9200, 1, 0x30, false, kWinName8},
        {6, 2, 9200, 3, 0x07, false, kWinName2012},
        {6, 3, 9600, 1, 0x30, false, kWinName81},
        {6, 3, 9600, 3, 0x07, false, kWinName2012R2},
        {10, 0, 19045, 1, 0x30, false, kWinName10},
        {10, 0, 22631, 1, 0x30, false, kWinName11},
        {10, 0, 14393, 3, 0x07, false, kWinName2016},
        {10, 0, 17763, 2, 0x08, false, kWinName2019},
        {10, 0, 20348, 3, 0x07, false, kWinName2022},
    };
    for (const auto& c : cases) {
        SOSVersionInputs in = Inputs(c.major, c.minor, c.build, c.productType);
        // productInfoOk follows whether a product-info type was given, so the 5.x rows run without
        // one.
        in.productInfoOk = c.productInfo != 0;
        in.productInfoType = c.productInfo;
        in.serverR2 = c.serverR2;
        EXPECT_EQ(WindowsNameFromVersion(COSVersionInfo(in)), c.name)
            << c.major << "." << c.minor << "." << c.build << " type " << int(c.productType);
    }
}

}  // namespace
