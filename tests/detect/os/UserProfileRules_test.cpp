// The profile list's decisions on made-up accounts and registry records.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "detect/os/UserProfileRules.h"
#include "support/DoubleByteCodePage.h"

namespace {

// S-1-5-21-1-2-3-1001 as the registry stores it.
std::vector<uint8_t> UserSid(uint32_t rid = 1001) {
    // Revision 1, sub-authority count 5, then the six-byte authority ending in 5, then each
    // sub-authority as four little-endian bytes, 28 bytes in all; for rid 1001 (0x3E9) the last
    // four bytes are E9 03 00 00.
    std::vector<uint8_t> sid = {1, 5, 0, 0, 0, 0, 0, 5};
    for (uint32_t part : {21u, 1u, 2u, 3u, rid})
        for (int shift = 0; shift < 32; shift += 8) sid.push_back(static_cast<uint8_t>(part >> shift));
    return sid;
}

// A value passes when it holds at least 8 + 4 × count bytes with revision 1 and at most 15
// sub-authorities: the 28-byte value, 29 bytes with padding, and an 8-byte value with count 0 all
// pass.
TEST(UserProfileRules, SidChecks) {
    const std::vector<uint8_t> good = UserSid();
    EXPECT_TRUE(IsWellFormedSid(good.data(), good.size()));
    // Longer values are fine: the SID's own length lies inside them.
    std::vector<uint8_t> padded = good;
    padded.push_back(0);
    EXPECT_TRUE(IsWellFormedSid(padded.data(), padded.size()));
    const uint8_t noSubAuthority[] = {1, 0, 0, 0, 0, 0, 0, 5};
    EXPECT_TRUE(IsWellFormedSid(noSubAuthority, sizeof noSubAuthority));

    struct SCase {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> shortBy1(good.begin(), good.end() - 1);
    std::vector<uint8_t> revision2 = good;
    revision2[0] = 2;
    std::vector<uint8_t> sixteen = good;
    sixteen[1] = 16;
    // 72 bytes hold 16 sub-authorities in full, so only the count limit can reject this value.
    sixteen.resize(8 + 16 * 4, 0);
    std::vector<uint8_t> countTooBig = good;
    countTooBig[1] = 15;  // 15 sub-authorities need 68 bytes, the value holds 28
    const SCase bad[] = {
        {"empty", {}}, {"header cut", {1, 1, 0, 0, 0, 0, 0}}, {"value cut", shortBy1},
        {"revision", revision2}, {"16 sub-authorities", sixteen}, {"count past the value", countTooBig},
    };
    for (const SCase& c : bad) EXPECT_FALSE(IsWellFormedSid(c.bytes.data(), c.bytes.size())) << c.what;
    // A null pointer is rejected even when a length is given.
    EXPECT_FALSE(IsWellFormedSid(nullptr, 8));
}

TEST(UserProfileRules, TypesTimesAndStates) {
    // Privilege levels 0, 1 and 2 map to types 1, 2 and 3; level 3 maps to 0.
    EXPECT_EQ(UserTypeFromPrivilege(0), 1u);
    EXPECT_EQ(UserTypeFromPrivilege(1), 2u);
    EXPECT_EQ(UserTypeFromPrivilege(2), 3u);
    EXPECT_EQ(UserTypeFromPrivilege(3), 0u);

    // Zero seconds means no logon; other values are multiplied by 1000 in 64 bits.
    EXPECT_EQ(LogonSecondsToDate(0), CUserProfileInfo::kLogonUnset);
    // Past 2^32 ms: a 32-bit product would wrap.
    EXPECT_EQ(LogonSecondsToDate(1700000000u), 1700000000000LL);
    EXPECT_EQ(LogonSecondsToDate(0xFFFFFFFFu), 4294967295000LL);

    // This tick count maps to 0 ms, so it is the offset between the two epochs; 17000000000000000
    // ticks past it are 1700000000000 ms, since 10000 ticks make a millisecond.
    EXPECT_EQ(FileTimeToDate(116444736000000000ULL), 0);
    EXPECT_EQ(FileTimeToDate(116444736000000000ULL + 17000000000000000ULL), 1700000000000LL);
    // Times before 1970 come out negative rather than unset.
    EXPECT_EQ(FileTimeToDate(0), -11644473600000LL);
    // A tick count with the top bit set gives the unset value.
    EXPECT_EQ(FileTimeToDate(0x8000000000000000ULL), CUserProfileInfo::kLogonUnset);

    struct SCase {
        uint32_t state;
        std::vector<int32_t> bits;
    };
    // 0x10 gives roaming in place of local and 0x1 adds mandatory, so in 0x80000011 the top bit is
    // what adds temporary; 0x8000 sets nothing extra.
    const SCase states[] = {
        {0, {CProfileFlags::kLocal}},
        {0x10, {CProfileFlags::kRoaming}},
        {0x1, {CProfileFlags::kLocal, CProfileFlags::kMandatory}},
        {0x80000011u, {CProfileFlags::kRoaming, CProfileFlags::kTemporary, CProfileFlags::kMandatory}},
        {0x8000, {CProfileFlags::kLocal}},
    };
    for (const SCase& c : states) {
        const CProfileFlags flags = ProfileFlagsFromState(c.state);
        // Every bit up to kBitCount is checked, so a flag set beyond the expected ones also fails.
        for (int32_t bit = 0; bit < CProfileFlags::kBitCount; ++bit) {
            const bool want = std::find(c.bits.begin(), c.bits.end(), bit) != c.bits.end();
            EXPECT_EQ(flags.IsSet(bit), want) << std::hex << c.state << " bit " << bit;
        }
    }
}

// Fake accounts: SIDs resolve by one byte, the computer is "PC1", and every group-level query is
// recorded and answered with 2.
class CFakeAccounts : public IProfileAccounts {
public:
    bool LookupSid(const std::vector<uint8_t>& sid, std::string& name, std::string& domain) override {
        ++lookups;
        // For a UserSid value this byte is the low byte of the RID, 0xE9 for 1001; the merge test
        // shows malformed or empty SIDs never get here.
        auto it = accounts.find(sid[sid.size() - 4]);  // low byte of the last sub-authority
        if (it == accounts.end()) return false;
        domain = it->second.first;
        name = it->second.second;
        return true;
    }
    std::string GetComputerName() override { return "PC1"; }
    uint32_t GetUserGroupLevel(const std::string& user) override {
        levelAsked.push_back(user);
        return 2;
    }
    std::map<uint8_t, std::pair<std::string, std::string>> accounts;  // low byte of the RID -> domain, name
    std::vector<std::string> levelAsked;
    int lookups = 0;
};

// A key built without hasState carries no state value, whatever state is passed.
SProfileKey Key(std::vector<uint8_t> sid, const std::string& path, int64_t written, bool hasState = false,
                uint32_t state = 0) {
    SProfileKey key;
    key.sid = std::move(sid);
    key.imagePath = path;
    key.lastWrite = written;
    key.hasState = hasState;
    key.state = state;
    return key;
}

// "pc1" equals the computer name when case is ignored, so Alice is a local account named without
// domain and joins the existing "ALICE" entry; bob's domain differs, so he gets a new entry named
// "CORP\\bob".
TEST(UserProfileRules, ProfileKeysMergeWithTheLocalAccounts) {
    CFakeAccounts accounts;
    accounts.accounts[0xE9] = {"pc1", "Alice"};      // rid 1001: a local account, domain in other case
    accounts.accounts[0xEA] = {"CORP", "bob"};       // rid 1002: a domain account
    accounts.accounts[0x12] = {"NT AUTHORITY", "SYSTEM"};
    std::vector<CUserProfileInfo> profiles(1);
    profiles[0].userName = "ALICE";
    profiles[0].userType = 3;
    profiles[0].lastLogon = 5000;
    profiles[0].logonCount = 7;

    MergeProfileKey(profiles, Key(UserSid(1001), "C:\\Users\\Alice", 9000, true, 0), accounts);
    MergeProfileKey(profiles, Key(UserSid(1002), "C:\\Users\\bob", 8000, true, 0x10), accounts);
    // SYSTEM resolves, yet its key adds no profile, as the size check below shows.
    MergeProfileKey(profiles, Key(UserSid(0x12), "C:\\Windows\\system32\\config\\systemprofile", 1), accounts);
    MergeProfileKey(profiles, Key(UserSid(1003), "C:\\Users\\gone", 1), accounts);  // unknown SID
    // The header claims 15 sub-authorities, 68 bytes, but the value holds 12.
    MergeProfileKey(profiles, Key({1, 15, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0}, "C:\\Users\\bad", 1), accounts);
    MergeProfileKey(profiles, Key({}, "C:\\Users\\nosid", 1), accounts);

    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0].userName, "ALICE");
    EXPECT_EQ(profiles[0].homeDir, "C:\\Users\\Alice");
    EXPECT_EQ(profiles[0].lastLogon, 5000);  // the account's own logon wins
    EXPECT_EQ(profiles[0].userType, 3u);
    EXPECT_EQ(profiles[0].logonCount, 7u);
    EXPECT_TRUE(profiles[0].flags.IsSet(CProfileFlags::kLocal));

