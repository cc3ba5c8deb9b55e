// Masking a long line with many remembered logins, timed: how the cost
// grows with the logins a run remembers and with the line.
//   mask_bench [LOGINS] [MB]   (default 4000 logins, a 1 MB line)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/CodePage.h"
#include "core/Credentials.h"

namespace {

bool IsLeadByte932(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// A line of ordinary log text with remembered logins standing in it, one
// every `every` pieces, and, when codePage, double-byte text (code page 932
// bytes) between.
std::string MakeLine(size_t bytes, size_t logins, bool codePage, size_t every) {
    std::string line;
    size_t n = 0;
    while (line.size() < bytes) {
        line += "File or path not found: C:\\data\\folder" + std::to_string(n) + "\\sub ";
        if (codePage) line += "\x95\x5C\x8B\x40\x83\x5C ";
        if (n % every == 0) line += "user" + std::to_string(n % logins) + ":Pw" + std::to_string(n % logins) + "Qz@host ";
        ++n;
    }
    line.resize(bytes);
    return line;
}

double SecondsToMask(const std::string& line) {
    const auto start = std::chrono::steady_clock::now();
    const std::string masked = MaskCredentials(line);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (masked.size() > line.size() + 1) std::puts("");  // keep the result
    return took.count();
}

}  // namespace

int main(int argc, char** argv) {
    const size_t logins = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 4000;
    const size_t megabytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1;
    for (size_t i = 0; i < logins; ++i)
        CCredentialSecrets::Remember("user" + std::to_string(i), "Pw" + std::to_string(i) + "Qz");
    for (const bool codePage : {false, true}) {
        if (codePage) g_pfnIsLeadByte = IsLeadByte932;
        for (const size_t every : {1, 997}) {
            const std::string line = MakeLine(megabytes << 20, logins, codePage, every);
            std::printf("%zu logins, %zu MB %s line, a login in 1 of %zu pieces: %.2f s\n", logins, megabytes,
                        codePage ? "code-page" : "ASCII", every, SecondsToMask(line));
        }
    }
    return 0;
}
