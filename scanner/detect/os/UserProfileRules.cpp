/*
 * Holds the rules behind the profile list. It maps privilege levels and profile state bits, turns
 * logon times into milliseconds since 1970 and checks SIDs. It merges registry profile keys into
 * records through IProfileAccounts. It also builds the WQL group-member query with escaped names,
 * and takes Domain\Name out of a member path with string searches that reproduce a greedy regular
 * expression.
 */
#include "detect/os/UserProfileRules.h"

#include "core/PathHelpers.h"
#include "core/TextHelpers.h"

namespace {

constexpr uint8_t kSidRevision = 1;
constexpr uint8_t kSidMaxSubAuthorities = 15;
constexpr size_t kSidHeaderSize = 8;
constexpr int64_t kFileTimeTo1970 = 116444736000000000LL;
constexpr int64_t kFileTicksPerMs = 10000;
constexpr char kDomainKey[] = "Domain=\"";
constexpr size_t kDomainKeyLength = sizeof kDomainKey - 1;
constexpr char kNameKey[] = "Name=\"";
constexpr size_t kNameKeyLength = sizeof kNameKey - 1;

// Puts a backslash before each character of text found in special. CPathCharacters decides what
// counts as a character, so a trailing byte of a double-byte character never matches.
std::string Escaped(const std::string& text, const char* special) {
    // A double-byte character's second byte (0x5C in 表) is no backslash.
    const CPathCharacters chars(text);
    std::string escaped;
    for (size_t i = 0; i < text.size(); ++i) {
        for (const char* s = special; *s; ++s)
            if (chars.IsAt(i, *s)) {
                escaped += '\\';
                break;
            }
        escaped += text[i];
    }
    return escaped;
}

// A key value of the object path, which itself lies in a double-quoted WQL
// literal: escaped for the path first, then for the literal.
std::string EscapeKeyValue(const std::string& text) { return Escaped(Escaped(text, "\\'"), "\\\""); }

}  // namespace

// Privilege 0, 1 and 2 give 1, 2 and 3; any other value gives 0.
uint32_t UserTypeFromPrivilege(uint32_t privilege) {
    switch (privilege) {
        case 0:
            return 1;
        case 1:
            return 2;
        case 2:
            return 3;
        default:
            return 0;
    }
}

int64_t LogonSecondsToDate(uint32_t seconds) {
    // 0 means no logon and gives unset. Any other value is multiplied by 1000 in 64 bits, so even
    // the largest 32-bit count fits.
    return seconds == 0 ? CUserProfileInfo::kLogonUnset : static_cast<int64_t>(seconds) * 1000;
}

int64_t FileTimeToDate(uint64_t fileTime) {
    // A FILETIME with the top bit set would turn negative as int64_t, so it gives unset. Otherwise
    // it is shifted to 1970 and divided into milliseconds: 116444736000000000 ticks gives 0, and
    // earlier times give negative values.
    if (fileTime >> 63) return CUserProfileInfo::kLogonUnset;
    return (static_cast<int64_t>(fileTime) - kFileTimeTo1970) / kFileTicksPerMs;
}

CProfileFlags ProfileFlagsFromState(uint32_t state) {
    CProfileFlags flags;
    // Bit 0x10 picks roaming over local, so exactly one of the two is always set. Bit 0x1 adds
    // mandatory and the top bit adds temporary. Example: 0x80000011 gives roaming, mandatory and
    // temporary.
    flags.SetBit((state & 0x10) ? CProfileFlags::kRoaming : CProfileFlags::kLocal);
    if (state & 0x1) flags.SetBit(CProfileFlags::kMandatory);
    if (state & 0x80000000u) flags.SetBit(CProfileFlags::kTemporary);
    return flags;
}

