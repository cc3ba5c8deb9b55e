// tallymond.exe delivers its scan to the loopback servers that
// native/upload_servers.py starts (skipped without them).
#include <gtest/gtest.h>

#include <windows.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "support/TestSupport.h"

namespace {

const char kPassword[] = "pa:ss@word";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

class ScannerUpload : public ::testing::Test {
protected:
    void SetUp() override {
        const char* list = std::getenv("TM_UPLOAD_SERVERS");
        if (list == nullptr) GTEST_SKIP() << "no loopback upload servers (run through upload_servers.py)";
        std::ifstream in(tmtest::WindowsPath(list));
        std::string line;
        while (std::getline(in, line)) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos) m_Info[line.substr(0, eq)] = line.substr(eq + 1);
        }
        ASSERT_FALSE(m_Info["http"].empty());
        ASSERT_EQ(m_Info["password"], kPassword);
    }

    // The shipped configuration, saving locally and to folderUrl, with the
    // offsite file name taken from the command line.
    void WriteConfiguration(const std::string& folderUrl) {
        std::string doc = tmtest::ReadFileText(std::string(TM_SOURCE_DIR) + "/scanner/app/data/default-config.xml");
        ASSERT_NE(doc.find("value=\"0x6A410080\""), std::string::npos);
        doc = Replace(doc, "value=\"0x6A410080\"", "value=\"0x7A410080\"");  // the first byte gains "Save Offsite"
        doc = Replace(doc, "<cfgPCSavePath type=\"string\"></cfgPCSavePath>",
                      "<cfgPCSavePath type=\"string\">" + folderUrl + "</cfgPCSavePath>");
        doc = Replace(doc, "<cfgAssetNumberSource type=\"enum\" value=\"0\"", "<cfgAssetNumberSource type=\"enum\" value=\"1\"");
        gzFile f = gzopen(m_Dir.File("upload.cxz").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        gzwrite(f, doc.data(), static_cast<unsigned>(doc.size()));
        gzclose(f);
    }

    // Runs one scan that sends "<name>.xsf" to folderUrl; its exit code.
    DWORD RunScan(const std::string& folderUrl, const std::string& name, const std::string& ca = "") {
        WriteConfiguration(folderUrl);
        std::string args = "-v -log:debug \"-cfg:" + m_Dir.File("upload.cxz") + "\" \"-l:" + m_Dir.File(name) +
                           "\" -o:" + name + ".xsf";
        if (!ca.empty()) args += " \"-cert:" + tmtest::WindowsPath(m_Info[ca]) + "\"";
        return tmtest::RunScanner(args);
    }

    std::string Landed(const std::string& root, const std::string& name) {
        return tmtest::WindowsPath(m_Info[root] + "/up/" + name + ".xsf");
    }
    std::string Local(const std::string& name) const { return m_Dir.File(name + ".xsf"); }
    std::string LogOf(const std::string& name) const { return tmtest::ReadFileText(m_Dir.File(name + ".log")); }

    // "http://127.0.0.1:port" -> "http://user:password@127.0.0.1:port"
    std::string WithUser(const std::string& base) {
        const size_t host = base.find("://") + 3;
        return base.substr(0, host) + m_Info["user"] + ":" + kPassword + "@" + base.substr(host);
    }

    tmtest::TempDir m_Dir;
    std::map<std::string, std::string> m_Info;
};

TEST_F(ScannerUpload, EveryKindOfAddressGetsTheLocalScanByteIdentical) {
    struct Case {
        const char* name;
        std::string folder;
        const char* root;
        const char* ca;
    } cases[] = {
        {"up-http", WithUser(m_Info["http"]) + "/up", "www", ""},
        {"up-https", WithUser(m_Info["https"]) + "/up/", "www", "ca"},
        {"up-ftp", m_Info["ftp"] + "/up", "ftproot", ""},
        {"up-ftps", m_Info["ftps"] + "/up", "ftpsroot", "ca"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunScan(c.folder, c.name, c.ca), 0u) << c.name << "\n" << LogOf(c.name);
        const auto local = tmtest::ReadFileBytes(Local(c.name));
        EXPECT_GT(local.size(), 100u) << c.name;
        EXPECT_TRUE(tmtest::ReadFileBytes(Landed(c.root, c.name)) == local) << c.name;
        const std::string log = LogOf(c.name);
        EXPECT_NE(log.find("] exit: rc = 0 (SUCCESS)\r\n"), std::string::npos) << log;
        EXPECT_EQ(log.find(kPassword), std::string::npos) << log;
    }
}

TEST_F(ScannerUpload, RefusedUploadsFailTheRun) {
    struct Case {
        const char* name;
        std::string folder;
        const char* ca;
        const char* logged;
    } cases[] = {
        {"no-user", m_Info["http"] + "/up", "", "error code 401."},
        {"forbidden", WithUser(m_Info["http"]) + "/forbidden", "", "error code 403."},
        {"broken", WithUser(m_Info["http"]) + "/broken", "", "error code 500."},
        {"other-ca", WithUser(m_Info["https"]) + "/up", "otherca",
         "Problem saving scan file to https://***:***@localhost"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunScan(c.folder, c.name, c.ca), static_cast<DWORD>(-1)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(Landed("www", c.name))) << c.name;
        const std::string log = LogOf(c.name);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_NE(log.find("Offsite scan file not saved."), std::string::npos) << log;
        EXPECT_NE(log.find("] exit: rc = -1\r\n"), std::string::npos) << log;
        EXPECT_EQ(log.find(kPassword), std::string::npos) << log;
        // The local save still happened.
        EXPECT_TRUE(std::filesystem::exists(Local(c.name))) << c.name;
    }
}

}  // namespace
