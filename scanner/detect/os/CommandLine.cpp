/*
 * Turns a command text into the program it runs and that program's arguments. %ProgramFiles% is
 * replaced first. Then a RUNDLL32.EXE form, a leading quoted path, and an unquoted path cut after
 * the name's first dot are tried in that order. ResolveProgramPathText cuts at the first blank
 * after the directory when no split changed the text. It keeps an absolute result and otherwise
 * asks the host's PATH search, retrying with .COM, .EXE, .CMD and .BAT when the name has no
 * extension. Either host callback may be empty, and each is checked before use.
 */
#include "detect/os/CommandLine.h"

#include "core/PathHelpers.h"
#include "core/TextHelpers.h"

namespace {

const char kBlanks[] = " \t";

std::string Strip(const std::string& text) {
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string StripTrailing(const std::string& text) {
    const size_t last = text.find_last_not_of(kBlanks);
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

// Everything before the last separator, with the drive or share.
std::string DirectoryPart(const std::string& path) {
    const size_t cut = FindLastPathSeparator(path);
    // With no separator, the root alone stands for the directory.
    if (cut == std::string::npos) return GetPathRoot(path);
    return path.substr(0, cut);
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    // The next search starts after the inserted text, so a replacement that contains the searched
    // text is not replaced again.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

bool SplitRunDll(const std::string& copy, std::string& program, std::string& arguments) {
    const std::string marker = "RUNDLL32.EXE";
    const size_t at = FindNoCase(copy, marker);
    if (at == std::string::npos) return false;
    std::string rest = copy.substr(at + marker.size());
    // A quoted path to the host program leaves its closing quote here.
    if (!rest.empty() && rest[0] == '"') rest.erase(0, 1);
    const size_t first = rest.find_first_not_of(kBlanks);
    rest.erase(0, first == std::string::npos ? rest.size() : first);
    // The DLL part ends at the first comma, and with no comma the whole rest is the program. E.g.
    // "rundll32.exe shell32.dll,Control_RunDLL" gives program "shell32.dll" and arguments
    // "Control_RunDLL".
    const size_t comma = rest.find(',');
    program = rest.substr(0, comma);
    arguments = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
    return true;
}

bool SplitQuoted(const std::string& copy, std::string& program, std::string& arguments) {
    if (copy.empty() || copy[0] != '"') return false;
    const size_t close = copy.find('"', 1);
    // An unclosed quote is not a quoted form, so the text goes on to the unquoted split.
    if (close == std::string::npos) return false;
    program = copy.substr(1, close - 1);
    arguments = Strip(copy.substr(close + 1));
    return true;
}

std::string SplitUnquoted(const std::string& copy, std::string& arguments) {
    const std::string dir = StripTrailing(DirectoryPart(copy));
    // The text comes back unchanged when its directory is the whole text or not a prefix of it.
    // ResolveProgramPathText reads an unchanged result as no split found.
    if (dir == copy || copy.compare(0, dir.size(), dir) != 0) return copy;
    const std::string rest = copy.substr(dir.size());
    size_t dot = rest.find('.');
    // The first blank after the name's first dot ends the program, so blanks before the extension
    // stay in the name. E.g. rest "\My App.exe /s" has its dot at 7 and blank at 11, giving
    // program dir + "\My App.exe" and arguments "/s". Without a dot, the first blank ends the
    // program.
    if (dot == std::string::npos) dot = 0;
    const size_t blank = rest.find(' ', dot);
    arguments = blank == std::string::npos ? std::string() : Strip(rest.substr(blank + 1));
    return Strip(dir + rest.substr(0, blank));
}

bool HasExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    // The dot counts only when no separator follows it, so a dot in a folder name is not an
    // extension.
    return dot != std::string::npos && FindPathSeparator(path, dot) == std::string::npos;
}

}  // namespace

bool IsAbsoluteWindowsPath(const std::string& path) {
    const std::string root = GetPathRoot(path);
    if (root.empty()) return false;
    // A drive counts only with a separator after the colon: "C:\x" is absolute, while "C:x"
    // depends on the drive's current folder.
    if (root.size() == 2 && root[1] == ':') return path.size() > 2 && IsPathSeparator(path[2]);
    return true;  // a share
}

std::string SplitCommandLineText(const std::string& text, std::string& arguments, const SCommandLineHost& host) {
    arguments.clear();
    std::string copy = text;
    const std::string variable = "%ProgramFiles%";
    if (copy.find(variable) != std::string::npos)
        ReplaceAll(copy, variable, host.programFilesDir ? host.programFilesDir() : std::string());
    std::string program;
    if (SplitRunDll(copy, program, arguments) || SplitQuoted(copy, program, arguments)) return program;
    return SplitUnquoted(copy, arguments);
}

std::string ResolveProgramPathText(const std::string& text, std::string& arguments, const SCommandLineHost& host) {
    std::string program = SplitCommandLineText(text, arguments, host);
    // When no split changed the text, it is cut at the first blank after its directory part, so
    // blanks inside folder names are kept.
    if (program == text) {
        const size_t blank = text.find(' ', DirectoryPart(text).size());
        if (blank != std::string::npos) {
            program = Strip(text.substr(0, blank));
            arguments = Strip(text.substr(blank + 1));
        } else {
            arguments.clear();
        }
    }
    if (IsAbsoluteWindowsPath(program)) return program;
    // A relative program is resolved only through the host's search; without one, or with an empty
    // name, the result is empty.
    if (!host.searchPath || program.empty()) return {};
    std::string found = host.searchPath(program);
    // The extensions are tried in this order, and the first hit wins.
    if (found.empty() && !HasExtension(program)) {
        for (const char* extension : {".COM", ".EXE", ".CMD", ".BAT"}) {
            found = host.searchPath(program + extension);
            if (!found.empty()) break;
        }
    }
    return found;
}
