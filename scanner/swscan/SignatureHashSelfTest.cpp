/*
 * Checks the content signature against known answers at start-up. Two 8000-byte fills are used:
 * ascending words from 0, and words counting down by 17 from a fixed start. Each fill is hashed
 * and also run through a simple 16-bit check, and all four results must equal the answers.
 */
#include "swscan/SignatureHashSelfTest.h"

#include <cstring>
#include <vector>

#include "core/ScanLogger.h"
#include "swscan/SignatureConstants.h"
#include "swscan/SignatureHash.h"

namespace {

constexpr uint32_t kWords = 2000;

uint16_t RotateRight16(uint16_t v) { return static_cast<uint16_t>((v >> 1) | (v << 15)); }

// At each step p becomes q XOR the word's high half and q becomes p XOR its low half, each rotated
// right one bit. The result packs q above p.
uint32_t Check16(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> copy(bytes);
    uint16_t p = 0, q = 0;
    for (uint32_t i = 0; i < kWords; ++i) {
        const uint8_t* d = copy.data() + 4 * i;
        uint16_t w0 = static_cast<uint16_t>(d[0] | (d[1] << 8));
        uint16_t w1 = static_cast<uint16_t>(d[2] | (d[3] << 8));
        uint16_t np = RotateRight16(static_cast<uint16_t>(q ^ w1));
        uint16_t nq = RotateRight16(static_cast<uint16_t>(p ^ w0));
        p = np;
        q = nq;
    }
    return (static_cast<uint32_t>(q) << 16) | p;
}

void Fill(std::vector<uint8_t>& bytes, uint32_t start, uint32_t step, bool down) {
    uint32_t v = start;
    for (uint32_t i = 0; i < kWords; ++i) {
        uint8_t* d = bytes.data() + 4 * i;
        d[0] = static_cast<uint8_t>(v);
        d[1] = static_cast<uint8_t>(v >> 8);
        d[2] = static_cast<uint8_t>(v >> 16);
        d[3] = static_cast<uint8_t>(v >> 24);
        // Unsigned arithmetic wraps, so counting down past zero continues from 0xFFFFFFFF.
        v = down ? v - step : v + step;
    }
}

uint32_t Hash(const std::vector<uint8_t>& bytes) {
    CSignatureHash hash;
    return hash.Compute(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace

uint32_t SignatureHashSelfTest() {
    return SignatureHashSelfTest({sigconst::kSelfTestHashAscending, sigconst::kSelfTestCheckAscending,
                                  sigconst::kSelfTestHashCountDown, sigconst::kSelfTestCheckCountDown});
}

// 8000 bytes hash as seven full blocks and one block of 832. The count-down test runs only after
// the ascending one has passed.
uint32_t SignatureHashSelfTest(const SSignatureSelfTestAnswers& answers) {
    std::vector<uint8_t> bytes(4 * kWords);
    Fill(bytes, 0, 1, false);
    bool ok = Hash(bytes) == answers.m_HashAscending && Check16(bytes) == answers.m_CheckAscending;
    if (ok) {
        Fill(bytes, sigconst::kSelfTestCountDownStart, 17, true);
        ok = Hash(bytes) == answers.m_HashCountDown && Check16(bytes) == answers.m_CheckCountDown;
    }
    if (ok) return 0;
    LogMsgError("msg_scn_err_crypto_failed");
    return 4;
}
