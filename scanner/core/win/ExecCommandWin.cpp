/*
 * Runs a command line as a hidden Windows child process and captures its standard output and error
 * through anonymous pipes. OSExecCommand finds the program file and calls wxExecute. wxExecute
 * makes three pipes, lets the child inherit only its own ends, starts the process, and gives the
 * two read ends to the CRedirectedProcess as CPipeInputStreams. A CProcessWatch supplies draining,
 * waiting and a millisecond clock to CChildWatch::Run under g_OSExecTimeLimitMs. OnTerminate then
 * drains what remains and stores the exit code, or the kill code for a child that took too long.
 * Finally, the collected text is shaped and may be reported to a hook.
 */
#include <windows.h>

#include <vector>

#include "core/ChildWatch.h"
#include "core/OSUtils.h"
#include "core/ScanLogger.h"
#include "core/win/Pipe.h"
#include "core/win/PipeInputStream.h"
#include "core/win/PipeOutputStream.h"
#include "core/win/RedirectedProcess.h"

#if _WIN32_WINNT < 0x0600
// The 32-bit build's headers stop at XP; these are the Vista definitions,
// used only when the attribute-list functions are found at run time.
struct STARTUPINFOEXA {
    STARTUPINFOA StartupInfo;
    LPPROC_THREAD_ATTRIBUTE_LIST lpAttributeList;
};
constexpr DWORD_PTR PROC_THREAD_ATTRIBUTE_HANDLE_LIST = 0x20002;
#endif

namespace {

// The most bytes taken from a pipe in one read.
constexpr DWORD kMoveChunk = 16384;

// Logs the system's message for the error code with trailing CR, LF and spaces removed. When the
// system has no message, the text part is empty.
void LogSystemError(const std::string& what, DWORD err) {
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   err, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string s = text ? text : "";
    if (text) LocalFree(text);
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
    LogError("%s (error %lu: %s)", what.c_str(), static_cast<unsigned long>(err), s.c_str());
}

std::string CurrentDirectory() {
    char buf[MAX_PATH + 1] = {};
    const DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
    // GetCurrentDirectoryA returns the required size when the buffer is too small, so only n below
    // the buffer size means success. A longer directory gives empty text.
    return (n && n < sizeof buf) ? std::string(buf, n) : std::string();
}

// The full file name of the program (".exe" assumed when it has none).
std::string ResolveProgramFile(const std::string& program) {
    char buf[MAX_PATH + 1] = {};
    // A null search path uses the system's default search order. ".exe" is appended only when the
    // name has no extension. Empty text means the program was not found or its path does not fit.
    const DWORD n = SearchPathA(nullptr, program.c_str(), ".exe", sizeof buf, buf, nullptr);
    return (n && n < sizeof buf) ? std::string(buf, n) : std::string();
}

// GetTickCount64 arrived with Vista: looked up, so the program still starts
// on older systems, which get the 32-bit count widened.
using TickCount64Fn = ULONGLONG(WINAPI*)();

TickCount64Fn ResolveTickCount64() {
    HMODULE k32 = GetModuleHandleA("kernel32.dll");
    return k32 ? reinterpret_cast<TickCount64Fn>(reinterpret_cast<void*>(GetProcAddress(k32, "GetTickCount64")))
               : nullptr;
}

class CProcessWatch : public CChildWatch {
public:
    CProcessWatch(CRedirectedProcess* p, HANDLE process) : m_Process(p), m_Handle(process) {}

protected:
    bool VDrain() override { return m_Process->Drain(); }
    // An abandoned wait or a failed wait both count as a failed wait.
    EWait VWaitForExit(uint32_t ms) override {
        switch (WaitForSingleObject(m_Handle, ms)) {
            case WAIT_OBJECT_0: return kWaitEnded;
            case WAIT_TIMEOUT: return kWaitTimeout;
            default: return kWaitFailed;
        }
    }
    uint64_t VNowMs() override {
        static const TickCount64Fn tickCount64 = ResolveTickCount64();
        // The lookup result is cached in a function-local static shared by all watches, while each
        // watch keeps its own widener.
        return tickCount64 ? tickCount64() : m_Ticks.Widen(GetTickCount());
    }

private:
    CRedirectedProcess* m_Process;
    HANDLE m_Handle;
    CTickWidener m_Ticks;
};

// Limits what the child inherits to its three pipe ends. The list is only
// used where the system offers it.
class CInheritList {
public:
    // Every function is looked up at run time. When one is missing or a step fails, m_List stays
    // null, and the caller then starts the process without a list.
    explicit CInheritList(const std::vector<HANDLE>& handles) : m_Handles(handles) {
        using InitFn = BOOL(WINAPI*)(LPPROC_THREAD_ATTRIBUTE_LIST, DWORD, DWORD, PSIZE_T);
        using UpdateFn = BOOL(WINAPI*)(LPPROC_THREAD_ATTRIBUTE_LIST, DWORD, DWORD_PTR, PVOID, SIZE_T, PVOID, PSIZE_T);
        HMODULE k32 = GetModuleHandleA("kernel32.dll");
        auto init = reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(k32, "InitializeProcThreadAttributeList")));
        auto update = reinterpret_cast<UpdateFn>(reinterpret_cast<void*>(GetProcAddress(k32, "UpdateProcThreadAttribute")));
        m_Delete = reinterpret_cast<DeleteFn>(reinterpret_cast<void*>(GetProcAddress(k32, "DeleteProcThreadAttributeList")));
        if (!init || !update || !m_Delete) return;
        SIZE_T size = 0;
        // With a null list, this call only reports the size the list needs.
        init(nullptr, 1, 0, &size);
        if (size == 0) return;
        m_Storage.resize(size);
        auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_Storage.data());
        if (!init(list, 1, 0, &size)) return;
        // The attribute value points into m_Handles, which this object owns, so the pointer stays
        // valid for as long as the list exists.
        if (!update(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, m_Handles.data(), m_Handles.size() * sizeof(HANDLE),
                    nullptr, nullptr)) {
            m_Delete(list);
            return;
        }
        // Set only after both steps succeed, so the destructor deletes only a list that was fully
        // initialised.
        m_List = list;
    }
    ~CInheritList() {
        if (m_List) m_Delete(m_List);
    }
    LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return m_List; }

