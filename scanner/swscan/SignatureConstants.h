// The fixed constants of the content signature. One file gives the same
// signature on every machine only while these stay as they are.
#pragma once
#include <cstdint>

namespace sigconst {

// Table seeds: four ASCII characters each.
constexpr uint32_t kSeedA = 0x746D7367;  // "tmsg"
constexpr uint32_t kSeedB = 0x68736831;  // "hsh1"

// Each pair forces four bits of its multiplier to 1 (bit 0 among them) and
// four others to 0.
constexpr uint32_t kFirstAndMask = 0xBFBFBFDF;   // clears bits 5, 14, 22, 30
constexpr uint32_t kFirstOrMask = 0x08010401;    // sets bits 0, 10, 16, 27
constexpr uint32_t kSecondAndMask = 0x7EFFEFF7;  // clears bits 3, 12, 24, 31
constexpr uint32_t kSecondOrMask = 0x20080081;   // sets bits 0, 7, 19, 29

// Stands in for a file's first two bytes while its head is signed, so that
// headers differing only there ("MZ", "ZM", ...) sign alike.
constexpr uint8_t kHeadReplacement[2] = {0x74, 0x6D};  // "tm"

// Start-up known-answer test.
constexpr uint32_t kSelfTestCountDownStart = 0x7A3C91E5;
constexpr uint32_t kSelfTestHashAscending = 0x014D30DC;
constexpr uint32_t kSelfTestCheckAscending = 0xC396349E;
constexpr uint32_t kSelfTestHashCountDown = 0xD18093CB;
constexpr uint32_t kSelfTestCheckCountDown = 0xB4B45464;

}  // namespace sigconst
