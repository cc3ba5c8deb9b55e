// A detector host whose sets the test fills.
#pragma once
#include <string>

#include "core/HardwareTests.h"
#include "core/VMTypes.h"
#include "detect/detector/DetectorHost.h"

class CFakeDetectorHost : public IDetectorHost {
public:
    const CHardwareTests& GetConfigHwExclude() const override { return m_Config; }
    const CHardwareTests& GetCmdLineHwExclude() const override { return m_CmdLine; }
    const CVMTypes& GetExitScannerVMs() const override { return m_ExitVMs; }
    // Counts each request and returns m_TempName, which is empty unless the test sets it.
    std::string CreateTempFileName(const char*) override {
        ++m_TempNamesAsked;
        return m_TempName;
    }
    // Returns m_ExtractResult, 1 unless a test sets it, and counts each call.
    int32_t ExtractDriver(const std::string&) override {
        ++m_Extractions;
        return m_ExtractResult;
    }
    // Runs as a user until a step switches to the system account.
    void SwitchUserContext(bool toSystem) override {
        // Each switch appends "S" or "U", so a test can compare the whole sequence, as in "SU".
        m_Switches += toSystem ? "S" : "U";
        m_Impersonating = !toSystem;
    }
    bool IsImpersonatingUser() const override { return m_Impersonating; }

    CHardwareTests m_Config;
    CHardwareTests m_CmdLine;
    CVMTypes m_ExitVMs;
    std::string m_TempName;
    int32_t m_ExtractResult = 1;
    std::string m_Switches;
    // The host starts out impersonating the user, matching the comment on SwitchUserContext.
    bool m_Impersonating = true;
    int32_t m_TempNamesAsked = 0;
    int32_t m_Extractions = 0;
};
