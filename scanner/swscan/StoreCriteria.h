// Applies the configuration's store criteria: which directories and files stay
// in the scan file. The first rule that matches decides.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "swscan/ffAttribBits.h"
#include "swscan/StoreCriterion.h"

class CStoreCriteria {
public:
    using List = std::vector<std::unique_ptr<CStoreCriterion>>;

    // list: the configuration's criteria in their order, or none.
    explicit CStoreCriteria(const List* list) : m_pList(list) {}

    static bool MatchesDirectory(const CStoreCriterion& criterion, const std::string& path);

    // All return 0.
    int32_t IsDirectoryExcluded(const std::string& path, bool& excluded) const;
    // At listing time, before the file is opened.
    int32_t PreCheckFile(const std::string& directory, const std::string& name, const CffAttribFlags& attributes,
                         bool storeByDefault, bool member, bool& excluded) const;
    // After identification; excluded keeps the caller's value when no rule matches.
    int32_t IsFileExcluded(const std::string& directory, const std::string& name, bool listedArchive,
                           bool executable, bool executableAttribute, bool plugIn, bool member, int32_t stage,
                           bool& excluded) const;

private:
    const List* m_pList;
};
