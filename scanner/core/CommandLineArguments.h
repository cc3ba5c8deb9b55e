// A configured command line split into arguments as the command-line
// parser splits it, with where each argument stands in the text: so that
// what is read or masked in one argument never runs into the next.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct SCommandLineArgument {
    // [begin, end) of the argument's text as written, quotes included.
    size_t begin = 0;
    size_t end = 0;
    // The argument as the program takes it: quotes that open or close a
    // quoted part left out.
    std::string value;
    // Where each byte of value stands in the line.
    std::vector<size_t> sources;
};

// The text is in the code page (g_pfnIsLeadByte), read by characters as the
// parser reads its wide form: blanks and tabs outside quotes end an
// argument; a double quote opens or closes a quoted part unless a backslash
// stands right before it (an odd run of them), when both stay; backslashes
// are never dropped. A double-byte character is never a backslash, quote or
// blank, whatever its second byte.
std::vector<SCommandLineArgument> SplitCommandLineArguments(std::string_view line);
