// Text files an administrator writes by hand (override rules, asset values),
// read as the system's editor saved them.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

enum ETextFileResult : int {
    kTextFileRead = 0,
    kTextFileNotOpened = 1,
    // Marked UTF-8 that is not UTF-8, or UTF-16 or UTF-32 of a broken length.
    kTextFileNotText = 2,
};

// The file's lines, split at CR, LF and CR LF. Text with a byte-order mark is
// read as the mark says (UTF-8, UTF-16 or UTF-32); without one, as UTF-8 when
// it is valid UTF-8, else in the active code page ("ANSI" to the editor).
// Reads no more than the size the file had when opened.
int ReadTextFileLines(const std::filesystem::path& path, std::vector<std::wstring>& lines);
