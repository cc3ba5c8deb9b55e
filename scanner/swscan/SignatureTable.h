// The six derived words that every content-signature hash mixes in; built
// once per process and shared.
#pragma once
#include <cstdint>

class CSignatureTable {
public:
    CSignatureTable();
    uint32_t m_Words[6];
};

// Rewrites 00 and FF in bytes 3..1 of both words; returns the running flag.
uint8_t NormaliseSignatureWords(uint32_t& first, uint32_t& second);
// The exact 64-bit product of two 32-bit factors.
void Multiply32To64(uint32_t a, uint32_t b, uint32_t& high, uint32_t& low);