private:
    using DeleteFn = VOID(WINAPI*)(LPPROC_THREAD_ATTRIBUTE_LIST);
    std::vector<HANDLE> m_Handles;
    std::vector<uint8_t> m_Storage;
    LPPROC_THREAD_ATTRIBUTE_LIST m_List = nullptr;
    DeleteFn m_Delete = nullptr;
};

}  // namespace

// ---- CPipe ----

bool CPipe::Create() {
    // The pipe handles are inheritable so the child can receive its ends. wxExecute later clears
    // inheritance on the parent's ends.
    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof sa;
    sa.bInheritHandle = TRUE;
    if (!CreatePipe(&m_Handles[kRead], &m_Handles[kWrite], &sa, 0)) {
        // Both slots go back to invalid, so a later Close does nothing.
        m_Handles[kRead] = m_Handles[kWrite] = INVALID_HANDLE_VALUE;
        LogSystemError("Failed to create an anonymous pipe", GetLastError());
        return false;
    }
    return true;
}

// The slot becomes invalid once closed, so closing the same end twice does nothing.
void CPipe::Close(EEnd end) {
    if (m_Handles[end] != INVALID_HANDLE_VALUE) {
        CloseHandle(m_Handles[end]);
        m_Handles[end] = INVALID_HANDLE_VALUE;
    }
}

void CPipe::Close() {
    Close(kRead);
    Close(kWrite);
}

// Hands the handle's ownership to the caller. Later Close calls on this pipe leave it alone.
HANDLE CPipe::Detach(EEnd end) {
    HANDLE h = m_Handles[end];
    m_Handles[end] = INVALID_HANDLE_VALUE;
    return h;
}

