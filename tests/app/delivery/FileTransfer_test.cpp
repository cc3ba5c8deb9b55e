// Copies to a folder standing in for a share, credential handling, and (when
// the loopback servers were started, see native/upload_servers.py) uploads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/delivery/FileTransfer.h"
#include "app/delivery/UploadServers.h"
#include "core/Credentials.h"
#include "core/TextHelpers.h"
#include "support/TestSupport.h"

namespace {

std::string Payload(size_t n) {
    std::string text(n, '\0');
    for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return text;
}

TEST(FileTransferCopy, CopiesByteIdenticalAndReplacesTheOldFile) {
    tmtest::TempDir dir;
    for (size_t size : {size_t{0}, size_t{1}, size_t{1024}, size_t{1025}, size_t{70000}}) {
        const std::string source = dir.File("scan.xsf"), target = dir.File("share/PC1.xsf");
        std::filesystem::create_directories(dir.Path() / "share");
        tmtest::WriteFileText(target, "previous scan, longer than some new ones");
        tmtest::WriteFileText(source, Payload(size));
        EXPECT_EQ(CFileTransfer(source, target).Send(), 0) << size;
        EXPECT_EQ(tmtest::ReadFileText(target), Payload(size)) << size;
        EXPECT_FALSE(std::filesystem::exists(target + ".part"));
    }
}

TEST(FileTransferCopy, FailuresKeepThePreviousFile) {
    tmtest::TempDir dir;
    const std::string source = dir.File("scan.xsf");
    tmtest::WriteFileText(source, "new");
    EXPECT_EQ(CFileTransfer("", dir.File("x")).Send(), -1);
    EXPECT_EQ(CFileTransfer(source, "").Send(), -1);
    EXPECT_NE(CFileTransfer(dir.File("missing.xsf"), dir.File("x")).Send(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("x")));
    // A copy that cannot be completed leaves the previous file as it was.
    const std::string previous = dir.File("PC1.xsf");
    tmtest::WriteFileText(previous, "previous good scan");
    std::filesystem::create_directories(previous + ".part");
    EXPECT_NE(CFileTransfer(source, previous).Send(), 0);
    EXPECT_EQ(tmtest::ReadFileText(previous), "previous good scan");
    // A missing share folder is an error and creates nothing.
    EXPECT_NE(CFileTransfer(source, dir.File("noshare/PC1.xsf")).Send(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "noshare"));
}

TEST(FileTransferCopy, PartialNamesStayWithinTheFileNameLimit) {
    const std::string longest(255, 'n');
    struct Case {
        std::string target;
        std::string suffix;
        std::string partial;
    } const cases[] = {
        {"C:\\share\\PC1.xsf", ".part", "C:\\share\\PC1.xsf.part"},
        {"PC1.xsf", ".42.part", "PC1.xsf.42.part"},
        {"C:\\share\\" + std::string(250, 'n'), ".part", "C:\\share\\" + std::string(250, 'n') + ".part"},
        {"C:\\share\\" + std::string(251, 'n'), ".part", "C:\\share\\" + std::string(250, 'n') + ".part"},
        {"\\\\srv\\share/" + longest, ".123.part", "\\\\srv\\share/" + std::string(246, 'n') + ".123.part"},
        {longest, ".part", std::string(250, 'n') + ".part"},
    };
    for (const Case& c : cases) EXPECT_EQ(PartialPathOf(c.target, c.suffix), c.partial) << c.target;
}

// A destination whose path is longer than the plain form allows, with the
// longest name a file may have.
TEST(FileTransferCopy, LongDestinationsAreCopied) {
    tmtest::TempDir dir;
    const std::string source = dir.File("scan.xsf");
    tmtest::WriteFileText(source, Payload(3000));
    const std::filesystem::path share = dir.Path() / std::string(60, 's');
    std::filesystem::create_directories(share);
    const std::string target = (share / (std::string(251, 'n') + ".xsf")).string();
    ASSERT_GT(target.size(), 320u);
    EXPECT_EQ(CFileTransfer(source, target).Send(), 0);
    EXPECT_EQ(tmtest::ReadFileText(target), Payload(3000));
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(share)) {
        ++entries;
        EXPECT_EQ(entry.path().string(), target);
    }
    EXPECT_EQ(entries, 1u);
}

