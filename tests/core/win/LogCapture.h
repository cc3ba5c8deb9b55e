// Collects debug lines of the scanner's logger for one test.
#pragma once
#include <cstdio>
#include <string>

#include "core/ScanLogger.h"

class CLogCapture {
public:
    CLogCapture() : m_Console(tmpfile()), m_Logger(StartLogging(false, m_Console)) { SetLogLevel(kScanLogDebug); }
    ~CLogCapture() {
        SetLogLevel(kScanLogOff);
        StopLogging();
        if (m_Console) fclose(m_Console);
    }
    std::string Text() const { return m_Logger ? m_Logger->BufferedText() : std::string(); }

private:
    FILE* m_Console;
    CScanLogger* m_Logger;
};
