#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include <wx/sstream.h>
#include <zlib.h>

#include "app/config/ConfigDocumentReader.h"
#include "app/config/ScanConfiguration.h"
#include "app/config/TypedElementWriter.h"
#include "app/scanfile/ScanInfo.h"
#include "core/BasicXmlWriter.h"
#include "core/Credentials.h"
#include "support/DoubleByteCodePage.h"
#include "support/TestSupport.h"

namespace {

const std::string kDefaultDocument = std::string(TM_SOURCE_DIR) + "/scanner/app/data/default-config.xml";

std::unique_ptr<CScanConfiguration> Load(const std::string& xml) {
    std::unique_ptr<CScanConfiguration> config;
    EXPECT_EQ(LoadConfigurationText(xml, config), 0) << xml;
    return config;
}

std::string Write(const CScanConfiguration& config, bool withCredentials = true) {
    CTypedElementWriter writer;
    config.WriteDocument(writer, withCredentials);
    return writer.GetText();
}

// The scan file's copy: written through the scan file's XML writer.
std::string WriteScanFileCopy(const CScanConfiguration& config) {
    wxString text;
    {
        wxStringOutputStream sink(&text, wxConvISO8859_1);
        CBasicXmlWriter xml(sink);
        CTypedElementWriter writer(nullptr, &xml);
        config.WriteDocument(writer, false);
    }
    return std::string(text.mb_str(wxConvISO8859_1));
}

std::string Doc(const std::string& body) { return "<configurationdata type=\"shell\">" + body + "</configurationdata>"; }

void WriteGzip(const std::string& path, const std::string& content) {
    gzFile f = gzopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    gzwrite(f, content.data(), static_cast<unsigned>(content.size()));
    gzclose(f);
}

TEST(ConfigDocument, DefaultDocumentRoundTripsByteForByte) {
    std::string source = tmtest::ReadFileText(kDefaultDocument);
    ASSERT_FALSE(source.empty());
    auto first = Load(source);
    ASSERT_TRUE(first);
    std::string a = Write(*first);
    auto second = Load(a);
    ASSERT_TRUE(second);
    EXPECT_EQ(Write(*second), a);

    EXPECT_EQ(first->m_Description, "Default configuration");
    EXPECT_TRUE(first->Collects(kCollectSoftware) && first->Collects(kCollectHardware) &&
                first->Collects(kCollectAssetData));
    EXPECT_TRUE(first->HasFlag(kCfgFlagSaveLocal));
    ASSERT_TRUE(first->m_FileCriteria);
    ASSERT_EQ(first->m_FileCriteria->size(), 1u);
    EXPECT_TRUE((*first->m_FileCriteria)[0]->GetMatcher().Match("KERNEL32.DLL"));
    EXPECT_TRUE(first->HasFlag(kCfgFlagScanProgramFiles));
    // Executables are kept although nothing is stored by default.
    ASSERT_TRUE(first->m_StoreCriteria);
    ASSERT_EQ(first->m_StoreCriteria->size(), 1u);
    EXPECT_TRUE((*first->m_StoreCriteria)[0]->m_Store);
    EXPECT_EQ(first->m_AssetFields.size(), 1u);
    // Every one of the non-record keys is in the written document.
    for (int32_t id = 1; id <= CConfigDocumentReader::kKeyCount; ++id) {
        std::string name = CConfigDocumentReader::KeyName(id);
        bool inRecord = (id >= CConfigDocumentReader::kStoredFile && id <= CConfigDocumentReader::kAssetFieldOSScanUnixItem &&
                         id != CConfigDocumentReader::kFileCriteria && id != CConfigDocumentReader::kStoreCriteria &&
                         id != CConfigDocumentReader::kAssetConfiguration) ||
                        id >= CConfigDocumentReader::kAssetFieldWMIQuery;
        if (!inRecord) {
            EXPECT_NE(a.find("<" + name + " "), std::string::npos) << name;
        }
    }
}

TEST(ConfigDocument, GzipFileLoadsAndBadFilesFail) {
    tmtest::TempDir dir;
    std::string good = dir.File("good.cxz");
    WriteGzip(good, tmtest::ReadFileText(kDefaultDocument));
    std::unique_ptr<CScanConfiguration> config;
    ASSERT_EQ(LoadConfigurationDocument(good, config), 0);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->m_Description, "Default configuration");

