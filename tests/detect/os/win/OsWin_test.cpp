// Services, profiles, rights and driver files of this process's Wine prefix,
// against what Wine's own tools and the registry say.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/OSUtils.h"
#include "core/win/LogCapture.h"
#include "core/win/WmiFakeRows.h"
#include "detect/detector/FakeDetectorHost.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/os/AccountNames.h"
#include "detect/os/DriverFileDetection.h"
#include "detect/os/ServiceEnumeration.h"
#include "detect/os/ServiceRecords.h"
#include "detect/os/UserProfileRules.h"
#include "detect/os/win/OsHandles.h"
#include "detect/os/win/ServiceManagerWin.h"
#include "detect/os/win/UserProfilesWin.h"
#include "../../network/NetworkFixture.h"

namespace {

std::string RunTool(const std::string& command) {
    std::string out;
    FILE* pipe = _popen((command + " 2>NUL").c_str(), "r");
    if (!pipe) return out;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    _pclose(pipe);
    return out;
}

// The value after "NAME :" on a line of sc's answer; empty when missing.
std::string ScField(const std::string& answer, const std::string& name) {
    const size_t at = answer.find(name);
    if (at == std::string::npos) return {};
    const size_t colon = answer.find(':', at);
    size_t start = answer.find_first_not_of(' ', colon + 1);
    const size_t end = answer.find_first_of(" \r\n", start);
    return answer.substr(start, end - start);
}

// Subkey names of a key as `reg query` lists them.
std::set<std::string> RegSubkeys(const std::string& key) {
    std::set<std::string> names;
    const std::string out = RunTool("reg query \"" + key + "\"");
    size_t line = 0;
    while (line < out.size()) {
        size_t end = out.find('\n', line);
        if (end == std::string::npos) end = out.size();
        std::string text = out.substr(line, end - line);
        while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
        if (text.size() > key.size() + 1 && _strnicmp(text.c_str(), key.c_str(), key.size()) == 0)
            names.insert(text.substr(key.size() + 1));
        line = end + 1;
    }
    return names;
}

class OsWin : public NetworkStoreTest {
protected:
    CFakeDetectorHost m_Host;
};

// Every service the registry lists that sc knows as a driver or a Win32
// service is one instance, with sc's type and state.
TEST_F(OsWin, ServicesAreWhatTheServiceManagerKnows) {
    CHWWin32 detector(m_Store, nullptr, m_Host);
    detector.DetectServices();
    EXPECT_EQ(m_Host.m_Switches, "SU");
    std::map<std::string, int32_t> stored;
    for (int32_t i = 0; i < m_Store.GetInstanceCount(osid::kServiceName); ++i)
        stored[Text(osid::kServiceName, i)] = i;
    ASSERT_GT(stored.size(), 5u);

    const std::string services = "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services";
    std::set<std::string> names = RegSubkeys(services);
    ASSERT_FALSE(names.empty());
    for (const auto& [name, index] : stored) names.insert(name);
    int compared = 0;
    std::map<std::string, unsigned long> storedTypes;
    for (const std::string& name : names) {
        const std::string answer = RunTool("sc query \"" + name + "\"");
        const std::string type = ScField(answer, "TYPE");
        const bool known = answer.find("SERVICE_NAME") != std::string::npos && !type.empty() &&
                           (std::stoul(type, nullptr, 16) & 0x3B) != 0;
        auto it = stored.find(name);
        if (!known) {
            EXPECT_EQ(it, stored.end()) << name << " is no service to sc: " << answer;
            continue;
        }
        ASSERT_NE(it, stored.end()) << name << " missing; sc says " << answer;
        ++compared;
        CParameters p;
        const CHwIndex at = At(it->second);
        ASSERT_TRUE(m_Store.GetValue(osid::kServiceType, &at, p)) << name;
        EXPECT_EQ(static_cast<uint64_t>(p.GetBitmap()), std::stoul(type, nullptr, 16)) << name;
        ASSERT_TRUE(m_Store.GetValue(osid::kServiceStatus, &at, p)) << name;
        EXPECT_EQ(std::to_string(p.GetEnum()), ScField(answer, "STATE")) << name;
        storedTypes[name] = std::stoul(type, nullptr, 16);
    }
    EXPECT_EQ(compared, static_cast<int>(stored.size()));
    // The running ones are what `net start` lists by display name.
    const std::string running = RunTool("net start");
    for (const auto& [name, index] : stored) {
        const CHwIndex at = At(index);
        CParameters p;
        ASSERT_TRUE(m_Store.GetValue(osid::kServiceStatus, &at, p));
        if (p.GetEnum() == 4 && (storedTypes[name] & 0x30)) {
            EXPECT_NE(running.find(Text(osid::kServiceDisplayName, index)), std::string::npos) << name;
        }
    }
}

// Services this test adds to the prefix's service manager and removes again.
class CAddedServices {
public:
    CAddedServices() : m_Manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)) {}
    ~CAddedServices() {
        for (const std::string& name : m_Names) Remove(name);
        if (m_Manager) CloseServiceHandle(m_Manager);
    }
    bool Ok() const { return m_Manager != nullptr; }
    bool Add(const std::string& name, const std::string& displayName) {
        Remove(name);  // left by an earlier run that did not finish
        SC_HANDLE service = CreateServiceA(m_Manager, name.c_str(), displayName.c_str(), SERVICE_ALL_ACCESS,
                                           SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                           "C:\\windows\\system32\\tallysvc.exe", nullptr, nullptr, nullptr,
                                           nullptr, nullptr);
        if (!service) return false;
        CloseServiceHandle(service);
        m_Names.push_back(name);
        return true;
    }

