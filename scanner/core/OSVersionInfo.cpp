/*
 * Turns the system facts gathered by ReadOSVersionInputs into one process-wide version record,
 * then maps that record to a Windows name value. Build clears the record and derives an edition
 * code from the product type, then the suite mask, then the system metrics; it then applies fixed
 * remaps, and the GetProductInfo type, when there is one, overrides the code last.
 * WindowsNameFromVersion picks the name from major and minor version, the edition code, the build
 * and the product type. GetOSVersionInfo creates the record on first call, and DeleteOSVersionInfo
 * frees it, so a later call builds it again.
 */
#include "core/OSVersionInfo.h"

#include <algorithm>
#include <initializer_list>

#include "core/ScanLogger.h"

namespace {

// Null until the first GetOSVersionInfo call, and null again after DeleteOSVersionInfo.
COSVersionInfo* g_OSVersionInfo = nullptr;

// Product types of GetProductInfo -> edition codes.
struct SProductEdition {
    uint32_t type;
    int32_t edition;
};
// Searched in order by ApplyProductInfo, where the first matching type wins; several types share
// one edition code, and a type missing here leaves the code Build already derived.
constexpr SProductEdition kProductEditions[] = {
    {0x01, 34}, {0x02, 22}, {0x03, 24}, {0x04, 20}, {0x05, 23}, {0x06, 16}, {0x07, 14}, {0x08, 11},
    {0x09, 10}, {0x0A, 9},  {0x0B, 29}, {0x0C, 19}, {0x0D, 28}, {0x0E, 21}, {0x0F, 9},  {0x10, 17},
    {0x11, 12}, {0x12, 18}, {0x13, 25}, {0x14, 31}, {0x15, 32}, {0x16, 33}, {0x17, 30}, {0x18, 26},
    {0x19, 27}, {0x1A, 37}, {0x1B, 38}, {0x1C, 39}, {0x1D, 40}, {0x1E, 41}, {0x1F, 41}, {0x20, 41},
    {0x22, 44}, {0x23, 45}, {0x24, 46}, {0x25, 47}, {0x26, 48}, {0x27, 49}, {0x28, 50}, {0x29, 51},
    {0x2F, 52}, {0x30, 4},  {0x31, 53}, {0x42, 29}, {0x43, 22}, {0x44, 24}, {0x45, 4},  {0x46, 20},
    {0x47, 34}, {0xABCDABCD, 35},
};

bool OneOf(int32_t v, std::initializer_list<int32_t> list) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

}  // namespace

COSVersionInfo::COSVersionInfo() { Clear(); }

COSVersionInfo::COSVersionInfo(const SOSVersionInputs& in) { Build(in); }

// Resets only these seven fields; Build sets the edition flags, SBS version, product type and R2
// flag itself.
void COSVersionInfo::Clear() {
    m_MinorVersion = 0;
    m_MajorVersion = 0;
    m_NTMode = 0;
    m_SuiteFlags = 0;
    m_BuildNumber = 0;
    m_ServicePackMinor = 0;
    m_ServicePackMajor = 0;
}

void COSVersionInfo::Build(const SOSVersionInputs& in) {
    Clear();
    m_EditionFlags = 0;
    m_SbsVersionMinor = m_SbsVersionMajor = 0;
    m_BuildNumber = static_cast<uint16_t>(in.build);
    m_ServicePackMajor = in.spMajor;
    m_ServicePackMinor = in.spMinor;
    m_ProductType = in.productType;
    m_ServerR2 = in.serverR2;

    switch (in.productType) {
        case 1: m_NTMode = 1; break;
        case 2: m_NTMode = 2; m_SuiteFlags |= 1u << kSuiteDomainController; break;
        case 3: m_NTMode = 2; break;
        default: break;
    }

    // The bits are tested in this fixed order and each hit overwrites the code, so the last match
    // decides: mask 0x202 gives 9, not 5, and mask 0x23 gives 9 and then 10.
    const uint16_t suite = in.suiteMask;
    if (suite & 0x200) m_NTMode = 5;
    if (suite & 0x2) m_NTMode = 9;
    if ((suite & 0x21) == 0x21) m_NTMode = 10;
    if (suite & 0x10) m_SuiteFlags |= 1u << kSuiteTerminalServices;
    if (suite & 0x80) m_NTMode = 11;
    if (suite & 0x40) m_NTMode = 13;
    if (suite & 0x400) m_NTMode = 12;
    if (suite & 0x4) m_SuiteFlags |= 1u << kSuiteBackOffice;
    if (suite & 0x1000) m_NTMode = 15;
    if (suite & 0x2000) m_NTMode = 36;

    // The metrics come after the suite mask and override it; when both are set, media center (7)
    // wins over tablet (6).
    if (in.tabletPc) m_NTMode = 6;
    if (in.mediaCenter) m_NTMode = 7;

    // Value 2 sets the x64 bit; any other nonzero value sets the generic 64-bit bit.
    if (in.win64Arch == 2)
        m_EditionFlags |= 1u << kEditionX64;
    else if (in.win64Arch != 0)
        m_EditionFlags |= 1u << kEdition64Bit;

    // The remaps run before ApplyProductInfo, so a matching product type still overrides them. On
    // 5.0, code 9 becomes 3; on 5.2, code 2 becomes 14.
    if (m_NTMode == 1) m_NTMode = 4;
    if (in.major == 5) {
        if (in.minor == 0 && m_NTMode == 9) m_NTMode = 3;
        if (in.minor == 2 && m_NTMode == 2) m_NTMode = 14;
    }

    // Only for edition 10 with a nonzero version: the minor comes from the low byte and the major
    // from bits 16 to 23, so 0x00050002 gives 5.2.
    if (m_NTMode == 10 && in.prodInfoVersion != 0) {
        m_SbsVersionMinor = static_cast<uint8_t>(in.prodInfoVersion & 0xFF);
        m_SbsVersionMajor = static_cast<uint8_t>((in.prodInfoVersion >> 16) & 0xFF);
    }

    // Runs after the SBS check, so the SBS version follows the suite-derived code even when
    // product info replaces it.
    ApplyProductInfo(in);

    m_MinorVersion = in.minor;
    m_MajorVersion = in.major;
}

