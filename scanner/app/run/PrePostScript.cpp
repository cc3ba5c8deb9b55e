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

EUtf16 Utf16Mark(const std::string& bytes, size_t at) {
    if (at + 1 >= bytes.size()) return EUtf16::kNone;
    if (bytes[at] == '\xFF' && bytes[at + 1] == '\xFE') return EUtf16::kLittleEndian;
    if (bytes[at] == '\xFE' && bytes[at + 1] == '\xFF') return EUtf16::kBigEndian;
    return EUtf16::kNone;
}

// Bytes from at up to and including the first line feed byte and the one
// after it: a narrow line with its end, or a wide one's first line.
size_t SampleEnd(const std::string& bytes, size_t at) {
    const size_t feed = bytes.find('\n', at);
    return feed == std::string::npos ? bytes.size() : std::min(bytes.size(), feed + 2);
}

// Text whose bytes at odd (even) places from its start are nearly all zero
// while the others are not is little (big) endian UTF-16, as a tool writing
// wide text to a pipe produces.
EUtf16 GuessUtf16(const std::string& bytes, size_t begin, size_t end) {
    const size_t pairs = (end - begin) / 2;
    if (pairs == 0) return EUtf16::kNone;
    size_t evenZero = 0, oddZero = 0;
    for (size_t i = begin; i + 1 < end; i += 2) {
        evenZero += bytes[i] == '\0';
        oddZero += bytes[i + 1] == '\0';
    }
    if (oddZero * 4 >= pairs * 3 && evenZero * 4 < pairs) return EUtf16::kLittleEndian;
    if (evenZero * 4 >= pairs * 3 && oddZero * 4 < pairs) return EUtf16::kBigEndian;
    return EUtf16::kNone;
}

// Whether the line at begin, read in form, ends in a wide line feed where
// its first line feed byte is: what keeps a stretch after a mark going.
bool EndsAsWideLine(const std::string& bytes, size_t begin, EUtf16 form) {
    const size_t feed = bytes.find('\n', begin);
    if (feed == std::string::npos) return GuessUtf16(bytes, begin, bytes.size()) == form;
    const size_t offset = feed - begin;
    if (form == EUtf16::kLittleEndian) return offset % 2 == 0 && (feed + 1 == bytes.size() || bytes[feed + 1] == '\0');
    return offset % 2 == 1 && bytes[feed - 1] == '\0';
}

// One wide line from begin, through its line feed; returns where it ends.
size_t AppendWideLine(const std::string& bytes, size_t begin, EUtf16 form, std::wstring& wide) {
    const bool little = form == EUtf16::kLittleEndian;
    size_t i = begin;
    for (; i + 1 < bytes.size(); i += 2) {
        const auto lo = static_cast<uint8_t>(bytes[little ? i : i + 1]);
        const auto hi = static_cast<uint8_t>(bytes[little ? i + 1 : i]);
        const wchar_t unit = static_cast<wchar_t>(lo | (hi << 8));
        wide += unit;
        if (unit == L'\n') return i + 2;
    }
    return bytes.size();  // an odd byte at the very end is half a character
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
    auto status = std::filesystem::status(OSFileSystemPath(path), ec);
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
    std::filesystem::current_path(OSFileSystemPath(folder), ec);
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

// Tools of a script print narrow and wide text one after the other: the
// form is decided line by line (a mark starts a wide stretch that goes on
// while its lines end as wide lines), never for the output as a whole.
std::vector<std::string> CPrePostScript::OutputLines(const std::string& output) {
    std::string text;
    text.reserve(output.size());
    std::wstring wide;
    EUtf16 stretch = EUtf16::kNone;
    size_t at = 0;
    while (at < output.size()) {
        EUtf16 form = Utf16Mark(output, at);
        if (form != EUtf16::kNone) {
            at += 2;
        } else if (stretch != EUtf16::kNone && EndsAsWideLine(output, at, stretch)) {
            form = stretch;
        } else {
            form = GuessUtf16(output, at, SampleEnd(output, at));
        }
        stretch = form;
        if (form == EUtf16::kNone) {
            const size_t feed = output.find('\n', at);
            const size_t end = feed == std::string::npos ? output.size() : feed + 1;
            text.append(output, at, end - at);
            at = end;
            continue;
        }
        wide.clear();
        at = AppendWideLine(output, at, form, wide);
        text += WideToAnsi(wide);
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
