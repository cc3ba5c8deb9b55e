// Applies the configuration's file criteria: which files get a content signature.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "swscan/ffAttribBits.h"
#include "swscan/FileCriterion.h"

class CFileCriteria {
public:
    using List = std::vector<std::unique_ptr<CFileCriterion>>;

    // list: the configuration's criteria in their order, or none.
    explicit CFileCriteria(const List* list) : m_pList(list) {}

    // Sets selected when the first criterion that decides is enabled; 0.
    int32_t Evaluate(const std::string& name, int64_t size, const CffAttribFlags& attributes, bool& selected) const;

private:
    const List* m_pList;
};
