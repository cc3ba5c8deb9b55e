// The scanner's command-line options. This first form knows the options the
// run skeleton needs; the full option table and usage text come later.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CQSEScanCmdLine {
public:
    // Only looks for the appliance switch: logging needs it before parsing.
    explicit CQSEScanCmdLine(std::vector<std::string> args);

    // 0, or 3 after showing the usage text; the result-code field holds -1
    // for an invalid value.
    int32_t Parse();

    const std::vector<std::string>& Args() const { return m_Args; }

    bool m_Appliance = false;
    bool m_LockWanted = true;
    int32_t m_ResultCode = 0;
    std::string m_LocalScanFolder;
    std::string m_LocalScanFileName = "local$";
    std::string m_TempFolder;
    std::string m_CertificateFile;
    std::string m_LockName = "ScnShMem";

private:
    int32_t ShowUsage();
    int32_t ApplyOption(const std::string& name, const std::string& value, bool hasValue);

    std::vector<std::string> m_Args;
};
