// Texts stored once each under ids the container hands out in ascending order.
#pragma once
#include "core/StringContainer.h"

class CDynamicIdStringContainer : public CStringContainer {
public:
    CDynamicIdStringContainer(int32_t range, int32_t firstId, int32_t endId)
        : CStringContainer(range, firstId, endId), m_NextId(firstId) {}
    // -1 once the range is used up.
    int32_t AddString(const std::string& text) override;

private:
    int32_t m_NextId;
};
