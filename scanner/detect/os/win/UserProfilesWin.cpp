/*
 * Builds a list of user profiles from the local account enumeration and the registry's profile
 * list, and answers questions about group rights. WinGetUserProfile reads from one global list
 * that loads itself on first use. AddLocalAccounts fills it from NetUserEnum level 11.
 * WinReadProfileList then walks every subkey of the profile list, reads each key's values through
 * ReadProfileKey, and merges the result with MergeProfileKey, which asks CWinProfileAccounts to
 * look up SIDs and names. A user's group level comes from WMI membership queries, tried from the
 * highest group down.
 */
#include "detect/os/win/UserProfilesWin.h"

#include <winsock2.h>
#include <windows.h>
#include <lm.h>

#include <cstring>
#include <cwchar>
#include <vector>

#include "core/CodePage.h"
#include "core/Environment.h"
#include "core/ScanLogger.h"
#include "core/WmiQuery.h"
#include "core/win/Registry.h"
#include "detect/network/win/SystemBuffers.h"
#include "detect/os/AccountNames.h"
#include "detect/os/UserProfileRules.h"
#include "detect/os/win/OsHandles.h"

namespace {

constexpr char kProfileList[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
// Upper bounds for ReadValue: a value whose reported size is above its limit is not read at all.
constexpr DWORD kMaxSidValue = 1024;
constexpr DWORD kMaxTextValue = 32767;

class CUserProfileList {
public:
    // Loads on first use. An index at or past the end returns an empty record and also clears the
    // list and the loaded flag, so a caller walking 0, 1, 2… until an empty record makes the next
    // walk reread the system. With 3 profiles, Get(3) returns {} and the next Get(0) loads again.
    CUserProfileInfo Get(uint32_t n) {
        if (!m_Loaded) Load();
        if (n < m_Profiles.size()) return m_Profiles[n];
        m_Profiles.clear();
        m_Loaded = false;
        return {};
    }

private:
    void Load();
    void AddLocalAccounts();
    void AddProfileKeys();

    std::vector<CUserProfileInfo> m_Profiles;
    bool m_Loaded = false;
};

// The one list behind WinGetUserProfile; its contents persist between calls until an out-of-range
// index resets it.
CUserProfileList g_UserProfiles;

// A text of the network API's buffer; empty unless it lies inside it.
std::string NetText(const BYTE* base, DWORD size, const wchar_t* text) {
    const auto* at = reinterpret_cast<const BYTE*>(text);
    if (!text || at < base || at >= base + size) return {};
    // room counts whole wide characters between text and the buffer end, and wcsnlen stops there.
    // A string with no terminator inside the buffer (n == room) gives empty rather than a text cut
    // at the edge. With 10 bytes left, room is 5; "abcde" with no NUL gives n 5 and so empty.
    const size_t room = (base + size - at) / sizeof(wchar_t);
    const size_t n = wcsnlen(text, room);
    return n < room ? WideToAnsi(std::wstring(text, n)) : std::string();
}

void CUserProfileList::Load() {
    // Set before loading, so a load that finds nothing or fails part way still counts as loaded
    // and is not retried until Get resets it.
    m_Loaded = true;
    AddLocalAccounts();
    // The profile list is read even without local accounts: some systems
    // answer only other levels of the account enumeration.
    AddProfileKeys();
}

void CUserProfileList::AddLocalAccounts() {
    CNetApiBuffer<USER_INFO_11> buffer;
    DWORD read = 0, total = 0;
    // MAX_PREFERRED_LENGTH asks for all entries in one buffer, and no resume handle is passed, so
    // only the read entries of this single call are walked.
    if (NetUserEnum(nullptr, 11, 0, buffer.Out(), MAX_PREFERRED_LENGTH, &read, &total, nullptr) != NERR_Success ||
        !buffer.Get())
        return;
    DWORD size = 0;
    // The buffer's byte size lets each entry and each string pointer be checked to lie inside the
    // buffer.
    if (NetApiBufferSize(buffer.Get(), &size) != NERR_Success) return;
    const auto* base = reinterpret_cast<const BYTE*>(buffer.Get());
    for (DWORD i = 0; i < read; ++i) {
        const USER_INFO_11* entry = buffer.Get() + i;
        // An entry whose structure would extend past the buffer end stops the walk; entries after
        // it are dropped.
        if (reinterpret_cast<const BYTE*>(entry + 1) > base + size) break;
        CUserProfileInfo record;
        record.userName = NetText(base, size, entry->usri11_name);
        if (record.userName.empty()) continue;
        record.homeDir = NetText(base, size, entry->usri11_home_dir);
        record.userType = UserTypeFromPrivilege(entry->usri11_priv);
        record.lastLogon = LogonSecondsToDate(entry->usri11_last_logon);
        record.logonCount = entry->usri11_num_logons;
        m_Profiles.push_back(record);
    }
}

// The IProfileAccounts given to MergeProfileKey. SIDs are looked up on the local system, the
// computer name is cached once it is non-empty, and the group level comes from the WMI checks
// below.
class CWinProfileAccounts : public IProfileAccounts {
public:
    bool LookupSid(const std::vector<uint8_t>& sid, std::string& name, std::string& domain) override {
        auto* p = const_cast<uint8_t*>(sid.data());
        // The SID must be valid, and its declared length must fit in the bytes read from the
        // registry, before LookupAccountSidA reads it.
        if (!IsValidSid(p) || GetLengthSid(p) > sid.size()) return false;
        char nameText[260] = {}, domainText[260] = {};
        DWORD nameSize = sizeof nameText, domainSize = sizeof domainText;
        SID_NAME_USE use;
        if (!LookupAccountSidA(nullptr, p, nameText, &nameSize, domainText, &domainSize, &use)) return false;
        // Forces terminators at the ends of both fixed buffers before copying. A name longer than
        // the buffer makes LookupAccountSidA fail, and the method returns false.
        nameText[sizeof nameText - 1] = domainText[sizeof domainText - 1] = 0;
        name = nameText;
        domain = domainText;
        return true;
    }
    std::string GetComputerName() override {
        // Only a non-empty name is cached; an empty answer is asked again on the next call.
        if (m_ComputerName.empty()) m_ComputerName = WinGetComputerName();
        return m_ComputerName;
    }
    uint32_t GetUserGroupLevel(const std::string& user) override { return WinGetUserGroupLevel(user); }

private:
    std::string m_ComputerName;
};

// A two-step query. The first call with no buffer gets the type and size; a missing or empty
// value, or one over limit, returns false without reading. The second call fills the buffer, and
// data is trimmed to the size it reports.
bool ReadValue(HKEY key, const char* name, DWORD limit, std::vector<uint8_t>& data, DWORD& type) {
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size == 0 || size > limit)
        return false;
    data.assign(size, 0);
    if (RegQueryValueExA(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) return false;
    data.resize(size);
    return true;
}

SProfileKey ReadProfileKey(HKEY key) {
    SProfileKey profile;
    DWORD type = 0;
    std::vector<uint8_t> data;
    // Every field is optional: each is set only when its value exists with the expected type.
    if (ReadValue(key, "Sid", kMaxSidValue, data, type) && type == REG_BINARY) profile.sid = data;
    if (ReadValue(key, "ProfileImagePath", kMaxTextValue, data, type) && (type == REG_SZ || type == REG_EXPAND_SZ)) {
        const auto* text = reinterpret_cast<const char*>(data.data());
        // Registry strings may lack a terminator, so the text is cut at its first NUL within the
        // data, then its environment references are expanded.
        profile.imagePath = WinExpandEnvironmentStrings(std::string(text, strnlen(text, data.size())));
    }
    if (ReadValue(key, "State", sizeof(DWORD), data, type) && type == REG_DWORD && data.size() == sizeof(DWORD)) {
        profile.hasState = true;
        // Assembled little-endian from the four bytes. Bytes 01 02 00 00 give 0x201, that is 513.
        profile.state = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                        static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    }
    FILETIME written = {};
    // The FILETIME halves are joined as high << 32 | low before conversion.
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, &written) == ERROR_SUCCESS)
        profile.lastWrite =
            FileTimeToDate(static_cast<uint64_t>(written.dwHighDateTime) << 32 | written.dwLowDateTime);
    return profile;
}

