/*
 * Sends every scanner log line through one CScanLogger, which is both the framework's active log
 * target and reachable through g_ActiveLogger, so any thread's line is written at once under its
 * mutex. The free functions format the caller's text first and then reach Write. Write masks
 * credentials, adds the error or warning prefix, sets the error flag and feeds the status sink.
 * DoLogString then adds the prefix, time stamp and line ends according to the line state, and
 * sends the line to the console echo and to the memory buffer or, after CreateLogFile, to the log
 * file. StartLogging must run before any logging, and StopLogging deletes the logger.
 */
#include "core/ScanLogger.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <vector>

#include "core/Credentials.h"
#include "core/MessageText.h"
#include "core/OSUtils.h"
#include "core/TextHelpers.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

namespace {

// Scan level (off, debug, trace) that LogDebug and LogTrace test; it is separate from the
// framework level, which SetLogLevel sets only to debug or trace.
std::atomic<int32_t> g_ScanLogLevel{kScanLogOff};
// Our own pointer to the logger: the framework hands log calls from other
// threads to a buffer that only the main thread flushes, which would delay
// lines of the console-control and worker threads.
std::atomic<CScanLogger*> g_ActiveLogger{nullptr};

const char kErrorPrefix[] = "Error: ";
const char kWarningPrefix[] = "Warning: ";
const char kDebugPrefix[] = "Debug: ";
const char kTracePrefix[] = "Trace: ";

// Compares the numeric level with the framework level. After SetLogLevel(kScanLogDebug) the
// framework level is debug (6), so kLogTrace (7) lines fail here. The unsigned casts make a
// negative level fail as well.
bool LevelPasses(int level) {
    return static_cast<unsigned long>(level) <= static_cast<unsigned long>(wxLog::GetLogLevel());
}

void Emit(int level, const std::string& text) {
    if (auto* logger = g_ActiveLogger.load(); logger && LevelPasses(level))
        logger->Write(level, text, CScanLogger::kTimeOfWriting);
}

void EmitV(int level, const char* format, va_list args) {
    // Without a logger, the arguments are never formatted.
    if (!g_ActiveLogger.load()) return;
    Emit(level, FormatV(format, args));
}

// Debug and trace lines carry their own word in place of the line prefix.
// Here and below the caller's arguments are formatted before the logger is
// locked or changed: an argument that faults leaves the logger as it was.
void EmitWithPrefix(int level, const char* prefix, const char* format, va_list args) {
    CScanLogger* logger = g_ActiveLogger.load();
    if (!logger || !LevelPasses(level)) return;
    const std::string text = FormatV(format, args);
    // The lock covers saving, setting, writing and restoring, so no other thread's line is written
    // with this prefix. The same thread takes the mutex again inside GetPrefix, SetPrefix and
    // Write, so the mutex is taken re-entrantly.
    std::lock_guard<CGuardedMutex> lock(logger->Mutex());
    std::string saved = logger->GetPrefix();
    logger->SetPrefix(prefix);
    logger->Write(level, text, CScanLogger::kTimeOfWriting);
    logger->SetPrefix(saved);
}

}  // namespace

std::string FormatV(const char* format, va_list args) {
    // A null format, a formatting error or empty output (n <= 0) all give an empty string.
    if (!format) return {};
    // One pass for the usual short line; a longer one is formatted again.
    char line[512];
    va_list copy;
    // The first pass works on a copy because vsnprintf uses up a va_list; args stays intact for
    // the second pass. For example, 600 characters of output exceed the 512-byte line, so they are
    // formatted again into a 601-byte vector.
    va_copy(copy, args);
    int n = vsnprintf(line, sizeof line, format, copy);
    va_end(copy);
    if (n <= 0) return {};
    if (static_cast<size_t>(n) < sizeof line) return std::string(line, static_cast<size_t>(n));
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    vsnprintf(buf.data(), buf.size(), format, args);
    return std::string(buf.data(), static_cast<size_t>(n));
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = FormatV(format, args);
    va_end(args);
    return s;
}

// ---------------------------------------------------------------- CScanLogger

CScanLogger::CScanLogger(bool echo, FILE* console) : m_Echo(echo), m_Console(echo ? console : nullptr) {}

