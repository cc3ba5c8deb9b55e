/*
 * CAgentIdDetect is run against CFakeSources, an in-memory IAgentSources whose registry, profile,
 * environment, file and WMI answers come from keyed maps. Each test checks which SMS and LANDesk
 * identifiers reach a CHwRoot store, and which files were read as profiles to get them. The
 * fixture loads the hardware definitions from the scanner's definition file only while none are
 * loaded yet. FormatLanDeskUniqueId and ReadFirstFileLine are also checked directly, the second on
 * real files in a temporary folder.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwRoot.h"
#include "detect/os/AgentIds.h"
#include "support/TestSupport.h"

namespace {

// The registry keys the fake's maps are keyed by, joined to a value name with "|".
const std::string kSmsKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\SMS\\Client\\Configuration\\Client Properties";
const std::string kLanDeskKey = "HKEY_LOCAL_MACHINE\\Software\\LANDesk\\Common Api";
const std::string kIntelKey = "HKEY_LOCAL_MACHINE\\Software\\Intel\\LANDesk\\Common Api";

// Made-up agent files and values; records what was read.
class CFakeSources : public IAgentSources {
public:
    // Looks up "key|value"; a missing entry gives an empty string.
    std::string RegistryText(const std::string& key, const std::string& value) override {
        return Find(m_Text, key + "|" + value);
    }
    std::vector<uint8_t> RegistryBinary(const std::string& key, const std::string& value) override {
        auto it = m_Binary.find(key + "|" + value);
        return it == m_Binary.end() ? std::vector<uint8_t>() : it->second;
    }
    // Only paths entered in m_Files exist. A profile value without a matching file entry therefore
    // belongs to a file that is absent.
    bool FileExists(const std::string& path) override { return m_Files.count(path) > 0; }
    // Every profile file asked is recorded, whether or not the value is found.
    std::string ProfileString(const std::string& file, const std::string& section, const std::string& key) override {
        m_ProfileReads.insert(file);
        return Find(m_Profile, file + "|" + section + "|" + key);
    }
    // Fixed, so the smscfg.ini path the detector builds is "C:\windows\smscfg.ini".
    std::string WindowsDirectory() override { return "C:\\windows"; }
    std::string EnvironmentVariable(const std::string& name) override { return Find(m_Env, name); }
    char BootDriveLetter() override { return m_Boot; }
    // With m_CcmRow false, the query reports no row and leaves role and type untouched.
    bool QueryCcmSystem(std::string& role, std::string& type) override {
        if (!m_CcmRow) return false;
        role = m_Role;
        type = m_Type;
        return true;
    }
    // Takes the text up to the first '\n', or all of it when there is none; a '\r' is kept.
    bool ReadFirstLine(const std::string& path, std::string& line) override {
        auto it = m_Files.find(path);
        if (it == m_Files.end()) return false;
        line = it->second.substr(0, it->second.find('\n'));
        return true;
    }

    static std::string Find(const std::map<std::string, std::string>& map, const std::string& key) {
        auto it = map.find(key);
        return it == map.end() ? std::string() : it->second;
    }
    // m_Text and m_Profile hold values under composite keys, m_Env holds variables by name, and
    // m_Files maps a path to its content.
    std::map<std::string, std::string> m_Text, m_Profile, m_Env, m_Files;
    std::map<std::string, std::vector<uint8_t>> m_Binary;
    std::set<std::string> m_ProfileReads;
    char m_Boot = 'C';
    bool m_CcmRow = false;
    std::string m_Role, m_Type;
};

class AgentIds : public ::testing::Test {
protected:
    void SetUp() override {
        // The definitions are global, so they are loaded once and shared by every later test in
        // the process.
        if (g_HwDefinitions.GetAll().GetCount() == 0) {
            ASSERT_TRUE(CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
        }
    }
    std::string Text(int32_t id) const { return m_Store.GetValueText(id, nullptr); }
    bool Has(int32_t id) const { return m_Store.GetInstanceCount(id) > 0; }
    CHwRoot m_Store;
    CFakeSources m_Src;
};

// sms.ini supplies ID1 and the MIF path. With no registry value, smscfg.ini supplies ID2, and the
// WMI row supplies the role.
TEST_F(AgentIds, SmsValuesFromIniFilesAndWmi) {
    m_Src.m_Files["c:\\sms.ini"] = "";
    m_Src.m_Profile["c:\\sms.ini|SMS|SMS Unique ID"] = "GUID:1111";
    m_Src.m_Profile["c:\\sms.ini|SMS|MachineISVMIFPath"] = "C:\\mif";
    m_Src.m_Files["C:\\windows\\smscfg.ini"] = "";
    m_Src.m_Profile["C:\\windows\\smscfg.ini|Configuration - Client Properties|SMS Unique Identifier"] = "GUID:2222";
    m_Src.m_CcmRow = true;
    m_Src.m_Role = "Client";
    CAgentIdDetect(m_Store, m_Src).DetectSmsIdentifiers();
    EXPECT_EQ(Text(agentid::kSMSID1), "GUID:1111");
    EXPECT_EQ(Text(agentid::kSMSID2), "GUID:2222");
    EXPECT_EQ(Text(agentid::kMIFPath), "C:\\mif");
    EXPECT_EQ(Text(agentid::kSMSSystemRole), "Client");
    EXPECT_FALSE(Has(agentid::kSMSSystemType));  // an empty cell is left out
}

// A registry identifier becomes ID2, and smscfg.ini is then never read. The registry's NOIDMIF
// directory takes the place of sms.ini's MIF path.
TEST_F(AgentIds, RegistryValuesWinAndSmscfgIsNotRead) {
    m_Src.m_Text[kSmsKey + "|SMS Unique Identifier"] = "GUID:REG";
    m_Src.m_Text[kSmsKey + "|NOIDMIF Directory"] = "D:\\noidmif";
    m_Src.m_Files["c:\\sms.ini"] = "";
    m_Src.m_Profile["c:\\sms.ini|SMS|MachineISVMIFPath"] = "C:\\mif";
    m_Src.m_Files["C:\\windows\\smscfg.ini"] = "";
    m_Src.m_Profile["C:\\windows\\smscfg.ini|Configuration - Client Properties|SMS Unique Identifier"] = "GUID:2222";
    CAgentIdDetect(m_Store, m_Src).DetectSmsIdentifiers();
    EXPECT_EQ(Text(agentid::kSMSID2), "GUID:REG");
    EXPECT_EQ(Text(agentid::kMIFPath), "D:\\noidmif");
    EXPECT_EQ(m_Src.m_ProfileReads.count("C:\\windows\\smscfg.ini"), 0u);
    EXPECT_FALSE(Has(agentid::kSMSID1));  // sms.ini has no id
    EXPECT_FALSE(Has(agentid::kSMSSystemRole));
}

// sms.ini has a value but no file entry, so it is never read and no identifier of either agent is
// stored.
TEST_F(AgentIds, NothingPresentStoresNothing) {
    m_Src.m_Profile["c:\\sms.ini|SMS|SMS Unique ID"] = "not read: the file does not exist";
    CAgentIdDetect detect(m_Store, m_Src);
    detect.DetectSmsIdentifiers();
    detect.DetectLanDeskId();
    for (int32_t id : {agentid::kSMSID1, agentid::kSMSID2, agentid::kMIFPath, agentid::kSMSSystemRole,
                       agentid::kSMSSystemType, agentid::kLANDeskGUID})
        EXPECT_FALSE(Has(id)) << std::hex << id;
    EXPECT_TRUE(m_Src.m_ProfileReads.empty());
}

TEST_F(AgentIds, LanDeskIdFirstSourceWins) {
    // Bytes 0 to 15 format to the GUID that the registry cases expect.
    std::vector<uint8_t> bytes;
    for (uint8_t i = 0; i < 16; ++i) bytes.push_back(i);
    // The LDMS_LOCAL_DIR file is taken first, then C:\LDISCAN.CFG, then the registry keys. A file
    // counts only if its first line has a '{' followed later by a '}'. The braced part is taken,
    // including the braces: "id={AAAA-1} x" gives "{AAAA-1}". A trailing separator on the
    // directory is not doubled. A closing brace placed before the opening one, or a brace only on
    // the second line, falls through to the registry.
    struct Case {
        const char* what;
        const char* envDir;
        const char* envFile;   // first line of %LDMS_LOCAL_DIR%\LDISCAN.CFG
        const char* bootFile;  // of C:\LDISCAN.CFG
        bool landesk, intel;
        const char* expected;
    } cases[] = {
        {"env file", "D:\\ld", "id={AAAA-1} x", "{BBBB}", true, true, "{AAAA-1}"},
        {"env dir with separator", "D:\\ld\\", "{AAAA-2}", nullptr, false, false, "{AAAA-2}"},
        {"brace not closed: boot file", "D:\\ld", "{AAAA", "x {BBBB} {CCCC}", true, false, "{BBBB}"},
        {"closing brace before opening", nullptr, nullptr, "} {", true, false, "{00010203-0405-0607-0809-0a0b0c0d0e0f}"},
        {"second line only", nullptr, nullptr, "none\n{BBBB}", false, true, "{00010203-0405-0607-0809-0a0b0c0d0e0f}"},
        {"nothing", nullptr, nullptr, nullptr, false, false, nullptr},
    };
    // Each case builds its own store and sources, so nothing carries over from the case before.
    for (const Case& c : cases) {
        CHwRoot store;
        CFakeSources src;
        if (c.envDir) src.m_Env["LDMS_LOCAL_DIR"] = c.envDir;
        if (c.envFile) src.m_Files["D:\\ld\\LDISCAN.CFG"] = c.envFile;
        if (c.bootFile) src.m_Files["C:\\LDISCAN.CFG"] = c.bootFile;
        if (c.landesk) src.m_Binary[kLanDeskKey + "|UniqueID"] = bytes;
        if (c.intel) src.m_Binary[kIntelKey + "|UniqueID"] = bytes;
        CAgentIdDetect(store, src).DetectLanDeskId();
        EXPECT_EQ(store.GetValueText(agentid::kLANDeskGUID, nullptr), c.expected ? c.expected : "") << c.what;
        // Exactly one instance is stored when an identifier is found, and none otherwise.
        EXPECT_EQ(store.GetInstanceCount(agentid::kLANDeskGUID), c.expected ? 1 : 0) << c.what;
    }
}

TEST_F(AgentIds, UniqueIdBytesInStorageOrder) {
    // The first 16 bytes are grouped 4-2-2-2-6 in storage order as lowercase hex; any bytes past
    // 16 are dropped.
    std::vector<uint8_t> bytes = {0xde, 0xad, 0xbe, 0xef, 0, 1, 2, 3, 4, 5, 0xa0, 0xb1, 0xc2, 0xd3, 0xe4, 0xf5, 0xff};
    EXPECT_EQ(FormatLanDeskUniqueId(bytes), "{deadbeef-0001-0203-0405-a0b1c2d3e4f5}");  // byte 16 ignored
    // With fewer than 16 bytes, the result is empty.
    bytes.resize(15);
    EXPECT_EQ(FormatLanDeskUniqueId(bytes), "");
    EXPECT_EQ(FormatLanDeskUniqueId({}), "");
}

TEST_F(AgentIds, FirstLineOfARealFile) {
    tmtest::TempDir dir;
    // The line ends at "\r\n", at "\n" or at a lone "\r"; tabs are kept. An empty file still
    // succeeds, giving an empty line.
    struct Case { const char* content; const char* line; } cases[] = {
        {"{1234}\r\n{5678}\r\n", "{1234}"}, {"a\tb {x}\nnext", "a\tb {x}"}, {"old mac\r{y}", "old mac"},
        {"", ""}, {"no newline", "no newline"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File("LDISCAN.CFG");
        tmtest::WriteFileText(path, c.content);
        // Starting from "stale" shows the output is overwritten every time, even for an empty
        // file.
        std::string line = "stale";
        EXPECT_TRUE(ReadFirstFileLine(path, line));
        EXPECT_EQ(line, c.line);
    }
    std::string line;
    EXPECT_FALSE(ReadFirstFileLine(dir.File("missing"), line));
    // A file without line ends is read only up to the limit.
    tmtest::WriteFileText(dir.File("long"), std::string(100000, 'x') + "{id}");
    // The third argument caps how many characters are read when no line end comes first.
    ASSERT_TRUE(ReadFirstFileLine(dir.File("long"), line, 1000));
    EXPECT_EQ(line.size(), 1000u);
}

}  // namespace