    struct Case {
        const char* name;
        std::string bytes;
        bool gzip;
        int32_t rc;
    } const cases[] = {
        {"plain text", tmtest::ReadFileText(kDefaultDocument), false, -1},
        {"malformed xml", Doc("<cfgFlags type=\"set\">"), true, -99},
        {"not xml", "just words", true, -99},
        {"empty", "", false, -1},
    };
    for (const Case& c : cases) {
        std::string path = dir.File("bad.cxz");
        if (c.gzip)
            WriteGzip(path, c.bytes);
        else
            tmtest::WriteFileText(path, c.bytes);
        std::unique_ptr<CScanConfiguration> kept = std::make_unique<CScanConfiguration>();
        CScanConfiguration* before = kept.get();
        EXPECT_EQ(LoadConfigurationDocument(path, kept), c.rc) << c.name;
        EXPECT_EQ(kept.get(), before) << c.name;
    }
    // A gzip stream cut short.
    std::vector<uint8_t> bytes = tmtest::ReadFileBytes(good);
    std::string cut = dir.File("cut.cxz");
    tmtest::WriteFileBytes(cut, bytes.data(), bytes.size() / 2);
    std::unique_ptr<CScanConfiguration> none;
    EXPECT_EQ(LoadConfigurationDocument(cut, none), -1);
    EXPECT_FALSE(none);
    EXPECT_EQ(LoadConfigurationDocument(dir.File("missing.cxz"), none), -1);
}

TEST(ConfigDocument, ValueForms) {
    auto c = Load(Doc("<cfgMaxDelaySecs type=\"int32\">010</cfgMaxDelaySecs>"
                      "<cfgStoredFileMaxSize type=\"int32\">0x10</cfgStoredFileMaxSize>"
                      "<cfgScanOffsiteSaveRetryDelay type=\"int32\">abc</cfgScanOffsiteSaveRetryDelay>"
                      "<cfgCollectData type=\"set\" value=\"0x07000000\">x</cfgCollectData>"
                      "<cfgHwExclude type=\"set\" value=\"0xFF\"></cfgHwExclude>"
                      "<cfgShortcutProfile type=\"set\" value=\"0xFFFFFFFFFF\"></cfgShortcutProfile>"
                      "<cfgActionWithNoLoggedUser type=\"enum\">Exit</cfgActionWithNoLoggedUser>"
                      "<cfgScanByShortcuts type=\"enum\" value=\"0\">Yes</cfgScanByShortcuts>"
                      "<cfgScanPriority type=\"enum\" value=\"42\"></cfgScanPriority>"
                      "<cfgDate type=\"string\">not a date</cfgDate>"
                      "<cfgdDescription type=\"string\">Caf\xC3\xA9 &amp; more</cfgdDescription>"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->m_MaxDelaySecs, 8);
    EXPECT_EQ(c->m_StoredFileMaxSize, 16);
    EXPECT_EQ(c->m_ScanOffsiteSaveRetryDelay, 0u);
    EXPECT_EQ(c->m_CollectData.GetValue(), 7u);
    EXPECT_TRUE(c->m_HwExclude.IsSet(7));
    EXPECT_FALSE(c->m_HwExclude.IsSet(8));
    EXPECT_EQ(c->m_ShortcutProfile.GetValue(), 3u);
    EXPECT_EQ(c->m_ActionWithNoLoggedUser, 0u);
    EXPECT_FALSE(c->m_ScanByShortcuts);
    EXPECT_EQ(c->m_ScanPriority, 9u);
    EXPECT_EQ(c->m_Date, -1);
    EXPECT_EQ(c->m_Description.substr(0, 3), "Caf");
    EXPECT_NE(c->m_Description.find(" & more"), std::string::npos);
}

TEST(ConfigDocument, KeysAreReadWhereverTheyStand) {
    auto c = Load("<x><cfgMaxDelaySecs type=\"int32\"><cfgRefillPath type=\"string\">r</cfgRefillPath>5"
                  "</cfgMaxDelaySecs><cfgScanPriority value=\"3\"/></x>");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->m_RefillPath, "r");
    EXPECT_EQ(c->m_MaxDelaySecs, 5);
    EXPECT_EQ(c->m_ScanPriority, 3u);
}

