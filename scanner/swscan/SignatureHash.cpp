/*
 * Computes the content signature. Each context seeds three state words from the shared table, then
 * hashes the data in 1024-byte blocks, one 32-bit little-endian word at a time. Every block closes
 * with two more table words and then its own result fed back in. The table is built on first use
 * and built again after FreeTable.
 */
#include "swscan/SignatureHash.h"

#include <cstring>
#include <new>

#include "swscan/SignatureConstants.h"
#include "swscan/SignatureTable.h"

namespace {

CSignatureTable* g_pSignatureTable = nullptr;

// Adds the product's two halves and brings the carry round: 0xFFFFFFFF00000002 sums to 0x00000001,
// plus 1, giving 2.
uint32_t FoldA(uint64_t p) {
    uint32_t hi = static_cast<uint32_t>(p >> 32), lo = static_cast<uint32_t>(p);
    uint32_t x = hi + lo;
    return x + (x < lo ? 1u : 0u);
}

uint32_t FoldB(uint64_t p) {
    uint32_t hi = static_cast<uint32_t>(p >> 32), lo = static_cast<uint32_t>(p);
    uint32_t x = (hi << 1) + lo;
    return x + (x < lo ? 2u : 0u);
}

}  // namespace

const CSignatureTable& CSignatureHash::Table() {
    if (!g_pSignatureTable) {
        // When allocation fails the pointer stays null, so the next call tries the heap again.
        g_pSignatureTable = new (std::nothrow) CSignatureTable();
        if (!g_pSignatureTable) {
            // Six words: without the heap, keep them in static storage.
            static CSignatureTable s_Fallback;
            return s_Fallback;
        }
    }
    return *g_pSignatureTable;
}

int32_t CSignatureHash::FreeTable() {
    delete g_pSignatureTable;
    g_pSignatureTable = nullptr;
    return 0;
}

CSignatureHash::CSignatureHash() {
    const CSignatureTable& t = Table();
    m_S0 = t.m_Words[0];
    m_S1 = t.m_Words[1];
    m_S2 = t.m_Words[2];
}

void CSignatureHash::AddWord(uint32_t w, uint32_t mixWord) {
    m_S2 = (m_S2 << 1) | (m_S2 >> 31);
    uint32_t mix = mixWord ^ m_S2;
    uint32_t a = m_S1 ^ w;
    uint32_t b = m_S0 ^ w;
    // The or-masks set bit 0, so both multipliers are odd.
    uint32_t m1 = ((a + mix) & sigconst::kFirstAndMask) | sigconst::kFirstOrMask;
    uint32_t m2 = ((b + mix) & sigconst::kSecondAndMask) | sigconst::kSecondOrMask;
    m_S0 = FoldA(static_cast<uint64_t>(b) * m1);
    m_S1 = FoldB(static_cast<uint64_t>(a) * m2);
}

uint32_t CSignatureHash::Compute(const void* data, uint32_t length) {
    const CSignatureTable& t = Table();
    const uint32_t mixWord = t.m_Words[3];
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t remaining = length;
    do {
        uint32_t n = remaining < kBlockBytes ? remaining : kBlockBytes;
        // A short block is hashed zero-padded to whole words.
        const uint8_t* block = p;
        // For example, length 5 copies five bytes, zeroes the rest and hashes two words, the
        // second being byte 4 alone. Length 0 still runs one block, with no data words.
        if (n % 4 != 0) {
            if (n) memcpy(m_Block, p, n);
            memset(m_Block + n, 0, kBlockBytes - n);
            block = m_Block;
        }
        for (uint32_t off = 0; off < n; off += 4) {
            const uint8_t* q = block + off;
            AddWord(q[0] | (q[1] << 8) | (q[2] << 16) | (static_cast<uint32_t>(q[3]) << 24), mixWord);
        }
        AddWord(t.m_Words[4], mixWord);
        AddWord(t.m_Words[5], mixWord);
        m_Result = m_S0 ^ m_S1;
        AddWord(m_Result, mixWord);
        if (remaining > kBlockBytes) {
            remaining -= kBlockBytes;
            p += kBlockBytes;
        } else {
            remaining = 0;
        }
    } while (remaining != 0);
    return m_Result;
}
