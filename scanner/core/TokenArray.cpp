/*
 * Splits a text into a vector of tokens and reads items by index, with negative indexes counting
 * from the end.
 */
#include "core/TokenArray.h"

void CTokenArray::Split(const std::string& text, const std::string& delimiters, bool keepEmpty) {
    clear();
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && delimiters.find(text[i]) == std::string::npos) continue;
        // Past the end, a token is added only when characters are pending. So even with keepEmpty,
        // "a," gives just "a", while ",a" gives "" and "a".
        if (i > start || (keepEmpty && i < text.size())) push_back(text.substr(start, i - start));
        start = i + 1;
    }
}

const std::string& CTokenArray::GetItem(int32_t i) const {
    static const std::string kEmpty;
    const int64_t n = static_cast<int64_t>(size());
    // With n items, -1 maps to n-1 and -n maps to 0; anything beyond gives the empty string.
    const int64_t k = i < 0 ? n + i : i;
    if (k < 0 || k >= n) return kEmpty;
    return (*this)[static_cast<size_t>(k)];
}