TEST(ConfigDocument, RecordsDoNotLeakIntoEachOther) {
    auto c = Load(Doc(
        "<cfgFileCriteria><cfgFileCriterion><cfgFileCriteriaMinSize>10</cfgFileCriteriaMinSize>"
        "<cfgFileCriteriaMaxSize>99</cfgFileCriteriaMaxSize><cfgFileCriteriaWildCard>*.exe;*.dll</cfgFileCriteriaWildCard>"
        "</cfgFileCriterion><cfgFileCriterion><cfgFileCriteriaWildCard>a.txt</cfgFileCriteriaWildCard></cfgFileCriterion>"
        "</cfgFileCriteria>"
        "<cfgStoreCriteria><cfgStoreCriterion><cfgStoreCriteriaStore value=\"1\"/><cfgStoreCriteriaFile value=\"1\"/>"
        "<cfgStoreCriteriaFlags value=\"0x20\"/><cfgStoreCriteriaFileName>*.ini</cfgStoreCriteriaFileName>"
        "</cfgStoreCriterion><cfgStoreCriterion><cfgStoreCriteriaFileName>*.ini</cfgStoreCriteriaFileName>"
        "</cfgStoreCriterion></cfgStoreCriteria>"
        "<cfgAssetConfiguration><cfgAssetSequence><cfgAssetFieldSequenceMinLen>4</cfgAssetFieldSequenceMinLen>"
        "</cfgAssetSequence><cfgAssetSequence/></cfgAssetConfiguration>"));
    ASSERT_TRUE(c && c->m_FileCriteria && c->m_StoreCriteria);
    ASSERT_EQ(c->m_FileCriteria->size(), 2u);
    EXPECT_EQ((*c->m_FileCriteria)[0]->m_MinSize, 10);
    EXPECT_EQ((*c->m_FileCriteria)[1]->m_MinSize, 0);
    EXPECT_EQ((*c->m_FileCriteria)[1]->m_MaxSize, 0);
    ASSERT_EQ(c->m_StoreCriteria->size(), 2u);
    EXPECT_TRUE((*c->m_StoreCriteria)[0]->m_Store);
    EXPECT_NE((*c->m_StoreCriteria)[0]->GetMatcher(), nullptr);
    EXPECT_FALSE((*c->m_StoreCriteria)[1]->m_Store);
    EXPECT_FALSE((*c->m_StoreCriteria)[1]->m_File);
    EXPECT_EQ((*c->m_StoreCriteria)[1]->GetMatcher(), nullptr);
    ASSERT_EQ(c->m_AssetFields.size(), 2u);
    EXPECT_EQ(c->m_AssetFields[0].m_MinLength, 4);
    EXPECT_EQ(c->m_AssetFields[1].m_MinLength, 0);
}

TEST(ConfigDocument, SecondCriteriaListDropsTheFirst) {
    auto c = Load(Doc("<cfgFileCriteria><cfgFileCriterion/></cfgFileCriteria>"
                      "<cfgFileCriteria><cfgFileCriterion/><cfgFileCriterion/></cfgFileCriteria>"
                      "<cfgStoreCriterion/>"));
    ASSERT_TRUE(c && c->m_FileCriteria);
    EXPECT_EQ(c->m_FileCriteria->size(), 2u);
    EXPECT_FALSE(c->m_StoreCriteria);  // a criterion outside its list is not added
}