    EXPECT_EQ(profiles[1].userName, "CORP\\bob");
    EXPECT_EQ(profiles[1].homeDir, "C:\\Users\\bob");
    // A new entry takes its logon time from the key's write time.
    EXPECT_EQ(profiles[1].lastLogon, 8000);
    EXPECT_EQ(profiles[1].logonCount, 0u);
    // The new entry's type equals the level the fake returns.
    EXPECT_EQ(profiles[1].userType, 2u);
    EXPECT_TRUE(profiles[1].flags.IsSet(CProfileFlags::kRoaming));
    // The merged local entry and the skipped keys ask for no group level.
    EXPECT_EQ(accounts.levelAsked, std::vector<std::string>{"CORP\\bob"});
    // Malformed and missing SIDs are never looked up.
    EXPECT_EQ(accounts.lookups, 4);
}

// セール and ホール differ in a second byte (5A, 7A) that a byte-wise fold
// reads as a letter: two accounts, two profiles, each its own home folder.
TEST(UserProfileRules, AccountsWhoseNamesFoldAlikeByBytesAreNotMerged) {
    // The code page 932 lead-byte rule holds only while this object exists, so the name comparison
    // reads the names as two-byte characters.
    const tmtest::ScopedLeadBytes leadBytes(tmtest::IsLeadByte932);
    const std::string seru = "\x83\x5A\x81\x5B\x83\x8B", horu = "\x83\x7A\x81\x5B\x83\x8B";
    CFakeAccounts accounts;
    accounts.accounts[0xE9] = {"PC1", seru};
    std::vector<CUserProfileInfo> profiles(1);
    profiles[0].userName = horu;
    profiles[0].homeDir = "C:\\Users\\" + horu;
    // The domain "PC1" is the computer name, so the account's bare name is compared with the
    // existing entry's name, and they differ.
    MergeProfileKey(profiles, Key(UserSid(1001), "C:\\Users\\" + seru, 9000, true, 0), accounts);
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0].homeDir, "C:\\Users\\" + horu);
    EXPECT_EQ(profiles[1].userName, seru);
    EXPECT_EQ(profiles[1].homeDir, "C:\\Users\\" + seru);
}

