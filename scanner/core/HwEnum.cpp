/*
 * An attribute tied to an enumeration list: its text ids come from the list, stored numbers are
 * resolved to text through it, and parsing keeps the text together with its leading number.
 */
#include "core/HwEnum.h"

#include "core/HwEnumList.h"
#include "core/Parameters.h"

CHwEnum::CHwEnum(CHwDefinitions& registry, int32_t id, int32_t parentId, bool indexFlag, const CHwEnumList* list)
    : CHwAttribute(registry, id, parentId, indexFlag, list ? list->GetValueType() : 0), m_List(list) {}

const CIdCollection* CHwEnum::VGetEnumTextIds() const { return m_List ? m_List->GetTextIds() : nullptr; }

void CHwEnum::VResolveText(CParameters& p) const {
    // Without a list, or for a number with no entry, p is left unchanged.
    if (m_List) m_List->ResolveValue(p.GetEnum(), p);
}

bool CHwEnum::VNativeDataFromString(const std::string& text, CParameters& p) const {
    // Always reports success, whatever the text holds.
    p.SetEnum(CParameters::LeadingInt(text), text);
    return true;
}
