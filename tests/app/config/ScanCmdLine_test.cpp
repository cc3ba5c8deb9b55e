#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/config/ScanCmdLine.h"
#include "app/config/ScanConfiguration.h"
#include "app/run/MessageCatalogue.h"
#include "app/scanfile/ScanInfo.h"
#include "core/Credentials.h"
#include "core/OSUtils.h"
#include "core/ScanThrottle.h"
#include "core/win/LogCapture.h"
#include "support/DoubleByteCodePage.h"
#include "support/TestSupport.h"

namespace {

#ifdef _WIN32
const char kSeparator = '\\';
#else
const char kSeparator = '/';
#endif

struct Parsed {
    int32_t rc;
    std::unique_ptr<CQSEScanCmdLine> cmd;
};

Parsed ParseArgs(std::vector<std::string> args, CScanConfiguration& config) {
    args.insert(args.begin(), "tallymond.exe");
    auto cmd = std::make_unique<CQSEScanCmdLine>(args);
    int32_t rc = cmd->Parse(&config);
    return {rc, std::move(cmd)};
}

// One argument parsed as the program parses it, the override allowed: its
// logins are remembered before any line is written.
Parsed ParseRemembering(const std::string& arg, CScanConfiguration& config) {
    CCredentialSecrets::ForgetAll();
    CCredentialSecrets::RememberFrom(arg);
    config.m_AllowCmdLineOverride = true;
    return ParseArgs({arg}, config);
}

TEST(ScanCmdLine, ResultsTable) {
    struct Case {
        std::vector<std::string> args;
        int32_t rc;
        int32_t resultCode;
    } const cases[] = {
        {{}, 0, 0},
        {{"-?"}, 3, -1},
        {{"/H"}, 3, -1},
        {{"-h"}, 3, -1},
        {{"-nosuchoption"}, 3, 1},
        {{"-scandays:abc"}, 3, 1},
        {{"-r"}, 3, 1},
        {{"stray"}, 3, 1},
        {{"-log:verbose"}, -1, 0},
        {{"-log:off"}, 0, 0},
        {{"-log:"}, -1, 0},
        {{"-oldscanid:4294967295", "-oldscansize:3000000000"}, 0, 0},
        {{"-oldscanid:4294967296"}, 3, 1},
        {{"-oldscansize:-1"}, 3, 1},
        {{"-excl:abc", "-incl:"}, 0, 0},
        {{"-APPLIANCE"}, 3, 1},
        {{"-appliance"}, 0, 0},
        // A day of the week outside 0 (Sunday) to 6 would never come.
        {{"-scandayofweek:6"}, 0, 0},
        {{"-scandayofweek:7"}, 0, -1},
        {{"-scandayofweek:100"}, 0, -1},
        {{"-scandayofweek:-1"}, 0, -1},
        {{"-restrict:StoredFiles"}, 0, 0},
        {{"-restrict:Foo"}, 0, -1},
        {{"-restrict:StoredFiles,Foo"}, 0, -1},
        // Names of no file of their own: ".xsf", "..xsf", " .xsf".
        {{"-l:."}, 0, -1},
        {{"-l:.."}, 0, -1},
        {{"-l: "}, 0, -1},
        {{"-l:. ."}, 0, -1},
        {{"-l:.pc1"}, 0, 0},
    };
    for (const Case& c : cases) {
        CScanConfiguration config;
        Parsed p = ParseArgs(c.args, config);
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(p.rc, c.rc) << joined;
        EXPECT_EQ(p.cmd->m_ResultCode, c.resultCode) << joined;
    }
}

TEST(ScanCmdLine, ApplianceFoundInAnyCase) {
    EXPECT_TRUE(CQSEScanCmdLine({"x", "-ApPliance"}).m_Appliance);
    EXPECT_FALSE(CQSEScanCmdLine({"-appliance"}).m_Appliance);  // the program name does not count
    EXPECT_FALSE(CQSEScanCmdLine({"x", "/appliance"}).m_Appliance);
}

TEST(ScanCmdLine, HardwareTestSwitches) {
    struct Case {
        std::vector<std::string> args;
        std::vector<int32_t> off;
    } const cases[] = {
        {{"-excl:80"}, {6, 7}},
        {{"-excl:81"}, {7}},
        {{"-excl:10"}, {0, 29, 30, 31}},
        {{"-excl:110", "-excl:901"}, {12, 24, 25, 26, 27, 53}},
        {{"-excl:999"}, {}},
    };
    for (const Case& c : cases) {
        CScanConfiguration config;
        Parsed p = ParseArgs(c.args, config);
        ASSERT_EQ(p.rc, 0);
        CHardwareTests expected;
        for (int32_t bit : c.off) expected.SetBit(bit);
        EXPECT_TRUE(p.cmd->m_TestsOff == expected) << c.args[0];
        EXPECT_TRUE(config.m_HwExcludeCmdLine == expected) << c.args[0];
    }
    // -incl only removes exclusions the configuration has.
    CScanConfiguration config;
    for (int32_t bit : {0, 5, 29, 31}) config.m_HwExclude.SetBit(bit);
    ASSERT_EQ(ParseArgs({"-incl:10"}, config).rc, 0);
    CHardwareTests expected;
    expected.SetBit(5);
    EXPECT_TRUE(config.m_HwExclude == expected);
}

TEST(ScanCmdLine, FieldsAndConfiguredArguments) {
    CScanThrottle::Init(4, false);
    CScanConfiguration config;
    config.m_ScanPriority = 4;
    config.m_ScannerCmdLine = "-many -fast \"-mac:00 11\" -restrict:StoredFiles";
    Parsed p = ParseArgs({"-force", "-scandays:7", "-scandayofweek:0", "-lockfile:Other", "-showdirs", "-v",
                          "-oldscanid:4294967295"},
                         config);
    ASSERT_EQ(p.rc, 0);
    const CQSEScanCmdLine& c = *p.cmd;
    EXPECT_TRUE(c.m_Force && c.m_ShowDirs && c.m_Visible && c.m_StoredFilesRestricted);
    EXPECT_FALSE(c.m_LockWanted);
    EXPECT_EQ(c.m_LockName, "Other");
    EXPECT_EQ(c.m_ScanDays, 7);
    EXPECT_EQ(c.m_ScanDayOfWeek, 0);
    EXPECT_EQ(c.m_Mac, "00 11");
    EXPECT_EQ(c.m_OldScanId, 0xFFFFFFFFu);
    EXPECT_EQ(config.m_ScanPriority, 0u);
    EXPECT_EQ(CScanThrottle::GetInstance()->GetLevel(), 0);
    DeleteScanThrottle();

    CScanConfiguration plain;
    Parsed q = ParseArgs({"-lockfile:X"}, plain);
    EXPECT_TRUE(q.cmd->m_LockWanted);
    EXPECT_EQ(q.cmd->m_LockName, "X");
    EXPECT_EQ(q.cmd->m_ScanDayOfWeek, -1);
    EXPECT_EQ(q.cmd->m_LocalScanFileName, "local$");
    EXPECT_TRUE(q.cmd->m_LocalScanFolder.empty());
}

TEST(ScanCmdLine, LocalScanFile) {
    tmtest::TempDir dir;
    CScanConfiguration config;
    Parsed named = ParseArgs({"-l:pc1"}, config);
    EXPECT_EQ(named.rc, 0);
    EXPECT_EQ(named.cmd->m_LocalScanFileName, "pc1");
    EXPECT_TRUE(named.cmd->m_LocalScanFolder.empty());

    Parsed full = ParseArgs({"-l:" + dir.File("pc1.xsf")}, config);
    EXPECT_EQ(full.rc, 0);
    EXPECT_EQ(full.cmd->m_LocalScanFileName, "pc1");
    EXPECT_EQ(std::filesystem::path(full.cmd->m_LocalScanFolder), dir.Path());

    Parsed missing = ParseArgs({"-l:" + dir.File("no") + "/such/pc1"}, config);
    EXPECT_EQ(missing.rc, -1);

    // A folder with "." or ".." or a blank for the name: no scan is written
    // beside the folder under a made-up name.
    for (const char* name : {".", "..", " "}) {
        Parsed odd = ParseArgs({"-l:" + dir.File("sub") + "/" + name}, config);
        EXPECT_EQ(odd.cmd->m_ResultCode, -1) << name;
        EXPECT_EQ(odd.cmd->m_LocalScanFileName, "local$") << name;
    }
}

// Names that would send the scan to a device, or that the system refuses,
// end the run before it scans; with or without a folder.
TEST(ScanCmdLine, LocalScanFileNamesTheSystemRefuses) {
    tmtest::TempDir dir;
    const std::string longest(251, 'n');  // with ".xsf", 255 characters
    struct Case {
        std::string name;
        bool refused;
    } const cases[] = {
        {"COM1", true},      {"aux", true},        {"COM1.", true},    {"CON", true},
        {"LPT1", true},      {"NUL", true},        {"nul .txt", true}, {"com9.xsf", true},
        {"Prn.a.b", true},   {"CONIN$", true},     {"conout$", true},  {"a<b", true},
        {"a>b", true},       {"a*b", true},        {"a?b", true},      {"a|b", true},
        {"a\"b", true},      {"a\x01" "b", true},  {"a\tb", true},     {longest + "n", true},
        {"COM10", false},    {"console", false},   {longest, false},   {"pc1.xsf", false},
    };
    for (const Case& c : cases) {
        for (const std::string& value : {c.name, dir.File(c.name)}) {
            CScanConfiguration config;
            Parsed p = ParseArgs({"-l:" + value}, config);
            EXPECT_EQ(p.rc, 0) << value;
            EXPECT_EQ(p.cmd->m_ResultCode, c.refused ? -1 : 0) << value;
            if (c.refused) {
                EXPECT_EQ(p.cmd->m_LocalScanFileName, "local$") << value;
                EXPECT_TRUE(p.cmd->m_LocalScanFolder.empty()) << value;
            }
        }
    }
}

TEST(ScanCmdLine, OffsiteUrlCredentialsGoToConfiguration) {
    CScanConfiguration config;
    config.m_AssetNumberSource = 1;
    Parsed p = ParseArgs({"-o:ftp://me:s3cr:et@host.example/dir/pc1.xsf"}, config);
    ASSERT_EQ(p.rc, 0);
    EXPECT_EQ(p.cmd->m_ScanFileName, "pc1.xsf");
    EXPECT_EQ(p.cmd->m_OffsitePath, "ftp://host.example/dir");
    EXPECT_EQ(config.GetPCSaveUserName(), "me");
    EXPECT_EQ(config.GetPCSavePassword(), "s3cr:et");

    // Whatever the password holds, the host and the file name stay the URL's.
    struct Case {
        const char* value;
        const char* password;
        const char* folder;
        const char* name;
    } cases[] = {
        {"ftp://me:pa#ss@host/dir/pc1.xsf", "pa#ss", "ftp://host/dir", "pc1.xsf"},
        {"ftp://me:pa?ss@host/pc1.xsf", "pa?ss", "ftp://host", "pc1.xsf"},
        {"ftp://me:pa/ss@host:21/dir/pc1.xsf", "pa/ss", "ftp://host:21/dir", "pc1.xsf"},
        {"ftp://me:p@ss@host/dir/a@b.xsf", "p@ss", "ftp://host/dir", "a@b.xsf"},
        {"ftp://me@host/dir/pc1.xsf", "", "ftp://host/dir", "pc1.xsf"},
        {"ftp://me:P@ssw0rd#2024@host/dir/pc1.xsf", "P@ssw0rd#2024", "ftp://host/dir", "pc1.xsf"},
        {"ftp://me:2024#Summer@host/pc1.xsf", "2024#Summer", "ftp://host", "pc1.xsf"},
        // No path, no file name: the scan's own name is taken.
        {"http://me:pw@host", "pw", "http://host", ""},
        {"http://me:p/w@host:8080", "p/w", "http://host:8080", ""},
    };
    for (const Case& c : cases) {
        CScanConfiguration taken;
        taken.m_AssetNumberSource = 1;
        Parsed url = ParseArgs({std::string("-o:") + c.value}, taken);
        ASSERT_EQ(url.rc, 0) << c.value;
        EXPECT_EQ(taken.GetPCSaveUserName(), "me") << c.value;
        EXPECT_EQ(taken.GetPCSavePassword(), c.password) << c.value;
        EXPECT_EQ(url.cmd->m_OffsitePath, c.folder) << c.value;
        EXPECT_EQ(url.cmd->m_ScanFileName, c.name) << c.value;
    }

    // A login past the bound is refused before it is taken or sent.
    CScanConfiguration refused;
    refused.m_AssetNumberSource = 1;
    Parsed tooLong = ParseArgs({"-o:ftp://me:" + std::string(1100, 'x') + "@host/dir/pc1.xsf"}, refused);
    EXPECT_EQ(tooLong.cmd->m_ResultCode, -1);
    EXPECT_TRUE(tooLong.cmd->m_OffsitePath.empty());
    EXPECT_TRUE(refused.GetPCSavePassword().empty());

    Parsed name = ParseArgs({"-o:pc2.xsf"}, config);
    EXPECT_EQ(name.cmd->m_ScanFileName, "pc2.xsf");
    EXPECT_TRUE(name.cmd->m_OffsitePath.empty());

    tmtest::TempDir dir;
    Parsed folderOnly = ParseArgs({"-o:" + dir.Path().string() + "/"}, config);
    EXPECT_EQ(folderOnly.rc, 0);
    EXPECT_EQ(folderOnly.cmd->m_ResultCode, -1);

    // A scan-file name that names a device or that the system refuses.
    for (const std::string& value : {std::string("CON"), std::string("com1.xsf"), std::string("a?b"),
                                     dir.File("nul"), dir.File("LPT2.xsf"), std::string(252, 'n')}) {
        Parsed refused = ParseArgs({"-o:" + value}, config);
        EXPECT_EQ(refused.rc, 0) << value;
        EXPECT_EQ(refused.cmd->m_ResultCode, -1) << value;
    }
    for (const std::string& value : {std::string("COM10"), dir.File("con1.xsf"), std::string(251, 'n')})
        EXPECT_EQ(ParseArgs({"-o:" + value}, config).cmd->m_ResultCode, 0) << value;

    // Without the command-line asset source "-o" is unknown and "-p" is taken.
    CScanConfiguration other;
    EXPECT_EQ(ParseArgs({"-o:x"}, other).rc, 3);
    Parsed url = ParseArgs({"-p:https://u:p@host/up"}, other);
    EXPECT_EQ(url.rc, 0);
    EXPECT_EQ(url.cmd->m_OffsitePath, "https://u:p@host/up");
}

// A value with a login names no local folder: it is kept as given, never
// normalised into a path that shows the login in a shape no mask knows
// ("http\\upw@host", "\\\\lu\\pw@host"), whatever the option, and the line
// that reports it missing hides it; a local scan folder so named ends the
// run with -1.
TEST(ScanCmdLine, ValuesWithALoginAreKeptAsGiven) {
    CMessageCatalogue catalogue;
    catalogue.Fill();
    catalogue.InstallAsProvider();
    const std::string separator(1, kSeparator);
    const struct Case {
        std::string arg;
        std::string CQSEScanCmdLine::*field;
        std::string password;
        std::string kept = {};  // the field; empty: the argument's value
        bool reported = true;   // here, as missing or invalid
        int32_t rc = 0;
    } cases[] = {
        {"-r:http://u:Rfill9@host/dir/", &CQSEScanCmdLine::m_RefillPath, "Rfill9"},
        {"-r:ftp://u:Ftp9x@host/dir/", &CQSEScanCmdLine::m_RefillPath, "Ftp9x"},
        {"-p:htp://u:Htp9x@host/dir/", &CQSEScanCmdLine::m_OffsitePath, "Htp9x"},
        {"-p:http:/u:OneSlash9@host/dir/", &CQSEScanCmdLine::m_OffsitePath, "OneSlash9"},
        {"-p:u:NoScheme9@host/dir", &CQSEScanCmdLine::m_OffsitePath, "NoScheme9"},
        {"-cfg:http:/u:Cfg9x@host/c.cxz", &CQSEScanCmdLine::m_ConfigFile, "Cfg9x", "", false},  // reported at start
        {"-prmscan:u:Prm9x@host/p.dat", &CQSEScanCmdLine::m_ParameterFile, "Prm9x"},
        {"-scripts:ftp://u:Scr9x@host/dir", &CQSEScanCmdLine::m_ScriptsFolder, "Scr9x"},
        {"-cert:htp://u:Crt9x@host/ca.pem", &CQSEScanCmdLine::m_CertificateFile, "Crt9x", "", false},  // never checked
        {"-t:http://td:Tmp9x@host/tmp/", &CQSEScanCmdLine::m_TempFolder, "Tmp9x"},
        {"-t:ftp://td:Tmf9x@host/tmp/", &CQSEScanCmdLine::m_TempFolder, "Tmf9x"},
        {"-t:htp://td:Tmh9x@host/tmp/", &CQSEScanCmdLine::m_TempFolder, "Tmh9x"},
        {"-t:http:/td:Tms9x@host/tmp/", &CQSEScanCmdLine::m_TempFolder, "Tms9x"},
        {"-t:http://td:Tmb9 Qz7@host/tmp/", &CQSEScanCmdLine::m_TempFolder, "Tmb9 Qz7"},
        {"-t:tu:Tmu9x@host\\tmp", &CQSEScanCmdLine::m_TempFolder, "Tmu9x", "tu:Tmu9x@host\\tmp" + separator},
        {"-l:lu:Lcl9x@host\\dir\\scan.xsf", &CQSEScanCmdLine::m_LocalScanFolder, "Lcl9x", "lu:Lcl9x@host\\dir", true,
         -1},
        {"-l:http://lu:Lch9x@host/dir/scan", &CQSEScanCmdLine::m_LocalScanFolder, "Lch9x", "http://lu:Lch9x@host/dir",
         true, -1},
        // Checked where the walk reaches it: no folder, and the run refused.
        {"-paths:http:/u:Paths9@host/dir", nullptr, "Paths9"},
    };
    for (const Case& c : cases) {
        CScanConfiguration config;
        CLogCapture log;
        Parsed p = ParseRemembering(c.arg, config);
        EXPECT_EQ(p.rc, c.rc) << c.arg;
        if (c.field != nullptr)
            EXPECT_EQ(p.cmd.get()->*c.field, c.kept.empty() ? c.arg.substr(c.arg.find(':') + 1) : c.kept) << c.arg;
        else
            EXPECT_EQ(p.cmd->CheckScanPaths(), -1) << c.arg;
        if (c.field == &CQSEScanCmdLine::m_LocalScanFolder) EXPECT_EQ(p.cmd->m_LocalScanFileName, "scan") << c.arg;
        EXPECT_EQ(log.Text().find("***:***@host") != std::string::npos, c.reported) << log.Text();
        for (size_t begin = 0; begin < c.password.size();) {
            const size_t blank = std::min(c.password.find(' ', begin), c.password.size());
            EXPECT_EQ(log.Text().find(c.password.substr(begin, blank - begin)), std::string::npos) << log.Text();
            begin = blank + 1;
        }
    }
    CCredentialSecrets::ForgetAll();
}

// A login with no folder before it leaves no name of its own either.
TEST(ScanCmdLine, ALocalScanFileWithALoginAndNoFolderIsRefused) {
    CCredentialSecrets::ForgetAll();
    CCredentialSecrets::RememberFrom("-l:lu:Lcn9x@host");
    CScanConfiguration config;
    CLogCapture log;
    Parsed p = ParseArgs({"-l:lu:Lcn9x@host"}, config);
    EXPECT_EQ(p.cmd->m_ResultCode, -1);
    EXPECT_EQ(p.cmd->m_LocalScanFileName, "local$");
    EXPECT_TRUE(p.cmd->m_LocalScanFolder.empty());
    EXPECT_EQ(log.Text().find("Lcn9x"), std::string::npos) << log.Text();
    CCredentialSecrets::ForgetAll();
}

// Where such a value does name a folder of the file system (relative to the
// current one here: a drive letter on Windows), it is still never looked up
// nor used: reported missing, the local scan refused.
TEST(ScanCmdLine, ALoginValueIsNeverUsedAsAFolder) {
    CMessageCatalogue catalogue;
    catalogue.Fill();
    catalogue.InstallAsProvider();
    tmtest::TempDir dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    std::error_code error;  // Windows takes no ":" in a name: nothing is seeded there
    for (const char* folder : {"lu:Lcs9x@host/dir", "tu:Tms9x@host/tmp", "su:Scs9x@host/dir"})
        std::filesystem::create_directories(folder, error);
    CCredentialSecrets::ForgetAll();
    const std::vector<std::string> args = {"-l:lu:Lcs9x@host/dir/scan", "-t:tu:Tms9x@host/tmp",
                                           "-scripts:su:Scs9x@host/dir"};
    for (const std::string& arg : args) CCredentialSecrets::RememberFrom(arg);
    CScanConfiguration config;
    CLogCapture log;
    Parsed p = ParseArgs(args, config);
    std::filesystem::current_path(previous);
    EXPECT_EQ(p.rc, -1);
    EXPECT_EQ(p.cmd->m_LocalScanFolder, "lu:Lcs9x@host/dir");
    EXPECT_EQ(p.cmd->m_TempFolder, "tu:Tms9x@host/tmp" + std::string(1, kSeparator));
    EXPECT_EQ(p.cmd->m_ScriptsFolder, "su:Scs9x@host/dir");
    EXPECT_NE(log.Text().find("File or path not found: ***:***@host/tmp"), std::string::npos) << log.Text();
    for (const char* password : {"Lcs9x", "Tms9x", "Scs9x"})
        EXPECT_EQ(log.Text().find(password), std::string::npos) << log.Text();
    EXPECT_FALSE(CQSEScanCmdLine::NamesLocalPath("tu:Tms9x@host/tmp"));
    EXPECT_TRUE(CQSEScanCmdLine::NamesLocalPath(dir.File("a@b")));
    CCredentialSecrets::ForgetAll();
}

// Read as given; resolved in order where they are checked: a trailing
// separator, an upper-case drive letter, made absolute.
TEST(ScanCmdLine, ScanPathsInOrder) {
    CMessageCatalogue catalogue;
    catalogue.Fill();
    catalogue.InstallAsProvider();
    tmtest::TempDir dir;
    std::filesystem::create_directories(dir.File("data"));
    std::filesystem::create_directories(dir.File("tools"));
    std::string data = dir.File("data"), tools = dir.File("tools") + kSeparator;
#ifdef _WIN32
    data[0] = static_cast<char>(tolower(static_cast<unsigned char>(data[0])));
#endif
    CScanConfiguration config;
    Parsed p = ParseArgs({"-paths:" + data, "-paths:" + tools}, config);
    EXPECT_EQ(p.rc, 0);
    EXPECT_EQ(p.cmd->m_ScanPathItems, (std::vector<std::string>{data, tools}));
    EXPECT_EQ(p.cmd->m_ScanPaths, "");
    EXPECT_EQ(p.cmd->CheckScanPaths(), 0);
    EXPECT_EQ(p.cmd->m_ScanPaths, dir.File("data") + kSeparator + ";" + tools);
}

// A password that runs over a ";" of a "-paths:" list hides in every item
// it touches: each item is still resolved, walked or warned of on its own,
// and named masked.
TEST(ScanCmdLine, APasswordOverAListsSemicolonStaysInItsItem) {
    CMessageCatalogue catalogue;
    catalogue.Fill();
    catalogue.InstallAsProvider();
    tmtest::TempDir dir;
    std::filesystem::create_directories(dir.File("other"));
    const std::string real = dir.Path().string(), other = dir.File("other");
    const struct Case {
        std::string arg;
        std::string walked;
        size_t warnings;
    } cases[] = {
        {"-paths:" + real + ";y:Pw;12345@host\\x", real + kSeparator, 2},
        {"-paths:" + real + ";y:Pw;12;345@host\\x;" + other, real + kSeparator + ";" + other + kSeparator, 3},
        // A login within its item takes nothing else.
        {"-paths:" + real + ";u:Pw12345@host\\x;" + other, real + kSeparator + ";" + other + kSeparator, 1},
    };
    for (const Case& c : cases) {
        CScanConfiguration config;
        CLogCapture log;
        Parsed p = ParseRemembering(c.arg, config);
        ASSERT_EQ(p.rc, 0) << c.arg;
        EXPECT_EQ(p.cmd->CheckScanPaths(), 0) << c.arg;
        EXPECT_EQ(p.cmd->m_ScanPaths, c.walked) << c.arg;
        const std::string text = log.Text();
        size_t warnings = 0;
        for (size_t at = text.find("File or path not found"); at != std::string::npos;
             at = text.find("File or path not found", at + 1))
            ++warnings;
        EXPECT_EQ(warnings, c.warnings) << text;
        EXPECT_NE(text.find("***:***@host"), std::string::npos) << text;
        for (const char* piece : {"Pw", ";12", "345@"}) EXPECT_EQ(text.find(piece), std::string::npos) << text;
    }
    CCredentialSecrets::ForgetAll();
}

bool NoLeadBytes(uint8_t) { return false; }

// An argument as the program holds it once the system has handed it over
// (through its wide form), as it is remembered at the start of a run.
std::string AsTheProgramHoldsIt(const std::string& arg) {
    std::string narrow;
    OSWideToPath(OSPathToWide(arg), narrow);
    return narrow;
}

// Every piece of a password long enough to tell it: each run of four of
// its characters, or the whole of a shorter one.
std::vector<std::string> PiecesOf(const std::string& password) {
    std::vector<std::string> pieces;
    for (size_t i = 0; i + 4 <= password.size(); ++i) pieces.push_back(password.substr(i, 4));
    if (pieces.empty()) pieces.push_back(password);
    return pieces;
}

// In a value that is one path ";" separates nothing: "u:;SemiF@host\tmp"
// is the user "u" with the password ";SemiF", whatever the user's length,
// the option or the code page. It is kept as given and hidden wherever it
// is shown: the lines of the run, every field a later line names, the
// scan's record of the arguments and the configured line's copy.
TEST(ScanCmdLine, ASemicolonInOnePathIsPartOfItsPassword) {
    CMessageCatalogue catalogue;
    catalogue.Fill();
    catalogue.InstallAsProvider();
    const struct Shape {
        LeadByteTest page;
        std::string value;
        std::string password;
    } plain[] = {
        {NoLeadBytes, "u:;SemiF@host\\tmp", ";SemiF"},
        {NoLeadBytes, "scanuser:;SemiF@host\\tmp", ";SemiF"},
        {NoLeadBytes, "x;y:Pw;12345@host\\tmp", "Pw;12345"},
    };
    std::vector<Shape> shapes;
    const LeadByteTest pages[] = {NoLeadBytes, tmtest::IsLeadByte932};
    for (const LeadByteTest page : pages)
        for (const Shape& shape : plain) shapes.push_back({page, shape.value, shape.password});
    // Code page 932: 表 ends in a backslash byte, ユーザー's ー in "[".
    shapes.push_back({tmtest::IsLeadByte932, "\x95\x5C:;SemiF@host\\tmp", ";SemiF"});
    shapes.push_back({tmtest::IsLeadByte932, "\x83\x86\x81\x5B\x83\x55\x81\x5B:;SemiF@host\\tmp", ";SemiF"});
    const struct Option {
        const char* name;
        bool scanFileOption;  // "-o:" in place of "-p:"
    } options[] = {
        {"-t:", false},       {"-l:", false},     {"-r:", false},        {"-scripts:", false},   {"-log:", false},
        {"-p:", false},       {"-o:", true},      {"-cert:", false},     {"-cfg:", false},       {"-prmscan:", false},
        {"-restrict:", false}, {"-lockfile:", false}, {"-mac:", false},
    };
    const std::string CQSEScanCmdLine::*fields[] = {
        &CQSEScanCmdLine::m_OffsitePath,       &CQSEScanCmdLine::m_RefillPath,    &CQSEScanCmdLine::m_CertificateFile,
        &CQSEScanCmdLine::m_ScanFileName,      &CQSEScanCmdLine::m_ParameterFile, &CQSEScanCmdLine::m_ConfigFile,
        &CQSEScanCmdLine::m_LockName,          &CQSEScanCmdLine::m_ScriptsFolder, &CQSEScanCmdLine::m_LocalScanFolder,
        &CQSEScanCmdLine::m_LocalScanFileName, &CQSEScanCmdLine::m_TempFolder,    &CQSEScanCmdLine::m_Mac,
    };
    for (const Shape& shape : shapes) {
        const tmtest::ScopedLeadBytes page(shape.page);
        for (const Option& option : options) {
            const std::string arg = AsTheProgramHoldsIt(option.name + shape.value);
            std::vector<std::string> shown;
            {
                // Given on the command line.
                CCredentialSecrets::ForgetAll();
                CCredentialSecrets::RememberFrom(arg);
                CScanConfiguration config;
                config.m_AllowCmdLineOverride = true;
                if (option.scanFileOption) config.m_AssetNumberSource = 1;
                CLogCapture log;
                const Parsed p = ParseArgs({arg}, config);
                shown.push_back(log.Text());
                for (const auto field : fields) shown.push_back(MaskCredentials(p.cmd.get()->*field));
                shown.push_back(CScanInfo::CommandLineText({"tallymond.exe", "-v", arg}));
            }
            {
                // Configured, and copied into the scan with no login remembered.
                CCredentialSecrets::ForgetAll();
                shown.push_back(MaskCredentialsInCommandLine("-force " + arg + " -v"));
                CScanConfiguration config;
                config.m_AllowCmdLineOverride = true;
                if (option.scanFileOption) config.m_AssetNumberSource = 1;
                config.m_ScannerCmdLine = arg;
                config.RememberDeliveryCredentials();
                CLogCapture log;
                ParseArgs({}, config);
                shown.push_back(log.Text());
            }
            for (const std::string& piece : PiecesOf(shape.password))
                for (const std::string& text : shown)
                    EXPECT_EQ(text.find(piece), std::string::npos)
                        << arg << (shape.page == NoLeadBytes ? "" : " (932)") << ": " << piece << " in " << text;
        }
    }
    CCredentialSecrets::ForgetAll();
}

// A "-paths:" list walks what exists of it: a warning per item that is no
// folder, which leaves the list; an invalid value when none is left. Device
// names and files are no folders. Reading the command line checks nothing:
// the items are checked where the walk reaches them (the user's context).
TEST(ScanCmdLine, ScanPathsThatAreNoFolders) {
    CMessageCatalogue catalogue;
    catalogue.Fill();
    catalogue.InstallAsProvider();
    tmtest::TempDir dir;
    std::filesystem::create_directories(dir.File("other"));
    const std::string real = dir.Path().string(), other = dir.File("other"), missing = dir.File("missing");
    tmtest::WriteFileText(dir.File("file.txt"), "x");
    const struct Case {
        std::vector<std::string> paths;
        int32_t result;
        std::vector<std::string> warned;
        std::vector<std::string> kept;
    } cases[] = {
        {{real}, 0, {}, {real}},
        {{real, missing}, 0, {"missing"}, {real}},
        {{"NUL", real}, 0, {"NUL"}, {real}},
        {{dir.File("file.txt"), other, "CON", real}, 0, {"file.txt", "CON"}, {other, real}},
        {{missing}, -1, {"missing"}, {}},
        {{"NUL"}, -1, {"NUL"}, {}},
        {{"CON", dir.File("file.txt")}, -1, {"CON", "file.txt"}, {}},
    };
    auto linesWith = [](const std::string& text, const char* what) {
        std::vector<std::string> lines;
        for (size_t start = 0, end; start < text.size(); start = end + 1) {
            end = std::min(text.find('\n', start), text.size());
            const std::string line = text.substr(start, end - start);
            if (line.find(what) != std::string::npos) lines.push_back(line);
        }
        return lines;
    };
    for (const Case& c : cases) {
        std::vector<std::string> args;
        for (const std::string& path : c.paths) args.push_back("-paths:" + path);
        CScanConfiguration config;
        config.m_AllowCmdLineOverride = true;
        CLogCapture log;
        Parsed p = ParseArgs(args, config);
        EXPECT_EQ(p.rc, 0) << args.back();
        EXPECT_EQ(p.cmd->m_ResultCode, 0) << args.back();
        EXPECT_TRUE(linesWith(log.Text(), "File or path not found").empty()) << log.Text();
        const std::string parsedList = p.cmd->m_ScanPaths;

        EXPECT_EQ(p.cmd->CheckScanPaths(), c.result) << args.back();
        const std::string text = log.Text();
        const std::vector<std::string> warnings = linesWith(text, "File or path not found");
        ASSERT_EQ(warnings.size(), c.warned.size()) << text;
        for (size_t i = 0; i < warnings.size(); ++i) {
            EXPECT_NE(warnings[i].find("Warning"), std::string::npos) << warnings[i];
            EXPECT_NE(warnings[i].find(c.warned[i]), std::string::npos) << warnings[i];
        }
        EXPECT_EQ(text.find("Invalid value for parameter -paths") != std::string::npos, c.result != 0) << text;
        if (c.result != 0) {
            EXPECT_EQ(p.cmd->m_ScanPaths, parsedList);
            continue;
        }
        // What is left for the walk: the folders, in their order.
        std::string kept;
        for (const std::string& folder : c.kept) {
            if (!kept.empty()) kept += ';';
            kept += folder + kSeparator;
        }
        EXPECT_EQ(p.cmd->m_ScanPaths, kept) << args.back();
    }
}

TEST(ScanCmdLine, UsageText) {
    CMessageCatalogue catalogue;
    catalogue.Fill();
    catalogue.InstallAsProvider();
    CScanConfiguration config;
    CQSEScanCmdLine cmd({"C:\\bin\\tallymond.exe"});
    std::string usage = cmd.BuildUsageText(&config);
    EXPECT_NE(usage.find(" [-p:<>] [-cert:<>]"), std::string::npos);
    EXPECT_NE(usage.find("-p               : Override default offsite scan file save path\n"), std::string::npos);
    EXPECT_NE(usage.find("  10 : Bios Data\n"), std::string::npos);
    EXPECT_NE(usage.find("  11 : BIOS Extension\n"), std::string::npos);
    EXPECT_NE(usage.find(" 901 : Software Identification Tags\n"), std::string::npos);
    EXPECT_EQ(usage.find("  41 : "), std::string::npos);
    EXPECT_EQ(usage.find("  80 : CPU Data\n"), usage.rfind(" : CPU Data\n") - 4);
    config.m_AssetNumberSource = 1;
    EXPECT_NE(cmd.BuildUsageText(&config).find("-o               : Force scan file name to be <Name>\n"),
              std::string::npos);
    EXPECT_EQ(CQSEScanCmdLine::SwitchTable().size(), 60u);
}

}  // namespace
