// The 32-bit content signature of the first bytes of a file.
#pragma once
#include <cstdint>

class CSignatureTable;

class CSignatureHash {
public:
    static constexpr uint32_t kBlockBytes = 1024;

    CSignatureHash();
    // Hashes the data, continuing from this context's state; the last block's result.
    uint32_t Compute(const void* data, uint32_t length);
    // Frees the shared table; the next context builds it again. Returns 0.
    static int32_t FreeTable();
    // The shared table, built on first use.
    static const CSignatureTable& Table();

private:
    // mixWord: the table's fourth word, looked up once per Compute.
    void AddWord(uint32_t word, uint32_t mixWord);

    uint8_t m_Block[kBlockBytes];
    uint32_t m_S0, m_S1, m_S2;
    uint32_t m_Result = 0;
};
