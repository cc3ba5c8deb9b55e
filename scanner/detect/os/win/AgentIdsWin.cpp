/*
 * Binds the agent-identifier detection to Windows. CWinAgentSources answers the registry, file,
 * profile-file, environment, boot-drive and WMI questions. Each CHWWin32 method builds one and
 * passes it, with the store, to CAgentIdDetect, which holds the rules.
 */
#include <windows.h>

#include <string>
#include <vector>

#include "core/Environment.h"
#include "core/WmiQuery.h"
#include "core/win/Registry.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/os/AgentIds.h"
#include "detect/os/win/WindowsValuesWin.h"

namespace {

constexpr uint32_t kCcmQueryTimeoutSeconds = 10;

// The agents may be 32-bit programs: a 64-bit scanner also looks where a
// 32-bit one reads by default.
std::string RegistryValue(const std::string& key, const std::string& value, uint32_t* type) {
    // The default view is read first. On a 64-bit build an empty answer is retried in the 32-bit
    // view, and type then holds what the last read reported.
    std::string text = WinRegGetValue(key, value, type, false);
#ifdef _WIN64
    if (text.empty()) text = WinRegGetValue32(key, value, type);
#endif
    return text;
}

class CWinAgentSources : public IAgentSources {
public:
    std::string RegistryText(const std::string& key, const std::string& value) override {
        uint32_t type = 0;
        std::string text = RegistryValue(key, value, &type);
        // Only REG_SZ and REG_EXPAND_SZ are accepted. The text is cut at its first NUL, so a
        // stored terminator and anything after it are dropped.
        if (type != REG_SZ && type != REG_EXPAND_SZ) return {};
        text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
        return text;
    }
    std::vector<uint8_t> RegistryBinary(const std::string& key, const std::string& value) override {
        uint32_t type = 0;
        const std::string raw = RegistryValue(key, value, &type);
        // The raw bytes are returned only for REG_BINARY; any other type gives an empty vector.
        if (type != REG_BINARY) return {};
        return std::vector<uint8_t>(raw.begin(), raw.end());
    }
    bool FileExists(const std::string& path) override {
        const DWORD attributes = GetFileAttributesA(path.c_str());
        // A directory does not count as a file.
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    std::string ProfileString(const std::string& file, const std::string& section, const std::string& key) override {
        char buffer[MAX_PATH] = {};
        const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buffer, sizeof buffer, file.c_str());
        // n is the count copied without the NUL, and the clamp keeps the string inside the buffer.
        // A missing key or file gives the empty default.
        return std::string(buffer, n < sizeof buffer ? n : sizeof buffer - 1);
    }
    std::string WindowsDirectory() override {
        char buffer[MAX_PATH] = {};
        const UINT n = GetWindowsDirectoryA(buffer, sizeof buffer);
        // 0 means the call failed and n >= size means the buffer was too small; both give an empty
        // string.
        return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
    }
    std::string EnvironmentVariable(const std::string& name) override { return GetProcessEnvVar(name); }
    char BootDriveLetter() override { return WinGetBootDriveLetter(); }
    bool QueryCcmSystem(std::string& systemRole, std::string& systemType) override {
        CWmiQuery query("root\\ccm\\invagt", "select * from CCM_System", kCcmQueryTimeoutSeconds, false);
        query.m_Properties = {"SystemRole", "SystemType"};
        // A failed query or one with no row returns false and leaves both outputs unchanged. Only
        // the first row is read.
        if (!query.Execute() || query.GetRowCount() < 1) return false;
        systemRole = query.GetCell(0, 0);
        systemType = query.GetCell(0, 1);
        return true;
    }
    bool ReadFirstLine(const std::string& path, std::string& line) override { return ReadFirstFileLine(path, line); }
};

}  // namespace

void CHWWin32::DetectSmsIdentifiers() {
    CWinAgentSources sources;
    // Each detection builds its own sources on the stack; nothing carries over between the two
    // calls.
    CAgentIdDetect(GetStore(), sources).DetectSmsIdentifiers();
}

void CHWWin32::DetectLanDeskId() {
    CWinAgentSources sources;
    CAgentIdDetect(GetStore(), sources).DetectLanDeskId();
}