// ---- CPipeInputStream ----

CPipeInputStream::~CPipeInputStream() { CloseHandleNow(); }

void CPipeInputStream::CloseHandleNow() {
    if (m_Handle != INVALID_HANDLE_VALUE) {
        CloseHandle(m_Handle);
        m_Handle = INVALID_HANDLE_VALUE;
    }
}

// Reports the number of bytes waiting without reading them. A failed peek closes the handle and
// marks end of stream, so every later read returns 0 at once.
bool CPipeInputStream::BytesWaiting(DWORD& count) {
    count = 0;
    if (m_Handle == INVALID_HANDLE_VALUE) return false;
    if (!PeekNamedPipe(m_Handle, nullptr, 0, nullptr, &count, nullptr)) {
        CloseHandleNow();
        m_lasterror = wxSTREAM_EOF;
        count = 0;
        return false;
    }
    return true;
}

bool CPipeInputStream::CanRead() const {
    DWORD count = 0;
    // The peek may close the handle, hence the const_cast.
    return const_cast<CPipeInputStream*>(this)->BytesWaiting(count) && count > 0;
}

size_t CPipeInputStream::OnSysRead(void* buffer, size_t size) {
    if (m_Handle == INVALID_HANDLE_VALUE) {
        m_lasterror = wxSTREAM_EOF;
        return 0;
    }
    DWORD got = 0;
    // Requests are capped below 2^31 to fit the DWORD length.
    const DWORD want = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(size);
    if (!ReadFile(m_Handle, buffer, want, &got, nullptr)) {
        // A broken pipe means the writer is gone, which is the normal end of the stream rather
        // than a read error.
        m_lasterror = GetLastError() == ERROR_BROKEN_PIPE ? wxSTREAM_EOF : wxSTREAM_READ_ERROR;
        return 0;
    }
    // A successful read of zero bytes is also the end of the stream.
    if (got == 0) m_lasterror = wxSTREAM_EOF;
    return got;
}

// ---- CPipeOutputStream ----

CPipeOutputStream::CPipeOutputStream(HANDLE handle) : m_Handle(handle) {
    // Puts the pipe in non-blocking byte mode, so a write to a full pipe returns at once instead
    // of waiting for the reader.
    DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    SetNamedPipeHandleState(m_Handle, &mode, nullptr, nullptr);
}

CPipeOutputStream::~CPipeOutputStream() { Close(); }

bool CPipeOutputStream::Close() {
    if (m_Handle != INVALID_HANDLE_VALUE) {
        CloseHandle(m_Handle);
        m_Handle = INVALID_HANDLE_VALUE;
    }
    return true;
}

size_t CPipeOutputStream::OnSysWrite(const void* buffer, size_t size) {
    size_t done = 0;
    const char* p = static_cast<const char*>(buffer);
    while (done < size && m_Handle != INVALID_HANDLE_VALUE) {
        DWORD wrote = 0;
        const size_t left = size - done;
        const DWORD chunk = left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(left);
        if (!WriteFile(m_Handle, p + done, chunk, &wrote, nullptr)) {
            // A pipe that is closing, or whose reader is gone, ends the stream. Any other failure
            // is a write error.
            m_lasterror = GetLastError() == ERROR_NO_DATA || GetLastError() == ERROR_BROKEN_PIPE ? wxSTREAM_EOF
                                                                                                  : wxSTREAM_WRITE_ERROR;
            break;
        }
        // In non-blocking mode a full pipe takes zero bytes. The loop stops there and returns the
        // partial count rather than spinning.
        if (wrote == 0) break;
        done += wrote;
    }
    return done;
}

// ---- CRedirectedProcess ----

CRedirectedProcess::CRedirectedProcess() : wxProcess(wxPROCESS_REDIRECT) {}

CRedirectedProcess::~CRedirectedProcess() = default;