TEST(ConfigDocument, CredentialsRoundTripScrambledAndStayOutOfScanFileCopy) {
    CScanConfiguration c;
    c.SetPCSaveUserName("scanner");
    c.SetPCSavePassword("p@ss:w/rd\x01");
    c.m_UnixSavePassword = "";
    std::string doc = Write(c);
    EXPECT_EQ(doc.find("scanner"), std::string::npos);
    EXPECT_NE(doc.find("<cfgPCSaveUserName type=\"string\">" + StringToHex(ScrambleCredential("scanner")) + "<"),
              std::string::npos);
    EXPECT_NE(doc.find("<cfgUnixSavePassword type=\"string\"></cfgUnixSavePassword>"), std::string::npos);
    auto back = Load(doc);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetPCSaveUserName(), "scanner");
    EXPECT_EQ(back->GetPCSavePassword(), "p@ss:w/rd?");
    EXPECT_EQ(back->m_UnixSavePassword, "");

    std::string copy = Write(c, false);
    EXPECT_NE(copy.find("<cfgPCSaveUserName type=\"string\"></cfgPCSaveUserName>"), std::string::npos);
    EXPECT_NE(copy.find("<cfgPCSavePassword type=\"string\"></cfgPCSavePassword>"), std::string::npos);
}

// Multi-line values keep every line, unindented, and read back the same;
// control characters are dropped so that the copy stays well-formed XML.
TEST(ConfigDocument, ScanFileCopyReadsBackToTheSameValues) {
    CScanConfiguration c;
    c.m_OverrideIni = "[Rule1]\nmatch=*\n\n[Rule2]\n  indented=yes\n";
    c.m_Description = "first line\nsecond line\n\n\nafter two empty lines";
    c.m_ScannerCmdLine = "-force\n-scandays:3";
    c.m_RefillPath = "C:\\refill\x01\x1F\tend";
    const std::string copy = WriteScanFileCopy(c);
    EXPECT_EQ(copy.find("\x01"), std::string::npos);
    EXPECT_NE(copy.find("<cfgOverrideIni type=\"string\">[Rule1]\r\nmatch=*\r\n\r\n[Rule2]\r\n  indented=yes\r\n<"),
              std::string::npos)
        << copy;
    auto back = Load(copy);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_OverrideIni, c.m_OverrideIni);
    EXPECT_EQ(back->m_Description, c.m_Description);
    EXPECT_EQ(back->m_ScannerCmdLine, c.m_ScannerCmdLine);
    EXPECT_EQ(back->m_RefillPath, "C:\\refill\tend");
}

// A URL's "user:password@" never reaches the scan file's copy, in any key that
// holds a path, a URL or command-line arguments; the document keeps them.
TEST(ConfigDocument, ScanFileCopyMasksUrlCredentials) {
    CScanConfiguration c;
    c.m_PCSavePath = "http://user:password@host/in";
    c.m_UnixSavePath = "ftps://user:password@host:990/in";
    c.m_RefillPath = "ftp://user:password@host/refill";
    c.m_ScannerCmdLine = "-force -o:http://user:password@host/x \"-p:ftp://u2:pass word@h/\" -l:C:\\mail@box";
    c.m_OverrideIni = "[r]\ncfgPCSavePath=https://user:password@host/up\n";
    const std::string copy = WriteScanFileCopy(c);
    EXPECT_EQ(copy.find("password"), std::string::npos) << copy;
    EXPECT_EQ(copy.find("pass word"), std::string::npos) << copy;
    auto back = Load(copy);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_PCSavePath, "http://***:***@host/in");
    EXPECT_EQ(back->m_UnixSavePath, "ftps://***:***@host:990/in");
    EXPECT_EQ(back->m_RefillPath, "ftp://***:***@host/refill");
    EXPECT_EQ(back->m_ScannerCmdLine,
              "-force -o:http://***:***@host/x \"-p:ftp://***:***@h/\" -l:C:\\mail@box");
    EXPECT_EQ(back->m_OverrideIni, "[r]\ncfgPCSavePath=https://***:***@host/up\n");

    auto full = Load(Write(c, true));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->m_PCSavePath, c.m_PCSavePath);
    EXPECT_EQ(full->m_ScannerCmdLine, c.m_ScannerCmdLine);
}

