/*
 * Keeps up to 32 bits in one inline word and larger sets in a heap array of WordCount words. Every
 * operation goes through Words() and StorageWords(), so both layouts share one code path. Writes
 * that could set bits past the bit count trim the last word. Type ids come from one counter
 * starting at 1.
 */
#include "core/BitSet.h"

#include <algorithm>
#include <cstring>

namespace {
int32_t g_LastTypeId = 0;
}

CBitSet::CBitSet(int32_t bitCount) : m_BitCount(bitCount < 0 ? 0 : bitCount) {
    if (m_BitCount > 32) m_Words = std::make_unique<uint32_t[]>(static_cast<size_t>(WordCount()));
}

CBitSet::CBitSet(const CBitSet& other) : m_BitCount(other.m_BitCount), m_Inline(other.m_Inline) {
    if (m_BitCount > 32) {
        m_Words = std::make_unique<uint32_t[]>(static_cast<size_t>(WordCount()));
        std::memcpy(m_Words.get(), other.m_Words.get(), sizeof(uint32_t) * static_cast<size_t>(WordCount()));
    }
}

CBitSet::~CBitSet() = default;

// Bytes are rounded up, then words: 33 bits give 5 bytes and 2 words. 0 bits give 0 words, which
// StorageWords raises to 1.
int32_t CBitSet::WordCount() const { return ((m_BitCount + 7) / 8 + 3) / 4; }

// Never below 4, the size of the inline word, so 3 bits still transfer as 4 bytes.
int32_t CBitSet::GetByteSize() const { return std::max((m_BitCount + 7) / 8, 4); }

void CBitSet::TrimLastWord() {
    int32_t rest = m_BitCount % 32;
    if (rest == 0 && m_BitCount > 0) return;
    // Masks to the low rest bits, so 14 bits give 0x3FFF. With 0 bits the whole word is cleared; a
    // count that is a multiple of 32 keeps it.
    Words()[StorageWords() - 1] &= rest ? (uint32_t{1} << rest) - 1 : 0;
}

CBitSet& CBitSet::operator|=(const CBitSet& other) {
    int32_t n = std::min(StorageWords(), other.StorageWords());
    for (int32_t i = 0; i < n; ++i) Words()[i] |= other.Words()[i];
    TrimLastWord();
    return *this;
}

CBitSet& CBitSet::operator-=(const CBitSet& other) {
    int32_t n = std::min(StorageWords(), other.StorageWords());
    // Clearing cannot set bits past the count, so no trim is needed.
    for (int32_t i = 0; i < n; ++i) Words()[i] &= ~other.Words()[i];
    return *this;
}

CBitSet& CBitSet::operator&=(const CBitSet& other) {
    int32_t n = std::min(StorageWords(), other.StorageWords());
    for (int32_t i = 0; i < StorageWords(); ++i) Words()[i] = i < n ? Words()[i] & other.Words()[i] : 0;
    return *this;
}

void CBitSet::Assign(const CBitSet& other) {
    if (this == &other) return;
    int32_t n = std::min(StorageWords(), other.StorageWords());
    for (int32_t i = 0; i < StorageWords(); ++i) Words()[i] = i < n ? other.Words()[i] : 0;
    TrimLastWord();
}

void CBitSet::ClearAll() { std::fill(Words(), Words() + StorageWords(), 0u); }

bool CBitSet::IsEmpty() const {
    return std::all_of(Words(), Words() + StorageWords(), [](uint32_t w) { return w == 0; });
}

bool CBitSet::operator==(const CBitSet& other) const {
    return m_BitCount == other.m_BitCount && std::equal(Words(), Words() + StorageWords(), other.Words());
}

bool CBitSet::IsSubsetOf(const CBitSet& other) const {
    // Once the other set is at least as large, it has every word this one has.
    if (other.m_BitCount < m_BitCount) return false;
    for (int32_t i = 0; i < StorageWords(); ++i)
        if (Words()[i] & ~other.Words()[i]) return false;
    return true;
}

void CBitSet::SetBit(int32_t n) {
    if (n >= 0 && n < m_BitCount) Words()[n / 32] |= uint32_t{1} << (n % 32);
}

void CBitSet::ClearBit(int32_t n) {
    if (n >= 0 && n < m_BitCount) Words()[n / 32] &= ~(uint32_t{1} << (n % 32));
}

void CBitSet::SetBits(const int32_t* bits, int32_t count) {
    for (int32_t i = 0; bits && i < count; ++i) SetBit(bits[i]);
}

void CBitSet::SetBytes(const uint8_t* bytes, int32_t n) {
    n = std::min(n, GetByteSize());
    for (int32_t i = 0; i < n; ++i) {
        uint32_t& word = Words()[i / 4];
        int shift = 8 * (i % 4);
        // Byte i goes to bits 8*(i%4) of word i/4, so byte 5 lands in bits 8 to 15 of word 1.
        word = (word & ~(uint32_t{0xFF} << shift)) | (uint32_t{bytes[i]} << shift);
    }
    TrimLastWord();
}

int32_t CBitSet::GetBytes(uint8_t* buffer, int32_t capacity) const {
    int32_t n = std::max(0, std::min(GetByteSize(), capacity));
    for (int32_t i = 0; i < n; ++i) buffer[i] = static_cast<uint8_t>(Words()[i / 4] >> (8 * (i % 4)));
    return n;
}

int32_t CBitSet::TransferSize(int32_t byteCount) const {
    // Never more than the set holds.
    return byteCount <= 0 ? GetByteSize() : std::min(byteCount, GetByteSize());
}

void CBitSet::Intersection(CBitSet& result, const CBitSet& a, const CBitSet& b) {
    // Gives a ∩ b only when result starts empty; bits that result already had stay wherever b has
    // them.
    result |= a;
    result &= b;
}

int32_t CBitSet::NewTypeId() { return ++g_LastTypeId; }