private:
    void Remove(const std::string& name) {
        SC_HANDLE service = OpenServiceA(m_Manager, name.c_str(), DELETE);
        if (!service) return;
        DeleteService(service);
        CloseServiceHandle(service);
    }
    SC_HANDLE m_Manager;
    std::vector<std::string> m_Names;
};

// Far more services than the first answer's buffer holds, one of them with
// a 16,000-character display name: each is stored once with its name and
// nothing is stored blank.
TEST_F(OsWin, ManyServicesAndALongNameAreAllStored) {
    CAddedServices added;
    ASSERT_TRUE(added.Ok());
    constexpr int kCount = 300;
    for (int i = 0; i < kCount; ++i) {
        char name[32];
        snprintf(name, sizeof name, "TallySvc%03d", i);
        ASSERT_TRUE(added.Add(name, std::string("Tally test service ") + name)) << name << " " << GetLastError();
    }
    const std::string longName(16000, 'D');
    ASSERT_TRUE(added.Add("TallySvcLong", longName)) << GetLastError();

    CHWWin32 detector(m_Store, nullptr, m_Host);
    detector.DetectServices();
    std::map<std::string, int> seen;
    const int32_t stored = m_Store.GetInstanceCount(osid::kServiceName);
    for (int32_t i = 0; i < stored; ++i) {
        const std::string name = Text(osid::kServiceName, i);
        ASSERT_FALSE(name.empty()) << "instance " << i << " of " << stored;
        const CHwIndex at = At(i);
        CParameters type;
        EXPECT_TRUE(m_Store.GetValue(osid::kServiceType, &at, type)) << name;
        EXPECT_NE(type.GetBitmap(), 0u) << name;
        ++seen[name];
    }
    for (int i = 0; i < kCount; ++i) {
        char name[32];
        snprintf(name, sizeof name, "TallySvc%03d", i);
        EXPECT_EQ(seen[name], 1) << name;
    }
    ASSERT_EQ(seen["TallySvcLong"], 1);
    for (int32_t i = 0; i < stored; ++i)
        if (Text(osid::kServiceName, i) == "TallySvcLong") {
            // The store keeps the start of so long a text.
            const std::string display = Text(osid::kServiceDisplayName, i);
            EXPECT_GE(display.size(), 256u);
            EXPECT_EQ(display, longName.substr(0, display.size()));
        }
}

// The stored services by name, each with how often it was stored.
std::map<std::string, int> StoredServiceCounts(const CHwRoot& store) {
    std::map<std::string, int> seen;
    for (int32_t i = 0; i < store.GetInstanceCount(osid::kServiceName); ++i) {
        const CHwIndex at = CHwIndex::Single(i);
        ++seen[store.GetValueText(osid::kServiceName, &at)];
    }
    return seen;
}

