// A save path with "user:password@" in a form that is not a plain URL (quoted,
// after a blank, a share) never shows the password in the log or the scan.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/CodePage.h"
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
// (the default), else from the command line. cmdLine: the configured arguments.
void WriteConfiguration(const std::string& file, const std::string& savePath, bool local = true,
                        const std::string& defaultName = "", const std::string& cmdLine = "") {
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
    if (!cmdLine.empty())
        doc = Replace(doc, "<cfgScannerCmdLine type=\"string\"></cfgScannerCmdLine>",
                      "<cfgScannerCmdLine type=\"string\">" + cmdLine + "</cfgScannerCmdLine>");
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

// Arguments with a login that the program sends nowhere, or refuses: turned
// into paths, reported missing, named in the save lines. Neither the
// console nor the log nor the scan (where the run gets that far) shows a
// piece of the password.
TEST(SavePathCredentials, ArgumentsWithALoginNeverShowThePassword) {
    tmtest::TempDir dir;
    WriteConfiguration(dir.File("p.cxz"), "", true, "PC9");  // "-p:"
    WriteConfiguration(dir.File("o.cxz"), "");               // "-o:"
    WriteConfiguration(dir.File("c.cxz"), "", true, "PC9", "-force -t:http://td:Cft9Qz7@host/tmp/");
    const tmtest::ClosedPort closed;  // the upload fails at once
    const std::string narrowHostPort = closed.HostPort();
    const std::wstring hostPort(narrowHostPort.begin(), narrowHostPort.end());
    const struct Case {
        std::wstring args;
        const char* config;
        std::string password;  // as the program holds it
        std::string shown;     // in the console instead
    } cases[] = {
        {L"\"-r:http://scan:Rfq9 Qz7@host/dir/\"", "p", "Rfq9 Qz7", "File or path not found: http://***:***@host/dir/"},
        {L"-r:ftp://scan:Fq9#Qz7@host/dir/", "p", "Fq9#Qz7", "File or path not found: ftp://***:***@host/dir/"},
        {L"-p:htp://scan:Htq9Qz7@host/dir/", "p", "Htq9Qz7", "File or path not found: htp://***:***@host/dir/"},
        {L"-p:http:/scan:Osq9Qz7@host/dir/", "p", "Osq9Qz7", "File or path not found: http:/***:***@host/dir/"},
        {L"\"-t:\\\\scan:Tmq9 Qz7@host\\share\\tmp\"", "p", "Tmq9 Qz7",
         "File or path not found: \\\\***:***@host\\share\\tmp\\"},
        {L"\"-l:\\\\scan:Loq9 Qz7@host\\share\\scan\"", "p", "Loq9 Qz7", "File or path not found: \\\\***:***@host\\share"},
        // A temporary or local scan folder in any form of a login.
        {L"-t:http://td:QzTmpVk@files.example.com/tmp/", "p", "QzTmpVk",
         "File or path not found: http://***:***@files.example.com/tmp/"},
        {L"-t:ftp://td:Ftt9Qz7@host/tmp/", "p", "Ftt9Qz7", "File or path not found: ftp://***:***@host/tmp/"},
        {L"-t:htp://td:Htt9Qz7@host/tmp/", "p", "Htt9Qz7", "File or path not found: htp://***:***@host/tmp/"},
        {L"-t:http:/td:Ost9Qz7@host/tmp/", "p", "Ost9Qz7", "File or path not found: http:/***:***@host/tmp/"},
        {L"\"-t:http://td:Blt9 Qz7@host/tmp/\"", "p", "Blt9 Qz7", "File or path not found: http://***:***@host/tmp/"},
        {L"-t:tu:Tut9Qz7@host\\tmp", "p", "Tut9Qz7", "File or path not found: ***:***@host\\tmp\\"},
        {L"", "c", "Cft9Qz7", "File or path not found: http://***:***@host/tmp/"},  // configured
        {L"-l:lu:Lut9Qz7@host\\dir\\scan", "p", "Lut9Qz7", "File or path not found: ***:***@host\\dir"},
        // Refused: a character outside the code page, and a blank.
        {L"\"-p:ftp://scan:Req9 \x0416Qz7@host/dir\"", "p", "Req9 ?Qz7",
         "Invalid value for parameter -p: ftp://***:***@host/dir"},
        // No path: the scan's own name, never the login.
        {L"-o:http://scan:Npq9Qz7@" + hostPort, "o", "Npq9Qz7", "saving offsite scan file to http://" + closed.HostPort() + "/"},
    };
    for (const Case& c : cases) {
        const std::string base = dir.File(c.config);
        std::wstring args = L"-v -log:debug \"-cfg:" + std::filesystem::path(base + ".cxz").wstring() + L"\" ";
        if (c.args.find(L"-l:") == std::wstring::npos)
            args += L"\"-l:" + std::filesystem::path(base).wstring() + L"\" ";
        std::string console;
        const uint32_t rc = tmtest::RunScannerW(args + c.args, L"", 120000, &console);
        // A local scan folder that is no folder ends the run at once.
        if (c.args.find(L"-l:") != std::wstring::npos) EXPECT_EQ(rc, 0xFFFFFFFFu) << console;
        const std::string log = tmtest::ReadFileText(base + ".log");
        const std::string scan = tmtest::ReadGzipText(base + ".xsf");
        for (size_t begin = 0; begin < c.password.size();) {
            const size_t blank = std::min(c.password.find(' ', begin), c.password.size());
            const std::string piece = c.password.substr(begin, blank - begin);
            for (const std::string& text : {console, log, scan})
                EXPECT_EQ(text.find(piece), std::string::npos) << piece << "\n" << text;
            begin = blank + 1;
        }
        EXPECT_NE(console.find(c.shown), std::string::npos) << console;
        std::filesystem::remove(base + ".log");
        std::filesystem::remove(base + ".xsf");
    }
}

// The text of the first element name in a scan file.
std::string ElementText(const std::string& scan, const std::string& name) {
    const size_t open = scan.find("<" + name);
    if (open == std::string::npos) return {};
    const size_t begin = scan.find('>', open) + 1;
    const size_t end = scan.find("</" + name, begin);
    return end == std::string::npos ? std::string() : scan.substr(begin, end - begin);
}

// The scan's record of its command line and the configuration copy's
// configured arguments lose a login only: an option's name, a URL's
// scheme and a folder named with an at sign stay as given.
TEST(SavePathCredentials, TheScansCopiesOfTheCommandLineKeepAllButTheLogin) {
    tmtest::TempDir dir;
    const std::string folder = dir.File("@new");
    std::filesystem::create_directories(folder);
    const tmtest::ClosedPort closed;  // the upload fails at once
    const std::string url = "http://scan:" + std::string(kPassword) + "@" + closed.HostPort() + "/dir/";
    WriteConfiguration(dir.File("p.cxz"), "", true, "PC9", "-force -t:" + folder);
    const std::string base = folder + "\\scan";
    tmtest::RunScanner("-v \"-cfg:" + dir.File("p.cxz") + "\" \"-l:" + base + "\" -p:" + url);
    const std::string scan = tmtest::ReadGzipText(base + ".xsf");
    ASSERT_FALSE(scan.empty());
    EXPECT_EQ(scan.find(kPassword), std::string::npos);
    const std::string record = ElementText(scan, "hwScanCmdLine");
    EXPECT_NE(record.find("-l:" + base + " "), std::string::npos) << record;
    EXPECT_NE(record.find("-p:http://***:***@" + closed.HostPort() + "/dir/"), std::string::npos) << record;
    const std::string configured = ElementText(scan, "cfgScannerCmdLine");
    EXPECT_EQ(configured, "-force -t:" + folder);
}

// In a value that is one path ";" separates nothing: "u:;SemiF@host\tmp" is
// the user "u" with the password ";SemiF", however long the user name. The
// value is kept as given and named missing, and neither the console, the
// log and its offsite copy, nor the local and offsite scans (their records
// of the arguments and of the configured line) show a piece of the password.
TEST(SavePathCredentials, ASemicolonInOnePathIsPartOfItsPassword) {
    tmtest::TempDir dir;
    const std::string offsite = dir.File("offsite");
    std::filesystem::create_directories(offsite);
    const struct Case {
        std::string given;       // on the command line
        std::string configured;  // in cfgScannerCmdLine
        std::string shown;       // in the console instead
        bool saved;              // a run that gets as far as saving
    } cases[] = {
        {"-t:u:;SemiF@host\\tmp", "", "File or path not found: ***:***@host\\tmp\\", false},
        {"-t:scanuser:;SemiF@host\\tmp", "", "File or path not found: ***:***@host\\tmp\\", false},
        {"-r:u:;SemiF@host\\dir", "", "File or path not found: ***:***@host\\dir", true},
        {"-scripts:scanuser:;SemiF@host\\dir", "", "File or path not found: ***:***@host\\dir", true},
        {"", "-force -r:u:;SemiF@host\\dir", "File or path not found: ***:***@host\\dir", true},
    };
    int run = 0;
    for (const Case& c : cases) {
        const std::string name = "run" + std::to_string(run++);
        const std::string config = dir.File(name + ".cxz"), base = dir.File(name);
        WriteConfiguration(config, offsite + "\\" + name, true, "PC9", c.configured);
        std::filesystem::create_directories(offsite + "\\" + name);
        std::string console;
        tmtest::RunScannerW(AnsiToWide("-v -log:debug \"-cfg:" + config + "\" \"-l:" + base + "\" " + c.given), L"",
                            120000, &console);
        const std::string label = c.given + c.configured;
        std::vector<std::string> shown = {console, tmtest::ReadFileText(base + ".log")};
        std::vector<std::string> scans = {base + ".xsf"};
        for (const auto& entry : std::filesystem::directory_iterator(offsite + "\\" + name)) {
            if (entry.path().extension() == ".xsf") scans.push_back(entry.path().string());
            // The log's offsite copy.
            if (entry.path().extension() == ".log") shown.push_back(tmtest::ReadFileText(entry.path().string()));
        }
        EXPECT_EQ(shown.size(), 3u) << label;
        EXPECT_EQ(scans.size(), c.saved ? 2u : 1u) << label << "\n" << console;
        for (const std::string& scan : scans) {
            const std::string text = tmtest::ReadGzipText(scan);
            EXPECT_EQ(!text.empty(), c.saved) << label << ": " << scan;
            if (text.empty()) continue;
            shown.push_back(text);
            const std::string record = ElementText(text, "hwScanCmdLine");
            if (!c.given.empty()) EXPECT_NE(record.find("***:***@host"), std::string::npos) << label << ": " << record;
            if (!c.configured.empty())
                EXPECT_EQ(ElementText(text, "cfgScannerCmdLine"), "-force -r:***:***@host\\dir") << label;
        }
        for (const char* piece : {";Sem", "Semi", "emiF"})
            for (const std::string& text : shown) EXPECT_EQ(text.find(piece), std::string::npos) << piece << "\n" << text;
        EXPECT_NE(console.find(c.shown), std::string::npos) << label << "\n" << console;
    }
}

// A configured line of several arguments is read for logins argument by
// argument: a later argument's folder named with an at sign is neither
// read as part of a URL's login nor lost from the scan's copy of the line,
// and the scan is saved there.
TEST(SavePathCredentials, AConfiguredLineIsReadArgumentByArgument) {
    tmtest::TempDir dir;
    const std::string folder = dir.File("j.doe@corp.com");
    std::filesystem::create_directories(folder);
    const tmtest::ClosedPort closed;  // the upload fails at once
    const std::string up = closed.HostPort();
    const struct Case {
        std::string line;
        std::string copied;  // the scan's copy
    } cases[] = {
        {"-p:http://" + up + "/scans/ -l:" + folder + "\\a", "-p:http://" + up + "/scans/ -l:" + folder + "\\a"},
        {"-t:" + dir.Path().string() + " -p:http://scan:" + kPassword + "@" + up + "/s/ -l:" + folder + "\\b",
         "-t:" + dir.Path().string() + " -p:http://***:***@" + up + "/s/ -l:" + folder + "\\b"},
    };
    for (const Case& c : cases) {
        WriteConfiguration(dir.File("c.cxz"), "", true, "PC9", c.line);
        std::string console;
        tmtest::RunScannerW(L"-v -log:debug \"-cfg:" + std::filesystem::path(dir.File("c.cxz")).wstring() + L"\"", L"",
                            120000, &console);
        const std::string base = c.line.substr(c.line.rfind("-l:") + 3);
        const std::string scan = tmtest::ReadGzipText(base + ".xsf");
        ASSERT_FALSE(scan.empty()) << c.line << "\n" << console;
        EXPECT_EQ(ElementText(scan, "cfgScannerCmdLine"), c.copied);
        const std::string log = tmtest::ReadFileText(base + ".log");
        for (const std::string& text : {console, log, scan}) EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
        // No line shows a login made of a folder's name.
        EXPECT_EQ(log.find("***:***@corp.com"), std::string::npos) << log;
        EXPECT_NE(log.find(folder), std::string::npos) << log;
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
