/*
 * Builds the six table words from the two seeds by a fixed chain of 32-by-32-bit products, each
 * folded back to 32 bits. It then normalises the words in pairs, so none of their upper three
 * bytes is 00 or FF.
 */
#include "swscan/SignatureTable.h"

#include <initializer_list>

#include "swscan/SignatureConstants.h"

namespace {

uint32_t FoldA(uint32_t a, uint32_t b) {
    uint32_t hi, lo;
    Multiply32To64(a, b, hi, lo);
    uint32_t x = hi + lo;
    return x + (x < lo ? 1u : 0u);
}

uint32_t FoldB(uint32_t a, uint32_t b) {
    uint32_t hi, lo;
    Multiply32To64(a, b, hi, lo);
    uint32_t h2 = hi << 1;
    uint32_t x = h2 + lo;
    return x + (x < lo ? 2u : 0u);
}

}  // namespace

void Multiply32To64(uint32_t a, uint32_t b, uint32_t& high, uint32_t& low) {
    uint64_t p = static_cast<uint64_t>(a) * b;
    high = static_cast<uint32_t>(p >> 32);
    low = static_cast<uint32_t>(p);
}

// Takes six steps, over bytes 3 to 1 of first and then of second; byte 0 is left as it is. The
// flag doubles at each step, so each replaced byte leaves one bit. A 00 becomes the new flag (1 to
// 63) and an FF becomes 0xFF minus it. For example, first = 0x00123456 gets byte 3 = 01 and, with
// no other replacement, the call returns 32.
uint8_t NormaliseSignatureWords(uint32_t& first, uint32_t& second) {
    uint8_t flag = 0;
    for (uint32_t* word : {&first, &second}) {
        for (int byte = 3; byte >= 1; --byte) {
            int shift = 8 * byte;
            uint8_t v = static_cast<uint8_t>(*word >> shift);
            flag = static_cast<uint8_t>(flag * 2);
            if (v == 0x00) {
                ++flag;
                v = flag;
            } else if (v == 0xFF) {
                ++flag;
                v = static_cast<uint8_t>(0xFF - flag);
            } else {
                continue;
            }
            *word = (*word & ~(0xFFu << shift)) | (static_cast<uint32_t>(v) << shift);
        }
    }
    return flag;
}

CSignatureTable::CSignatureTable() {
    uint32_t a = sigconst::kSeedA;
    uint32_t b = sigconst::kSeedB;
    uint32_t c = NormaliseSignatureWords(a, b) + 1u;

    uint32_t p1 = FoldA(a, a);
    uint32_t p2 = FoldB(b, b);
    uint32_t p3 = FoldA(a, b);
    // c is the flag plus one; or-ing in 0x10001 makes it odd.
    uint32_t p4 = FoldB(p1, c | 0x10001u);
    uint32_t p5 = FoldA(p2, p3);
    uint32_t p6 = FoldB(p4, p5);
    uint32_t p7 = FoldA(p6, p6);
    uint32_t p8 = FoldB(p7, a);

    m_Words[0] = p1 ^ p5;
    m_Words[1] = p2 ^ p6;
    m_Words[2] = p3 ^ p7;
    m_Words[3] = p4 ^ p8;
    m_Words[4] = p6;
    m_Words[5] = p7 ^ p8;
    NormaliseSignatureWords(m_Words[0], m_Words[1]);
    NormaliseSignatureWords(m_Words[2], m_Words[3]);
    NormaliseSignatureWords(m_Words[4], m_Words[5]);
}
