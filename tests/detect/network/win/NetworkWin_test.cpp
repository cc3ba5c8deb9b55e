// The network step in this process under Wine, and the system's own share
// records through the copy.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <lm.h>
#include <ntsecapi.h>

#include <set>
#include <string>

#include "core/CodePage.h"
#include "core/ScanLogger.h"
#include "core/win/LogCapture.h"
#include "core/win/WmiFakeRows.h"
#include "detect/detector/FakeDetectorHost.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/network/NetworkIds.h"
#include "detect/network/NetworkShares.h"
#include "detect/network/win/NetworkWin.h"
#include "detect/os/AccountNames.h"
#include "../NetworkFixture.h"

namespace {

#ifdef _WIN64
// Pins the record size on 64-bit builds, since CopyShareRecords walks an array of these records.
static_assert(sizeof(SHARE_INFO_2) == 56, "64-bit share records are 56 bytes");
#endif

// Record 0 has a name, type, path and unlimited uses, but null password and remark. Record 1 has
// only a name and a password. Null texts come back as empty strings, and only a non-null password
// marks a share as protected.
TEST(NetworkSharesWin, SystemRecordsWithoutPasswordOrRemark) {
    wchar_t name[] = L"C$", path[] = L"C:\\", password[] = L"pw";
    SHARE_INFO_2 records[2] = {};
    records[0].shi2_netname = name;
    records[0].shi2_type = STYPE_DISKTREE | STYPE_SPECIAL;
    records[0].shi2_max_uses = SHI_USES_UNLIMITED;
    records[0].shi2_path = path;
    records[1].shi2_netname = name;
    records[1].shi2_passwd = password;
    const auto shares = CopyShareRecords(records, 2, [](const wchar_t* t) { return WideToAnsi(t); });
    ASSERT_EQ(shares.size(), 2u);
    EXPECT_EQ(shares[0].path, "C:\\");
    EXPECT_EQ(shares[0].remark, "");
    EXPECT_FALSE(shares[0].passwordProtected);
    EXPECT_TRUE(shares[1].passwordProtected);
    EXPECT_EQ(shares[1].path, "");
}

// Turns on debug logging into a buffer for each test, so a test can search what the step logged.
// TearDown stops the capture and switches logging off again.
class NetworkWin : public NetworkStoreTest {
protected:
    void SetUp() override {
        NetworkStoreTest::SetUp();
        SetLogLevel(kScanLogDebug);
        m_Logger = StartLogging(false);
    }
    void TearDown() override {
        StopLogging();
        SetLogLevel(kScanLogOff);
    }
    CFakeDetectorHost m_Host;
    CScanLogger* m_Logger = nullptr;
};

// Runs the real network step on this machine and compares its names with what direct system calls
// report.
TEST_F(NetworkWin, StepStoresNamesAdaptersAndNetBios) {
    CHWWin32 detector(m_Store, nullptr, m_Host);
    ASSERT_EQ(detector.VDetectNetwork(), 0);
    char host[256] = {};
    WSADATA data;
    // gethostname needs Winsock started first; the matching WSACleanup follows right after.
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
    ASSERT_EQ(gethostname(host, sizeof host), 0);
    WSACleanup();
    EXPECT_EQ(Text(netid::kIPHostName), host);
    EXPECT_EQ(Text(netid::kLocalMachineID), WinGetComputerName());
    EXPECT_FALSE(Text(netid::kLocalMachineID).empty());
    EXPECT_EQ(Text(netid::kNetworkLogonName), WinGetUserName());
    EXPECT_EQ(Text(netid::kTCPIPInstalled), "Yes");
    // An assert rather than an expect, so the MAC comparison below always has adapters to compare
    // against.
    ASSERT_GT(m_Store.GetInstanceCount(netid::kNICDescription), 0);
    // NetBIOS names the MAC address of one of the adapters.
    std::set<std::string> macs;
    for (int32_t i = 0; i < m_Store.GetInstanceCount(netid::kNICDescription); ++i)
        macs.insert(Text(netid::kNICPhysicalAddress, i));
    // Each NetBIOS address must equal one adapter's physical address. With no NetBIOS entries at
    // all, the loop checks nothing.
    for (int32_t i = 0; i < m_Store.GetInstanceCount(netid::kNetBiosAddress); ++i)
        EXPECT_EQ(macs.count(Text(netid::kNetBiosAddress, i)), 1u) << Text(netid::kNetBiosAddress, i);
    EXPECT_EQ(m_Logger->BufferedText().find("Error"), std::string::npos) << m_Logger->BufferedText();
}

TEST_F(NetworkWin, SubTestsOffStoreNoTransportValues) {
    // With these four bits set on the host's command line, the step must store no adapter,
    // NetBIOS, TCP/IP or share values.
    for (int32_t test : {24, 25, 26, 27}) m_Host.m_CmdLine.SetBit(test);
    CHWWin32 detector(m_Store, nullptr, m_Host);
    ASSERT_EQ(detector.VDetectNetwork(), 0);
    EXPECT_EQ(m_Store.GetInstanceCount(netid::kNICDescription), 0);
    EXPECT_EQ(m_Store.GetInstanceCount(netid::kNetBiosAddress), 0);
    EXPECT_EQ(m_Store.GetInstanceCount(netid::kTCPIPInstalled), 0);
    EXPECT_EQ(m_Store.GetInstanceCount(netid::kNetworkShareName), 0);
    EXPECT_FALSE(Text(netid::kLocalMachineID).empty());  // the names are always read
    const std::string log = m_Logger->BufferedText();
    // The NetBIOS and share-list messages must be absent from the log, which shows those steps
    // were skipped rather than run and found empty.
    EXPECT_EQ(log.find("msg_hwd_GetNETBIOS"), std::string::npos) << log;
    EXPECT_EQ(log.find("msg_hwd_GetShareList"), std::string::npos) << log;
}

// A query that fails is told from one that finds no card, with the system's
// own answers and with scripted ones.
TEST(LinkSpeedWin, AFailedQueryIsToldFromNoMatch) {
    using wmitest::CWmiStandIn;
    // The failure line and the no-match line are the only way to tell the two cases apart, because
    // both return 0 Mbps.
    const std::string kFailed = "GetLinkSpeedFromWMI: failed to query MSNdis_LinkSpeed through WMI.";
    const std::string kNoMatch =
        "GetLinkSpeedFromWMI: no match was found for card \"Tally NIC\" when query MSNdis_LinkSpeed through WMI.";
    const struct {
        const char* what;
        CWmiStandIn::Answer answer;
        std::string line;
        uint32_t mbps;
    } cases[] = {
        {"no namespace", CWmiStandIn::RealFailure(), kFailed, 0},
        {"no rows", CWmiStandIn::RealEmpty(), kNoMatch, 0},
        {"refused", CWmiStandIn::Fails(WBEM_E_ACCESS_DENIED), kFailed, 0},
        {"scripted empty", CWmiStandIn::Rows({}), kNoMatch, 0},
        {"refused at the first row", CWmiStandIn::Rows({}, WBEM_E_INVALID_CLASS), kFailed, 0},
        {"1 Gbit/s", CWmiStandIn::Rows({{{L"NdisLinkSpeed", wmitest::IntCell(10000000)}}}), "Raw Speed:10000000", 1000},
    };
    for (const auto& c : cases) {
        CLogCapture log;
        CWmiStandIn standIn(c.answer);
        CWmiStandIn::Asked().clear();
        EXPECT_EQ(WinGetLinkSpeedFromWMI("Tally NIC"), c.mbps) << c.what;
        EXPECT_NE(log.Text().find(c.line), std::string::npos) << c.what << ": " << log.Text();
        ASSERT_EQ(CWmiStandIn::Asked().size(), 1u);
        EXPECT_EQ(CWmiStandIn::Asked()[0], "root\\wmi|select * from MSNdis_LinkSpeed WHERE InstanceName = 'Tally NIC'");
    }
}

// The logon domain and the workgroup, against other calls that name them:
// the account look-up by name and the join information.
TEST(AccountNamesWin, LogonDomainAndWorkgroupAgreeWithTheSystem) {
    const std::string user = WinGetUserName();
    ASSERT_FALSE(user.empty());
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof sid;
    char domain[260] = {};
    DWORD domainSize = sizeof domain;
    SID_NAME_USE use;
    // The account look-up fills domain with the user's domain, and WinGetUserDomainName must give
    // the same text.
    ASSERT_TRUE(LookupAccountNameA(nullptr, user.c_str(), sid, &sidSize, domain, &domainSize, &use));
    EXPECT_FALSE(WinGetUserDomainName().empty());
    EXPECT_EQ(WinGetUserDomainName(), domain);

    // The workgroup or domain, and the machine's account domain, as the local
    // security policy names them.
    LSA_OBJECT_ATTRIBUTES attributes = {};
    LSA_HANDLE policy = nullptr;
    // LsaOpenPolicy returns an NTSTATUS, and 0 means success.
    ASSERT_EQ(LsaOpenPolicy(nullptr, &attributes, POLICY_VIEW_LOCAL_INFORMATION, &policy), 0);
    std::string primary, account;
    POLICY_PRIMARY_DOMAIN_INFO* primaryInfo = nullptr;
    if (LsaQueryInformationPolicy(policy, PolicyPrimaryDomainInformation, reinterpret_cast<void**>(&primaryInfo)) == 0 &&
        primaryInfo) {
        // The LSA string's Length is in bytes and the buffer need not end in a terminator, so the
        // wide string is built from an explicit character count.
        primary = WideToAnsi(std::wstring(primaryInfo->Name.Buffer, primaryInfo->Name.Length / sizeof(wchar_t)));
        LsaFreeMemory(primaryInfo);
    }
    POLICY_ACCOUNT_DOMAIN_INFO* accountInfo = nullptr;
    if (LsaQueryInformationPolicy(policy, PolicyAccountDomainInformation, reinterpret_cast<void**>(&accountInfo)) == 0 &&
        accountInfo) {
        account = WideToAnsi(std::wstring(accountInfo->DomainName.Buffer, accountInfo->DomainName.Length / sizeof(wchar_t)));
        LsaFreeMemory(accountInfo);
    }
    LsaClose(policy);
    // Windows names its workgroup or domain there, Wine the machine's own
    // account domain (its computer name).
    const std::string workgroup = WinGetWorkgroupName();
    EXPECT_FALSE(workgroup.empty());
    // Either policy name is accepted, since Windows and Wine answer with different ones.
    EXPECT_TRUE(workgroup == primary || workgroup == account) << workgroup << ": " << primary << " / " << account;
}

}  // namespace