// One service whose display name alone needs more than half the largest
// buffer (the manager reports its wide size, beyond that buffer): the
// others and that one are all stored.
TEST_F(OsWin, AHugeDisplayNameCostsNoOtherService) {
    CAddedServices added;
    ASSERT_TRUE(added.Ok());
    const std::string huge(9000000, 'D');
    ASSERT_TRUE(added.Add("TallySvcHuge", huge)) << GetLastError();
    ASSERT_TRUE(added.Add("TallySvcAfter", "After the huge one")) << GetLastError();

    CHWWin32 detector(m_Store, nullptr, m_Host);
    detector.DetectServices();
    std::map<std::string, int> seen = StoredServiceCounts(m_Store);
    EXPECT_EQ(seen[""], 0);
    EXPECT_EQ(seen["TallySvcHuge"], 1);
    EXPECT_EQ(seen["TallySvcAfter"], 1);
    EXPECT_EQ(seen["PlugPlay"], 1);  // one of Wine's own
}

// The real manager with a largest buffer too small for one entry: a
// warning says services were left out, and nothing half-read is stored.
TEST_F(OsWin, AnEntryBeyondTheLargestBufferIsWarnedOf) {
    CAddedServices added;
    ASSERT_TRUE(added.Ok());
    ASSERT_TRUE(added.Add("TallySvcWide", std::string(100000, 'W'))) << GetLastError();
    CServiceHandle manager(OpenSCManagerA(nullptr, nullptr, GENERIC_READ));
    ASSERT_TRUE(manager);
    CWinServiceManager services(manager.Get());
    SServiceEnumLimits limits;
    limits.maxBuffer = 65536;
    CLogCapture log;
    const uint32_t stored = CollectServices(m_Store, services, limits);
    EXPECT_EQ(static_cast<int32_t>(stored), m_Store.GetInstanceCount(osid::kServiceName));
    for (const auto& [name, count] : StoredServiceCounts(m_Store)) {
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(count, 1) << name;
    }
    EXPECT_NE(log.Text().find("Warning: CHWWin32::DetectServices: the next services do not fit in 65536 bytes"),
              std::string::npos)
        << log.Text();

    // With the usual limit the same manager gives everything.
    CHwRoot all;
    EXPECT_GT(CollectServices(all, services), stored);
    EXPECT_EQ(StoredServiceCounts(all)["TallySvcWide"], 1);
}

// The registry's profile list without the local-account enumeration (Wine
// answers only other levels of it): seeded keys of the scanner's own
// account, of the system account and with a malformed SID.
class ProfilesWin : public ::testing::Test {
protected:
    static constexpr char kList[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
    void SetUp() override {
        HANDLE token = nullptr;
        ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
        BYTE buffer[512];
        DWORD used = 0;
        ASSERT_TRUE(GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &used));
        CloseHandle(token);
        const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
        m_UserSid.assign(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + GetLengthSid(sid));
        const std::vector<BYTE> system = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
        const std::vector<BYTE> malformed = {1, 15, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0};
        Seed("S-1-5-21-tmtest-user", m_UserSid, 0x11);
        Seed("S-1-5-21-tmtest-system", system, 0);
        Seed("S-1-5-21-tmtest-malformed", malformed, 0);
    }
    void TearDown() override {
        for (const char* name : {"S-1-5-21-tmtest-user", "S-1-5-21-tmtest-system", "S-1-5-21-tmtest-malformed"})
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(kList) + "\\" + name).c_str());
        WinGetUserProfile(1000);  // leaves the list unloaded for the next test
    }
    void Seed(const std::string& name, const std::vector<BYTE>& sid, DWORD state) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kList) + "\\" + name).c_str(), 0, nullptr, 0,
                                  KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "Sid", 0, REG_BINARY, sid.data(), static_cast<DWORD>(sid.size()));
        RegSetValueExA(key, "State", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&state), sizeof state);
        const char path[] = "%SystemDrive%\\tmtest-profile";
        RegSetValueExA(key, "ProfileImagePath", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(path), sizeof path);
        RegCloseKey(key);
    }
    std::vector<CUserProfileInfo> Walk() {
        std::vector<CUserProfileInfo> profiles;
        for (uint32_t n = 0; n < 100; ++n) {
            CUserProfileInfo p = WinGetUserProfile(n);
            if (p.userName.empty()) break;
            profiles.push_back(p);
        }
        return profiles;
    }
    std::vector<BYTE> m_UserSid;
};

