// The identifiers under which other management agents know this machine,
// read from their files and registry values and never changed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CHwRoot;

namespace agentid {
constexpr int32_t kMIFPath = 0x16EE;
constexpr int32_t kSMSID1 = 0x1766;
constexpr int32_t kSMSID2 = 0x1767;
constexpr int32_t kSMSSystemType = 0x17BB;
constexpr int32_t kSMSSystemRole = 0x17BC;
constexpr int32_t kLANDeskGUID = 0x17B8;
}  // namespace agentid

extern const char* const kSmsIniPath;       // "c:\sms.ini"
extern const char* const kLanDeskIdFile;    // "LDISCAN.CFG"

// What the agents' identifiers are read from; Windows answers for real,
// tests with made-up values.
class IAgentSources {
public:
    virtual ~IAgentSources() = default;
    // A string value; empty when the key or value is missing.
    virtual std::string RegistryText(const std::string& key, const std::string& value) = 0;
    // A binary value's bytes; empty when missing.
    virtual std::vector<uint8_t> RegistryBinary(const std::string& key, const std::string& value) = 0;
    virtual bool FileExists(const std::string& path) = 0;
    // An .ini value of at most 259 characters; empty when missing.
    virtual std::string ProfileString(const std::string& file, const std::string& section,
                                      const std::string& key) = 0;
    virtual std::string WindowsDirectory() = 0;
    virtual std::string EnvironmentVariable(const std::string& name) = 0;
    virtual char BootDriveLetter() = 0;
    // The first row of CCM_System; false when the query fails or has no row.
    virtual bool QueryCcmSystem(std::string& systemRole, std::string& systemType) = 0;
    // The first line of a text file; false when it cannot be opened.
    virtual bool ReadFirstLine(const std::string& path, std::string& line) = 0;
};

// The first line of a file, at most maxLength bytes of it; false when the
// file cannot be opened.
bool ReadFirstFileLine(const std::string& path, std::string& line, size_t maxLength = 65536);
// The text from the line's first '{' to the first '}' after it; empty without.
std::string ExtractLanDeskId(const std::string& line);
// The first 16 bytes as a braced GUID in storage order; empty when fewer.
std::string FormatLanDeskUniqueId(const std::vector<uint8_t>& bytes);

bool GetSmsMifPath(IAgentSources& sources, std::string& path);
std::string ReadLanDeskIdFile(IAgentSources& sources, const std::string& path);
std::string ReadLanDeskRegistryId(IAgentSources& sources, const std::string& key);

class CAgentIdDetect {
public:
    CAgentIdDetect(CHwRoot& store, IAgentSources& sources) : m_Store(store), m_Sources(sources) {}
    void DetectSmsIdentifiers();
    void DetectSmsUniqueIds(const std::string& registryId);
    void DetectLanDeskId();

private:
    CHwRoot& m_Store;
    IAgentSources& m_Sources;
};