TEST(FileTransferCredentials, TakenOutOfTheUrl) {
    const std::string tooLong = "ftp://u:" + std::string(1100, 'x') + "@host/f.xsf";
    const std::string hostTooLong = "ftp://u:p@" + std::string(300, 'h') + "/f.xsf";
    struct Case {
        std::string url;
        std::string configured;
        std::string wantUrl;
        std::string wantCredentials;
        bool taken = true;
    } const cases[] = {
        {"ftp://u:p@host/dir/f.xsf", "cfg:pw", "ftp://host/dir/f.xsf", "u:p"},
        {"ftp://u:p:q@r@host/f.xsf", "", "ftp://host/f.xsf", "u:p:q@r"},
        {"https://host/f.xsf", "cfg:pw", "https://host/f.xsf", "cfg:pw"},
        {"http://user@host/f.xsf", "", "http://user@host/f.xsf", ""},
        {"http://host:8080/a@b/f.xsf", "cfg:pw", "http://host:8080/a@b/f.xsf", "cfg:pw"},
        {"ftp://u:p#w@host/f.xsf", "", "ftp://host/f.xsf", "u:p#w"},
        {"ftp://u:p?w@host:21/f.xsf", "", "ftp://host:21/f.xsf", "u:p?w"},
        {"ftp://u:p/w@host/dir/f.xsf", "", "ftp://host/dir/f.xsf", "u:p/w"},
        {"FTP://u:p w@host/f.xsf", "", "FTP://host/f.xsf", "u:p w"},
        {"ftp://u:p@host/a@b/f.xsf", "", "ftp://host/a@b/f.xsf", "u:p"},
        {"\\\\server\\share\\f.xsf", "a:b", "\\\\server\\share\\f.xsf", "a:b"},
        // An at sign before a "#" or "?": the password's, up to the last at sign a host follows.
        {"ftp://scan:P@ssw0rd#2024@files.example.com/scans/f.xsf", "cfg:pw", "ftp://files.example.com/scans/f.xsf",
         "scan:P@ssw0rd#2024"},
        {"ftp://admin:2024#Summer@host/dir/f.xsf", "cfg:pw", "ftp://host/dir/f.xsf", "admin:2024#Summer"},
        {"http://u:P@ss?w0rd@host:8080", "", "http://host:8080", "u:P@ss?w0rd"},
        // Refused: a login past the bound, or one the library would read
        // from what is left.
        {tooLong, "cfg:pw", tooLong, "cfg:pw", false},
        {hostTooLong, "cfg:pw", hostTooLong, "cfg:pw", false},
    };
    for (const Case& c : cases) {
        std::string url = c.url, credentials = c.configured;
        EXPECT_EQ(MoveCredentialsOutOfUrl(credentials, url), c.taken) << c.url;
        EXPECT_EQ(url, c.wantUrl) << c.url;
        EXPECT_EQ(credentials, c.wantCredentials) << c.url;
    }
}

// A destination refused before anything is sent: no server is asked.
TEST(FileTransferCredentials, ALoginPastTheBoundIsNeverSent) {
    tmtest::TempDir dir;
    const std::string source = dir.File("scan.xsf");
    tmtest::WriteFileText(source, "scan");
    const tmtest::ClosedPort closed;
    CFileTransfer transfer(source, "http://u:" + std::string(1100, 'x') + "@" + closed.HostPort() + "/up/f.xsf");
    EXPECT_EQ(transfer.Send(), -1);
}

