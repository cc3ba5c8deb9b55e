// One directory's place in the tree of a volume's directories.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class CQSEPathNode {
public:
    CQSEPathNode(const CQSEPathNode* parent, const std::string& name)
        : m_Name(name), m_pParent(parent), m_Depth(parent ? parent->m_Depth + 1 : 0) {}

    const std::string& GetName() const { return m_Name; }
    const CQSEPathNode* GetParent() const { return m_pParent; }
    uint32_t GetDepth() const { return m_Depth; }
    // prefix, a separator, then the names from the top node down, separated by separators.
    std::string GetPath(std::string_view prefix = {}) const;
    // True when node is this node's parent or an ancestor of it.
    bool IsBelow(const CQSEPathNode* node) const;

private:
    std::string m_Name;
    const CQSEPathNode* m_pParent;
    uint32_t m_Depth;
};
