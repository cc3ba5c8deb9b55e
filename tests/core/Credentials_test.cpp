#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "core/Credentials.h"
#include "core/TextHelpers.h"
#include "support/DoubleByteCodePage.h"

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
        // Every reading: one takes the path's at sign as the login's end
        // ("host:8080/a" the login, "b" the host).
        {"http://host:8080/a@b:c/f.xsf", "http://***:***@b:c/f.xsf"},
        {"ftp://u:p@host/a@b/f.xsf", "ftp://***:***@b/f.xsf"},
        {"ftp://scan:P@ss/w0rd@host/dir/", "ftp://***:***@host/dir/"},
        {"http://host:8080/a@b/f.xsf and mail@x", "http://***:***@b/f.xsf and mail@x"},  // the item ends
        {"http://host/users/a@b.com/f.xsf", "http://host/users/a@b.com/f.xsf"},  // no password anywhere
        {"ftp://u:pa/ss@host/dir/f.xsf", "ftp://***:***@host/dir/f.xsf"},  // "/", "?", "#" in the password
        {"ftp://u:p?w#d@host:21/f.xsf", "ftp://***:***@host:21/f.xsf"},
        {"ftp://u:#pw@host", "ftp://***:***@host"},
        {"ftp://scan:P@ssw0rd#2024@files.example.com/scans/", "ftp://***:***@files.example.com/scans/"},
        {"ftp://admin:2024#Summer@host/dir/", "ftp://***:***@host/dir/"},
        {"ftp://u:12/34@host/dir/", "ftp://***:***@host/dir/"},
        {"-p:htp://u:pw@host/dir/", "-p:htp://***:***@host/dir/"},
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

// However long the login, no reading of it shows; the masks stay linear.
TEST_F(CredentialsTest, LoginsPastEveryBoundAreHidden) {
    const std::string password = std::string(1100, 'x') + "Tail9";
    for (const std::string& text : {"ftp://u:" + password + "@host/dir/", "ftp://u:/" + password + "@host/dir/",
                                    "\\\\u:" + password + "@host\\share"}) {
        EXPECT_EQ(MaskCredentials("saving to " + text).find("Tail9"), std::string::npos) << text.substr(0, 12);
        EXPECT_EQ(MaskCredentialsInValue(text).find("Tail9"), std::string::npos) << text.substr(0, 12);
    }
    std::string hostile;
    for (int i = 0; i < 20000; ++i) hostile += "ftp://a:b/@\\c@d:";
    for (int i = 0; i < 50000; ++i) hostile += "a://\\\\b";  // starts past the last at sign
    const auto began = std::chrono::steady_clock::now();
    (void)MaskCredentials(hostile);
    (void)MaskCredentialsInValue(hostile);
    (void)HoldsLogin(hostile);
    (void)CDestination(hostile);
    CCredentialSecrets::RememberFrom(hostile);
    (void)MaskCredentials(hostile);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
}

// A remembered login that stands many times, after a character whose
// second byte is a letter (ア in code page 932: 0x83 "A"), is masked
// every time in one pass over the line, not one pass per mask.
TEST_F(CredentialsTest, ALoginStandingManyTimesIsMaskedInOnePass) {
    const tmtest::ScopedLeadBytes leadBytes(tmtest::IsLeadByte932);
    CCredentialSecrets::Remember("u", "Pw99xyzQ");
    std::string line, masked;
    for (int i = 0; i < 20000; ++i) {
        line += "\x83\x41u:Pw99xyzQ ";
        masked += "\x83\x41***:*** ";
    }
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(CCredentialSecrets::Mask(line), masked);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
}

// A remembered password of bytes that may all lead, planted in a long run
// of such bytes, stands nowhere and costs one pass: no byte is read again
// for every place the password's text is found.
TEST_F(CredentialsTest, APasswordFoundEverywhereInARunOfLeadBytesCostsOnePass) {
    const tmtest::ScopedLeadBytes leadBytes(tmtest::IsLeadByte932);
    const std::string password(8, '\x81');
    CCredentialSecrets::Remember("u", password);
    const std::string line = "a " + std::string(200000, '\x81') + " b";
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(CCredentialSecrets::Mask(line), line);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
}