// One table of destination forms for the delivery's split and the masking:
// what the delivery would log in with, and every other reading of the
// login, shows in no masked line, copy or value.
TEST(FileTransferCredentials, WhatTheDeliverySendsNeverShows) {
    const std::string longPassword = std::string(1100, 'L') + "Long9";
    const struct Case {
        std::string destination;
        std::string sent;    // as the delivery sends it; empty: nothing is sent
        std::string hidden;  // no reading of the password may show it
        bool readAsDestination = true;  // else masked once remembered only
    } cases[] = {
        {"ftp://scan:Secret1@host/dir/f.xsf", "Secret1", "Secret1"},
        {"https://scan:Sec#ret2@host/up/f.xsf", "Sec#ret2", "Sec#ret2"},
        {"https://scan:Sec?ret3@host:8443/f.xsf", "Sec?ret3", "Sec?ret3"},
        {"ftp://scan:Sec/ret4@host/dir/f.xsf", "Sec/ret4", "Sec/ret4"},
        {"ftp://scan:Sec/ret5@host", "Sec/ret5", "Sec/ret5"},
        {"ftp://sc@n:Sec@ret6@host/f.xsf", "Sec@ret6", "Sec@ret6"},
        {"ftp://scan:Sec:ret7@host/f.xsf", "Sec:ret7", "Sec:ret7"},
        {"ftp://scan:Sec ret8@host/f.xsf", "Sec ret8", "Sec ret8"},
        {"FtPs://scan:Sec%23ret9@host/f.xsf", "Sec%23ret9", "Sec%23ret9"},
        {"HTTP://scan:Secret10@host/f.xsf", "Secret10", "Secret10"},
        {"\"ftp://scan:Sec ret11@host/f.xsf\"", "Sec ret11", "Sec ret11"},
        {"  ftp://scan:Secret12@host/f.xsf", "Secret12", "Secret12"},
        {"ftp://scan:#?/@host/f.xsf", "#?/", "#?/"},
        {"\\\\scan:Secret13@host\\share\\f.xsf", "Secret13", "Secret13"},
        {"\\\\?\\UNC\\scan:Secret14@host\\share\\f.xsf", "Secret14", "Secret14"},
        {"//scan:Secret15@host/share/f.xsf", "Secret15", "Secret15"},
        // An at sign and later "#", "?" or "/" in the password.
        {"ftp://scan:P@ssw0rd#2024@files.example.com/scans/", "P@ssw0rd#2024", "P@ssw0rd#2024"},
        {"ftp://admin:2024#Summer@host/dir/", "2024#Summer", "2024#Summer"},
        {"https://scan:P@ss?w0rd16@host:8443/up/", "P@ss?w0rd16", "P@ss?w0rd16"},
        // Read two ways: the delivery takes "P" for the host "ss" (an at
        // sign in a path stays there), the masks hide the longer reading.
        {"ftp://scan:P@ss/w0rd17@host/dir/", "P", "ss/w0rd17"},
        // Past the bound: refused, and still hidden whole.
        {"ftp://scan:" + longPassword + "@host/dir/", "", "Long9"},
        {"ftp://scan:/" + longPassword + "@host/dir/", "", "Long9"},
        // Not a URL the delivery sends to; a value with a login all the same.
        {"htp://scan:Secret18@host/dir/", "Secret18", "Secret18"},
        {"http:/scan:Secret19@host/dir/", "", "Secret19", false},
        {"\\\\scan:Sec ret20@host\\share\\scan", "Sec ret20", "Sec ret20"},
    };
    for (const Case& c : cases) {
        CCredentialSecrets::ForgetAll();
        const std::string& value = c.destination;
        std::string sent;
        const std::string url = TrimToUrl(value);
        if (IsUrl(url)) {
            std::string credentials, without = url;
            EXPECT_EQ(MoveCredentialsOutOfUrl(credentials, without), !c.sent.empty()) << value;
            if (!credentials.empty()) sent = credentials.substr(credentials.find(':') + 1);
            if (!sent.empty()) EXPECT_EQ(without.find(sent), std::string::npos) << value;
        } else {
            sent = CDestination(value).Password();
        }
        EXPECT_EQ(sent, c.sent) << value;
        // A value as such: the argument, the configured path.
        if (c.readAsDestination) {
            for (const std::string& text : {value, "-p:" + value})
                EXPECT_EQ(MaskCredentialsInValue(text).find(c.hidden), std::string::npos) << text;
        }
        // In lines and copies, once the run knows the login (blanks may cut
        // the value; a value the program turns into a path is no URL).
        CCredentialSecrets::RememberFrom("-p:" + value);
        for (const std::string& text : {value, "Checking the age of scan file " + value + " now",
                                        "-force \"-p:" + value + "\" -v", "[r]\ncfgPCSavePath=" + value + "\n",
                                        "File or path not found: " + value}) {
            EXPECT_EQ(MaskCredentials(text).find(c.hidden), std::string::npos) << text;
            EXPECT_EQ(MaskCredentialsInText(text).find(c.hidden), std::string::npos) << text;
            EXPECT_EQ(MaskCredentialsInValue(text).find(c.hidden), std::string::npos) << text;
        }
    }
    CCredentialSecrets::ForgetAll();
}

// The uploads below need the servers; they skip without them.
class FileTransferServers : public ::testing::Test {
protected:
    void SetUp() override {
        const char* list = std::getenv("TM_UPLOAD_SERVERS");
        if (list == nullptr) GTEST_SKIP() << "no loopback upload servers (run through upload_servers.py)";
        m_Info = tmtest::ReadUploadServers(list);
        ASSERT_FALSE(m_Info["http"].empty());
        m_Source = m_Dir.File("scan.xsf");
        tmtest::WriteFileText(m_Source, Payload(200000));
    }