TEST_F(ProfilesWin, SeededProfilesOfRealAccountsAreListed) {
    const int64_t before = (static_cast<int64_t>(time(nullptr)) - 120) * 1000;
    const std::vector<CUserProfileInfo> profiles = Walk();
    const std::string user = WinGetUserName();
    ASSERT_FALSE(user.empty());
    const CUserProfileInfo* mine = nullptr;
    for (const CUserProfileInfo& p : profiles) {
        EXPECT_NE(p.userName, "SYSTEM");
        EXPECT_EQ(p.userName.find("NT AUTHORITY"), std::string::npos);
        const std::string& n = p.userName;
        if (n == user || (n.size() > user.size() && n.compare(n.size() - user.size() - 1, std::string::npos,
                                                             "\\" + user) == 0))
            mine = &p;
    }
    ASSERT_NE(mine, nullptr) << profiles.size() << " profiles, none of " << user;
    EXPECT_EQ(std::count_if(profiles.begin(), profiles.end(),
                            [&](const CUserProfileInfo& p) { return p.userName == mine->userName; }),
              1);
    // Merged with Wine's own key of the account when that one comes first.
    EXPECT_TRUE(mine->homeDir == "C:\\tmtest-profile" || mine->homeDir == "C:\\users\\" + user) << mine->homeDir;
    EXPECT_NE(mine->lastLogon, CUserProfileInfo::kLogonUnset);
    EXPECT_GT(mine->lastLogon, 946684800000LL);
    if (mine->homeDir == "C:\\tmtest-profile") {
        // Our key: its state 0x11 and the time it was just written.
        EXPECT_TRUE(mine->flags.IsSet(CProfileFlags::kRoaming));
        EXPECT_TRUE(mine->flags.IsSet(CProfileFlags::kMandatory));
        EXPECT_GE(mine->lastLogon, before);
    }
    // Past the end the list is emptied and loaded afresh on the next walk.
    EXPECT_TRUE(WinGetUserProfile(static_cast<uint32_t>(profiles.size())).userName.empty());
    EXPECT_EQ(Walk().size(), profiles.size());
}

// An account look-up that removes the very list the walk reads: every later
// look-up in that list fails for good, and the walk must end there.
class CListRemovingAccounts : public IProfileAccounts {
public:
    static constexpr char kList[] = "Software\\TallyProfileList";
    bool LookupSid(const std::vector<uint8_t>&, std::string& name, std::string& domain) override {
        RegDeleteTreeA(HKEY_CURRENT_USER, kList);
        RegDeleteKeyA(HKEY_CURRENT_USER, kList);
        name = "tmuser" + std::to_string(++lookups);
        domain = "TMDOMAIN";
        return true;
    }
    std::string GetComputerName() override { return "TMHOST"; }
    uint32_t GetUserGroupLevel(const std::string&) override { return 2; }
    int lookups = 0;
};

TEST(ProfileListWin, AListThatGoesAwayEndsTheWalk) {
    const std::vector<BYTE> sid = {1, 1, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0};
    for (const char* name : {"S-1-5-21-a", "S-1-5-21-b", "S-1-5-21-c"}) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(CListRemovingAccounts::kList) + "\\" + name).c_str(),
                                  0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "Sid", 0, REG_BINARY, sid.data(), static_cast<DWORD>(sid.size()));
        RegCloseKey(key);
    }
    CListRemovingAccounts accounts;
    std::vector<CUserProfileInfo> profiles;
    WinReadProfileList(HKEY_CURRENT_USER, CListRemovingAccounts::kList, profiles, accounts);
    EXPECT_EQ(accounts.lookups, 1);
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].userName, "TMDOMAIN\\tmuser1");
    RegDeleteTreeA(HKEY_CURRENT_USER, CListRemovingAccounts::kList);
    RegDeleteKeyA(HKEY_CURRENT_USER, CListRemovingAccounts::kList);
}