// What the profile-list visitor reads and merges into.
struct SProfileWalk {
    HKEY root;
    std::string listPath;
    std::vector<CUserProfileInfo>& profiles;
    IProfileAccounts& accounts;
};

// The walker's key object gives no handle: the profile key is opened again
// for its values and its last-write time.
void VisitProfileKey(wxRegKey&, const std::string& subKey, const std::string&, SRegWalkContext& context) {
    // m_Data points to the SProfileWalk that WinReadProfileList set up; it lives only for the
    // duration of that walk.
    auto& walk = *static_cast<SProfileWalk*>(context.m_Data);
    CRegKeyHandle key;
    // A subkey that cannot be opened is skipped; the walk goes on with the others.
    if (RegOpenKeyExA(walk.root, (walk.listPath + "\\" + subKey).c_str(), 0, KEY_READ, key.Out()) != ERROR_SUCCESS)
        return;
    MergeProfileKey(walk.profiles, ReadProfileKey(key.Get()), walk.accounts);
}

void CUserProfileList::AddProfileKeys() {
    CWinProfileAccounts accounts;
    WinReadProfileList(HKEY_LOCAL_MACHINE, kProfileList, m_Profiles, accounts);
}

}  // namespace

CUserProfileInfo WinGetUserProfile(uint32_t n) { return g_UserProfiles.Get(n); }