// Returns false when the stream is not a pipe stream or has nothing waiting. Otherwise it reads
// only the bytes already waiting, at most kMoveChunk at a time, so ReadFile never blocks on an
// empty pipe.
bool CRedirectedProcess::Move(wxInputStream* stream) {
    auto* pipe = dynamic_cast<CPipeInputStream*>(stream);
    if (!pipe || !pipe->CanRead()) return false;
    std::vector<char> buf(kMoveChunk);
    DWORD waiting = 0;
    while (pipe->BytesWaiting(waiting) && waiting > 0) {
        const size_t want = waiting < kMoveChunk ? waiting : kMoveChunk;
        pipe->Read(buf.data(), want);
        const size_t got = pipe->LastRead();
        if (got == 0) break;
        m_Collected.append(buf.data(), got);
    }
    return true;
}

// Both moves run before the results are combined, so neither pipe can fill up while the other is
// being drained.
bool CRedirectedProcess::Drain() {
    const bool out = Move(GetInputStream());
    const bool err = Move(GetErrorStream());
    return out || err;
}

void CRedirectedProcess::OnTerminate(int /*pid*/, int status) {
    // At most 101 passes, stopping at the first pass where neither pipe had data. This picks up
    // output that was still buffered when the child ended.
    for (int i = 0; i < 101 && Drain(); ++i) {
    }
    // The status is stored as unsigned, so a status of -1 becomes 0xFFFFFFFF.
    m_ExitCode = static_cast<uint32_t>(status);
}

std::string CRedirectedProcess::GetOutput() const {
    return m_Collected;
}

// ---- running ----

