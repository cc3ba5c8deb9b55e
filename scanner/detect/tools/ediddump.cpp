// ediddump FILE: decodes one EDID (binary, or the hex text edid-decode
// reads) through the scanner's decoder and prints each value as
// "attribute = value". Exit code 0 when a base block was read, 1 when the
// file could not be read or held no bytes, 2 on a usage error.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "detect/display/EdidInfo.h"
#include "detect/display/EdidReport.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ediddump FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "ediddump: cannot open %s\n", argv[1]);
        return 1;
    }
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<uint8_t> bytes = ReadEdidFileBytes(content);
    if (bytes.empty()) {
        std::fprintf(stderr, "ediddump: no EDID bytes in %s\n", argv[1]);
        return 1;
    }
    const CEdidInfo edid(bytes.data(), bytes.size());
    for (const auto& [name, value] : DescribeEdid(edid, bytes.size()))
        std::printf("%s = %s\n", name.c_str(), value.c_str());
    return 0;
}
