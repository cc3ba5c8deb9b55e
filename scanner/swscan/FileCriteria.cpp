/*
 * Decides whether a file gets a content signature: the first criterion in list order whose pattern
 * matches, and whose attribute and size gates the file passes, decides.
 */
#include "swscan/FileCriteria.h"

int32_t CFileCriteria::Evaluate(const std::string& name, int64_t size, const CffAttribFlags& attributes,
                                bool& selected) const {
    if (!m_pList) return 0;
    // A file with one of these attributes passes only criteria that name it.
    static const struct {
        int32_t attribute;
        int32_t flag;
    } kAttributeGates[] = {{kAttrReadOnly, CFileCriterion::kReadOnly},
                           {kAttrHidden, CFileCriterion::kHidden},
                           {kAttrSystem, CFileCriterion::kSystem}};
    // Once a criterion decides, later ones are not consulted; a disabled one leaves the caller's
    // selected value as it was. Size limits are inclusive, and a hidden file skips every criterion
    // without the hidden flag.
    for (const auto& criterion : *m_pList) {
        if (!criterion->GetMatcher().Match(name)) continue;
        CFileCriteriaFlags flags = criterion->GetFlags();
        bool passes = true;
        for (const auto& gate : kAttributeGates)
            if (attributes.IsSet(gate.attribute) && !flags.IsSet(gate.flag)) passes = false;
        if (!passes) continue;
        if (flags.IsSet(CFileCriterion::kLimitBySize) && (size < criterion->m_MinSize || size > criterion->m_MaxSize))
            continue;
        if (flags.IsSet(CFileCriterion::kEnabled)) selected = true;
        return 0;
    }
    return 0;
}
