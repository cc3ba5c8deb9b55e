#include "swscan/QSEPathNode.h"

#include <vector>

std::string CQSEPathNode::GetPath() const {
    std::vector<const CQSEPathNode*> chain;
    for (const CQSEPathNode* n = this; n; n = n->m_pParent) chain.push_back(n);
    std::string path = "\\";
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin()) path += '\\';
        path += (*it)->m_Name;
    }
    return path;
}

bool CQSEPathNode::IsBelow(const CQSEPathNode* node) const {
    for (const CQSEPathNode* n = m_pParent; n; n = n->m_pParent)
        if (n == node) return true;
    return false;
}
