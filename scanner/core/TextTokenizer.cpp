/*
 * Each call skips the run of delimiters after its token, but the text's leading delimiters are not
 * skipped. So ",a" yields an empty token first, then "a".
 */
#include "core/TextTokenizer.h"

CTextTokenizer::CTextTokenizer(const std::string& text, const std::string& delimiters)
    : m_Text(text), m_Delimiters(delimiters) {}

std::string CTextTokenizer::NextToken() {
    if (m_Pos >= m_Text.size()) return {};
    size_t end = m_Text.find_first_of(m_Delimiters, m_Pos);
    if (end == std::string::npos) end = m_Text.size();
    std::string token = m_Text.substr(m_Pos, end - m_Pos);
    m_Pos = m_Text.find_first_not_of(m_Delimiters, end);
    if (m_Pos == std::string::npos) m_Pos = m_Text.size();
    return token;
}
