// A real tallymond.exe run under Wine with stored-file rules for every place
// the walk decides (anywhere, the root of the boot drive, any root) and a
// whole-path rule beside them: each file a rule matches becomes a stored file
// of the scan with its folder and content, and no other file does. The
// prefix offers C: (the boot drive), E: (the planted tree) and O: (the
// configuration and the scan's files).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/TestSupport.h"

namespace {

const std::string kSource = TM_SOURCE_DIR;

struct SRule {
    const char* location;  // the value of cfgStoredFileLocation
    const char* label;
    std::string name;
};

// The embedded configuration with the command-line paths allowed, every file
// kept, stored files collected, the rules given, and C:'s folders (named in
// excluded) left out of the walk: only C:'s root is walked there.
void WriteStoredFilesConfiguration(const std::string& path, const std::vector<SRule>& rules,
                                   const std::vector<std::string>& excluded) {
    std::string ruleText = "<cfgStoredFiles type=\"shell\">";
    for (const SRule& rule : rules)
        ruleText += std::string("<cfgStoredFile><cfgStoredFileName type=\"string\">") + rule.name +
                    "</cfgStoredFileName><cfgStoredFileLocation type=\"enum\" value=\"" + rule.location +
                    "\" enumlist=\"0xC00110\">" + rule.label + "</cfgStoredFileLocation></cfgStoredFile>";
    ruleText += "</cfgStoredFiles>";
    std::string overrides = "<cfgOverrideIni type=\"string\">[exclude]\n";
    for (const std::string& folder : excluded) overrides += "dir=C:\\" + folder + "\n";
    overrides += "</cfgOverrideIni>";
    tmtest::WriteDefaultConfigurationWith(path, {
        {"<cfgAllowCmdLineOverride type=\"enum\" value=\"0\" enumlist=\"0xC00001\">No",
         "<cfgAllowCmdLineOverride type=\"enum\" value=\"1\" enumlist=\"0xC00001\">Yes"},
        {"<cfgStoreByDefault type=\"enum\" value=\"0\" enumlist=\"0xC00001\">No",
         "<cfgStoreByDefault type=\"enum\" value=\"1\" enumlist=\"0xC00001\">Yes"},
        // The walk's flags of the other real-run tests and "Collect Stored Files".
        {"value=\"0x6A410080\" enumlist=\"0xC00104\">", "value=\"0xEA510004\" enumlist=\"0xC00104\">"},
        {"<cfgStoredFiles type=\"shell\"></cfgStoredFiles>", ruleText},
        {"<cfgOverrideIni type=\"string\"></cfgOverrideIni>", overrides},
    });
}

// Every stored file of the scan file, as "folder|name|content".
std::vector<std::string> StoredFiles(const std::string& xml) {
    std::vector<std::string> stored;
    const std::regex entry(
        "<storedfile type=\"storedfile\" name=\"([^\"]*)\"[^>]* dir=\"([^\"]*)\">\\s*<contents[^>]*>\\s*([^<]*?)\\s*"
        "</contents>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), entry); it != std::sregex_iterator(); ++it)
        stored.push_back((*it)[2].str() + "|" + (*it)[1].str() + "|" + (*it)[3].str());
    std::sort(stored.begin(), stored.end());
    return stored;
}

struct SProgram {
    const char* what;
    std::string exe;
    std::string prefix;
    // bash lines that set up the prefix's Wine: WINE the loader, SERVER its server.
    std::string setup;
};

// Runs the bash lines after the program's setup; the exit code.
int RunScript(const tmtest::TempDir& dir, const SProgram& program, const std::string& lines, std::string& out) {
    const std::string script = dir.File("step.sh");
    tmtest::WriteFileText(script, "set -uo pipefail\n" + program.setup + "\nexport WINEPREFIX='" + program.prefix +
                                      "'\n" + lines + "\n");
    return tmtest::RunCommand("bash '" + script + "' 2>&1", &out);
}

void RunWithStoredFileRules(const SProgram& program) {
    tmtest::TempDir dir;
    const auto e = dir.Path() / "e", o = dir.Path() / "o";
    const auto drive_c = std::filesystem::path(program.prefix) / "drive_c";
    std::filesystem::create_directories(e / "files");
    std::filesystem::create_directories(e / "spec");
    std::filesystem::create_directories(o);
    const std::pair<std::filesystem::path, const char*> planted[] = {
        {e / "files" / "other.ini", "anywhere-in-a-folder"},
        {e / "other.ini", "anywhere-in-a-root"},
        {e / "root.ini", "a-root"},
        {e / "spec" / "spec.ini", "the-whole-path"},
        // Names a rule takes, in places its location does not.
        {e / "files" / "root.ini", "not-a-root"},
        {e / "tmboot.ini", "not-the-boot-drive"},
        {e / "files" / "tmboot.ini", "not-a-root-either"},
        {e / "files" / "spec.ini", "not-the-whole-path"},
        // Names no rule takes.
        {e / "files" / "other.txt", "no-rule"},
        {e / "notes.ini", "no-rule-either"},
    };
    for (const auto& [path, content] : planted) tmtest::WriteFileText(path.string(), content);

    std::string out;
    ASSERT_EQ(RunScript(dir, program,
                        "'" + kSource + "/tools/drive-prefix.sh' \"$WINEPREFIX\" 'E=" + e.string() + "' 'O=" +
                            o.string() + "'",
                        out),
              0)
        << program.what << ": " << out;
    // Without Z: the program reaches its own file (and appended data) only on a drive.
    std::filesystem::create_directories(drive_c / "tallymond");
    std::filesystem::copy_file(program.exe, drive_c / "tallymond" / "tallymond.exe",
                               std::filesystem::copy_options::overwrite_existing);
    // The boot drive's root; its folders stay out of the walk.
    const std::filesystem::path bootFile = drive_c / "tmboot.ini";
    tmtest::WriteFileText(bootFile.string(), "the-boot-root");
    std::vector<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(drive_c))
        if (entry.is_directory()) folders.push_back(entry.path().filename().string());
    WriteStoredFilesConfiguration((o / "stored.cxz").string(),
                                  {{"0", "Anywhere", "other.ini"},
                                   {"1", "Root of Boot Drive", "tmboot.ini"},
                                   {"2", "Any Root", "root.ini"},
                                   {"6", "Specific Directory", "E:\\spec\\spec.ini"}},
                                  folders);
    if (::testing::Test::HasFatalFailure()) return;

    const int rc = RunScript(dir, program,
                             "timeout 600 \"$WINE\" 'C:\\tallymond\\tallymond.exe' -log:debug '-cfg:O:\\stored.cxz' "
                             "'-paths:C:\\' '-paths:E:\\' '-l:O:\\scan' </dev/null >/dev/null 2>&1\n"
                             "rc=$?\n\"$SERVER\" -w\nexit $rc",
                             out);
    std::filesystem::remove(bootFile);
    ASSERT_EQ(rc, 0) << program.what << ": " << out;

    const std::string log = tmtest::ReadFileText((o / "scan.log").string());
    EXPECT_NE(log.find(" - software scan complete"), std::string::npos) << program.what << ": " << log;
    EXPECT_EQ(log.find("Out of swap space"), std::string::npos) << program.what << ": " << log;
    const std::string xml = tmtest::ReadGzipText((o / "scan.xsf").string());
    std::vector<std::string> expected = {
        "C:\\|tmboot.ini|the-boot-root",
        "E:\\files|other.ini|anywhere-in-a-folder",
        "E:\\|other.ini|anywhere-in-a-root",
        "E:\\|root.ini|a-root",
        // The whole-path rule's file is the run's own step's: its name is its path.
        "|E:\\spec\\spec.ini|the-whole-path",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(StoredFiles(xml), expected) << program.what;
    // The files stay recorded by the walk.
    EXPECT_NE(xml.find("<file name=\"other.txt\""), std::string::npos) << program.what;
}

TEST(StoredFileRulesWine, EachMatchedFileIsStoredWithItsFolderAndContent) {
    const std::string exe = kSource + "/build/win64/scanner/app/tallymond.exe";
    if (!std::filesystem::exists(exe) || !std::filesystem::exists("/usr/lib/wine/wine64"))
        GTEST_SKIP() << "no Windows build at " << exe << " or no wine64";
    RunWithStoredFileRules({"64-bit", exe, kSource + "/build/wineprefix-stored",
                            "export WINE=/usr/lib/wine/wine64 SERVER=/usr/lib/wine/wineserver64 WINEDEBUG=-all "
                            "WINEDLLOVERRIDES='mscoree,mshtml=' LC_ALL=C.UTF-8"});
}

// The 32-bit program under emulated 32-bit Wine, in a WoW64 prefix of its own:
// the walk and the stores are the same code in the pure 32-bit prefix, whose
// driver pass only makes the run slower.
TEST(StoredFileRulesWine, TheThirtyTwoBitProgramStoresTheSame) {
    const std::string exe = kSource + "/build/win32/scanner/app/tallymond.exe";
    if (!std::filesystem::exists(exe)) GTEST_SKIP() << "no 32-bit build at " << exe;
    const std::string prefix = kSource + "/build/wineprefix32-stored";
    RunWithStoredFileRules({"32-bit", exe, prefix,
                            "source '" + kSource + "/tools/wine32/env.sh' || exit 1\n'" + kSource +
                                "/tools/wine32/make-prefix.sh' win64 '" + prefix +
                                "' || exit 1\nexport WINE=$WINE32 SERVER=$WINE32_SERVER DRIVE_PREFIX_WINE=$WINE32"});
}

}  // namespace