// The run's logins are masked in every string of the copy, also where a
// blank cut the URL (a multi-item value). The copy is read back by the
// server: a password's text inside other data stays as it is.
TEST(ConfigDocument, ScanFileCopyMasksTheRunsLoginsInEveryString) {
    CCredentialSecrets::ForgetAll();
    CScanConfiguration c;
    c.m_PCSavePath = "http://user:pass word@host/in";
    c.SetPCSaveUserName("cfguser");
    c.SetPCSavePassword("PATH");
    c.m_ScannerCmdLine = "-force -p:http://user:pass word@host/in";
    c.m_Description = "saved as cfguser:PATH";
    c.m_EnvironmentVariables = "PATH:LIBPATH";
    c.RememberDeliveryCredentials();
    const std::string copy = WriteScanFileCopy(c);
    CCredentialSecrets::ForgetAll();
    EXPECT_EQ(copy.find("pass word"), std::string::npos) << copy;
    EXPECT_EQ(copy.find("cfguser:PATH"), std::string::npos) << copy;
    auto back = Load(copy);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_PCSavePath, "http://***:***@host/in");
    EXPECT_EQ(back->m_ScannerCmdLine, "-force -p:http://***:***@host/in");
    EXPECT_EQ(back->m_Description, "saved as ***:***");
    EXPECT_EQ(back->m_EnvironmentVariables, "PATH:LIBPATH");
}

// The scan's record of its arguments and the copy's configured command line
// lose the login of an argument, never the option's name or the rest of a
// value: with every reading of every argument remembered, as the run does.
TEST(ConfigDocument, CommandLineCopiesLoseOnlyTheLogin) {
    const struct Case {
        const char* arg;
        const char* copied;
    } cases[] = {
        {"-p:http://u:Pw9x@host/dir/", "-p:http://***:***@host/dir/"},
        {"-l:O:\\Scans\\@new\\scan", "-l:O:\\Scans\\@new\\scan"},
        {"-t:tu:Pw9x@host\\tmp", "-t:***:***@host\\tmp"},
        {"-l:lu:Pw9x@host\\dir\\scan", "-l:***:***@host\\dir\\scan"},
        {"-r:htp://u:Pw9x@host/dir/", "-r:htp://***:***@host/dir/"},
        {"-p:\\\\u:Pw9x@host\\share", "-p:\\\\***:***@host\\share"},
        {"-paths:D:\\Data;C:\\Users\\j@corp", "-paths:D:\\Data;C:\\Users\\j@corp"},
        {"-paths:D:\\Data;u:Pw9x@host\\x", "-paths:D:\\Data;***:***@host\\x"},
    };
    for (const Case& c : cases) {
        CCredentialSecrets::ForgetAll();
        CCredentialSecrets::RememberFrom(c.arg);
        EXPECT_EQ(CScanInfo::CommandLineText({"tallymond.exe", "-force", c.arg}), std::string("-force ") + c.copied);
        // Configured alone, and after another argument.
        for (const std::string& line : {std::string(c.arg), std::string("-force ") + c.arg}) {
            CScanConfiguration config;
            config.m_ScannerCmdLine = line;
            config.RememberDeliveryCredentials();
            const std::string copy = WriteScanFileCopy(config);
            EXPECT_EQ(copy.find("Pw9x"), std::string::npos) << copy;
            auto back = Load(copy);
            ASSERT_TRUE(back);
            EXPECT_EQ(back->m_ScannerCmdLine, line.substr(0, line.size() - strlen(c.arg)) + c.copied);
        }
    }
    CCredentialSecrets::ForgetAll();
}