void WinReadProfileList(HKEY root, const std::string& listPath, std::vector<CUserProfileInfo>& profiles,
                        IProfileAccounts& accounts) {
    // Only these two roots have a name for the walker's text path; any other root returns with
    // profiles untouched.
    const char* rootName = nullptr;
    if (root == HKEY_LOCAL_MACHINE) rootName = "HKEY_LOCAL_MACHINE";
    if (root == HKEY_CURRENT_USER) rootName = "HKEY_CURRENT_USER";
    if (!rootName) return;
    SProfileWalk walk{root, listPath, profiles, accounts};
    SRegWalkContext context;
    context.m_Data = &walk;
    WinRegWalkKeys(std::string(rootName) + "\\" + listPath, 1, VisitProfileKey, context, false);
}

bool WinIsUserAdmin() {
    // Builds the BUILTIN Administrators SID from two sub-authorities. A null token makes
    // CheckTokenMembership check the calling thread's effective token. A failed check counts as
    // not a member, and the SID is freed on every path after it is allocated.
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &admins))
        return false;
    BOOL member = FALSE;
    if (!CheckTokenMembership(nullptr, admins, &member)) member = FALSE;
    FreeSid(admins);
    return member != FALSE;
}

bool WinCheckRightInGroups(const std::string& group, const std::string& user) {
    constexpr char kMethod[] = "WinCheckRightInGroups";
    CWmiQuery query("root\\CIMV2", GroupUserQuery(WinGetComputerName(), group), 120, true);
    query.m_Properties = {"PartComponent"};
    // A false result alone is not failure: only the kFailed outcome returns false here, and other
    // outcomes go on to the row count.
    if (!query.Execute() && query.Outcome() == EWmiOutcome::kFailed) {
        LogDebug("%s: failed to query PathComponent through WMI.", kMethod);
        return false;
    }
    if (query.GetRowCount() == 0) {
        LogDebug("%s: no data were found when query Win32_GroupUser through WMI.", kMethod);
        return false;
    }
    // Rows whose PartComponent cannot be parsed are skipped. The first exact, case-sensitive match
    // with user returns true.
    for (int32_t row = 0; row < query.GetRowCount(); ++row) {
        std::string member;
        if (!ParseGroupMember(query.GetCell(row, 0), member)) continue;
        LogDebug("%s, Domain User is %s", kMethod, member.c_str());
        if (member == user) return true;
    }
    return false;
}

uint32_t WinGetUserGroupLevel(const std::string& user) {
    // The highest group is tried first, so a user in several groups gets the highest level. Each
    // check is its own WMI query, so a user can cost up to three queries.
    if (WinCheckRightInGroups("Administrators", user)) return 3;
    if (WinCheckRightInGroups("Users", user)) return 2;
    if (WinCheckRightInGroups("Guests", user)) return 1;
    return 0;
}
