// The decoded EDID as "attribute = value" lines, for the developer tool and
// its comparison with other decoders; and the two file forms it reads.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CEdidInfo;

using EdidReportLines = std::vector<std::pair<std::string, std::string>>;
EdidReportLines DescribeEdid(const CEdidInfo& edid, size_t sourceSize);
// The bytes of a file: binary as it is, or the hex text that edid-decode
// prints and reads (pairs of hex digits, blanks and line breaks; lines of
// other text before the data are skipped, the data ends at the next one;
// blank lines part the blocks).
std::vector<uint8_t> ReadEdidFileBytes(const std::string& content);