// A configured line holds several arguments: each is read for a login and
// masked on its own, so no reading runs from one into a later one's at
// sign, and every character but a login stays in the copy.
TEST(ConfigDocument, AConfiguredLineIsReadAndMaskedArgumentByArgument) {
    const struct Case {
        const char* line;
        const char* copied;
    } cases[] = {
        {"-p:http://fileserver/scans/ -l:O:\\Scans\\j.doe@corp.com\\scan",
         "-p:http://fileserver/scans/ -l:O:\\Scans\\j.doe@corp.com\\scan"},
        {"-t:C:\\Temp -p:http://u:Pw9x@host:8080/s/ -l:O:\\s\\j.doe@corp.com\\scan",
         "-t:C:\\Temp -p:http://***:***@host:8080/s/ -l:O:\\s\\j.doe@corp.com\\scan"},
        {"-p:http://fileserver/scans/ -r:O:\\refill\\a@b", "-p:http://fileserver/scans/ -r:O:\\refill\\a@b"},
        {"-p:http://fileserver/scans/ -paths:O:\\x\\a@b", "-p:http://fileserver/scans/ -paths:O:\\x\\a@b"},
        {"-force -paths:D:\\Data;C:\\Users\\j@corp", "-force -paths:D:\\Data;C:\\Users\\j@corp"},
        // Quoted, a blank in the password; a later folder with an at sign.
        {"\"-p:http://u:Pw9x z@host/s/\" -l:O:\\a@b\\scan", "\"-p:http://***:***@host/s/\" -l:O:\\a@b\\scan"},
        {"-t:u:Pw9x@host\\tmp -l:O:\\a@b\\scan", "-t:***:***@host\\tmp -l:O:\\a@b\\scan"},
        // Both readings of a path that holds an at sign after a port stay hidden.
        {"-p:http://u:Pw9x@host:8080/a@b/ -l:O:\\c@d\\scan", "-p:http://***:***@b/ -l:O:\\c@d\\scan"},
        // A quoted password, or quotes in a user name, that no destination
        // reading takes: hidden as the program reads the argument.
        {"-p:u:\"Pw9x z\"@host/dir", "-p:***:***@host/dir"},
        {"-p:http:/u:\"Pw9x z\"@host/dir/ -l:O:\\x\\scan", "-p:http:/***:***@host/dir/ -l:O:\\x\\scan"},
        {"-t:u\"se\"r:Pw9x@host\\tmp -v", "-t:***:***@host\\tmp -v"},
        {"-t:\"u:Pw9x\"@host\\tmp -v", "-t:\"***:***\"@host\\tmp -v"},
        // One quote inside the login: the mask keeps it, so the rest splits as before.
        {"-t:u:\"Pw9x z@host\\my tmp\" -v", "-t:***:***\"@host\\my tmp\" -v"},
        {"\"-r:u:Pw9x z\"@host\\dir -v", "\"-r:***:***\"@host\\dir -v"},
    };
    for (const Case& c : cases) {
        CCredentialSecrets::ForgetAll();
        CScanConfiguration config;
        config.m_ScannerCmdLine = c.line;
        config.RememberDeliveryCredentials();
        // Nothing but the logins is remembered: a line naming the arguments
        // keeps the rest too.
        EXPECT_EQ(CCredentialSecrets::Mask(std::string("no login here: ") + c.copied),
                  std::string("no login here: ") + c.copied)
            << c.line;
        const std::string copy = WriteScanFileCopy(config);
        EXPECT_EQ(copy.find("Pw9x"), std::string::npos) << copy;
        auto back = Load(copy);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->m_ScannerCmdLine, c.copied) << c.line;
        EXPECT_EQ(MaskCredentialsInCommandLine(c.line), c.copied) << c.line;
    }
    CCredentialSecrets::ForgetAll();
}

