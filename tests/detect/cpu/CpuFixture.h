// Recorded and made-up CPUID dumps ("cpuid -r" form) under data/.
#pragma once
#include <string>

#include "detect/cpu/Cpuid.h"
#include "support/TestSupport.h"

inline std::string CpuDumpPath(const std::string& name) {
    return std::string(TM_SOURCE_DIR) + "/tests/detect/cpu/data/" + name;
}

inline CRecordedCpuid LoadCpuDump(const std::string& name) {
    CRecordedCpuid cpuid;
    cpuid.ParseDump(tmtest::ReadFileText(CpuDumpPath(name)));
    return cpuid;
}
