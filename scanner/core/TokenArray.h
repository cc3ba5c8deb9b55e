// A list of text tokens cut from one text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CTokenArray : public std::vector<std::string> {
public:
    // Empties the array and fills it with the tokens of text split at any of
    // the delimiter characters. keepEmpty: every delimiter ends a token;
    // otherwise runs of delimiters count as one and empty tokens are dropped.
    void Split(const std::string& text, const std::string& delimiters, bool keepEmpty = false);
    // Item i; negative i counts from the end (-1 is the last); outside the
    // array a shared empty string.
    const std::string& GetItem(int32_t i) const;
};
