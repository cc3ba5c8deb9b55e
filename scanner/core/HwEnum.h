// An attribute whose value is a number with a text from an enumeration list.
#pragma once
#include "core/HwAttribute.h"

class CHwEnumList;

class CHwEnum : public CHwAttribute {
public:
    // The data type is the list's value type (0 without a list).
    CHwEnum(CHwDefinitions& registry, int32_t id, int32_t parentId, bool indexFlag, const CHwEnumList* list);

    const CIdCollection* VGetEnumTextIds() const override;
    void VResolveText(CParameters& p) const override;
    bool VNativeDataFromString(const std::string& text, CParameters& p) const override;

    const CHwEnumList* GetEnumList() const { return m_List; }

private:
    const CHwEnumList* m_List;
};
