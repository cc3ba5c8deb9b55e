// Splits the command text of a registry value (default programs, Run keys)
// into the program it runs and that program's arguments.
#pragma once
#include <functional>
#include <string>

// What the split needs of the machine: the Program Files folder (asked only
// when the text names it), and the look-up of a bare name along PATH.
struct SCommandLineHost {
    std::function<std::string()> programFilesDir;
    std::function<std::string(const std::string& name)> searchPath;
};

// The program text; arguments is cleared first.
std::string SplitCommandLineText(const std::string& text, std::string& arguments, const SCommandLineHost& host);
// The full path of the program the command runs, or empty.
std::string ResolveProgramPathText(const std::string& text, std::string& arguments, const SCommandLineHost& host);
// A path with a drive or share that does not depend on a current folder.
bool IsAbsoluteWindowsPath(const std::string& path);
