#include <gtest/gtest.h>

#include "core/Credentials.h"
#include "core/TextHelpers.h"

namespace {

struct TextCase {
    const char* in;
    const char* out;
};

class CredentialsTest : public ::testing::Test {
protected:
    void SetUp() override { CCredentialSecrets::ForgetAll(); }
    void TearDown() override { CCredentialSecrets::ForgetAll(); }
};

// Every form a save path or argument takes in a line: the password never
// shows, and nothing else changes.
TEST_F(CredentialsTest, LinesLoseTheLoginOfEveryDestination) {
    const TextCase cases[] = {
        {"-p:ftp://scan:s3cret@host/in", "-p:ftp://***:***@host/in"},
        {"FTP://admin:s3cret@host/f.xsf", "FTP://***:***@host/f.xsf"},
        {"https://u:p@ss:w@host:443/x", "https://***:***@host:443/x"},  // last at sign of the authority
        {"http://host:8080/a@b:c/f.xsf", "http://host:8080/a@b:c/f.xsf"},  // in the path: no credentials
        {"ftp://u:p@host/a@b/f.xsf", "ftp://***:***@host/a@b/f.xsf"},
        {"ftp://u:pa/ss@host/dir/f.xsf", "ftp://***:***@host/dir/f.xsf"},  // "/", "?", "#" in the password
        {"ftp://u:p?w#d@host:21/f.xsf", "ftp://***:***@host:21/f.xsf"},
        {"ftp://u:#pw@host", "ftp://***:***@host"},
        {"Checking the age of scan file http://user:password@host/name.xsf",
         "Checking the age of scan file http://***:***@host/name.xsf"},
        {"\"http://u:pw@host/\"", "\"http://***:***@host/\""},
        {"\"ftp://u:p w@host/\" -force", "\"ftp://***:***@host/\" -force"},  // quoted: a blank is in it
        {"  http://u:pw@host/", "  http://***:***@host/"},
        {"\\\\u:pw@host\\share", "\\\\***:***@host\\share"},
        {"//u:pw@host/share/x.xsf", "//***:***@host/share/x.xsf"},
        {"\"\\\\u:pw@host\\share\\\"", "\"\\\\***:***@host\\share\\\""},
        {"\\\\u:pw@host", "\\\\***:***@host"},
        {"\\\\?\\UNC\\u:pw@host\\share\\f.xsf", "\\\\?\\UNC\\***:***@host\\share\\f.xsf"},
        {"-p:\\\\?\\unc\\u:pw@host\\share", "-p:\\\\?\\unc\\***:***@host\\share"},
        {"-cfg:\\\\u:pw@host\\share\\c.cxz", "-cfg:\\\\***:***@host\\share\\c.cxz"},
        {"-t:\\\\u:pw@host\\tmp", "-t:\\\\***:***@host\\tmp"},
        {"-o:ftps://anonymous@host/in", "-o:ftps://anonymous@host/in"},  // a user alone is no secret
        {"\\\\server\\share\\a@b:c", "\\\\server\\share\\a@b:c"},
        {"-p:\\\\server\\share\\u:p@x", "-p:\\\\server\\share\\u:p@x"},
        {"\\\\?\\C:\\scans\\a:b@c", "\\\\?\\C:\\scans\\a:b@c"},
        {"C:\\a@b:c\\f.xsf", "C:\\a@b:c\\f.xsf"},
        {"-l:C:\\scans", "-l:C:\\scans"},
        {"mail@host", "mail@host"},
        {"http:///x@y", "http:///x@y"},
        {"-force -p:ftp://a:b@h/ \"-r:\\\\c:d e@s\\x\"\n-l:C:\\m@x",
         "-force -p:ftp://***:***@h/ \"-r:\\\\***:***@s\\x\"\n-l:C:\\m@x"},
        {"[r]\ncfgPCSavePath=https://user:pw@host/up\n", "[r]\ncfgPCSavePath=https://***:***@host/up\n"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(MaskCredentials(c.in), c.out) << c.in;
}

// One value (an argument, a configured path) runs to its end, blanks too.
TEST_F(CredentialsTest, AValueRunsToItsEnd) {
    EXPECT_EQ(MaskCredentialsInValue("-o:ftp://u:p w@host/f.xsf"), "-o:ftp://***:***@host/f.xsf");
    EXPECT_EQ(MaskCredentialsInValue(" ftp://u:p w@host/in"), " ftp://***:***@host/in");
    EXPECT_EQ(MaskCredentials("-o:ftp://u:p w@host/f.xsf"), "-o:ftp://u:p w@host/f.xsf");  // unknown: a line
}

// The logins the run delivers with are masked where no destination shows:
// after a blank, alone, percent-escaped or not.
TEST_F(CredentialsTest, RememberedLoginsAreMaskedWhereverTheyStand) {
    CCredentialSecrets::RememberFrom(" \"ftp://scan:pa ss%40word@host/in\"");
    CCredentialSecrets::Remember("cfguser", "Cfg Secret");
    const TextCase cases[] = {
        {"ftp://scan:pa ss%40word@host/in", "ftp://***:***@host/in"},
        {"the password pa ss%40word alone", "the password *** alone"},
        {"decoded: pa ss@word", "decoded: ***"},
        {"cfguser:Cfg Secret", "***:***"},
        {"said Cfg Secret twice: Cfg Secret", "said *** twice: ***"},
        {"cfguser alone is no secret", "cfguser alone is no secret"},
    };
    for (const auto& c : cases) EXPECT_EQ(MaskCredentials(c.in), c.out) << c.in;
}

TEST_F(CredentialsTest, AShortPasswordIsMaskedOnlyWithItsUser) {
    CCredentialSecrets::Remember("u", "abc");
    EXPECT_EQ(MaskCredentials("u:abc and abc"), "***:*** and abc");
}

TEST(CDestination, PartsOfEachForm) {
    struct Case {
        const char* text;
        bool url;
        bool credentials;
        const char* user;
        const char* password;
        const char* without;
    } cases[] = {
        {"ftp://u:p@host/dir", true, true, "u", "p", "ftp://host/dir"},
        {" \"HTTPS://u:p w@host/up\" ", true, true, "u", "p w", "HTTPS://host/up"},
        {"ftp://u:pa/ss@host", true, true, "u", "pa/ss", "ftp://host"},
        {"ftp://u:p%40ss@host/", true, true, "u", "p%40ss", "ftp://host/"},  // as written: sent as written
        {"ftp://user@host/", true, false, "user", "", "ftp://host/"},
        {"\\\\?\\UNC\\u:pw@host\\share", false, true, "u", "pw", "\\\\?\\UNC\\host\\share"},
        {"C:\\scans", false, false, "", "", "C:\\scans"},
    };
    for (const Case& c : cases) {
        const CDestination d(c.text);
        EXPECT_EQ(d.IsUrl(), c.url) << c.text;
        EXPECT_EQ(d.HasCredentials(), c.credentials) << c.text;
        EXPECT_EQ(d.User(), c.user) << c.text;
        EXPECT_EQ(d.Password(), c.password) << c.text;
        EXPECT_EQ(d.WithoutCredentials(), c.without) << c.text;
    }
}

TEST(EscapeUrlFileName, NothingInANameEndsThePathOrMovesTheLogin) {
    EXPECT_EQ(EscapeUrlFileName("a@b#c?d%e f.xsf"), "a%40b%23c%3Fd%25e%20f.xsf");
    EXPECT_EQ(EscapeUrlFileName("PC-01_x.xsf"), "PC-01_x.xsf");
}

}  // namespace
