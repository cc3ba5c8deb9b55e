// The decisions behind the profile list: account types, logon times, the
// registry's profile records, their SIDs and how they merge with the local
// accounts; the group-membership query and its answers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "detect/os/UserProfile.h"

// hwOSUserProfileType of a local account's privilege level (guest 0, user 1, admin 2).
uint32_t UserTypeFromPrivilege(uint32_t privilege);
// Seconds since 1970 as the stored date; 0 is no logon (unset).
int64_t LogonSecondsToDate(uint32_t seconds);
// A FILETIME (100 ns since 1601) as the stored date; unset past what the
// system converts (the top bit set).
int64_t FileTimeToDate(uint64_t fileTime);
// A profile's "State" value as its flags.
CProfileFlags ProfileFlagsFromState(uint32_t state);
// Whether bytes hold a SID: revision 1, at most 15 sub-authorities, and the
// length those make lying inside the value.
bool IsWellFormedSid(const uint8_t* bytes, size_t size);
// The record name of an account: its name when its domain is this machine,
// else domain + '\' + name.
std::string ProfileUserName(const std::string& name, const std::string& domain, const std::string& computerName);

// One subkey of the registry's profile list, as read.
struct SProfileKey {
    std::vector<uint8_t> sid;       // empty: no "Sid" value
    std::string imagePath;          // "ProfileImagePath", variables expanded
    bool hasState = false;
    uint32_t state = 0;
    int64_t lastWrite = CUserProfileInfo::kLogonUnset;  // the key's last-write time
};

// What merging a profile key asks of the system.
class IProfileAccounts {
public:
    virtual ~IProfileAccounts() = default;
    // false when the SID names no account.
    virtual bool LookupSid(const std::vector<uint8_t>& sid, std::string& name, std::string& domain) = 0;
    virtual std::string GetComputerName() = 0;
    virtual uint32_t GetUserGroupLevel(const std::string& user) = 0;
};

// Adds what a profile key tells to the record of its account, appending
// one when the account has none; keys of system accounts and of malformed
// or unknown SIDs change nothing.
void MergeProfileKey(std::vector<CUserProfileInfo>& profiles, const SProfileKey& key, IProfileAccounts& accounts);

// The WQL query for the members of a local group; quotes and backslashes
// of the names are escaped so they stay inside their literals.
std::string GroupUserQuery(const std::string& computerName, const std::string& group);
// "Domain\Name" of a PartComponent path; false when it names no account.
bool ParseGroupMember(const std::string& partComponent, std::string& member);
