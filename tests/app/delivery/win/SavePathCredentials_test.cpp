// A save path with "user:password@" in a form that is not a plain URL (quoted,
// after a blank, a share) never shows the password in the log or the scan.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <string>

#include "support/TestSupport.h"

namespace {

const char kPassword[] = "Pw0rdQz";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The shipped configuration, saving locally and offsite to savePath (or
// offsite only), the offsite file name from the command line.
// With a default scan file name the asset number comes from the asset field
// (the default), else from the command line.
void WriteConfiguration(const std::string& file, const std::string& savePath, bool local = true,
                        const std::string& defaultName = "") {
    std::string doc = tmtest::ReadFileText(std::string(TM_SOURCE_DIR) + "/scanner/app/data/default-config.xml");
    // The first byte gains "Save Offsite" (0x10) and may lose "Save Local" (0x08).
    doc = Replace(doc, "value=\"0x6A410080\"", local ? "value=\"0x7A410080\"" : "value=\"0x72410080\"");
    doc = Replace(doc, "<cfgPCSavePath type=\"string\"></cfgPCSavePath>",
                  "<cfgPCSavePath type=\"string\">" + savePath + "</cfgPCSavePath>");
    if (defaultName.empty())
        doc = Replace(doc, "<cfgAssetNumberSource type=\"enum\" value=\"0\"", "<cfgAssetNumberSource type=\"enum\" value=\"1\"");
    else
        doc = Replace(doc, "<cfgDefaultScanFileName type=\"string\"></cfgDefaultScanFileName>",
                      "<cfgDefaultScanFileName type=\"string\">" + defaultName + "</cfgDefaultScanFileName>");
    gzFile f = gzopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    gzwrite(f, doc.data(), static_cast<unsigned>(doc.size()));
    gzclose(f);
}

TEST(SavePathCredentials, MaskedInTheLogAndTheScanWhateverTheForm) {
    const std::string secret = std::string("scan:") + kPassword + "@";
    const tmtest::ClosedPort closed;  // the uploads fail at once
    const std::string up = closed.HostPort() + "/up/";
    const struct Case {
        std::string savePath;
        std::string masked;  // what the log shows instead
    } cases[] = {
        {"\"http://" + secret + up + "\"", "http://***:***@" + up + "PC9.xsf"},
        {"  http://" + secret + up, "http://***:***@" + up + "PC9.xsf"},
        {"\\\\" + secret + "127.0.0.1\\share", "\\\\***:***@127.0.0.1\\share\\PC9.xsf"},
    };
    for (const Case& c : cases) {
        tmtest::TempDir dir;
        WriteConfiguration(dir.File("save.cxz"), c.savePath);
        const std::string base = dir.File("scan");
        tmtest::RunScanner("-v -log:debug \"-cfg:" + dir.File("save.cxz") + "\" \"-l:" + base + "\" -o:PC9.xsf");
        const std::string log = tmtest::ReadFileText(base + ".log");
        const std::string scan = tmtest::ReadGzipText(base + ".xsf");
        ASSERT_FALSE(scan.empty()) << c.savePath;
        EXPECT_EQ(log.find(kPassword), std::string::npos) << log;
        EXPECT_EQ(scan.find(kPassword), std::string::npos) << c.savePath;
        // A quoted URL, or one after a blank, is sent as a URL.
        EXPECT_NE(log.find(c.masked), std::string::npos) << log;
    }
}

// Passwords that hold what ends a URL's host, or a blank, or a save path in
// the long-path form of a share: every line and every copy in the scan.
TEST(SavePathCredentials, PasswordsOfAnyCharactersNeverShow) {
    const tmtest::ClosedPort closed;
    const std::string up = closed.HostPort() + "/up/";
    const struct Case {
        std::string savePath;
        std::string args;
        std::string password;
        std::string masked;  // a line of the log that shows the destination
    } cases[] = {
        {"http://scan:P#w?0/r dQz@" + up, "-o:PC9.xsf", "P#w?0/r dQz", "http://***:***@" + up + "PC9.xsf"},
        {"\\\\?\\UNC\\scan:Pw0rdQz@127.0.0.1\\share", "-o:PC9.xsf", "Pw0rdQz",
         "\\\\?\\UNC\\***:***@127.0.0.1\\share\\PC9.xsf"},
        // The login in "-o:" itself, with a raw "#": the command line's copy.
        {"", "-o:http://scan:Pw#0rdQz@" + up + "PC9.xsf", "Pw#0rdQz", "http://" + up + "PC9.xsf"},
    };
    for (const Case& c : cases) {
        tmtest::TempDir dir;
        WriteConfiguration(dir.File("save.cxz"), c.savePath);
        const std::string base = dir.File("scan");
        tmtest::RunScanner("-v -log:debug \"-cfg:" + dir.File("save.cxz") + "\" \"-l:" + base + "\" \"" + c.args + "\"");
        const std::string log = tmtest::ReadFileText(base + ".log");
        const std::string scan = tmtest::ReadGzipText(base + ".xsf");
        ASSERT_FALSE(scan.empty()) << c.savePath << c.args;
        // Nor a piece of it where a blank cut the destination.
        for (size_t begin = 0; begin < c.password.size();) {
            const size_t blank = std::min(c.password.find(' ', begin), c.password.size());
            const std::string piece = c.password.substr(begin, blank - begin);
            EXPECT_EQ(log.find(piece), std::string::npos) << piece << "\n" << log;
            EXPECT_EQ(scan.find(piece), std::string::npos) << piece << " " << c.savePath << c.args;
            begin = blank + 1;
        }
        EXPECT_NE(log.find(c.masked), std::string::npos) << log;
    }
}

// The schedule's age check of an offsite-only run with the default scan
// file name names the offsite file.
TEST(SavePathCredentials, TheScheduleLineHidesTheLogin) {
    tmtest::TempDir dir;
    const tmtest::ClosedPort closed;
    const std::string up = closed.HostPort() + "/up/";
    WriteConfiguration(dir.File("save.cxz"), std::string("http://scan:") + kPassword + "@" + up, false, "PC9");
    const std::string base = dir.File("scan");
    tmtest::RunScanner("-scandays:3 -log:debug \"-cfg:" + dir.File("save.cxz") + "\" \"-l:" + base + "\"");
    const std::string log = tmtest::ReadFileText(base + ".log");
    EXPECT_NE(log.find("Checking the age of scan file http://***:***@" + up), std::string::npos) << log;
    EXPECT_EQ(log.find(kPassword), std::string::npos) << log;
}

}  // namespace