CScanLogger::~CScanLogger() {
    if (m_LogFile) fclose(m_LogFile);
}

// All log lines reach this method: our free functions, and framework messages through DoLogRecord.
void CScanLogger::Write(int level, const std::string& given, time_t when) {
    // Every line passes here: no caller can forget a password.
    const std::string text = MaskCredentials(given);
    std::lock_guard<CGuardedMutex> lock(m_Mutex);
    // Debug and trace lines get no level prefix, do not touch the error flag or status sink, and
    // are dropped while output is off.
    if (level == kLogDebug || level == kLogTrace) {
        DoLogString(text, when);
        return;
    }
    std::string line;
    if (level == kLogError) {
        // The flag is never cleared here, so HasErrors stays true after the first error line.
        m_ErrorFlag = true;
        line = kErrorPrefix + text;
    } else if (level == kLogWarning) {
        line = kWarningPrefix + text;
    } else {
        line = text;
    }
    // The walk switches the output off for its folder lines; a warning or an
    // error met there still belongs in the log of an unattended run.
    DoLogString(line, when, level <= kLogWarning);
    // The sink gets the masked text without the "Error: " or "Warning: " word, for every level
    // below debug.
    if (level < kLogDebug && m_StatusSink) m_StatusSink(text);
}

void CScanLogger::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) {
    // Framework lines keep the record's own time stamp, not the time of writing.
    Write(static_cast<int>(level), std::string(msg.utf8_str()), static_cast<time_t>(info.timestamp));
}

void CScanLogger::DoLogString(const std::string& text, time_t when, bool keptWhenOff) {
    // Each target gets one write per line: an unbuffered console stream
    // otherwise goes out a byte at a time.
    std::string console, output;
    // The time stamp costs a time-zone lookup: only for lines that are kept.
    const bool kept = KeepsOutput(keptWhenOff);
    // A line left open by LogMsgOpenLine is ended first when some other line arrives, so that line
    // starts on its own row.
    if (m_LineState == kLineOpen) {
        console += "\r\n";
        output += "\r\n";
        m_LineState = kLineNormal;
    }
    // A completing line (kLineComplete) continues the open row, so it gets no prefix or time
    // stamp. A time of 0 also suppresses the stamp.
    if (m_LineState != kLineComplete) {
        console += m_Prefix;
        if (kept) {
            if (when == kTimeOfWriting) when = time(nullptr);
            output += (when ? TimeStamp(when) : std::string()) + m_Prefix;
        }
    }
    console += text;
    output += text;
    // kLineOpenNext leaves this line without a line end and marks it open. kLineComplete ends the
    // row and returns to normal. Example: an open "Checking memory... " followed by
    // LogHwTestResult(true, id) ends the row with just CRLF.
    if (m_LineState == kLineOpenNext) {
        m_LineState = kLineOpen;
    } else {
        if (m_LineState == kLineComplete) m_LineState = kLineNormal;
        console += "\r\n";
        output += "\r\n";
    }
    WriteEcho(console);
    if (kept) WriteOutput(output, keptWhenOff);
}

void CScanLogger::WriteEcho(const std::string& s) {
    if (!m_Echo || !m_Console || s.empty()) return;
#ifdef _WIN32
    // The line ends are ours: the C runtime's text mode would double each CR,
    // and (under Wine) asks the server whether the handle is a console on
    // every write, one round trip per line of the walk.
    fflush(m_Console);  // keeps the order with other writers of the stream
    // -1 and -2 mean the stream has no OS handle; the C runtime path below is then used.
    const intptr_t os = _get_osfhandle(_fileno(m_Console));
    if (os != -1 && os != -2) {
        HANDLE handle = reinterpret_cast<HANDLE>(os);
        const char* data = s.data();
        size_t left = s.size();
        while (left > 0) {
            DWORD written = 0;
            // Writes at most 1 MiB per call and advances by what was actually written. A failure
            // or a zero-byte write ends the loop and drops the rest.
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(left, 1u << 20));
            if (!::WriteFile(handle, data, chunk, &written, nullptr) || written == 0) break;
            data += written;
            left -= written;
        }
        return;
    }
#endif
    fwrite(s.data(), 1, s.size(), m_Console);
    fflush(m_Console);
}

