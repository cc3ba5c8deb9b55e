// Reads a text token by token.
#pragma once
#include <string>

class CTextTokenizer {
public:
    CTextTokenizer(const std::string& text, const std::string& delimiters);
    bool HasMoreTokens() const { return m_Pos < m_Text.size(); }
    // The text up to the next delimiter (the rest when there is none); the run
    // of delimiters after it is skipped. Empty once the text is used up.
    std::string NextToken();

private:
    std::string m_Text;
    std::string m_Delimiters;
    size_t m_Pos = 0;
};