TEST(UserRightsWin, AdminAnswerIsTheSystemsOwn) {
    using IsUserAnAdminFn = BOOL(WINAPI*)();
    HMODULE shell = LoadLibraryA("shell32.dll");
    ASSERT_NE(shell, nullptr);
    auto isAdmin = reinterpret_cast<IsUserAnAdminFn>(reinterpret_cast<void*>(GetProcAddress(shell, "IsUserAnAdmin")));
    ASSERT_NE(isAdmin, nullptr);
    EXPECT_EQ(WinIsUserAdmin(), isAdmin() != FALSE);
    FreeLibrary(shell);
}

// A profile's type is the first of Administrators, Users and Guests whose
// members WMI lists it among; a failed query lists nobody.
TEST(UserRightsWin, GroupLevelFollowsTheGroupsThatListTheUser) {
    using wmitest::CWmiStandIn;
    const struct {
        const char* group;  // the group that lists the user; null: none
        bool fails;
        uint32_t level;
        const char* line;
    } cases[] = {
        {"Administrators", false, 3, "Domain User is TMHOST\\alice"},
        {"Users", false, 2, "Domain User is TMHOST\\bob"},
        {"Guests", false, 1, "Domain User is TMHOST\\bob"},
        {nullptr, false, 0, "Domain User is TMHOST\\bob"},
        {"Administrators", true, 0, "WinCheckRightInGroups: failed to query PathComponent through WMI."},
    };
    for (const auto& c : cases) {
        const std::string group = c.group ? c.group : "";
        const bool fails = c.fails;
        CLogCapture log;
        CWmiStandIn standIn([group, fails](const std::string& ns, const std::string& query, IEnumWbemClassObject** out) {
            if (fails) return static_cast<HRESULT>(WBEM_E_ACCESS_DENIED);
            const bool listed = !group.empty() && query.find(",Name='" + group + "'") != std::string::npos;
            const wchar_t* member = listed ? L"\\\\TMHOST\\root\\cimv2:Win32_UserAccount.Domain=\"TMHOST\",Name=\"alice\""
                                           : L"\\\\TMHOST\\root\\cimv2:Win32_UserAccount.Domain=\"TMHOST\",Name=\"bob\"";
            return CWmiStandIn::Rows({{{L"PartComponent", wmitest::TextCell(member)}}})(ns, query, out);
        });
        EXPECT_EQ(WinGetUserGroupLevel("TMHOST\\alice"), c.level) << (c.group ? c.group : "none") << c.fails;
        EXPECT_NE(log.Text().find(c.line), std::string::npos) << log.Text();
    }
    // No rows at all is told from a failure.
    CLogCapture log;
    CWmiStandIn standIn(CWmiStandIn::RealEmpty());
    EXPECT_FALSE(WinCheckRightInGroups("Users", "TMHOST\\alice"));
    EXPECT_NE(log.Text().find("WinCheckRightInGroups: no data were found when query Win32_GroupUser through WMI."),
              std::string::npos)
        << log.Text();
}

// Wine builds no driver lists (error 120), so every device falls back to its
// service's binary; whatever is collected exists and is found in the
// spelling the walk meets.
TEST(DriverFilesWin, TheDevicesServicesGiveExistingFiles) {
    ForgetDeviceDriverFiles();
    int added = 0;
    CollectDeviceDriverFiles([](void* c) { ++*static_cast<int*>(c); }, &added);
    const CDeviceDriverFileDetection* detection = GetDeviceDriverFileDetection();
    ASSERT_NE(detection, nullptr);
    EXPECT_EQ(static_cast<size_t>(added) >= detection->GetSetSize(), true);
    const std::string drivers = WinGetSystemDirectory(true) + "drivers";
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(drivers)) {
        const std::string path = drivers + "\\" + entry.path().filename().string();
        if (!IsDeviceDriverFile(path)) continue;
        ++found;
        std::string upper = path;
        for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(IsDeviceDriverFile(upper));
    }
    EXPECT_EQ(static_cast<size_t>(found), detection->GetSetSize()) << "files outside " << drivers;
    EXPECT_GT(found, 0);
    // A second collection keeps the first set.
    CollectDeviceDriverFiles(nullptr, nullptr);
    EXPECT_EQ(GetDeviceDriverFileDetection(), detection);
    ForgetDeviceDriverFiles();
}

}  // namespace
