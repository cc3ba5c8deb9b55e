/*
 * Tests four things. Copying raw level-2 share records into share objects, where missing or empty
 * texts become empty and a password counts only when non-empty. A share list that fetches once,
 * keeps the result only after a successful fetch, and checks the asked index against it. Storing
 * shares through a callback that fills one share per index. Mapping share type flags to stored
 * values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "detect/network/NetworkIds.h"
#include "detect/network/NetworkShares.h"
#include "NetworkFixture.h"

namespace {

// The level-2 share record's fields, as the system lays them out.
struct SShareRecord {
    const wchar_t* shi2_netname;
    uint32_t shi2_type;
    const wchar_t* shi2_remark;
    uint32_t shi2_permissions;
    uint32_t shi2_max_uses;
    uint32_t shi2_current_uses;
    const wchar_t* shi2_path;
    const wchar_t* shi2_passwd;
};

// Keeps only the low byte of each wide character; the test texts are ASCII only. The text must not
// be null.
std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; *text; ++text) out += static_cast<char>(*text);
    return out;
}

// Null remark and path pointers become empty strings. A null or empty password is not password
// protection. Each share's index is its position in the array. A null record array gives an empty
// list.
TEST(NetworkShares, CopiesOnlyTheTextsThatAreThere) {
    const SShareRecord records[] = {
        {L"C$", 0x80000000u, L"Default share", 0, kShareUnlimited, 0, L"C:\\", nullptr},
        {L"IPC$", 0x80000003u, nullptr, 0, kShareUnlimited, 2, nullptr, nullptr},
        {L"data", 0, L"", 0, 10, 1, L"D:\\data", L"secret"},
        {L"open", 0, nullptr, 0, 5, 0, L"E:\\", L""},
    };
    const std::vector<CNetworkShare> shares = CopyShareRecords(records, 4, Narrow);
    ASSERT_EQ(shares.size(), 4u);
    EXPECT_EQ(shares[0].name, "C$");
    EXPECT_EQ(shares[0].path, "C:\\");
    EXPECT_FALSE(shares[0].passwordProtected);  // no password pointer
    EXPECT_EQ(shares[1].remark, "");
    EXPECT_EQ(shares[1].path, "");
    EXPECT_EQ(shares[1].currentUses, 2u);
    EXPECT_TRUE(shares[2].passwordProtected);
    EXPECT_EQ(shares[2].maxUses, 10u);
    EXPECT_FALSE(shares[3].passwordProtected);  // an empty password is none
    for (uint32_t i = 0; i < shares.size(); ++i) EXPECT_EQ(shares[i].index, i);
    EXPECT_TRUE(CopyShareRecords<SShareRecord>(nullptr, 3, Narrow).empty());
}

// A fetch returning non-zero (here 50) fails and is not kept, so the next call fetches again.
// After a successful fetch, an index past the one share fails without refetching. That gives two
// fetches in all.
TEST(NetworkShares, ListFetchedOnceAndIndexChecked) {
    CShareList list;
    int fetches = 0;
    auto failing = [&](std::vector<CNetworkShare>&) { return ++fetches, 50; };
    CNetworkShare share;
    EXPECT_FALSE(list.GetShareInfo(share, failing));
    auto working = [&](std::vector<CNetworkShare>& shares) {
        ++fetches;
        CNetworkShare one;
        one.name = "C$";
        shares = {one};
        return 0;
    };
    EXPECT_TRUE(list.GetShareInfo(share, working));
    EXPECT_EQ(share.name, "C$");
    share.index = 1;
    EXPECT_FALSE(list.GetShareInfo(share, working));
    share.index = 0;
    EXPECT_TRUE(list.GetShareInfo(share, working));
    EXPECT_EQ(fetches, 2);
}

class NetworkSharesStore : public NetworkStoreTest {};

// StoreShares asks for index 0, 1, 2 and so on until the callback returns false. The high bit of
// 0x80000000 marks a special share, while the low bits give "Directory". Type 9 is stored as
// "None". Only share 1 gets a max-users value.
TEST_F(NetworkSharesStore, StoresEachShare) {
    std::vector<CNetworkShare> shares(3);
    shares[0].name = "C$";
    shares[0].type = 0x80000000u;
    shares[0].path = "C:\\";
    shares[0].remark = "Default share";
    shares[1].name = "printer";
    shares[1].type = 1;
    shares[1].maxUses = 4;
    shares[1].passwordProtected = true;
    shares[2].name = "odd";
    shares[2].type = 9;
    StoreShares(m_Store, [&](CNetworkShare& s) {
        if (s.index >= shares.size()) return false;
        s = shares[s.index];
        return true;
    });
    EXPECT_EQ(m_Store.GetInstanceCount(netid::kNetworkShareName), 3);
    EXPECT_EQ(Text(netid::kNetworkShareType, 0), "Directory");
    EXPECT_EQ(Text(netid::kNetworkShareSpecial, 0), "Yes");
    EXPECT_EQ(Text(netid::kNetworkSharePasswordProtected, 0), "No");
    EXPECT_EQ(m_Store.GetInstanceCount(netid::kNetworkShareMaxUsers), 1);
    EXPECT_EQ(Text(netid::kNetworkShareMaxUsers, 1), "4");
    EXPECT_EQ(Text(netid::kNetworkShareType, 1), "Print Queue");
    EXPECT_EQ(Text(netid::kNetworkSharePasswordProtected, 1), "Yes");
    EXPECT_EQ(Text(netid::kNetworkShareType, 2), "None");
    EXPECT_EQ(Text(netid::kNetworkShareSpecial, 2), "No");
}

// Low values 0 to 3 map to 1 to 4, with the high bit ignored (0x80000003 gives 4). Anything else
// gives 0.
TEST(NetworkShares, TypeValues) {
    const uint32_t types[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {0x80000000u, 1}, {0x80000003u, 4},
                                 {0x7FFFFFFFu, 0}};
    for (const auto& t : types) EXPECT_EQ(ShareTypeValue(t[0]), static_cast<int32_t>(t[1])) << t[0];
}

}  // namespace