bool IsWellFormedSid(const uint8_t* bytes, size_t size) {
    if (!bytes || size < kSidHeaderSize) return false;
    if (bytes[0] != kSidRevision || bytes[1] > kSidMaxSubAuthorities) return false;
    // The sub-authority count in byte 1 sets the length: 8 bytes plus 4 for each sub-authority.
    // Example: a count of 5 needs 28 bytes. A longer value is still accepted.
    return kSidHeaderSize + 4u * bytes[1] <= size;
}

std::string ProfileUserName(const std::string& name, const std::string& domain, const std::string& computerName) {
    return EqualNoCase(domain, computerName) ? name : domain + "\\" + name;
}

void MergeProfileKey(std::vector<CUserProfileInfo>& profiles, const SProfileKey& key, IProfileAccounts& accounts) {
    if (!IsWellFormedSid(key.sid.data(), key.sid.size())) return;
    std::string name, domain;
    if (!accounts.LookupSid(key.sid, name, domain)) return;
    // Keys whose account lies in the NT AUTHORITY domain add nothing.
    if (domain == "NT AUTHORITY") return;
    const std::string user = ProfileUserName(name, domain, accounts.GetComputerName());
    CUserProfileInfo* record = nullptr;
    // Records match by user name without regard to case. A key for an account already listed fills
    // that record instead of adding a duplicate.
    for (CUserProfileInfo& p : profiles)
        if (EqualNoCase(p.userName, user)) {
            record = &p;
            break;
        }
    if (!record) {
        CUserProfileInfo added;
        added.userName = user;
        added.userType = accounts.GetUserGroupLevel(user);
        profiles.push_back(added);
        // record points into the vector and is taken only after push_back, so a reallocation
        // cannot leave it pointing at freed storage.
        record = &profiles.back();
    }
    // The home directory and last logon are filled only while still empty or unset, so the first
    // key that supplies them wins. The flags are overwritten by every key that has a State value.
    if (record->homeDir.empty()) record->homeDir = key.imagePath;
    if (record->lastLogon == CUserProfileInfo::kLogonUnset) record->lastLogon = key.lastWrite;
    if (key.hasState) record->flags = ProfileFlagsFromState(key.state);
}

// Each name is escaped twice: first for the single-quoted key value in the object path, then for
// the double-quoted literal around that path. Example: a group named a'b becomes a\\'b.
std::string GroupUserQuery(const std::string& computerName, const std::string& group) {
    return "SELECT * FROM Win32_GroupUser WHERE ( GroupComponent = \"Win32_Account.Domain='" +
           EscapeKeyValue(computerName) + "',Name='" + EscapeKeyValue(group) + "'\" )";
}

// The pattern Domain="(.*)".*Name="(.*)" with its greedy captures: the
// domain ends at the last quote before the last Name=" that a quote
// follows, the name at the last quote.
bool ParseGroupMember(const std::string& partComponent, std::string& member) {
    const std::string& s = partComponent;
    if (s.find_first_of("\r\n") != std::string::npos) return false;  // the pattern stays on one line
    const size_t domain = s.find(kDomainKey);
    const size_t last = s.rfind('"');
    // last < kNameKeyLength rules out a negative start for the search below.
    if (domain == std::string::npos || last == std::string::npos || last < kNameKeyLength) return false;
    const size_t first = domain + kDomainKeyLength;
    // Searching from last - 6 means the Name key must end at or before the final quote, as the
    // pattern's Name="(.*)" requires.
    const size_t name = s.rfind(kNameKey, last - kNameKeyLength);
    if (name == std::string::npos || name <= first) return false;
    const size_t domainEnd = s.rfind('"', name - 1);
    if (domainEnd == std::string::npos || domainEnd < first) return false;
    const size_t nameStart = name + kNameKeyLength;
    // Example: Domain="PC",Name="bob" gives first 8, last 21, name 12 and domainEnd 10, so member
    // becomes PC\bob.
    member = s.substr(first, domainEnd - first) + "\\" + s.substr(nameStart, last - nameStart);
    return true;
}