    int32_t Send(const std::string& url, bool withUser, const std::string& ca = "") {
        CFileTransfer transfer(m_Source, url);
        if (withUser) transfer.SetCredentials(m_Info["user"], m_Info["password"]);
        if (!ca.empty()) transfer.SetCaFile(tmtest::ServerPath(m_Info[ca]));
        transfer.SetStallSeconds(20);
        return transfer.Send();
    }

    std::string Landed(const std::string& root, const std::string& name) {
        return tmtest::ReadFileText(tmtest::ServerPath(m_Info[root] + "/up/" + name));
    }

    tmtest::TempDir m_Dir;
    std::string m_Source;
    std::map<std::string, std::string> m_Info;
};

TEST_F(FileTransferServers, UploadsLandByteIdentical) {
    const std::string name = std::string("u-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    EXPECT_EQ(Send(m_Info["http"] + "/up/" + name + "-http.xsf", true), 0);
    EXPECT_TRUE(Landed("www", name + "-http.xsf") == Payload(200000));
    EXPECT_EQ(Send(m_Info["https"] + "/up/" + name + "-https.xsf", true, "ca"), 0);
    EXPECT_TRUE(Landed("www", name + "-https.xsf") == Payload(200000));
    EXPECT_EQ(Send(m_Info["ftp"] + "/up/" + name + "-ftp.xsf", false), 0);
    EXPECT_TRUE(Landed("ftproot", name + "-ftp.xsf") == Payload(200000));
    EXPECT_EQ(Send(m_Info["ftps"] + "/up/" + name + "-ftps.xsf", false, "ca"), 0);
    EXPECT_TRUE(Landed("ftpsroot", name + "-ftps.xsf") == Payload(200000));
}

TEST_F(FileTransferServers, EmptyFileUploads) {
    tmtest::WriteFileText(m_Source, "");
    EXPECT_EQ(Send(m_Info["http"] + "/up/empty.xsf", true), 0);
    EXPECT_TRUE(std::filesystem::exists(tmtest::ServerPath(m_Info["www"] + "/up/empty.xsf")));
    EXPECT_EQ(Landed("www", "empty.xsf"), "");
}

TEST_F(FileTransferServers, CredentialsInTheUrlWin) {
    // The URL's own user replaces the configured one: a wrong URL user fails
    // the FTP login, the anonymous one in the URL succeeds.
    const std::string host = m_Info["ftp"].substr(6);
    EXPECT_EQ(Send("ftp://anonymous:x@" + host + "/up/url-user.xsf", true), 0);
    EXPECT_TRUE(Landed("ftproot", "url-user.xsf") == Payload(200000));
    EXPECT_NE(Send("ftp://nobody:x@" + host + "/up/url-nobody.xsf", false), 0);
    // HTTP: the right user and a password with ":" and "@" given in the URL.
    const std::string web = m_Info["http"].substr(7);
    EXPECT_EQ(Send("http://scan:pa:ss@word@" + web + "/up/url-web.xsf", false), 0);
    EXPECT_TRUE(Landed("www", "url-web.xsf") == Payload(200000));
}

TEST_F(FileTransferServers, RefusalsAreFailures) {
    const tmtest::ClosedPort closed;
    struct Case {
        std::string url;
        bool withUser;
        const char* ca;
        int32_t want;  // 0: any non-zero result
    } cases[] = {
        {m_Info["http"] + "/up/nouser.xsf", false, "", 401},
        {m_Info["http"] + "/forbidden/f.xsf", true, "", 403},
        {m_Info["http"] + "/broken/f.xsf", true, "", 500},
        {m_Info["https"] + "/up/otherca.xsf", true, "otherca", 0},
        {m_Info["ftps"] + "/up/otherca.xsf", false, "otherca", 0},
        {"http://" + closed.HostPort() + "/up/closed.xsf", false, "", 0},
    };
    for (const Case& c : cases) {
        const int32_t result = Send(c.url, c.withUser, c.ca);
        if (c.want != 0) EXPECT_EQ(result, c.want) << c.url;
        else EXPECT_NE(result, 0) << c.url;
    }
    EXPECT_FALSE(std::filesystem::exists(tmtest::ServerPath(m_Info["www"] + "/up/nouser.xsf")));
    EXPECT_FALSE(std::filesystem::exists(tmtest::ServerPath(m_Info["www"] + "/up/otherca.xsf")));
    EXPECT_FALSE(std::filesystem::exists(tmtest::ServerPath(m_Info["ftpsroot"] + "/up/otherca.xsf")));
}

}  // namespace
