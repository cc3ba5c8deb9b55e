// Texts under ids the caller chooses; an id is set once.
#pragma once
#include "core/StringContainer.h"

class CConstantIdStringContainer : public CStringContainer {
public:
    using CStringContainer::CStringContainer;
    bool SetString(int32_t id, const std::string& text) override;
};
