// Small helpers shared by the test programs.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tmtest {

// Whether another thread could take the lock now; it never waits for it.
template <class Lockable>
bool FreeForAnotherThread(Lockable& lock) {
    bool taken = false;
    std::thread([&] {
        taken = lock.try_lock();
        if (taken) lock.unlock();
    }).join();
    return taken;
}

// A fresh folder under the system temporary folder, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return m_Path; }
    std::string File(const std::string& name) const { return (m_Path / name).string(); }

private:
    std::filesystem::path m_Path;
};

std::vector<uint8_t> ReadFileBytes(const std::string& path);
std::string ReadFileText(const std::string& path);
// The unpacked content of a gzip file; empty when it cannot be read.
std::string ReadGzipText(const std::string& path);
void WriteFileBytes(const std::string& path, const void* data, size_t size);
void WriteFileText(const std::string& path, const std::string& text);
// The program's embedded default configuration, each text swapped once for
// its replacement (every text must stand in it), written gzip-compressed.
void WriteDefaultConfigurationWith(const std::string& path,
                                   const std::vector<std::pair<std::string, std::string>>& swaps);

// A port on 127.0.0.1 that refuses every connection: bound, never listened
// on, and held while the object lives so nothing else can take it.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    uint16_t Port() const { return m_Port; }
    // "127.0.0.1:PORT", for URLs.
    std::string HostPort() const { return "127.0.0.1:" + std::to_string(m_Port); }

private:
    intptr_t m_Socket = -1;
    uint16_t m_Port = 0;
};

// Runs a shell command (native builds only); returns its exit status and stdout.
int RunCommand(const std::string& command, std::string* output = nullptr);
bool HaveTool(const std::string& name);

#ifdef _WIN32
// "/a/b" -> "Z:\\a\\b": Wine's drive for the Linux root.
std::string WindowsPath(std::string unixPath);
// The last part of a path's short (8.3) form, as the ANSI interfaces spell
// it; empty when the system has none.
std::string ShortNameOf(const std::wstring& path);
// Runs "exe" args as a child; its exit code, -998 when it did not start,
// -999 when it outlived the timeout (it is then ended).
uint32_t RunProgram(const std::string& exe, const std::string& args, uint32_t timeoutMs = 120000);
// As RunProgram, with the child's standard output and error in output.
uint32_t RunProgramCapture(const std::string& exe, const std::string& args, std::string& output,
                           uint32_t timeoutMs = 120000);
// Runs the built tallymond.exe; without the default single-instance lock
// unless args name a lock file or ask for "-many" themselves.
uint32_t RunScanner(const std::string& args, uint32_t timeoutMs = 120000);
// As RunScanner with a wide command line (characters of any code page) and
// the child's working folder (empty: the test's own); with output, the
// child's standard output and error go there.
uint32_t RunScannerW(const std::wstring& args, const std::wstring& workingFolder = L"",
                     uint32_t timeoutMs = 120000, std::string* output = nullptr);

// Sets environment variables for the runs of one test and puts them back.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment();
    void Set(const wchar_t* name, const wchar_t* value);

private:
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> m_Saved;
};
#endif

}  // namespace tmtest
