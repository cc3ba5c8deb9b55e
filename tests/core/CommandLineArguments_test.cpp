#include "core/CommandLineArguments.h"

#include <gtest/gtest.h>

#include <wx/cmdline.h>

#include <random>
#include <string>
#include <vector>

#include "support/DoubleByteCodePage.h"

namespace {

// What the program's own parser makes of a configured line.
std::vector<std::string> ParserArguments(const std::string& line) {
    std::vector<std::string> values;
    for (const wxString& a : wxCmdLineParser::ConvertStringToArgs(wxString::FromUTF8(line), wxCMD_LINE_SPLIT_DOS))
        values.push_back(a.utf8_string());
    return values;
}

std::vector<std::string> Values(const std::vector<SCommandLineArgument>& arguments) {
    std::vector<std::string> values;
    for (const SCommandLineArgument& a : arguments) values.push_back(a.value);
    return values;
}

// Each argument's text, split again alone, is that argument: what is read
// or masked in it never reaches another.
void ExpectSpansHoldTheirArguments(const std::string& line) {
    const std::vector<SCommandLineArgument> arguments = SplitCommandLineArguments(line);
    size_t previousEnd = 0;
    for (const SCommandLineArgument& a : arguments) {
        ASSERT_LE(previousEnd, a.begin) << line;
        ASSERT_LE(a.begin, a.end) << line;
        ASSERT_LE(a.end, line.size()) << line;
        const std::vector<SCommandLineArgument> again = SplitCommandLineArguments(line.substr(a.begin, a.end - a.begin));
        ASSERT_EQ(again.size(), 1u) << line;
        EXPECT_EQ(again[0].value, a.value) << line;
        previousEnd = a.end;
    }
}

TEST(CommandLineArguments, SplitAsTheProgramsParserSplits) {
    const struct {
        const char* line;
        std::vector<std::string> values;
    } cases[] = {
        {"-p:http://fileserver/scans/ -l:O:\\Scans\\j.doe@corp.com\\scan",
         {"-p:http://fileserver/scans/", "-l:O:\\Scans\\j.doe@corp.com\\scan"}},
        {"  -force\t\t-t:C:\\Temp  ", {"-force", "-t:C:\\Temp"}},
        {"\"-p:http://u:p w@host/\" -l:x", {"-p:http://u:p w@host/", "-l:x"}},
        {"-t:\"C:\\Program Files\\tmp\" -v", {"-t:C:\\Program Files\\tmp", "-v"}},
        // A quote after a backslash stays, and so does the backslash.
        {"-l:\"O:\\a\\\" b\" c", {"-l:O:\\a\\\" b", "c"}},
        {"-l:O:\\a\\\\\" b\"", {"-l:O:\\a\\\\ b"}},
        {"\"\" x", {"", "x"}},
        {"", {}},
        {" \t ", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Values(SplitCommandLineArguments(c.line)), c.values) << c.line;
        EXPECT_EQ(ParserArguments(c.line), c.values) << c.line;
        ExpectSpansHoldTheirArguments(c.line);
    }
}

// Lines made of the characters that matter to the split, against the parser.
TEST(CommandLineArguments, AgreeWithTheParserOnAnyLine) {
    const char alphabet[] = {'a', ':', '@', ' ', '\t', '"', '\\'};
    std::mt19937 random(20261216);
    for (int round = 0; round < 20000; ++round) {
        std::string line(random() % 16, 'a');
        for (char& c : line) c = alphabet[random() % sizeof alphabet];
        ASSERT_EQ(Values(SplitCommandLineArguments(line)), ParserArguments(line)) << "[" << line << "]";
        ExpectSpansHoldTheirArguments(line);
    }
}

// In code page 932 the second byte of 表 is a backslash: before a closing
// quote it is still part of a character, and the quote closes.
TEST(CommandLineArguments, ADoubleByteCharacterIsNeverABackslash) {
    const std::string folder = "C:\\\x88\xEA\x8E\x9E\\\x95\x5C";  // C:\一時\表
    const std::string line = "-t:\"" + folder + "\" -p:http://u:\"Pw9 xQz\"@127.0.0.1:1/s/ -l:O:\\y\\scan";
    const std::vector<std::string> characters = {"-t:" + folder, "-p:http://u:Pw9 xQz@127.0.0.1:1/s/", "-l:O:\\y\\scan"};
    {
        const tmtest::ScopedLeadBytes leadBytes(tmtest::IsLeadByte932);
        EXPECT_EQ(Values(SplitCommandLineArguments(line)), characters);
        ExpectSpansHoldTheirArguments(line);
    }
    // Read byte by byte (code page 1252 has no such characters) the quote stays.
    EXPECT_NE(Values(SplitCommandLineArguments(line)), characters);
}

}  // namespace
