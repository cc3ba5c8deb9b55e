/*
 * Splits a command line into arguments byte by byte. GetMbcsByteClasses makes both bytes of a
 * double-byte character copy as one, so they never act as a quote, backslash or blank. Each
 * argument records its written range and, for every byte of its value, the position it came from.
 */
#include "core/CommandLineArguments.h"

#include <cstdint>

#include "core/CodePage.h"

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

std::vector<SCommandLineArgument> SplitCommandLineArguments(std::string_view line) {
    std::vector<uint8_t> classes;
    GetMbcsByteClasses(std::string(line), classes);
    std::vector<SCommandLineArgument> arguments;
    size_t i = 0;
    for (;;) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        // Blanks at the end close the loop without adding an empty argument; an empty line gives
        // no arguments.
        if (i == line.size()) break;
        SCommandLineArgument argument;
        argument.begin = i;
        bool quoted = false, afterBackslash = false;
        for (; i < line.size(); ++i) {
            const char c = line[i];
            if (classes[i] == kMbcsLead) {
                argument.value.append(line.substr(i, 2));
                argument.sources.push_back(i);
                argument.sources.push_back(i + 1);
                afterBackslash = false;
                ++i;
                continue;
            }
            if (c == '"' && !afterBackslash) {
                quoted = !quoted;
                continue;
            }
            if (c != '"' && !quoted && IsBlank(c)) break;
            // The flag toggles along a run of backslashes. In a\\"b the second backslash clears
            // it, so the quote opens a quoted part. In a\"b the quote stays in the value.
            afterBackslash = !afterBackslash && c == '\\';
            argument.value += c;
            argument.sources.push_back(i);
        }
        argument.end = i;
        arguments.push_back(std::move(argument));
    }
    return arguments;
}
