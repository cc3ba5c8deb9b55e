// A save path with "user:password@" in a form that is not a plain URL (quoted,
// after a blank, a share) never shows the password in the log or the scan.
#include <gtest/gtest.h>

#include <zlib.h>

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

// The shipped configuration, saving locally and offsite to savePath, the
// offsite file name from the command line; nothing listens on port 1.
void WriteConfiguration(const std::string& file, const std::string& savePath) {
    std::string doc = tmtest::ReadFileText(std::string(TM_SOURCE_DIR) + "/scanner/app/data/default-config.xml");
    doc = Replace(doc, "value=\"0x6A410080\"", "value=\"0x7A410080\"");  // the first byte gains "Save Offsite"
    doc = Replace(doc, "<cfgPCSavePath type=\"string\"></cfgPCSavePath>",
                  "<cfgPCSavePath type=\"string\">" + savePath + "</cfgPCSavePath>");
    doc = Replace(doc, "<cfgAssetNumberSource type=\"enum\" value=\"0\"", "<cfgAssetNumberSource type=\"enum\" value=\"1\"");
    gzFile f = gzopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    gzwrite(f, doc.data(), static_cast<unsigned>(doc.size()));
    gzclose(f);
}

TEST(SavePathCredentials, MaskedInTheLogAndTheScanWhateverTheForm) {
    const std::string secret = std::string("scan:") + kPassword + "@";
    const struct Case {
        std::string savePath;
        std::string masked;  // what the log shows instead
    } cases[] = {
        {"\"http://" + secret + "127.0.0.1:1/up/\"", "http://***:***@127.0.0.1:1/up/PC9.xsf"},
        {"  http://" + secret + "127.0.0.1:1/up/", "http://***:***@127.0.0.1:1/up/PC9.xsf"},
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

}  // namespace
