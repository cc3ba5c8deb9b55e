// Command texts of default programs and Run keys split into program and
// arguments, and the program's full path found.
#include <gtest/gtest.h>

#include <map>

#include "detect/os/CommandLine.h"

namespace {

// Program Files is always "C:\Program Files". The search looks a name up in the map copied into
// the lambda and gives an empty string when the name is absent.
SCommandLineHost Host(std::map<std::string, std::string> files = {}) {
    SCommandLineHost host;
    host.programFilesDir = [] { return std::string("C:\\Program Files"); };
    host.searchPath = [files](const std::string& name) {
        const auto it = files.find(name);
        return it == files.end() ? std::string() : it->second;
    };
    return host;
}

TEST(CommandLine, Split) {
    struct SCase {
        const char* text;
        const char* program;
        const char* arguments;
    };
    // rundll32, in any case, with a path or quoted, gives the DLL as the program and the text
    // after its comma as arguments. A quoted path keeps its spaces. An unquoted path with spaces
    // still ends at ".exe". %ProgramFiles% is expanded. Spaces are trimmed only at the ends of the
    // arguments. An unclosed quote stays in the program text.
    const SCase cases[] = {
        {"rundll32.exe shell32.dll,Control_RunDLL desk.cpl", "shell32.dll", "Control_RunDLL desk.cpl"},
        {"C:\\Windows\\System32\\RUNDLL32.EXE   url.dll", "url.dll", ""},
        {"\"C:\\Windows\\System32\\rundll32.exe\" shell32.dll,OpenAs", "shell32.dll", "OpenAs"},
        {"\"C:\\Program Files\\Mail App\\mail.exe\"  -compose  %1 ", "C:\\Program Files\\Mail App\\mail.exe",
         "-compose  %1"},
        {"\"C:\\Program Files\\Web\\web.exe\"", "C:\\Program Files\\Web\\web.exe", ""},
        {"C:\\Program Files\\Web Tool\\web.exe -nohome %1", "C:\\Program Files\\Web Tool\\web.exe", "-nohome %1"},
        {"C:\\Program Files\\Web Tool\\web.exe", "C:\\Program Files\\Web Tool\\web.exe", ""},
        {"%ProgramFiles%\\App\\app.exe /s", "C:\\Program Files\\App\\app.exe", "/s"},
        {"notepad.exe readme.txt", "notepad.exe", "readme.txt"},
        {"notepad", "notepad", ""},
        {"\"unclosed quote.exe -x", "\"unclosed quote.exe", "-x"},
        {"", "", ""},
    };
    for (const SCase& c : cases) {
        // The placeholder shows the arguments are overwritten, down to an empty string.
        std::string arguments = "left over";
        EXPECT_EQ(SplitCommandLineText(c.text, arguments, Host()), c.program) << c.text;
        EXPECT_EQ(arguments, c.arguments) << c.text;
    }
}

// The Program Files callback runs only when the text names %ProgramFiles%, and just once even when
// the name appears in both program and arguments.
TEST(CommandLine, ProgramFilesIsAskedOnlyWhenNamed) {
    int asked = 0;
    SCommandLineHost host = Host();
    host.programFilesDir = [&asked] {
        ++asked;
        return std::string("D:\\PF");
    };
    std::string arguments;
    EXPECT_EQ(SplitCommandLineText("C:\\a\\b.exe", arguments, host), "C:\\a\\b.exe");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(SplitCommandLineText("\"%ProgramFiles%\\x.exe\" %ProgramFiles%", arguments, host), "D:\\PF\\x.exe");
    EXPECT_EQ(arguments, "D:\\PF");
    EXPECT_EQ(asked, 1);
}

TEST(CommandLine, Resolve) {
    const std::map<std::string, std::string> files = {
        {"agent.exe", "C:\\Windows\\agent.exe"},
        {"tray.EXE", "C:\\Tools\\tray.EXE"},
        {"both.COM", "C:\\Tools\\both.COM"},
        {"both.EXE", "C:\\Tools\\both.EXE"},
    };
    struct SCase {
        const char* text;
        const char* program;
        const char* arguments;
    };
    // An absolute path is kept whether or not it exists. A relative name is searched for, and a
    // bare name gets .COM, then .EXE. When nothing is found the program is empty but the arguments
    // remain. A drive-relative path gives empty for both.
    const SCase cases[] = {
        {"C:\\Apps\\missing.exe -run", "C:\\Apps\\missing.exe", "-run"},  // absolute: kept, found or not
        {"\"C:\\My Apps\\x.exe\" /min", "C:\\My Apps\\x.exe", "/min"},
        {"\\\\server\\share\\x.exe", "\\\\server\\share\\x.exe", ""},
        {"agent.exe /background", "C:\\Windows\\agent.exe", "/background"},
        {"tray -q", "C:\\Tools\\tray.EXE", "-q"},
        {"both", "C:\\Tools\\both.COM", ""},  // .COM is tried before .EXE
        {"nowhere.exe -x", "", "-x"},
        {"C:relative.exe", "", ""},
    };
    for (const SCase& c : cases) {
        std::string arguments;
        EXPECT_EQ(ResolveProgramPathText(c.text, arguments, Host(files)), c.program) << c.text;
        EXPECT_EQ(arguments, c.arguments) << c.text;
    }
}

// Absolute means a drive letter followed by either slash, or a UNC name; "C:x" and a single
// leading backslash do not count.
TEST(CommandLine, AbsolutePaths) {
    EXPECT_TRUE(IsAbsoluteWindowsPath("C:\\x"));
    EXPECT_TRUE(IsAbsoluteWindowsPath("c:/x"));
    EXPECT_TRUE(IsAbsoluteWindowsPath("\\\\srv\\share\\x"));
    EXPECT_FALSE(IsAbsoluteWindowsPath("C:x"));
    EXPECT_FALSE(IsAbsoluteWindowsPath("\\x"));
    EXPECT_FALSE(IsAbsoluteWindowsPath("x.exe"));
    EXPECT_FALSE(IsAbsoluteWindowsPath(""));
}

}  // namespace
