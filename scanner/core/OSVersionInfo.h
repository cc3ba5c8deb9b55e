// The cached record of the running Windows version and edition.
#pragma once
#include <cstdint>
#include <string>

// What the system tells about itself; gathered once by ReadOSVersionInputs()
// so the mapping below can be checked without a real Windows.
struct SOSVersionInputs {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    uint16_t spMajor = 0;
    uint16_t spMinor = 0;
    uint8_t productType = 0;  // 1 workstation, 2 domain controller, 3 server
    uint16_t suiteMask = 0;
    bool tabletPc = false;     // GetSystemMetrics(86)
    bool mediaCenter = false;  // GetSystemMetrics(87)
    bool serverR2 = false;     // GetSystemMetrics(89)
    uint16_t win64Arch = 0;    // native architecture of a 64-bit Windows, 0 otherwise
    uint32_t prodInfoVersion = 0;
    bool haveProductInfo = false;  // kernel32 offers GetProductInfo
    bool productInfoOk = false;
    uint32_t productInfoType = 0;
};

// Reads the inputs from the running system (all zero where there is none).
SOSVersionInputs ReadOSVersionInputs();

class COSVersionInfo {
public:
    // Suite flag bits (hwOSHostWindowsNTServerFlags).
    enum ESuiteBit : int {
        kSuiteTerminalServices = 0,
        kSuiteEnterprise = 1,
        kSuiteSmallBusiness = 2,
        kSuiteDatacenter = 3,
        kSuiteEmbedded = 4,
        kSuiteWebEdition = 5,
        kSuiteBackOffice = 6,
        kSuiteSecurityAppliance = 7,
        kSuiteDomainController = 8,
    };
    // Edition flag bits (hwOSHostEdition).
    enum EEditionBit : int { kEditionX64 = 0, kEdition64Bit = 1 };

    COSVersionInfo();  // empty record
    explicit COSVersionInfo(const SOSVersionInputs& in);

    void Clear();
    void Build(const SOSVersionInputs& in);

    bool HasSuiteFlag(int bit) const { return (m_SuiteFlags >> bit) & 1u; }
    bool HasEditionFlag(int bit) const { return (m_EditionFlags >> bit) & 1u; }

    uint32_t m_MinorVersion = 0;
    uint32_t m_MajorVersion = 0;
    int32_t m_NTMode = 0;            // edition code (hwOSHostWindowsNTMode)
    uint32_t m_SuiteFlags = 0;       // 9 bits, ESuiteBit
    uint32_t m_EditionFlags = 0;     // 6 bits, EEditionBit
    uint16_t m_BuildNumber = 0;
    uint16_t m_ServicePackMinor = 0;
    uint16_t m_ServicePackMajor = 0;
    uint8_t m_SbsVersionMinor = 0;
    uint8_t m_SbsVersionMajor = 0;
    // Kept to name versions after 6.1 (workstation or server).
    uint8_t m_ProductType = 0;
    bool m_ServerR2 = false;

private:
    void ApplyProductInfo(const SOSVersionInputs& in);
};

// The process-wide record, built on first use; deleted at exit.
COSVersionInfo* GetOSVersionInfo();
void DeleteOSVersionInfo();

// hwOSHostWindowsName values.
enum EWindowsName : int32_t {
    kWinName2000 = 10,
    kWinNameXP = 11,
    kWinName2003 = 12,
    kWinNameVista = 13,
    kWinName2003R2 = 14,
    kWinName2008 = 15,
    kWinName7 = 16,
    kWinName2008R2 = 17,
    kWinName8 = 18,
    kWinName2012 = 19,
    kWinName81 = 20,
    kWinName2012R2 = 21,
    kWinName10 = 22,
    kWinName2016 = 23,
    kWinName2019 = 24,
    kWinName2022 = 25,
    kWinName11 = 26,
};

// The name value for a version record.
int32_t WindowsNameFromVersion(const COSVersionInfo& info);
// The same for the running Windows.
int32_t WinGetWindowsName();
