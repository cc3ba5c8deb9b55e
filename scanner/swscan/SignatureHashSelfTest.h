// Start-up known-answer test of the content signature: 0, or 4 after
// reporting the error.
#pragma once
#include <cstdint>

// The four answers the two fill patterns must give.
struct SSignatureSelfTestAnswers {
    uint32_t m_HashAscending;
    uint32_t m_CheckAscending;
    uint32_t m_HashCountDown;
    uint32_t m_CheckCountDown;
};

uint32_t SignatureHashSelfTest();
// The same test against other answers (tests make it fail this way).
uint32_t SignatureHashSelfTest(const SSignatureSelfTestAnswers& answers);
