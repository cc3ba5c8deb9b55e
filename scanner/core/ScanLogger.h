// The scanner's log target and the free log functions built on it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

#include <wx/log.h>

#include "core/GuardedMutex.h"

#if defined(__GNUC__)
#define TM_PRINTF(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#else
#define TM_PRINTF(fmt, args)
#endif

enum ELogLevel : int {
    kLogError = 1,
    kLogWarning = 2,
    kLogMessage = 3,
    kLogDebug = 6,
    kLogTrace = 7,
};

// Scan log level: what "-log:" asks for.
enum EScanLogLevel : int32_t { kScanLogOff = 0, kScanLogDebug = 1, kScanLogTrace = 2 };

// Receives every line above debug level as the run status.
using LogStatusSink = std::function<void(const std::string&)>;

class CScanLogger : public wxLog {
public:
    enum ELineState : int32_t { kLineNormal = 0, kLineOpenNext = 1, kLineOpen = 2, kLineComplete = 3 };

    // console: where the echo goes (standard output unless a test says otherwise).
    explicit CScanLogger(bool echo, FILE* console = stdout);
    ~CScanLogger() override;
    CScanLogger(const CScanLogger&) = delete;
    CScanLogger& operator=(const CScanLogger&) = delete;

    // As when: the time of writing, read only for a line that is kept (the
    // C runtime's clock asks for the time zone on every read).
    static constexpr time_t kTimeOfWriting = -1;

    // Thread-safe entry of our own log functions. time 0 means "no time stamp".
    void Write(int level, const std::string& text, time_t when);

    bool CreateLogFile(const std::string& name);
    // Copies the log file's whole content to the sink; 0 or -1.
    int32_t CopyLogTo(const std::function<bool(const void*, size_t)>& sink);

    void SetPrefix(const std::string& prefix);
    std::string GetPrefix() const;
    void SetOutputEnabled(bool on);
    bool IsOutputEnabled() const;
    void SetEcho(bool on);
    bool IsEcho() const;
    void SetLineState(ELineState state);
    ELineState GetLineState() const;
    bool HasErrors() const;
    void SetStatusSink(LogStatusSink sink);
    // The memory buffer before the log file exists (tests and diagnostics).
    std::string BufferedText() const;

    // A fault in a guarded detection step must not leave it held: the
    // console-control and worker threads log too.
    CGuardedMutex& Mutex() const { return m_Mutex; }

protected:
    // Lines that reach us through the framework (its own messages).
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    // keptWhenOff: the line reaches the buffer or file also while the output
    // is switched off (warnings and errors).
    void DoLogString(const std::string& text, time_t when, bool keptWhenOff = false);
    void WriteEcho(const std::string& s);
    void WriteOutput(const std::string& s, bool keptWhenOff);
    // Whether a line reaches the log buffer or file now.
    bool KeepsOutput(bool keptWhenOff = false) const;
    static std::string TimeStamp(time_t when);

    bool m_Echo;
    bool m_OutputEnabled = true;
    bool m_ErrorFlag = false;
    ELineState m_LineState = kLineNormal;
    FILE* m_Console;
    bool m_HasBuffer = true;
    std::string m_Buffer;
    FILE* m_LogFile = nullptr;
    std::string m_LogFileName;
    std::string m_Prefix;
    LogStatusSink m_StatusSink;
    mutable CGuardedMutex m_Mutex;
};

// Free log functions; all act on the active logger and do nothing without one.
void LogMsg(const char* id, ...);
void LogMsgError(const char* id, ...);
void LogMsgWarning(const char* id, ...);
void LogMsgOpenLine(const char* id, ...);
void LogHwTestResult(bool ok, const char* id);
void LogConsoleOnly(const char* format, ...) TM_PRINTF(1, 2);
void LogFileOnly(const char* format, ...) TM_PRINTF(1, 2);
void LogDebug(const char* format, ...) TM_PRINTF(1, 2);
void LogTrace(const char* format, ...) TM_PRINTF(1, 2);
// Plain error, warning and message lines with a literal format.
void LogError(const char* format, ...) TM_PRINTF(1, 2);
void LogWarning(const char* format, ...) TM_PRINTF(1, 2);
void LogMessage(const char* format, ...) TM_PRINTF(1, 2);

void SetLogLevel(int32_t level);
int32_t GetLogLevel();
void SetLogPrefix(const std::string& prefix);
void EnableLogOutput(bool on);
bool LogHasErrors();

CScanLogger* StartLogging(bool echo, FILE* console = stdout);
void StopLogging();
CScanLogger* GetActiveLogger();
bool CreateLogFile(const std::string& name);
int32_t CopyLogToSink(const std::function<bool(const void*, size_t)>& sink);

// printf into a std::string.
std::string FormatV(const char* format, va_list args);
std::string Format(const char* format, ...) TM_PRINTF(1, 2);