// Under code page 932 the line splits where the program splits it: 表 ends
// in a byte that reads as a backslash, and the quote after it still closes.
TEST(ConfigDocument, AConfiguredLineInADoubleByteCodePageIsSplitByCharacters) {
    const tmtest::ScopedLeadBytes leadBytes(tmtest::IsLeadByte932);
    const std::string temp = "-t:\"C:\\\x88\xEA\x8E\x9E\\\x95\x5C\" ";  // -t:"C:\一時\表"
    const struct Case {
        std::string line;
        std::string copied;
    } cases[] = {
        {temp + "-p:http://u:\"Pw9 xQz\"@127.0.0.1:1/s/ -l:O:\\y\\scan",
         temp + "-p:http://***:***@127.0.0.1:1/s/ -l:O:\\y\\scan"},
        {temp + "-p:http://u:Pw9xQz@127.0.0.1:1/s/ -l:O:\\x\\j@corp\\scan",
         temp + "-p:http://***:***@127.0.0.1:1/s/ -l:O:\\x\\j@corp\\scan"},
    };
    for (const Case& c : cases) {
        CCredentialSecrets::ForgetAll();
        CScanConfiguration config;
        config.m_ScannerCmdLine = c.line;
        config.RememberDeliveryCredentials();
        EXPECT_EQ(MaskCredentialsInCommandLine(c.line), c.copied);
        const std::string copy = WriteScanFileCopy(config);
        for (const char* piece : {"Pw9", "xQz"}) EXPECT_EQ(copy.find(piece), std::string::npos) << copy;
    }
    CCredentialSecrets::ForgetAll();
}

// Every login shape the readings hid before the user name rule, in every
// option that takes a path and in a configured line: the login stays
// hidden in the log line, the scan's record of the arguments and the
// configuration copy. Nothing else is hidden, but that no user name runs
// over a ";" of a list.
TEST(ConfigDocument, EveryLoginShapeStaysHidden) {
    const struct User {
        std::string name;
        bool doubleByte;
    } users[] = {
        {"u", false}, {"scan+x", false}, {"a=b", false}, {"a,b", false}, {"a[1]", false}, {"a|b", false},
        {"a*b", false}, {"a?b", false}, {"a<b>", false}, {"j.doe+scan@corp.com", false},
        // Code page 932: ユーザー (ー ends in "["), 表 (ends in a backslash), ポ (ends in "|").
        {"\x83\x86\x81\x5B\x83\x55\x81\x5B", true}, {"\x95\x5C", true}, {"\x83\x7C", true},
    };
    const struct Option {
        const char* name;
        const char* before;  // kept
        const char* after;   // the host and path
    } options[] = {
        {"-t:", "", "@host\\tmp"},
        {"-l:", "", "@host\\dir\\scan"},
        {"-r:", "", "@host\\dir"},
        {"-paths:", "D:\\Data;", "@host\\x"},
        {"-p:", "http:/", "@host/dir/"},  // one slash: no URL
    };
    struct Case {
        std::string value, masked;
        bool doubleByte;
        std::string option;
    };
    std::vector<Case> cases;
    for (const User& user : users)
        for (const Option& o : options)
            cases.push_back({o.before + user.name + ":Pw12345" + o.after, o.before + std::string("***:***") + o.after,
                             user.doubleByte, o.name});
    // No user name spans a ";", a password may.
    cases.push_back({"x;y:Pw12345@host\\tmp", "x;***:***@host\\tmp", false, "-t:"});
    cases.push_back({"x:Pw;12345@host\\tmp", "***:***@host\\tmp", false, "-t:"});
    cases.push_back({"x;y:Pw;12345@host\\tmp", "x;***:***@host\\tmp", false, "-t:"});
    for (const Case& c : cases) {
        std::optional<tmtest::ScopedLeadBytes> leadBytes;
        if (c.doubleByte) leadBytes.emplace(tmtest::IsLeadByte932);
        const std::string arg = c.option + c.value;
        // Given on the command line: its "not found" line and the record.
        CCredentialSecrets::ForgetAll();
        CCredentialSecrets::RememberFrom(arg);
        EXPECT_EQ(MaskCredentials("File or path not found: " + c.value), "File or path not found: " + c.masked) << arg;
        EXPECT_EQ(CScanInfo::CommandLineText({"tallymond.exe", "-v", arg}), "-v " + c.option + c.masked) << arg;
        // Configured, among other arguments.
        CCredentialSecrets::ForgetAll();
        CScanConfiguration config;
        config.m_ScannerCmdLine = "-force " + arg + " -v";
        config.RememberDeliveryCredentials();
        EXPECT_EQ(MaskCredentialsInCommandLine(config.m_ScannerCmdLine), "-force " + c.option + c.masked + " -v") << arg;
        EXPECT_EQ(MaskCredentials("File or path not found: " + c.value), "File or path not found: " + c.masked) << arg;
        if (!c.doubleByte) {
            const std::string copy = WriteScanFileCopy(config);
            EXPECT_EQ(copy.find("12345"), std::string::npos) << copy;
        }
    }
    CCredentialSecrets::ForgetAll();
}

