#include <gtest/gtest.h>

#include <vector>

#include "core/MessageText.h"
#include "core/ScanLogger.h"
#include "swscan/SignatureHash.h"
#include "swscan/SignatureHashSelfTest.h"
#include "swscan/SignatureTable.h"

namespace {

std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 31 + 7);
    return v;
}

uint32_t Sign(const std::vector<uint8_t>& data) {
    CSignatureHash h;
    return h.Compute(data.data(), static_cast<uint32_t>(data.size()));
}

// Golden vectors from the separate reference implementation in
// data/signature_reference.py; every build (native, 32- and 64-bit Windows)
// must give these, or signatures stop matching between machines.
TEST(SignatureHash, GoldenVectors) {
    const struct { size_t length; uint32_t signature; } golden[] = {
        {0, 0x7A15E100},    {1, 0xCEA56637},    {2, 0x15D7556D},    {3, 0x6DFF3AAA},
        {4, 0x017B8A7D},    {5, 0xD6DB1535},    {1023, 0xC1A2240F}, {1024, 0x8D7D682B},
        {1025, 0x023F62D0}, {4096, 0x2E03FFF6}, {8192, 0x7C884317},
        // A last block of whole words after full blocks, and odd tails.
        {1027, 0x8787BD5D}, {1028, 0x6F374ED5}, {2052, 0x4FCD7D9A}, {8191, 0x609DDEBC},
    };
    for (const auto& g : golden) EXPECT_EQ(g.signature, Sign(Pattern(g.length))) << g.length;
}

TEST(SignatureHash, TableIsFixedAndKeepsItsInvariant) {
    const uint32_t expected[6] = {0x0B4D4350, 0x404C7763, 0xDDF0A47E, 0xF7A4EA5E, 0xABE5BDDE, 0xAD4F8C36};
    CSignatureHash::FreeTable();
    for (int round = 0; round < 2; ++round) {
        const CSignatureTable& t = CSignatureHash::Table();
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(expected[i], t.m_Words[i]) << i;
            for (int byte = 1; byte <= 3; ++byte) {
                uint8_t b = static_cast<uint8_t>(t.m_Words[i] >> (8 * byte));
                EXPECT_NE(0x00, b);
                EXPECT_NE(0xFF, b);
            }
        }
        // A freed table is built again, the same.
        EXPECT_EQ(0, CSignatureHash::FreeTable());
    }
}

TEST(SignatureHash, PaddingAndContinuation) {
    auto five = Pattern(5);
    auto eight = five;
    eight.resize(8, 0);
    EXPECT_EQ(Sign(five), Sign(eight));  // both feed the same two words
    auto four = Pattern(4);
    EXPECT_NE(Sign(Pattern(3)), Sign(four));
    EXPECT_NE(Sign(Pattern(1024)), Sign(Pattern(1025)));

    auto data = Pattern(100);
    CSignatureHash a, b;
    EXPECT_EQ(a.Compute(data.data(), 100), b.Compute(data.data(), 100));
    // The context is not reset: a second call continues from its state.
    EXPECT_EQ(0x74999236u, a.Compute(data.data(), 100));
}

TEST(SignatureHash, NormaliseSignatureWords) {
    const struct { uint32_t a, b, outA, outB; uint8_t flag; } cases[] = {
        {0x12345678, 0x9ABCDEF0, 0x12345678, 0x9ABCDEF0, 0},
        // 00 in byte 3 of the first word: flag 1, byte becomes 1; then doubling.
        {0x00345678, 0x9ABCDEF0, 0x01345678, 0x9ABCDEF0, 32},
        // FF in byte 1 of the second word, last of the six: flag 1 -> 0xFE.
        {0x12345678, 0x9ABCFFF0, 0x12345678, 0x9ABCFEF0, 1},
        // Byte 0 is never looked at.
        {0x123456FF, 0x9ABCDE00, 0x123456FF, 0x9ABCDE00, 0},
        {0x00000000, 0xFFFFFFFF, 0x01030700, 0xF0E0C0FF, 63},
    };
    for (const auto& c : cases) {
        uint32_t a = c.a, b = c.b;
        EXPECT_EQ(c.flag, NormaliseSignatureWords(a, b)) << std::hex << c.a;
        EXPECT_EQ(c.outA, a) << std::hex << c.a;
        EXPECT_EQ(c.outB, b) << std::hex << c.a;
    }
}

TEST(SignatureHash, Multiply32To64) {
    uint32_t hi, lo;
    Multiply32To64(0xFFFFFFFF, 0xFFFFFFFF, hi, lo);
    EXPECT_EQ(0xFFFFFFFEu, hi);
    EXPECT_EQ(1u, lo);
    Multiply32To64(0x10000, 0x10000, hi, lo);
    EXPECT_EQ(1u, hi);
    EXPECT_EQ(0u, lo);
}

TEST(SignatureHash, SelfTestPasses) {
    CSignatureHash::FreeTable();
    EXPECT_EQ(0u, SignatureHashSelfTest());
    EXPECT_EQ(0u, SignatureHashSelfTest());
}

}  // namespace
