/*
 * Parses arguments of the form "-name" or "-name:value", checking each name against one of two
 * tables depending on whether a colon is present. It applies the few options the run needs to
 * public fields. The constructor finds the appliance switch ahead of Parse. Parsing stops at the
 * first unknown or malformed argument (usage, 3) or at the first option ApplyOption rejects
 * (result code set, Parse returns 0).
 */
#include "app/ScanCmdLine.h"

#include <algorithm>
#include <filesystem>

#include "core/ScanLogger.h"

namespace {

// Options that take a value after a colon, and plain switches.
const char* const kValueOptions[] = {"incl", "excl", "scandays", "scandayofweek", "r",   "o",
                                     "p",    "cert", "paths",    "cfg",           "log", "scripts",
                                     "l",    "t",    "prmscan",  "lockfile",      "mac", "oldscanid",
                                     "oldscansize", "restrict"};
const char* const kSwitches[] = {"force", "v", "appliance", "many", "fast", "showdirs", "outdbgstr"};

bool IsOneOf(const std::string& name, const char* const* list, size_t count) {
    return std::any_of(list, list + count, [&](const char* s) { return name == s; });
}

}  // namespace

CQSEScanCmdLine::CQSEScanCmdLine(std::vector<std::string> args) : m_Args(std::move(args)) {
    for (size_t i = 1; i < m_Args.size(); ++i)
        if (m_Args[i] == "-appliance") m_Appliance = true;
}

// Arguments start at index 1; the entry at index 0 is skipped.
int32_t CQSEScanCmdLine::Parse() {
    for (size_t i = 1; i < m_Args.size(); ++i) {
        const std::string& arg = m_Args[i];
        // E.g. "-log:debug" splits into name "log" and value "debug"; "-log" without a colon is
        // looked up among the switches and fails, as does "-force:x".
        if (arg == "-?" || arg == "/?" || arg.size() < 2 || arg[0] != '-') return ShowUsage();
        std::string body = arg.substr(1);
        size_t colon = body.find(':');
        std::string name = body.substr(0, colon);
        bool hasValue = colon != std::string::npos;
        std::string value = hasValue ? body.substr(colon + 1) : std::string();
        bool known = hasValue ? IsOneOf(name, kValueOptions, std::size(kValueOptions))
                              : IsOneOf(name, kSwitches, std::size(kSwitches));
        if (!known) return ShowUsage();
        // The rejecting option's code is kept, and the remaining arguments are not processed.
        if (int32_t rc = ApplyOption(name, value, hasValue)) {
            m_ResultCode = rc;
            return 0;
        }
    }
    return 0;
}

int32_t CQSEScanCmdLine::ApplyOption(const std::string& name, const std::string& value, bool) {
    if (name == "log") {
        if (value == "off") SetLogLevel(kScanLogOff);
        else if (value == "debug") SetLogLevel(kScanLogDebug);
        else if (value == "trace") SetLogLevel(kScanLogTrace);
        else {
            LogMsgError("msg_scn_err_unknown_log_level_s", value.c_str());
            return -1;
        }
    } else if (name == "l") {
        // For "scans/pc1.xsf" the folder becomes the absolute parent, which must already exist,
        // and the name becomes "pc1"; a bare name leaves the folder setting unchanged.
        std::filesystem::path p(value);
        if (p.has_parent_path()) {
            std::error_code ec;
            auto folder = std::filesystem::absolute(p, ec).parent_path();
            if (ec || !std::filesystem::is_directory(folder, ec)) {
                LogMsgError("msg_scn_err_inv_value_for_param_ss", "l", value.c_str());
                return -1;
            }
            m_LocalScanFolder = folder.string();
        }
        m_LocalScanFileName = p.stem().string();
    } else if (name == "t") {
        m_TempFolder = value;
        // A separator is appended when missing, e.g. "C:\tmp" becomes "C:\tmp\"; an empty value
        // stays empty.
        if (!m_TempFolder.empty() && m_TempFolder.back() != '\\' && m_TempFolder.back() != '/')
            m_TempFolder += '\\';
    } else if (name == "many") {
        m_LockWanted = false;
    } else if (name == "lockfile") {
        // An empty value keeps the default lock name.
        if (!value.empty()) m_LockName = value;
    } else if (name == "cert") {
        m_CertificateFile = value;
    }
    // Known options without a branch here are accepted and have no effect.
    return 0;
}

int32_t CQSEScanCmdLine::ShowUsage() {
    LogMsg("msg_scn_cmdline_usage");
    return 3;
}