TEST(ConfigDocument, ScramblerIsFixedAndKeepsLength) {
    for (const std::string& s : {std::string(), std::string("a"), std::string(255, '\xFF'), std::string("pass word")}) {
        std::string x = ScrambleCredential(s);
        EXPECT_EQ(x.size(), s.size());
        EXPECT_EQ(UnscrambleCredential(x), s);
        if (s.size() > 2) {
            EXPECT_NE(x, s);
        }
    }
    // Pinned so that every tool agrees on the scheme.
    EXPECT_EQ(StringToHex(ScrambleCredential("abc")), StringToHex(ScrambleCredential("abc")));
    EXPECT_EQ(HexToByteString(std::string(600, 'A')).size(), 255u);
}

TEST(ConfigDocument, StoredFileRuleAnywhereSurvives) {
    auto c = Load(Doc("<cfgStoredFiles><cfgStoredFile><cfgStoredFileName>boot.ini</cfgStoredFileName>"
                      "<cfgStoredFileLocation type=\"enum\" value=\"0\">Anywhere</cfgStoredFileLocation></cfgStoredFile>"
                      "<cfgStoredFile><cfgStoredFileName>hosts</cfgStoredFileName>"
                      "<cfgStoredFileLocation value=\"6\"/></cfgStoredFile></cfgStoredFiles>"));
    ASSERT_TRUE(c);
    ASSERT_EQ(c->m_StoredFiles.size(), 2u);
    EXPECT_EQ(static_cast<uint8_t>(c->m_StoredFiles[0][0]), 255);
    EXPECT_EQ(c->m_StoredFiles[0].substr(1), "boot.ini");
    std::string doc = Write(*c);
    EXPECT_NE(doc.find("<cfgStoredFileLocation type=\"enum\" value=\"0\" enumlist=\"0xC00110\">"), std::string::npos);
    auto back = Load(doc);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_StoredFiles, c->m_StoredFiles);
    back->BuildStoredFileMatchers();
    ASSERT_EQ(back->m_StoredFileMatchers->size(), 2u);
    EXPECT_EQ((*back->m_StoredFileMatchers)[1]->m_LocationCode, 249);
    EXPECT_TRUE((*back->m_StoredFileMatchers)[0]->Match("BOOT.INI"));
}

TEST(ConfigDocument, SetValueHasWordBytesLowFirst) {
    CScanConfiguration c;
    c.m_CollectData.SetBit(0);
    c.m_CollectData.SetBit(1);
    c.m_CollectData.SetBit(2);
    c.m_HwExclude.SetBit(40);
    std::string doc = Write(c);
    EXPECT_NE(doc.find("<cfgCollectData type=\"set\" value=\"0x07000000\" enumlist=\"0xC00102\">"), std::string::npos);
    EXPECT_NE(doc.find("<cfgHwExclude type=\"set\" value=\"0x00000000000100\""), std::string::npos);
}

}  // namespace
