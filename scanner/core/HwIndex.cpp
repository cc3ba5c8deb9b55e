/*
 * A multi-level index stored as a vector of numbers with 1-based level access. Reading a level out
 * of range returns -1, and writes to such levels are ignored. It also provides prefix matching,
 * lexicographic maximum tracking and incrementing.
 */
#include "core/HwIndex.h"

#include <algorithm>

// A negative level count gives an empty index.
CHwIndex::CHwIndex(int32_t levelCount) : m_Numbers(static_cast<size_t>(std::max(levelCount, 0)), 0) {}

CHwIndex::CHwIndex(const CHwIndex* source) {
    if (source) m_Numbers = source->m_Numbers;
}

CHwIndex::CHwIndex(const CHwIndex* given, bool child) {
    if (given) m_Numbers = given->m_Numbers;
    // A child index adds a level set to -1: {2} becomes {2, -1}.
    if (child) m_Numbers.push_back(-1);
}

CHwIndex CHwIndex::Single(int32_t number) {
    CHwIndex index(1);
    index.m_Numbers[0] = number;
    return index;
}

int32_t CHwIndex::GetAt(int32_t level) const {
    if (level < 1 || level > GetLevelCount()) return -1;
    return m_Numbers[level - 1];
}

void CHwIndex::SetAt(int32_t level, int32_t number) {
    if (level < 1 || level > GetLevelCount()) return;
    m_Numbers[level - 1] = number;
}

void CHwIndex::Increment(int32_t level) {
    if (level < 1 || level > GetLevelCount()) return;
    ++m_Numbers[level - 1];
    // Deeper levels are reset: {1, 4, 6} with Increment(2) becomes {1, 5, 0}.
    std::fill(m_Numbers.begin() + level, m_Numbers.end(), 0);
}

int32_t CHwIndex::IncrementLast() {
    // An empty index stays unchanged and reports -1.
    if (m_Numbers.empty()) return -1;
    return ++m_Numbers.back();
}

void CHwIndex::UpdateMax(CHwIndex& maximum) const {
    // Lexicographic: the first differing level decides.
    for (int32_t level = 1; level <= GetLevelCount(); ++level) {
        int32_t mine = GetAt(level);
        int32_t theirs = maximum.GetAt(level);
        if (mine == theirs) continue;
        if (mine > theirs) maximum.m_Numbers = m_Numbers;
        return;
    }
}

bool CHwIndex::StartsWith(const CHwIndex* other) const {
    if (!other) return true;
    // Only the common length is compared, so {1, 2} starts with both {1} and {1, 2, 3}, and an
    // empty other matches everything.
    size_t n = std::min(m_Numbers.size(), other->m_Numbers.size());
    return std::equal(m_Numbers.begin(), m_Numbers.begin() + static_cast<std::ptrdiff_t>(n), other->m_Numbers.begin());
}

bool CHwIndex::Assign(const CHwIndex& other) {
    // Sizes must match; otherwise nothing changes.
    if (other.m_Numbers.size() != m_Numbers.size()) return false;
    m_Numbers = other.m_Numbers;
    return true;
}
