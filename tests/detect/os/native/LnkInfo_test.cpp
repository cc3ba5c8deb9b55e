// The shortcut reader against lnkinfo: on hand-built files, and on files the
// shell's link object writes under Wine. lnkinfo misreads the show command,
// so that field is checked against the header bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "core/CodePage.h"
#include "core/LittleEndian.h"
#include "detect/os/ShellLink.h"
#include "support/TestSupport.h"
#include "../LnkBuilder.h"

namespace {

using namespace lnktest;

// Runs lnkinfo on the file, the path in single quotes, and keeps each tab-indented "name: value"
// line; a later line with the same name replaces an earlier one.
std::map<std::string, std::string> LnkInfoFields(const std::string& path) {
    std::string out;
    EXPECT_EQ(tmtest::RunCommand("lnkinfo '" + path + "' 2>&1", &out), 0) << out;
    std::map<std::string, std::string> fields;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(": ");
        if (line.empty() || line[0] != '\t' || colon == std::string::npos) continue;
        std::string name = line.substr(1, colon - 1);
        // Spaces and tabs before the colon are dropped, so a padded "Local path   " is stored as
        // "Local path".
        name.erase(name.find_last_not_of(" \t") + 1);
        fields[name] = line.substr(colon + 2);
    }
    return fields;
}

// A field lnkinfo doesn't print reads as empty, so an empty string in the parsed link still
// compares equal.
std::string Field(const std::map<std::string, std::string>& fields, const char* name) {
    const auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
}

// A local path is the base and the suffix joined directly, with bit 0 of the volume type set; a
// network path joins them with a backslash and needs volume type 2; with neither path printed, the
// parsed base path must be empty.
void CompareWithLnkInfo(const std::string& path) {
    SCOPED_TRACE(path);
    const std::vector<uint8_t> bytes = tmtest::ReadFileBytes(path);
    SShellLink link;
    ASSERT_EQ(ParseShellLink(bytes.data(), bytes.size(), link), 0);
    const auto fields = LnkInfoFields(path);
    if (fields.count("Local path")) {
        EXPECT_EQ(Field(fields, "Local path"), AnsiToUtf8(link.basePath + link.remainingPath));
        EXPECT_EQ(link.volumeType & 1u, 1u);
    } else if (fields.count("Network path")) {
        EXPECT_EQ(Field(fields, "Network path"), AnsiToUtf8(link.basePath + "\\" + link.remainingPath));
        EXPECT_EQ(link.volumeType, 2u);
    } else {
        EXPECT_EQ(link.basePath, "");
    }
    EXPECT_EQ(Field(fields, "Description"), AnsiToUtf8(link.description));
    EXPECT_EQ(Field(fields, "Working directory"), AnsiToUtf8(link.workingDirectory));
    EXPECT_EQ(Field(fields, "Command line arguments"), AnsiToUtf8(link.arguments));
    // The show command is the little-endian 32-bit word at byte 60 of the header.
    EXPECT_EQ(LoadLe32(bytes.data() + 60), link.showCommand);
}

class LnkInfo : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test in this fixture needs the tool, so it is skipped rather than failed when the
        // tool is missing.
        if (!tmtest::HaveTool("lnkinfo")) GTEST_SKIP() << "lnkinfo (liblnk-utils) is not installed";
    }
    tmtest::TempDir m_Dir;
};

// The strings follow in the order the format fixes: name, relative path, working directory,
// arguments; the "é" in the name checks the code-page conversion.
TEST_F(LnkInfo, HandBuiltLinks) {
    std::vector<std::vector<uint8_t>> links;
    {
        std::vector<uint8_t> b = Header(kLinkHasLinkInfo | kLinkHasName | kLinkHasRelativePath | kLinkHasWorkingDir |
                                            kLinkHasArguments,
                                        3);
        Append(b, LocalLinkInfo("C:\\Program Files\\Tool\\tool.exe", "", "DATA"));
        AppendString(b, u"Caf\u00e9 tool");
        AppendString(b, u"..\\tool.exe");
        AppendString(b, u"C:\\Work");
        AppendString(b, u"-v \"x y\"");
        links.push_back(b);
    }
    {
        std::vector<uint8_t> b = Header(kLinkHasLinkInfo | kLinkHasArguments, 7);
        // lnkinfo should print \\server\apps\tools\run.exe, the base, a backslash and the suffix.
        Append(b, NetworkLinkInfo("\\\\server\\apps", "tools\\run.exe", "Z:"));
        AppendString(b, u"/quiet");
        links.push_back(b);
    }
    {
        // A local base path with the rest of the path in the common suffix.
        std::vector<uint8_t> b = Header(kLinkHasLinkInfo | kLinkHasWorkingDir, 2);
        // The local path is "D:\\" plus "Games\\play.exe", joined with no separator added.
        Append(b, LocalLinkInfo("D:\\", "Games\\play.exe"));
        AppendString(b, u"D:\\Games");
        links.push_back(b);
    }
    for (size_t i = 0; i < links.size(); ++i) {
        const std::string path = m_Dir.File("hand" + std::to_string(i) + ".lnk");
        tmtest::WriteFileBytes(path, links[i].data(), links[i].size());
        CompareWithLnkInfo(path);
    }
}

TEST_F(LnkInfo, LinksTheShellWritesUnderWine) {
    const std::string source = TM_SOURCE_DIR;
    const std::string maker = source + "/build/win64/tests/tm_make_links.exe";
    if (!std::filesystem::exists(maker) || !std::filesystem::exists("/usr/lib/wine/wine64"))
        GTEST_SKIP() << "no " << maker << " or no wine64";
    // A Wine drive letter in front of the Unix path with its slashes turned to backslashes, so
    // /tmp/x becomes Z:\tmp\x.
    std::string windowsDir = "Z:" + m_Dir.Path().string();
    for (char& c : windowsDir)
        if (c == '/') c = '\\';
    // Output goes to a file: a wineserver started here would hold a pipe open.
    const std::string log = m_Dir.File("make_links.out");
    const int rc = tmtest::RunCommand("'" + source + "/tools/wine-run.sh' '" + maker + "' '" + windowsDir + "' > '" +
                                      log + "' 2>&1 < /dev/null");
    ASSERT_EQ(rc, 0) << tmtest::ReadFileText(log);
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_Dir.Path())) {
        if (entry.path().extension() != ".lnk") continue;
        CompareWithLnkInfo(entry.path().string());
        ++compared;
    }
    // Every .lnk file in the folder is compared, and the maker must have written exactly four.
    EXPECT_EQ(compared, 4);
}

}  // namespace
