#include "app/run/PrePostScript.h"

#include <filesystem>

#include "core/HwRoot.h"
#include "core/MessageText.h"
#include "core/OSUtils.h"
#include "core/PathHelpers.h"
#include "core/ScanLogger.h"

namespace {
const char kMethod[] = "CScannerApp::DoRunPrePostScripts";
constexpr int32_t kIdCustomDataName = 0x182B;
constexpr int32_t kIdCustomDataValue = 0x182C;

// Puts the working directory back however the step ends.
class CWorkingDirectory {
public:
    explicit CWorkingDirectory(const std::filesystem::path& saved) : m_Saved(saved) {}
    ~CWorkingDirectory() {
        if (m_Saved.empty()) return;
        std::error_code ec;
        std::filesystem::current_path(m_Saved, ec);
        if (ec) LogError("%s: Set Working Directory back to %s failed.", kMethod, m_Saved.string().c_str());
    }

private:
    std::filesystem::path m_Saved;
};
}  // namespace

CPrePostScript::EScriptState CPrePostScript::ProbeScript(const std::string& path, uint32_t& error) {
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    error = static_cast<uint32_t>(ec.value());
    if (ec == std::errc::permission_denied) return EScriptState::kAccessDenied;
    return !ec && std::filesystem::is_regular_file(status) ? EScriptState::kPresent : EScriptState::kMissing;
}

int32_t CPrePostScript::Run(const std::string& folder, bool pre, std::vector<std::string>& lines,
                            ScriptProbe probe) {
    if (folder.empty()) return 0;
    const char* name = pre ? "prescan.cmd" : "postscan.cmd";
    std::string path = WithPathSeparator(folder) + name;

    std::error_code ec;
    std::filesystem::path saved = std::filesystem::current_path(ec);
    if (ec) {
        // Without a way back the scanner's own relative paths would move.
        LogError("%s: Unable to retrieve the current directory.", kMethod);
        return -1;
    }
    uint32_t error = 0;
    EScriptState state = probe(path, error);
    if (state == EScriptState::kAccessDenied) {
        // The scripts run on the user's behalf: one hidden from the user is
        // not run with the service's own rights instead.
        LogDebug("%s: No rights to access the prepost script %s; it is not run.", kMethod, path.c_str());
        return 0;
    }
    if (state != EScriptState::kPresent) {
        LogDebug("%s: prepost script does not exist. Error = %u.", kMethod, static_cast<unsigned>(error));
        LogDebug("%s: The pre/post scan script does not exist:%s", kMethod, path.c_str());
        return 0;
    }
    LogMsg(pre ? "msg_scn_action_prescan" : "msg_scn_action_postscan");
    CWorkingDirectory restore(saved);
    std::filesystem::current_path(folder, ec);
    if (ec) {
        // Running from elsewhere could pick up another folder's files.
        LogError("%s: Set Working Directory to %s failed.", kMethod, folder.c_str());
        return -1;
    }
    int32_t rc = OSExecCommandLines("cmd.exe", std::string("/C ") + name, lines, true);
    if (rc != 0) LogDebug("%s: Error returned executing the script: %s, error code=%d", kMethod, name, rc);
    return rc;
}

CPrePostScript::CustomData CPrePostScript::ParseCustomData(const std::vector<std::string>& lines) {
    CustomData data;
    for (const std::string& line : lines) {
        size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        data.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return data;
}

void CPrePostScript::AddCustomData(CHwRoot& root, const CustomData& data) {
    for (const auto& [name, value] : data) {
        root.AddString(kIdCustomDataName, nullptr, name);
        root.AddString(kIdCustomDataValue, nullptr, value);
    }
}