// A double-byte character's second byte 0x40 (院, 機 in code page 932) is
// no at sign where the system reads characters: an address or a folder
// keeps its path. Where the delivery hands the bytes on as they are (a
// URL's login, as it and the transfer library read it), that reading is
// masked too.
TEST_F(CredentialsTest, ASecondByteIsAnAtSignOnlyWhereTheDeliveryReadsBytes) {
    const tmtest::ScopedLeadBytes leadBytes(tmtest::IsLeadByte932);
    const struct Case {
        std::string value, masked;
    } cases[] = {
        {"-p:http://127.0.0.1:41654/jp21/\x89\x40/", "-p:http://127.0.0.1:41654/jp21/\x89\x40/"},
        {"-p:\\\\dx:pw@127.0.0.1\\s\x89\x40", "-p:\\\\***:***@127.0.0.1\\s\x89\x40"},
        {"-l:C:\\x\\\x8B\x40\x8A\xED\\scan", "-l:C:\\x\\\x8B\x40\x8A\xED\\scan"},
        {"-paths:D:;E:\\\x8B\x40\x8A\xED", "-paths:D:;E:\\\x8B\x40\x8A\xED"},
        // The delivery would log in as "u" with the password "p" and 機's first byte.
        {"-p:http://u:p\x8B\x40h/x", "-p:http://***:***@h/x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MaskCredentialsInCommandLine(c.value), c.masked) << c.value;
        EXPECT_EQ(MaskCredentials("saving to " + c.value), "saving to " + c.masked) << c.value;
        EXPECT_EQ(MaskCredentialsInValue(c.value), c.masked) << c.value;
        EXPECT_EQ(HoldsLogin(c.value), c.masked != c.value) << c.value;
    }
}

// A bare password is masked where a login stands, never inside other data:
// the values read back (run state, tags, file names) and the copies the
// server reads keep a folder, tag or list that holds the password's text.
TEST_F(CredentialsTest, APasswordInsideOtherDataStays) {
    CCredentialSecrets::Remember("scan", "2024");
    CCredentialSecrets::Remember("cfg", "PATH");
    const struct Case {
        const char* in;
        const char* line;   // MaskCredentials
        const char* value;  // MaskCredentialsInValue, MaskCredentialsInText
    } cases[] = {
        {"O:\\sc2024s", "O:\\sc2024s", "O:\\sc2024s"},
        {"PC-2024-17", "PC-2024-17", "PC-2024-17"},
        {"PATH:LIBPATH", "PATH:LIBPATH", "PATH:LIBPATH"},
        {"saving to O:\\sc2024s\\PC-2024-17.xsf", "saving to O:\\sc2024s\\PC-2024-17.xsf",
         "saving to O:\\sc2024s\\PC-2024-17.xsf"},
        {"myscan:2024x", "myscan:2024x", "myscan:2024x"},
        // Where a login stands, it goes, in a line and in a value alike.
        {"login scan:2024 given", "login ***:*** given", "login ***:*** given"},
        {"\\\\scan:2024@host\\share", "\\\\***:***@host\\share", "\\\\***:***@host\\share"},
        // A password alone, as an item of its own: in a line only.
        {"the password 2024 was refused", "the password *** was refused", "the password 2024 was refused"},
        {"2024", "***", "2024"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MaskCredentials(c.in), c.line) << c.in;
        EXPECT_EQ(MaskCredentialsInValue(c.in), c.value) << c.in;
        EXPECT_EQ(MaskCredentialsInText(c.in), c.value) << c.in;
    }
}

// Values the program does not read as a URL, given to an option or
// configured, have their login remembered whatever they become.
TEST_F(CredentialsTest, TheLoginOfEveryReadingIsRemembered) {
    const struct Case {
        const char* value;
        const char* login;  // a form a line may print it in
    } cases[] = {
        {"-r:http://u:Rfill9@host/dir/", "u:Rfill9"},
        {"-p:htp://u:Htp9x@host/dir/", "u:Htp9x"},
        {"-p:http:/u:OneSlash9@host/dir/", "u:OneSlash9"},
        {"-p:u:NoScheme9@host/dir", "u:NoScheme9"},
        {"-t:\\\\u:p Blank9@host\\share\\tmp", "u:p Blank9"},
        {"-p:ftp://u:p w?9@host/dir", "u:p w?9"},
        {"\"ftp://u:Quo\"te9@host/dir\"", "u:Quo\"te9"},
        // Both readings: the delivery's ("P" for the host "ss") and the longer one.
        {"ftp://scan:P@ss/w0rd9@host/dir/", "scan:P@ss/w0rd9"},
        // Each item of a list is a value of its own; a password may hold ";".
        {"-paths:D:\\Data;u:Item9@host\\dir", "u:Item9"},
        {"-t:u:Semi;colon9@host\\tmp", "u:Semi;colon9"},
    };
    for (const Case& c : cases) {
        CCredentialSecrets::ForgetAll();
        EXPECT_TRUE(HoldsLogin(c.value)) << c.value;
        CCredentialSecrets::RememberFrom(c.value);
        const std::string line = std::string("File or path not found: ") + c.login + "@host";
        EXPECT_EQ(MaskCredentials(line), "File or path not found: ***:***@host") << c.value;
    }
    // Paths that hold an at sign but no login.
    for (const char* path : {"C:\\mail@box", "C:\\a@b:c\\f.xsf", "\\\\server\\share\\a@b:c",
                             "\\\\?\\C:\\scans\\a:b@c", "O:\\sc2024s", "PC-2024-17", "mail@host",
                             "ftp://anonymous@host/in",
                             // No user name holds ";": a list's items are read one by one.
                             "-paths:D:\\Data;C:\\Users\\j@corp", "-paths:O:\\%APPS%;O:\\shared\\a@b",
                             "D:\\Data;C:\\Users\\j@corp", "-paths:C:\\x;D:\\y;E:\\z@w"}) {
        EXPECT_FALSE(HoldsLogin(path)) << path;
    }
}

// ";" ends an item only in a list. In a value that is one path,
// "u:;SemiF@host\tmp" is the user "u" with the password ";SemiF"; in a
// "-paths:" list "u:" is a bare drive, an item of its own, and no reading
// finds a login there.
TEST_F(CredentialsTest, ASemicolonEndsAnItemOnlyInAList) {
    const struct Case {
        LeadByteTest page;
        std::string value;
    } cases[] = {
        {nullptr, "u:;SemiF@host\\tmp"},
        {nullptr, "scanuser:;SemiF@host\\tmp"},
        {nullptr, "D:;E:\\Mail@Archive"},
        {tmtest::IsLeadByte932, "u:;SemiF@host\\tmp"},
        {tmtest::IsLeadByte932, "\x95\x5C:;SemiF@host\\tmp"},  // 表, whose second byte is a backslash
        {tmtest::IsLeadByte932, "\x83\x86\x81\x5B\x83\x55\x81\x5B:;SemiF@host\\tmp"},  // ユーザー
    };
    for (const Case& c : cases) {
        std::optional<tmtest::ScopedLeadBytes> page;
        if (c.page) page.emplace(c.page);
        const std::string rest = c.value.substr(c.value.find('@'));
        const std::string masked = "***:***" + rest;
        EXPECT_TRUE(HoldsLogin(c.value)) << c.value;
        EXPECT_EQ(MaskCredentialsInCommandLine("-t:" + c.value), "-t:" + masked) << c.value;
        CCredentialSecrets::ForgetAll();
        CCredentialSecrets::RememberFrom("-t:" + c.value);
        EXPECT_EQ(MaskCredentials("File or path not found: " + c.value + "\\"), "File or path not found: " + masked + "\\")
            << c.value;
        // The same text as a list: each item stands as written.
        CCredentialSecrets::ForgetAll();
        EXPECT_FALSE(ListHoldsLogin(c.value)) << c.value;
        EXPECT_EQ(MaskedList(c.value), c.value);
        EXPECT_EQ(MaskCredentialsInCommandLine("-paths:" + c.value), "-paths:" + c.value);
        CCredentialSecrets::ForgetAll();
        CCredentialSecrets::RememberFrom("-paths:" + c.value);
        EXPECT_EQ(MaskCredentials("Scanning " + c.value), "Scanning " + c.value);
    }
}

// An option's name is never read as a user name: the masks of the run's
// copies of its arguments (one value each, or a configured line) take the
// login out of the argument and keep the option, and a folder with an at
// sign but no login stays whole.
TEST_F(CredentialsTest, AnOptionsNameIsNeverPartOfALogin) {
    const struct Case {
        const char* arg;
        const char* masked;
    } cases[] = {
        {"-p:http://u:Pw9x@host/dir/", "-p:http://***:***@host/dir/"},
        {"-l:O:\\Scans\\@new\\scan", "-l:O:\\Scans\\@new\\scan"},
        {"-t:O:\\@tmp", "-t:O:\\@tmp"},
        {"-p:u:Pw9x@host/dir", "-p:***:***@host/dir"},
        {"-p=u:Pw9x@host/dir", "-p=***:***@host/dir"},
        {"-t:tu:Pw9x@host\\tmp", "-t:***:***@host\\tmp"},
        {"-l:\"lu:Pw9x@host\\dir\\scan", "-l:\"***:***@host\\dir\\scan"},
        {"-r:htp://u:Pw9x@host/dir/", "-r:htp://***:***@host/dir/"},
        {"-p:/u:Pw9x@host/dir", "-p:/***:***@host/dir"},
        {"/cfg=http:/u:Pw9x@host/c.cxz", "/cfg=http:/***:***@host/c.cxz"},
        {"-p:http://u:Pw9x@host/a@b/", "-p:http://***:***@b/"},
    };
    for (const Case& c : cases) {
        CCredentialSecrets::ForgetAll();
        CCredentialSecrets::RememberFrom(c.arg);
        EXPECT_EQ(MaskCredentialsInValue(c.arg), c.masked) << c.arg;
        EXPECT_EQ(MaskCredentialsInText(std::string("-force ") + c.arg), std::string("-force ") + c.masked) << c.arg;
        EXPECT_EQ(MaskCredentials(std::string("given ") + c.arg), std::string("given ") + c.masked) << c.arg;
        EXPECT_EQ(HoldsLogin(c.arg), std::string(c.arg) != c.masked) << c.arg;
    }
}

TEST(CDestination, PartsOfEachForm) {
    struct Case {
        std::string text;
        bool url;
        bool credentials;
        const char* user;
        const char* password;
        std::string without;
        bool canBeSent = true;
    } cases[] = {
        {"ftp://u:p@host/dir", true, true, "u", "p", "ftp://host/dir"},
        {" \"HTTPS://u:p w@host/up\" ", true, true, "u", "p w", "HTTPS://host/up"},
        {"ftp://u:pa/ss@host", true, true, "u", "pa/ss", "ftp://host"},
        {"ftp://u:p%40ss@host/", true, true, "u", "p%40ss", "ftp://host/"},  // as written: sent as written
        {"ftp://user@host/", true, false, "user", "", "ftp://host/"},
        // No query or fragment: "#" and "?" before the last at sign are the password's.
        {"ftp://scan:P@ssw0rd#2024@files.example.com/scans/", true, true, "scan", "P@ssw0rd#2024",
         "ftp://files.example.com/scans/"},
        {"ftp://admin:2024#Summer@host/dir/", true, true, "admin", "2024#Summer", "ftp://host/dir/"},
        {"http://u:p?w@rd@host:8080", true, true, "u", "p?w@rd", "http://host:8080"},
        // A path's at sign stays in the path: the reading the delivery takes.
        {"ftp://scan:P@ss/w0rd@host/dir/", true, true, "scan", "P", "ftp://ss/w0rd@host/dir/"},
        // No login taken past the bound, and none left for the library to take.
        {"ftp://u:" + std::string(1100, 'x') + "@host/dir/", true, false, "", "",
         "ftp://u:" + std::string(1100, 'x') + "@host/dir/", false},
        {"ftp://u:/" + std::string(1100, 'x') + "@host/dir/", true, false, "", "",
         "ftp://u:/" + std::string(1100, 'x') + "@host/dir/", false},
        {"ftp://u:pw@" + std::string(300, 'h') + "/dir/", true, false, "", "",
         "ftp://u:pw@" + std::string(300, 'h') + "/dir/", false},
        {"\\\\?\\UNC\\u:pw@host\\share", false, true, "u", "pw", "\\\\?\\UNC\\host\\share"},
        {"C:\\scans", false, false, "", "", "C:\\scans"},
    };
    for (const Case& c : cases) {
        const CDestination d(c.text);
        EXPECT_EQ(d.CanBeSent(), c.canBeSent) << c.text;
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