bool CScanLogger::KeepsOutput(bool keptWhenOff) const {
    // A line is kept only when output is on, or the line is kept while output is off, and there is
    // a target. Before CreateLogFile the target is the buffer, afterwards the file. After a failed
    // CreateLogFile there is neither, so nothing more is kept.
    return (m_OutputEnabled || keptWhenOff) && (m_HasBuffer || m_LogFile);
}

void CScanLogger::WriteOutput(const std::string& s, bool keptWhenOff) {
    if (!KeepsOutput(keptWhenOff) || s.empty()) return;
    // The buffer takes precedence: the file is written only once CreateLogFile has switched the
    // buffer off.
    if (m_HasBuffer) {
        m_Buffer += s;
    } else if (m_LogFile) {
        fwrite(s.data(), 1, s.size(), m_LogFile);
        fflush(m_LogFile);
    }
}

std::string CScanLogger::TimeStamp(time_t when) {
    struct tm local {};
#ifdef _WIN32
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    char buf[32];
    // The stamp is 22 characters, for example "[2000-01-31 23:59:59] ", so it fits the 32-byte
    // buffer.
    strftime(buf, sizeof buf, "[%Y-%m-%d %H:%M:%S] ", &local);
    return buf;
}

bool CScanLogger::CreateLogFile(const std::string& name) {
    bool opened;
    {
        std::lock_guard<CGuardedMutex> lock(m_Mutex);
        // The buffer is moved out and buffering is ended even if the open fails, so the buffered
        // lines are lost then. The clear gives the moved-from string a known empty state.
        std::string block = std::move(m_Buffer);
        m_Buffer.clear();
        m_HasBuffer = false;
        if (m_LogFile) fclose(m_LogFile);
        // "w+" truncates any existing file and allows reading it back, which CopyLogTo needs.
        m_LogFile = OSOpenFile(name, "w+b");
        opened = m_LogFile != nullptr;
        if (opened) {
            m_LogFileName = name;
            // Passwords the run learnt after these lines were buffered.
            block = CCredentialSecrets::Mask(block);
            if (!block.empty()) fwrite(block.data(), 1, block.size(), m_LogFile);
            fflush(m_LogFile);
        }
    }
    if (!opened) {
        // This runs after the lock scope. With no buffer or file left, this warning reaches only
        // the echo and the status sink.
        Write(kLogWarning, Format("Log file creation failed: %s", name.c_str()), kTimeOfWriting);
        return false;
    }
    // With the scan level off, the note goes to the file only, without a prefix. Otherwise it
    // becomes a "Debug: " line, echoed when echo is on.
    if (::GetLogLevel() == kScanLogOff)  // not wxLog::GetLogLevel
        LogFileOnly("Log file created: %s", name.c_str());
    else
        LogDebug("Log file created: %s", name.c_str());
    return true;
}

int32_t CScanLogger::CopyLogTo(const std::function<bool(const void*, size_t)>& sink) {
    std::lock_guard<CGuardedMutex> lock(m_Mutex);
    // Returns 0 in buffer mode, where there is no file yet.
    if (!m_LogFile) return 0;
    long pos = ftell(m_LogFile);
    if (fseek(m_LogFile, 0, SEEK_SET) != 0) return -1;
    bool ok = true;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, m_LogFile)) > 0) {
        if (!sink(buf, n)) {
            ok = false;
            break;
        }
    }
    // Moves back to the saved position so the next line is appended where the last ended. After a
    // full read the file already stands there and no seek is needed; when the sink stops early,
    // the seek is required.
    if (ftell(m_LogFile) != pos && fseek(m_LogFile, pos, SEEK_SET) != 0) ok = false;
    return ok ? 0 : -1;
}

