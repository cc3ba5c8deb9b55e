#include "app/assets/AssetConcat.h"

std::string CQSEAssetConcat::GetDerivedValue(const CHwRoot& store) const {
    std::string tpl = m_Record.m_Template;
    // Truncation happens before substitution, so the result can be longer than the width, and a
    // cut "%1" leaves a bare "%". E.g. "%1/%2" with first values "PC" and "42" gives "PC/42".
    if (tpl.size() > m_Record.m_MaxWidth) tpl.resize(m_Record.m_MaxWidth);
    std::string out;
    for (size_t i = 0; i < tpl.size(); ++i) {
        // Only "%1" to "%5" are replaced, using template ids 0 to 4; any other '%' is copied as it
        // stands.
        if (tpl[i] == '%' && i + 1 < tpl.size() && tpl[i + 1] >= '1' && tpl[i + 1] <= '5') {
            out += GetFirstNonEmptyValue(m_Record.m_TemplateIds[tpl[i + 1] - '1'], store);
            ++i;
        } else {
            out += tpl[i];
        }
    }
    return out;
}
