#include "app/run/PrePostScript.h"

#include <algorithm>
#include <filesystem>

#include "core/CodePage.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/MessageText.h"
#include "core/OSUtils.h"
#include "core/PathHelpers.h"
#include "core/ScanLogger.h"

namespace {
const char kMethod[] = "CScannerApp::DoRunPrePostScripts";

enum class EUtf16 { kNone, kLittleEndian, kBigEndian };

bool HasUtf16Mark(const std::string& bytes) {
    return bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
}

// A byte-order mark decides; without one, text whose bytes at odd (even)
// places are nearly all zero while the others are not is little (big)
// endian UTF-16, as a tool writing wide text to a pipe produces.
EUtf16 DetectUtf16(const std::string& bytes) {
    if (HasUtf16Mark(bytes)) return bytes[0] == '\xFF' ? EUtf16::kLittleEndian : EUtf16::kBigEndian;
    const size_t pairs = bytes.size() / 2;
    if (pairs == 0) return EUtf16::kNone;
    size_t evenZero = 0, oddZero = 0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        evenZero += bytes[i] == '\0';
        oddZero += bytes[i + 1] == '\0';
    }
    if (oddZero * 4 >= pairs * 3 && evenZero * 4 < pairs) return EUtf16::kLittleEndian;
    if (evenZero * 4 >= pairs * 3 && oddZero * 4 < pairs) return EUtf16::kBigEndian;
    return EUtf16::kNone;
}
constexpr int32_t kIdCustomData = 0x182A;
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
    auto status = std::filesystem::status(std::filesystem::path(OSPathToWide(path)), ec);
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
    std::filesystem::current_path(std::filesystem::path(OSPathToWide(folder)), ec);
    if (ec) {
        // Running from elsewhere could pick up another folder's files.
        LogError("%s: Set Working Directory to %s failed.", kMethod, folder.c_str());
        return -1;
    }
    std::string output;
    int32_t rc = OSExecCommand("cmd.exe", std::string("/C ") + name, output, true, true);
    if (rc == 0) lines = OutputLines(output);
    if (rc != 0) LogDebug("%s: Error returned executing the script: %s, error code=%d", kMethod, name, rc);
    return rc;
}

std::vector<std::string> CPrePostScript::OutputLines(const std::string& output) {
    std::string text = output;
    if (const EUtf16 form = DetectUtf16(output); form != EUtf16::kNone) {
        const bool little = form != EUtf16::kBigEndian;
        const size_t start = HasUtf16Mark(output) ? 2 : 0;
        std::wstring wide;
        wide.reserve(output.size() / 2);
        for (size_t i = start; i + 1 < output.size(); i += 2) {
            const auto lo = static_cast<uint8_t>(output[little ? i : i + 1]);
            const auto hi = static_cast<uint8_t>(output[little ? i + 1 : i]);
            wide += static_cast<wchar_t>(lo | (hi << 8));
        }
        text = WideToAnsi(wide);
    }
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return SplitOutputLines(text);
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
    if (data.empty()) return;
    // The instances are numbered once, not searched for pair by pair, and
    // all names go in before the values so that each run only grows at its
    // end: both keep a long output linear.
    const std::unique_ptr<CHwIndex> first = root.NewInstance(kIdCustomData, nullptr);
    if (!first) return;
    for (const int32_t id : {kIdCustomDataName, kIdCustomDataValue}) {
        CHwIndex index(*first);
        for (const auto& [name, value] : data) {
            root.AddString(id, &index, id == kIdCustomDataName ? name : value);
            index.IncrementLast();
        }
    }
}
