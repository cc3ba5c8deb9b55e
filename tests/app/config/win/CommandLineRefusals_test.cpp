// Command lines an operator got wrong end the real scanner with -1 and say
// why, instead of a different scan reported as success.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "support/TestSupport.h"

namespace {

TEST(CommandLineRefusals, ExitMinusOneWithTheReason) {
    tmtest::TempDir dir;
    std::filesystem::create_directories(dir.File("sub"));
    const std::string exe = tmtest::WindowsPath(std::string(TM_BINARY_DIR) + "/scanner/app/tallymond.exe");
    const std::string scan = "\"-l:" + dir.File("scan") + "\"";
    struct Case {
        std::string args;
        std::string says;
    } const cases[] = {
        {"\"-cfg:" + dir.File("no-such.cxz") + "\" " + scan,
         "cannot read configuration " + dir.File("no-such.cxz")},
        {"\"-cfg:" + dir.File("sub") + "\" " + scan, "cannot read configuration " + dir.File("sub")},
        {"-cfg:NUL " + scan, "cannot read configuration NUL"},
        {"\"-l:" + dir.File("sub") + "\\.\"", "Invalid value for parameter -l"},
        {"\"-l:" + dir.File("sub") + "\\ \"", "Invalid value for parameter -l"},
        {"\"-l:" + dir.File("sub") + "\\..\"", "Invalid value for parameter -l"},
        // Devices would take the whole scan; names the system refuses would
        // fail only after it.
        {"-l:COM1", "Invalid value for parameter -l: COM1"},
        {"-l:aux", "Invalid value for parameter -l: aux"},
        {"-l:COM1.", "Invalid value for parameter -l: COM1."},
        {"-l:CON", "Invalid value for parameter -l: CON"},
        {"-l:LPT1", "Invalid value for parameter -l: LPT1"},
        {"-l:NUL", "Invalid value for parameter -l: NUL"},
        {"\"-l:" + dir.File("sub") + "\\nul .txt\"", "Invalid value for parameter -l"},
        {"\"-l:" + dir.File("sub") + "\\a<b\"", "Invalid value for parameter -l"},
        {"\"-l:" + dir.File("sub") + "\\a|b\"", "Invalid value for parameter -l"},
        {"\"-l:" + dir.File("sub") + "\\a*b\"", "Invalid value for parameter -l"},
        {"-scandayofweek:8 " + scan, "Invalid value for parameter -scandayofweek: 8"},
        {"-scandayofweek:100 " + scan, "Invalid value for parameter -scandayofweek: 100"},
        {"-restrict:Foo " + scan, "Can not recognize -restrict option \"Foo\""},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(tmtest::RunProgramCapture(exe, "-many -v " + c.args, output), static_cast<uint32_t>(-1)) << c.args;
        EXPECT_NE(output.find(c.says), std::string::npos) << c.args << "\n" << output;
    }
    // No scan went anywhere under a made-up name or into the folder's parent.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_NE(entry.path().extension(), ".xsf") << entry.path().string();
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("sub")))
        ADD_FAILURE() << "written: " << entry.path().string();
}

}  // namespace