void CScanLogger::SetPrefix(const std::string& prefix) {
    std::lock_guard<CGuardedMutex> lock(m_Mutex);
    m_Prefix = prefix;
}
std::string CScanLogger::GetPrefix() const {
    std::lock_guard<CGuardedMutex> lock(m_Mutex);
    return m_Prefix;
}
void CScanLogger::SetOutputEnabled(bool on) {
    std::lock_guard<CGuardedMutex> lock(m_Mutex);
    m_OutputEnabled = on;
}
bool CScanLogger::IsOutputEnabled() const {
    std::lock_guard<CGuardedMutex> lock(m_Mutex);
    return m_OutputEnabled;
}
void CScanLogger::SetEcho(bool on) {
    std::lock_guard<CGuardedMutex> lock(m_Mutex);
    m_Echo = on;
    // The constructor stores no console when echo starts off, so turning echo on falls back to
    // standard output.
    if (on && !m_Console) m_Console = stdout;
}
bool CScanLogger::IsEcho() const {
    std::lock_guard<CGuardedMutex> lock(m_Mutex);
    return m_Echo;
}
void CScanLogger::SetLineState(ELineState state) {
    std::lock_guard<CGuardedMutex> lock(m_Mutex);
    m_LineState = state;
}
CScanLogger::ELineState CScanLogger::GetLineState() const {
    std::lock_guard<CGuardedMutex> lock(m_Mutex);
    return m_LineState;
}
bool CScanLogger::HasErrors() const {
    std::lock_guard<CGuardedMutex> lock(m_Mutex);
    return m_ErrorFlag;
}
void CScanLogger::SetStatusSink(LogStatusSink sink) {
    std::lock_guard<CGuardedMutex> lock(m_Mutex);
    m_StatusSink = std::move(sink);
}
std::string CScanLogger::BufferedText() const {
    std::lock_guard<CGuardedMutex> lock(m_Mutex);
    return m_Buffer;
}

// ------------------------------------------------------------- free functions

#define TM_EMIT_CATALOGUE(level)                         \
    va_list args;                                        \
    va_start(args, id);                                  \
    EmitV(level, GetMessageText(id).c_str(), args);      \
    va_end(args)

// The id selects catalogue text, which then serves as the printf format for the caller's
// arguments.
void LogMsg(const char* id, ...) { TM_EMIT_CATALOGUE(kLogMessage); }
void LogMsgError(const char* id, ...) { TM_EMIT_CATALOGUE(kLogError); }
void LogMsgWarning(const char* id, ...) { TM_EMIT_CATALOGUE(kLogWarning); }

void LogMsgOpenLine(const char* id, ...) {
    CScanLogger* logger = g_ActiveLogger.load();
    if (!logger) return;
    va_list args;
    va_start(args, id);
    const std::string text = FormatV(GetMessageText(id).c_str(), args);
    va_end(args);
    // Setting the state and writing the line under one lock keeps another thread's line from
    // landing between them.
    std::lock_guard<CGuardedMutex> lock(logger->Mutex());
    logger->SetLineState(CScanLogger::kLineOpenNext);
    Emit(kLogMessage, text);
}

void LogHwTestResult(bool ok, const char* id) {
    // On success the text is empty, so the open row just gets its line end; on failure, the
    // catalogue's failure text is appended.
    std::string text = ok ? std::string() : GetMessageText("msg_scn_hwtest_failed");
    CScanLogger* logger = g_ActiveLogger.load();
    if (!logger) return;
    std::lock_guard<CGuardedMutex> lock(logger->Mutex());
    // When no row is open, the test's own message is put first so the line stands alone. It still
    // gets no prefix or time stamp, because the state is set to complete.
    if (!ok && logger->GetLineState() != CScanLogger::kLineOpen) text = GetMessageText(id) + text;
    logger->SetLineState(CScanLogger::kLineComplete);
    // The level is checked here because this path calls Write directly and bypasses Emit. A time
    // of 0 means no stamp.
    if (LevelPasses(kLogMessage)) logger->Write(kLogMessage, text, 0);
}

void LogConsoleOnly(const char* format, ...) {
    CScanLogger* logger = g_ActiveLogger.load();
    if (!logger) return;
    va_list args;
    va_start(args, format);
    const std::string text = FormatV(format, args);
    va_end(args);
    std::lock_guard<CGuardedMutex> lock(logger->Mutex());
    // Output is off for this one line: it is echoed but not written to the buffer or file.
    logger->SetOutputEnabled(false);
    Emit(kLogMessage, text);
    logger->SetOutputEnabled(true);
}