TEST(UserProfileRules, AKeyWithoutStateLeavesTheFlagsEmpty) {
    CFakeAccounts accounts;
    accounts.accounts[0xE9] = {"PC1", "alice"};
    std::vector<CUserProfileInfo> profiles;
    // The key's write time is the unset value, so the new entry's logon stays unset.
    MergeProfileKey(profiles, Key(UserSid(1001), "C:\\Users\\alice", CUserProfileInfo::kLogonUnset), accounts);
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].userName, "alice");
    EXPECT_EQ(profiles[0].lastLogon, CUserProfileInfo::kLogonUnset);
    // With no state value, not even the local flag is set.
    EXPECT_TRUE(profiles[0].flags.IsEmpty());
}

TEST(UserProfileRules, GroupQueryAndMembers) {
    // Names are escaped twice: first for the single-quoted value, where a backslash or single
    // quote gets a backslash, then for the double-quoted path, where a backslash or double quote
    // gets one.
    EXPECT_EQ(GroupUserQuery("PC1", "Administrators"),
              "SELECT * FROM Win32_GroupUser WHERE ( GroupComponent = "
              "\"Win32_Account.Domain='PC1',Name='Administrators'\" )");
    // A quote in a name stays inside its literal.
    EXPECT_EQ(GroupUserQuery("O'NEIL", "Users"),
              "SELECT * FROM Win32_GroupUser WHERE ( GroupComponent = "
              "\"Win32_Account.Domain='O\\\\'NEIL',Name='Users'\" )");
    // A"B\C becomes 'A"B\\C' in the first pass and A\"B\\\\C in the second: one backslash ends up
    // as four.
    EXPECT_EQ(GroupUserQuery("A\"B\\C", "Users"),
              "SELECT * FROM Win32_GroupUser WHERE ( GroupComponent = "
              "\"Win32_Account.Domain='A\\\"B\\\\\\\\C',Name='Users'\" )");

    std::string member;
    // The result joins the two captures with a backslash.
    ASSERT_TRUE(ParseGroupMember("\\\\PC1\\root\\cimv2:Win32_UserAccount.Domain=\"PC1\",Name=\"Administrator\"",
                                 member));
    EXPECT_EQ(member, "PC1\\Administrator");
    ASSERT_TRUE(ParseGroupMember("\\\\PC1\\root\\cimv2:Win32_Group.Domain=\"CORP\",Name=\"Domain Admins\"", member));
    EXPECT_EQ(member, "CORP\\Domain Admins");
    // A path without Domain= doesn't match.
    EXPECT_FALSE(ParseGroupMember("Win32_UserAccount.Name=\"x\"", member));
    EXPECT_FALSE(ParseGroupMember("", member));
    // The captures are greedy, as the pattern Domain="(.*)".*Name="(.*)" takes them.
    struct SCase {
        const char* path;
        const char* member;  // null: no match
    };
    // In the second case the domain capture runs to the last quote that a Name=" still follows,
    // leaving only c as the name; two empty captures give a lone backslash; "." does not cross the
    // line break in the last case.
    const SCase cases[] = {
        {"Domain=\"a\",Name=\"b\"", "a\\b"},
        {"Domain=\"a\"x\",Name=\"b\",Name=\"c\"", "a\"x\",Name=\"b\\c"},
        {"Domain=\"a\",Name=\"b\"c\"", "a\\b\"c"},
        {"Domain=\"\"Name=\"\"", "\\"},
        {"Domain=\"a\",Name=\"b", nullptr},
        {"Domain=\"Name=\"b\"", nullptr},
        {"Domain=\"a\",\nName=\"b\"", nullptr},
    };
    for (const SCase& c : cases) {
        member.clear();
        EXPECT_EQ(ParseGroupMember(c.path, member), c.member != nullptr) << c.path;
        if (c.member) {
            EXPECT_EQ(member, c.member) << c.path;
        }
    }
    // 100000 x's, the backslash and "y" make 100002 characters.
    const std::string longPath = "Domain=\"" + std::string(100000, 'x') + "\",Name=\"y\"";
    ASSERT_TRUE(ParseGroupMember(longPath, member));
    EXPECT_EQ(member.size(), 100002u);
}

}  // namespace