void COSVersionInfo::ApplyProductInfo(const SOSVersionInputs& in) {
    if (!in.haveProductInfo) {
        LogDebug("Function GetProductInfo() is not available from kernel32.dll");
        return;
    }
    if (!in.productInfoOk) {
        LogDebug("GetProductInfo() from kernel32.dll failed: Parameters: ( MajorVersion: %lu MinorVersion: %lu "
                 "ServicePackMajor: %lu ServicePackMinor: %lu ) ",
                 static_cast<unsigned long>(in.major), static_cast<unsigned long>(in.minor),
                 static_cast<unsigned long>(in.spMajor), static_cast<unsigned long>(in.spMinor));
        return;
    }
    for (const auto& pe : kProductEditions) {
        if (pe.type == in.productInfoType) {
            m_NTMode = pe.edition;
            return;
        }
    }
}

COSVersionInfo* GetOSVersionInfo() {
    if (!g_OSVersionInfo) g_OSVersionInfo = new COSVersionInfo(ReadOSVersionInputs());
    return g_OSVersionInfo;
}

void DeleteOSVersionInfo() {
    delete g_OSVersionInfo;
    g_OSVersionInfo = nullptr;
}

namespace {

// Reached for major below 5, or for 5.x above 5.1. Codes 4, 5, 6, 7 and 13 name XP; any other code
// names 2003, or 2003 R2 when the R2 metric was set.
int32_t LegacyFallbackName(const COSVersionInfo& info) {
    if (OneOf(info.m_NTMode, {4, 5, 6, 7, 13})) return kWinNameXP;
    return info.m_ServerR2 ? kWinName2003R2 : kWinName2003;
}

// A known product type decides: anything but 1 is a server. Without one, edition codes 2 and 3
// count as server.
bool IsServer(const COSVersionInfo& info) {
    if (info.m_ProductType != 0) return info.m_ProductType != 1;
    return OneOf(info.m_NTMode, {2, 3});
}

// Versions after 6.1: told apart by version, build and product type.
int32_t ModernName(const COSVersionInfo& info) {
    // For example, workstation 10.0 build 22631 gives Windows 11, and server build 17763 gives
    // 2019.
    const bool server = IsServer(info);
    const uint32_t major = info.m_MajorVersion, minor = info.m_MinorVersion;
    if (major == 6 && minor == 2) return server ? kWinName2012 : kWinName8;
    if (major == 6 && minor == 3) return server ? kWinName2012R2 : kWinName81;
    const uint32_t build = info.m_BuildNumber;
    if (server) {
        if (build >= 20348) return kWinName2022;
        if (build >= 17763) return kWinName2019;
        return kWinName2016;
    }
    return build >= 22000 ? kWinName11 : kWinName10;
}

}  // namespace

// For 6.0 and 6.1, the edition code alone separates the client name from the server name: 6.1 with
// code 4 gives 7, and with code 2 gives 2008 R2.
int32_t WindowsNameFromVersion(const COSVersionInfo& info) {
    const uint32_t major = info.m_MajorVersion, minor = info.m_MinorVersion;
    if (major == 5 && minor == 0) return kWinName2000;
    if (major == 5 && minor == 1) return kWinNameXP;
    if (major == 6 && minor == 0)
        return OneOf(info.m_NTMode, {16, 17, 20, 22, 23, 24, 29, 34}) ? kWinNameVista : kWinName2008;
    if (major == 6 && minor == 1) {
        LogDebug("%s: NT mode : %d", "WinGetWindowsName", info.m_NTMode);
        return OneOf(info.m_NTMode, {4, 20, 22, 23, 24, 29, 34, 37, 38, 39, 52, 53}) ? kWinName7 : kWinName2008R2;
    }
    if ((major == 6 && minor > 1) || major > 6) return ModernName(info);
    return LegacyFallbackName(info);
}

int32_t WinGetWindowsName() { return WindowsNameFromVersion(*GetOSVersionInfo()); }

#if !defined(_WIN32)
// Outside Windows there is no version to read.
SOSVersionInputs ReadOSVersionInputs() { return {}; }
#endif