void LogFileOnly(const char* format, ...) {
    CScanLogger* logger = g_ActiveLogger.load();
    if (!logger) return;
    va_list args;
    va_start(args, format);
    const std::string text = FormatV(format, args);
    va_end(args);
    std::lock_guard<CGuardedMutex> lock(logger->Mutex());
    // The previous echo setting is restored, not simply switched back on.
    bool echo = logger->IsEcho();
    logger->SetEcho(false);
    Emit(kLogMessage, text);
    logger->SetEcho(echo);
}

void LogDebug(const char* format, ...) {
    // The scan level is checked before anything is formatted. The framework level alone never
    // blocks debug lines.
    if (GetLogLevel() < kScanLogDebug) return;
    va_list args;
    va_start(args, format);
    EmitWithPrefix(kLogDebug, kDebugPrefix, format, args);
    va_end(args);
}

void LogTrace(const char* format, ...) {
    if (GetLogLevel() < kScanLogTrace) return;
    va_list args;
    va_start(args, format);
    EmitWithPrefix(kLogTrace, kTracePrefix, format, args);
    va_end(args);
}

#define TM_EMIT_FORMAT(level)       \
    va_list args;                   \
    va_start(args, format);         \
    EmitV(level, format, args);     \
    va_end(args)

void LogError(const char* format, ...) { TM_EMIT_FORMAT(kLogError); }
void LogWarning(const char* format, ...) { TM_EMIT_FORMAT(kLogWarning); }
void LogMessage(const char* format, ...) { TM_EMIT_FORMAT(kLogMessage); }

void SetLogLevel(int32_t level) {
    g_ScanLogLevel.store(level);
    // Every level below trace, including off, sets the framework to debug. That lets debug lines
    // through LevelPasses, so LogDebug's own check on the scan level does the filtering.
    wxLog::SetLogLevel(level >= kScanLogTrace ? wxLOG_Trace : wxLOG_Debug);
}

int32_t GetLogLevel() { return g_ScanLogLevel.load(); }

void SetLogPrefix(const std::string& prefix) {
    if (auto* logger = g_ActiveLogger.load()) logger->SetPrefix(prefix);
}

void EnableLogOutput(bool on) {
    if (auto* logger = g_ActiveLogger.load()) logger->SetOutputEnabled(on);
}

bool LogHasErrors() {
    auto* logger = g_ActiveLogger.load();
    return logger && logger->HasErrors();
}

CScanLogger* StartLogging(bool echo, FILE* console) {
    // Lines go out whole and are flushed one by one (see DoLogString); an
    // unbuffered console stream would write them a byte at a time.
    if (console == stdout) {
        // Being static, setvbuf runs only on the first call, and only for standard output.
        static const bool buffered = setvbuf(stdout, nullptr, _IOFBF, 8192) == 0;
        (void)buffered;
    }
    auto* logger = new CScanLogger(echo, console);
    wxLog::DisableTimestamp();
    // Deletes whatever target the framework had before ours.
    delete wxLog::SetActiveTarget(logger);
    g_ActiveLogger.store(logger);
    LogFileOnly("Logging started");
    return logger;
}

void StopLogging() {
    CScanLogger* logger = g_ActiveLogger.load();
    if (!logger) return;
    LogFileOnly("Logging ended");
    // The global is cleared first, so calls that start after this return at once.
    g_ActiveLogger.store(nullptr);
    wxLog* previous = wxLog::SetActiveTarget(nullptr);
    // Our logger is detached only if it is still the active target; otherwise the other target is
    // put back.
    if (previous != logger) wxLog::SetActiveTarget(previous);
    // Keeps the framework from creating a default target once none is set.
    wxLog::DontCreateOnDemand();
    // Another thread may still be inside a call; it holds the mutex.
    { std::lock_guard<CGuardedMutex> lock(logger->Mutex()); }
    delete logger;
}

CScanLogger* GetActiveLogger() { return g_ActiveLogger.load(); }

bool CreateLogFile(const std::string& name) {
    auto* logger = g_ActiveLogger.load();
    return logger && logger->CreateLogFile(name);
}

int32_t CopyLogToSink(const std::function<bool(const void*, size_t)>& sink) {
    auto* logger = g_ActiveLogger.load();
    return logger ? logger->CopyLogTo(sink) : 0;
}
