/*
 * Test helpers for scratch folders, plain and gzip file reading and writing, a loopback port held
 * bound but never listened on, and shell commands; on Windows they also launch child programs,
 * optionally capture their output, and override environment variables. TempDir supplies the folder
 * that CCapturedOutput writes a child's output into. Every Windows launch ends in WaitAndClose, so
 * a timeout yields -999 and a failed start yields -998. ScopedEnvironment saves each variable
 * before changing it and restores the saved values when it is destroyed.
 */
#include "support/TestSupport.h"

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>

#include "core/GZipFileOutputStream.h"

namespace tmtest {

// The name comes from random_device, with up to 100 tries. create_directory returns false for a
// folder that already exists, so a collision tries a new name instead of reusing another run's
// folder.
TempDir::TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("tmtest-" + std::to_string(rd()));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            m_Path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary test folder");
}

// The error_code overloads keep the destructor from throwing; on failure the folder is simply left
// behind.
TempDir::~TempDir() {
    std::error_code ec;
#ifdef _WIN32
    // A saved local scan is read-only and hidden, which stops its deletion.
    for (auto it = std::filesystem::recursive_directory_iterator(m_Path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
    std::filesystem::remove_all(m_Path, ec);
}

// A file that cannot be opened yields an empty vector, because the stream's buffer reports end of
// file at once.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The loop stops on 0 (end) or a negative error and keeps whatever was read before it; zlib's
// gzread passes a file that is not gzip through unchanged.
std::string ReadGzipText(const std::string& path) {
    std::string text;
    gzFile gz = gzopen(path.c_str(), "rb");
    if (!gz) return text;
    char buf[65536];
    int n;
    while ((n = gzread(gz, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    gzclose(gz);
    return text;
}

std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    // If the file did not open, this insertion sets failbit and the result is an empty string.
    ss << in.rdbuf();
    return ss.str();
}

void WriteFileBytes(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void WriteFileText(const std::string& path, const std::string& text) {
    WriteFileBytes(path, text.data(), text.size());
}

// Only the first occurrence of each text is replaced. A failed ASSERT returns from this helper
// only, so the calling test keeps running unless it checks HasFatalFailure.
void WriteDefaultConfigurationWith(const std::string& path,
                                   const std::vector<std::pair<std::string, std::string>>& swaps) {
    std::string doc = ReadFileText(std::string(TM_SOURCE_DIR) + "/scanner/app/data/default-config.xml");
    for (const auto& [from, to] : swaps) {
        const size_t at = doc.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        doc.replace(at, from.size(), to);
    }
    CGZipFileOutputStream out(path, "config.xml");
    out.Write(doc.data(), doc.size());
    ASSERT_TRUE(out.Close());
}

#ifdef _WIN32
namespace {
// Winsock needs WSAStartup before socket(). Each successful start is balanced by WSACleanup,
// either here when socket() fails or in CloseSocket.
intptr_t OpenSocket() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return -1;
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) WSACleanup();
    return s == INVALID_SOCKET ? -1 : static_cast<intptr_t>(s);
}
void CloseSocket(intptr_t s) {
    closesocket(static_cast<SOCKET>(s));
    WSACleanup();
}
using NativeSocket = SOCKET;
using AddressLength = int;
}  // namespace
#else
namespace {
// SOCK_CLOEXEC stops children started through popen from inheriting the socket and holding the
// port after the object is gone.
intptr_t OpenSocket() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
void CloseSocket(intptr_t s) { close(static_cast<int>(s)); }
using NativeSocket = int;
using AddressLength = socklen_t;
}  // namespace
#endif

// sin_port stays 0, so bind lets the system pick a free port, and getsockname reads back which one
// it chose. Without a listen, connections to the port are refused.
ClosedPort::ClosedPort() {
    m_Socket = OpenSocket();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    AddressLength length = sizeof address;
    const auto s = static_cast<NativeSocket>(m_Socket);
    if (m_Socket != -1 && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        m_Port = ntohs(address.sin_port);
    // m_Port stays 0 when any step fails; the failure is non-fatal, so the test continues with
    // port 0.
    if (m_Port == 0) ADD_FAILURE() << "no port on 127.0.0.1 could be held closed";
}

ClosedPort::~ClosedPort() {
    if (m_Socket != -1) CloseSocket(m_Socket);
}

// The pipe is read to the end before it is closed, so the child never stalls on a full pipe.
int RunCommand(const std::string& command, std::string* output) {
#ifdef _WIN32
    FILE* pipe = _popen(command.c_str(), "r");
#else
    FILE* pipe = popen(command.c_str(), "r");
#endif
    if (!pipe) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        if (output) output->append(buf, n);
#ifdef _WIN32
    return _pclose(pipe);
#else
    int status = pclose(pipe);
    // A child ended by a signal reports -1 instead of an exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

bool HaveTool(const std::string& name) {
#ifdef _WIN32
    return false;
#else
    // "command -v" is a shell builtin, so the result does not depend on a separate tool being
    // installed.
    return RunCommand("command -v " + name + " >/dev/null 2>&1") == 0;
#endif
}

#ifdef _WIN32
// For example, "/tmp/a" becomes "Z:\tmp\a".
std::string WindowsPath(std::string unixPath) {
    for (char& c : unixPath)
        if (c == '/') c = '\\';
    return "Z:" + unixPath;
}

std::string ShortNameOf(const std::wstring& path) {
    wchar_t shortPath[MAX_PATH] = {};
    if (GetShortPathNameW(path.c_str(), shortPath, MAX_PATH) == 0) return {};
    std::wstring name = shortPath;
    // With no backslash, find_last_of returns npos, and npos + 1 is 0, so the whole string is
    // kept.
    name = name.substr(name.find_last_of(L'\\') + 1);
    return std::string(name.begin(), name.end());  // short names are ASCII
}

namespace {

// The child's exit code, or -999 when it outlived the timeout (it is ended).
uint32_t WaitAndClose(const PROCESS_INFORMATION& pi, uint32_t timeoutMs) {
    // -999 is stored as a DWORD and read back as a uint32_t. On timeout the child is terminated
    // without waiting for it, and both handles are closed on either path.
    DWORD code = static_cast<DWORD>(-999);
    if (WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
    else TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

}  // namespace

uint32_t RunProgram(const std::string& exe, const std::string& args, uint32_t timeoutMs) {
    // The exe is quoted so a path with spaces stays one argument. CreateProcessA may write into
    // the command line, so it gets the string's own buffer.
    std::string cmd = "\"" + exe + "\" " + args;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return static_cast<uint32_t>(-998);
    return WaitAndClose(pi, timeoutMs);
}

namespace {

// A file the child's standard output and error go to.
class CCapturedOutput {
public:
    // m_Dir is declared before m_File, so the folder exists before File() builds the path. The
    // handle is inheritable so the child can write to it.
    CCapturedOutput() : m_File(m_Dir.File("output.txt")) {
        SECURITY_ATTRIBUTES sa{};
        sa.nLength = sizeof sa;
        sa.bInheritHandle = TRUE;
        m_Handle = CreateFileA(m_File.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ~CCapturedOutput() { Close(); }
    CCapturedOutput(const CCapturedOutput&) = delete;
    CCapturedOutput& operator=(const CCapturedOutput&) = delete;
    HANDLE Handle() const { return m_Handle; }
    // The handle is closed before reading so the file is complete. After this, Handle() is
    // invalid.
    std::string Text() {
        Close();
        return ReadFileText(m_File);
    }

private:
    void Close() {
        if (m_Handle != INVALID_HANDLE_VALUE) CloseHandle(m_Handle);
        m_Handle = INVALID_HANDLE_VALUE;
    }
    TempDir m_Dir;
    std::string m_File;
    HANDLE m_Handle = INVALID_HANDLE_VALUE;
};

}  // namespace

uint32_t RunProgramCapture(const std::string& exe, const std::string& args, std::string& output,
                           uint32_t timeoutMs) {
    CCapturedOutput out;
    if (out.Handle() == INVALID_HANDLE_VALUE) return static_cast<uint32_t>(-998);
    std::string cmd = "\"" + exe + "\" " + args;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out.Handle();
    si.hStdError = out.Handle();
    PROCESS_INFORMATION pi{};
    DWORD code = static_cast<DWORD>(-998);
    // Handle inheritance must be TRUE for the child to receive the standard handles.
    if (CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        code = WaitAndClose(pi, timeoutMs);
    }
    // The output is read even when the start failed; it is then empty.
    output = out.Text();
    return code;
}

namespace {

// Test programs run scanners side by side; only a test about the
// single-instance lock takes it, under a name of its own.
template <typename Text>
Text WithoutDefaultLock(const Text& args, const Text& lockfile, const Text& many) {
    // This is a substring test anywhere in args: "-x" becomes "-x -many", while "-lockfile a" is
    // returned unchanged.
    if (args.find(lockfile) != Text::npos || args.find(many) != Text::npos) return args;
    return args + many;
}

}  // namespace

uint32_t RunScanner(const std::string& args, uint32_t timeoutMs) {
    return RunProgram(WindowsPath(std::string(TM_BINARY_DIR) + "/scanner/app/tallymond.exe"),
                      WithoutDefaultLock<std::string>(args, "-lockfile", " -many"), timeoutMs);
}

uint32_t RunScannerW(const std::wstring& args, const std::wstring& workingFolder, uint32_t timeoutMs,
                     std::string* output) {
    const std::string exe = WindowsPath(std::string(TM_BINARY_DIR) + "/scanner/app/tallymond.exe");
    std::wstring cmd = L"\"" + std::filesystem::path(exe).wstring() + L"\" " +
                       WithoutDefaultLock<std::wstring>(args, L"-lockfile", L" -many");
    // Only when asked for: a test may have pointed the temporary folder away.
    std::optional<CCapturedOutput> out;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (output != nullptr) {
        out.emplace();
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = out->Handle();
        si.hStdError = out->Handle();
    }
    PROCESS_INFORMATION pi{};
    const wchar_t* cwd = workingFolder.empty() ? nullptr : workingFolder.c_str();
    // Handles are inherited only when output is captured.
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, output != nullptr, 0, nullptr, cwd, &si, &pi))
        return static_cast<uint32_t>(-998);
    const uint32_t code = WaitAndClose(pi, timeoutMs);
    if (output != nullptr) *output = out->Text();
    return code;
}

void ScopedEnvironment::Set(const wchar_t* name, const wchar_t* value) {
    wchar_t old[32768];
    const DWORD n = GetEnvironmentVariableW(name, old, 32768);
    // A zero result, or a value too long for the buffer, is saved as absent, and that variable is
    // removed when the object is destroyed.
    m_Saved.push_back({name, n > 0 && n < 32768 ? std::optional<std::wstring>(old) : std::nullopt});
    SetEnvironmentVariableW(name, value);
}

ScopedEnvironment::~ScopedEnvironment() {
    // Restoring in reverse order means a variable set twice ends with the value it had before the
    // first Set.
    for (auto it = m_Saved.rbegin(); it != m_Saved.rend(); ++it)
        SetEnvironmentVariableW(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
}
#endif

}  // namespace tmtest