bool wxExecute(const std::string& commandLine, CRedirectedProcess* process, const std::string& applicationName) {
    // The three pipes carry the child's standard input, output and error.
    CPipe in, out, err;
    if (!in.Create() || !out.Create() || !err.Create()) {
        LogSystemError("Failed to redirect the child process IO", GetLastError());
        return false;
    }
    // Only the child's ends may be inherited.
    SetHandleInformation(in.Get(CPipe::kWrite), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out.Get(CPipe::kRead), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err.Get(CPipe::kRead), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOEXA si{};
    si.StartupInfo.cb = sizeof si.StartupInfo;
    // Hides any window the child opens and hands it the three pipe ends as its standard handles.
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    si.StartupInfo.wShowWindow = SW_HIDE;
    si.StartupInfo.hStdInput = in.Get(CPipe::kRead);
    si.StartupInfo.hStdOutput = out.Get(CPipe::kWrite);
    si.StartupInfo.hStdError = err.Get(CPipe::kWrite);

    CInheritList inherit({si.StartupInfo.hStdInput, si.StartupInfo.hStdOutput, si.StartupInfo.hStdError});
    DWORD flags = 0;
    if (inherit.Get()) {
        si.lpAttributeList = inherit.Get();
        // The larger size and EXTENDED_STARTUPINFO_PRESENT are set only when a handle list exists.
        // Only then does CreateProcessA read lpAttributeList.
        si.StartupInfo.cb = sizeof si;
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }

    // CreateProcessA may write into the command line, so it gets a writable, null-terminated copy.
    std::vector<char> cmd(commandLine.begin(), commandLine.end());
    cmd.push_back('\0');
    PROCESS_INFORMATION pi{};
    // An empty applicationName passes null, so the program is taken from the command line.
    const char* app = applicationName.empty() ? nullptr : applicationName.c_str();
    BOOL ok = CreateProcessA(app, cmd.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &si.StartupInfo, &pi);
    if (!ok && flags) {
        // Some systems refuse the handle list; the child ends are the only
        // inheritable handles we made, so plain inheritance is the fallback.
        si.StartupInfo.cb = sizeof si.StartupInfo;
        ok = CreateProcessA(app, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si.StartupInfo, &pi);
    }
    // The error is saved before the Close calls below can overwrite the thread's last error.
    const DWORD createError = ok ? 0 : GetLastError();
    // The parent closes the child's ends. Once the child exits, the read ends then see a broken
    // pipe and report end of stream. Keeping the write ends open here would mean the end of the
    // stream never comes.
    in.Close(CPipe::kRead);
    out.Close(CPipe::kWrite);
    err.Close(CPipe::kWrite);
    // The child reads end-of-file at once: nothing is ever written to it.
    in.Close(CPipe::kWrite);
    if (!ok) {
        LogSystemError(Format("Execution of command '%s' failed", commandLine.c_str()), createError);
        return false;
    }

    // There is no stdin stream, because the parent never writes to the child.
    process->SetPipeStreams(new CPipeInputStream(out.Detach(CPipe::kRead)), nullptr,
                            new CPipeInputStream(err.Detach(CPipe::kRead)));

    CProcessWatch watch(process, pi.hProcess);
    DWORD exitCode = 0;
    // A false result is logged as the child taking too long, and leads to killing it.
    if (!watch.Run(g_OSExecTimeLimitMs)) {
        LogDebug("%s: Process '%s' takes a long time to complete, killing it", "wxExecute", commandLine.c_str());
        if (!TerminateProcess(pi.hProcess, kExecKilledExitCode)) {
            LogDebug("%s: TerminateProcess failed with error code %lu", "wxExecute",
                     static_cast<unsigned long>(GetLastError()));
        } else {
            // Waits up to one second for the killed process to actually end.
            const DWORD wait = WaitForSingleObject(pi.hProcess, 1000);
            if (wait != WAIT_OBJECT_0)
                LogDebug("%s: Waiting for the process to be killed failed with error code %lu, wait=%lu", "wxExecute",
                         static_cast<unsigned long>(GetLastError()), static_cast<unsigned long>(wait));
        }
        // A killed child failed, whatever it would have returned.
        exitCode = kExecKilledExitCode;
    } else if (!GetExitCodeProcess(pi.hProcess, &exitCode)) {
        // An exit code that cannot be read is reported as -1.
        exitCode = static_cast<DWORD>(-1);
    }
    // Called directly here, so the remaining output is drained and the exit code stored before
    // wxExecute returns.
    process->OnTerminate(static_cast<int>(pi.dwProcessId), static_cast<int>(exitCode));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

int32_t OSExecCommand(const std::string& command, const std::string& arguments, std::string& output, bool allLines,
                      bool notify, uint32_t* exitCode) {
    std::string program, commandLine;
    BuildExecCommandLine(command, arguments, WinGetSystemDirectory(true), program, commandLine);
    output.clear();
    auto* process = new CRedirectedProcess();
    // The program is resolved before anything starts. When it is not found, the error left by
    // SearchPathA is logged.
    const std::string programFile = ResolveProgramFile(program);
    bool started = false;
    if (!programFile.empty())
        started = wxExecute(commandLine, process, programFile);
    else
        LogSystemError(Format("Execution of command '%s' failed", commandLine.c_str()), GetLastError());
    // The output and exit code are taken only from a child that started. Otherwise the output
    // stays empty and *exitCode is left untouched.
    if (started) {
        output = process->GetOutput();
        if (exitCode) *exitCode = process->GetExitCode();
        LogDebug("%s: process '%s' exited with exit code = %lu", "OSExecCommand", commandLine.c_str(),
                 static_cast<unsigned long>(process->GetExitCode()));
    } else {
        LogDebug("%s: Execution of '%s' failed.", "OSExecCommand", commandLine.c_str());
    }
    delete process;
    // Only non-empty output goes through ShapeCommandOutput.
    if (!output.empty()) output = ShapeCommandOutput(output, allLines);
    // A started child gives 0 whatever its own exit code, and a command that could not be started
    // gives -1.
    const int32_t rc = started ? 0 : -1;
    // The hook receives the command line, the current directory, the shaped output and the return
    // code.
    if (notify)
        if (OSExecCommandHook hook = OSGetExecCommandHook()) hook(commandLine, CurrentDirectory(), output, rc);
    return rc;
}
