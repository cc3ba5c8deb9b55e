#include "swscan/QSEPathNode.h"

std::string CQSEPathNode::GetPath(std::string_view prefix) const {
    // Sized first, then filled from the end: one allocation per path (the walk
    // asks for several paths of every directory).
    size_t size = prefix.size() + 1;
    for (const CQSEPathNode* n = this; n; n = n->m_pParent) size += n->m_Name.size() + (n->m_pParent ? 1 : 0);
    std::string path(size, '\\');
    path.replace(0, prefix.size(), prefix);
    size_t end = size;
    for (const CQSEPathNode* n = this; n; n = n->m_pParent) {
        end -= n->m_Name.size();
        path.replace(end, n->m_Name.size(), n->m_Name);
        if (n->m_pParent) --end;  // the separator, already in place
    }
    return path;
}

bool CQSEPathNode::IsBelow(const CQSEPathNode* node) const {
    for (const CQSEPathNode* n = m_pParent; n; n = n->m_pParent)
        if (n == node) return true;
    return false;
}
