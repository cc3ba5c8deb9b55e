// lnkdump FILE: reads one shortcut file (.lnk) through the scanner's reader
// and prints what it found as "field = value". Texts are printed as UTF-8.
// Exit code 0 when the file is a shortcut, 1 when it cannot be read or is
// not one, 2 on a usage error.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/CodePage.h"
#include "detect/os/ShellLink.h"

namespace {

void Print(const char* field, const std::string& text) {
    std::printf("%s = %s\n", field, AnsiToUtf8(text).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lnkdump FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "lnkdump: cannot open %s\n", argv[1]);
        return 1;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SShellLink link;
    if (ParseShellLink(bytes.data(), bytes.size(), link) != 0) {
        std::fprintf(stderr, "lnkdump: %s is not a shortcut file\n", argv[1]);
        return 1;
    }
    std::printf("flags = 0x%08x\n", link.linkFlags);
    std::printf("show command = %u\n", link.showCommand);
    if (link.volumeTypeKnown) std::printf("volume type = %u\n", link.volumeType);
    Print("base path", link.basePath);
    Print("remaining path", link.remainingPath);
    Print("description", link.description);
    Print("working directory", link.workingDirectory);
    Print("arguments", link.arguments);
    return 0;
}
