/*
 * Reads management-agent identifiers through an IAgentSources object (registry, files, INI
 * profiles, environment, a CCM query) and adds those it finds to the store. SMS identifiers come
 * from the registry, from c:\sms.ini and smscfg.ini, and from the CCM system query. The LANDesk id
 * tries LDISCAN.CFG in LDMS_LOCAL_DIR, then on the boot drive, then two registry keys, stopping at
 * the first id found.
 */
#include "detect/os/AgentIds.h"

#include <cstdio>
#include <memory>

#include "core/HwRoot.h"
#include "core/PathHelpers.h"

const char* const kSmsIniPath = "c:\\sms.ini";
const char* const kLanDeskIdFile = "LDISCAN.CFG";

namespace {
const char* const kSmsClientKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\SMS\\Client\\Configuration\\Client Properties";
}  // namespace

bool ReadFirstFileLine(const std::string& path, std::string& line, size_t maxLength) {
    // fclose runs on every return once the file is open.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return false;
    line.clear();
    // A line ends at CR, LF or CR LF, as a text stream reads it.
    for (int c; line.size() < maxLength && (c = std::fgetc(file.get())) != EOF;) {
        if (c == '\r' || c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    return true;
}

std::string ExtractLanDeskId(const std::string& line) {
    const size_t open = line.find('{');
    if (open == std::string::npos) return {};
    const size_t close = line.find('}', open + 1);
    if (close == std::string::npos) return {};
    // Keeps both braces, and the closing brace is searched for only after the opening one; for
    // example "x{ab}y" gives "{ab}".
    return line.substr(open, close - open + 1);
}

std::string FormatLanDeskUniqueId(const std::vector<uint8_t>& b) {
    // Fewer than 16 bytes give empty text; bytes after the 16th are ignored, and each byte prints
    // as two lowercase hex digits in stored order.
    if (b.size() < 16) return {};
    char text[40];
    std::snprintf(text, sizeof text, "{%.2x%.2x%.2x%.2x-%.2x%.2x-%.2x%.2x-%.2x%.2x-%.2x%.2x%.2x%.2x%.2x%.2x}", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

bool GetSmsMifPath(IAgentSources& sources, std::string& path) {
    if (!sources.FileExists(kSmsIniPath)) return false;
    path = sources.ProfileString(kSmsIniPath, "SMS", "MachineISVMIFPath");
    return !path.empty();
}

std::string ReadLanDeskIdFile(IAgentSources& sources, const std::string& path) {
    std::string line;
    if (!sources.FileExists(path) || !sources.ReadFirstLine(path, line)) return {};
    return ExtractLanDeskId(line);
}

std::string ReadLanDeskRegistryId(IAgentSources& sources, const std::string& key) {
    return FormatLanDeskUniqueId(sources.RegistryBinary(key, "UniqueID"));
}

void CAgentIdDetect::DetectSmsIdentifiers() {
    std::string mifPath = m_Sources.RegistryText(kSmsClientKey, "NOIDMIF Directory");
    const std::string registryId = m_Sources.RegistryText(kSmsClientKey, "SMS Unique Identifier");
    // When neither the registry nor sms.ini gives a path, mifPath ends empty and no MIF path is
    // stored.
    if (mifPath.empty() && !GetSmsMifPath(m_Sources, mifPath)) mifPath.clear();
    DetectSmsUniqueIds(registryId);
    if (!mifPath.empty()) m_Store.AddString(agentid::kMIFPath, nullptr, mifPath);
}

void CAgentIdDetect::DetectSmsUniqueIds(const std::string& registryId) {
    if (m_Sources.FileExists(kSmsIniPath)) {
        const std::string id = m_Sources.ProfileString(kSmsIniPath, "SMS", "SMS Unique ID");
        if (!id.empty()) m_Store.AddString(agentid::kSMSID1, nullptr, id);
    }
    // The registry identifier comes first; smscfg.ini in the Windows directory is read only when
    // that is empty.
    if (registryId.empty()) {
        const std::string windows = m_Sources.WindowsDirectory();
        const std::string cfg = windows.empty() ? std::string() : WithPathSeparator(windows) + "smscfg.ini";
        if (!cfg.empty() && m_Sources.FileExists(cfg)) {
            const std::string id =
                m_Sources.ProfileString(cfg, "Configuration - Client Properties", "SMS Unique Identifier");
            if (!id.empty()) m_Store.AddString(agentid::kSMSID2, nullptr, id);
        }
    } else {
        m_Store.AddString(agentid::kSMSID2, nullptr, registryId);
    }
    std::string role, type;
    if (m_Sources.QueryCcmSystem(role, type)) {
        if (!role.empty()) m_Store.AddString(agentid::kSMSSystemRole, nullptr, role);
        if (!type.empty()) m_Store.AddString(agentid::kSMSSystemType, nullptr, type);
    }
}

void CAgentIdDetect::DetectLanDeskId() {
    std::string id;
    const std::string localDir = m_Sources.EnvironmentVariable("LDMS_LOCAL_DIR");
    if (!localDir.empty()) id = ReadLanDeskIdFile(m_Sources, WithPathSeparator(localDir) + kLanDeskIdFile);
    if (id.empty()) {
        const char drive = m_Sources.BootDriveLetter();
        // A space or 0 means no boot drive is known, so that file is not tried.
        if (drive != ' ' && drive != 0) id = ReadLanDeskIdFile(m_Sources, std::string(1, drive) + ":\\" + kLanDeskIdFile);
    }
    if (id.empty()) id = ReadLanDeskRegistryId(m_Sources, "HKEY_LOCAL_MACHINE\\Software\\LANDesk\\Common Api");
    if (id.empty()) id = ReadLanDeskRegistryId(m_Sources, "HKEY_LOCAL_MACHINE\\Software\\Intel\\LANDesk\\Common Api");
    if (!id.empty()) m_Store.AddString(agentid::kLANDeskGUID, nullptr, id);
}
