// The root of the definition classes: one numbered node of the hardware data tree.
#pragma once
#include <cstdint>
#include <string>

class CHwDefinitions;
class CHwDefinitionList;
class CHwIndex;
class CHwRoot;
class CIdCollection;
class CParameters;

// Non-copyable node; it keeps a reference to its registry, which must outlive it, and a parent
// pointer it does not own.
class CHwBaseDefinition {
public:
    // Kinds VGetKind reports.
    enum EKind : int32_t { kDataItem = 0, kShell = 1, kDerived = 2 };

    // Links the definition to its parent (when registered) in registry.
    CHwBaseDefinition(CHwDefinitions& registry, int32_t id, int32_t parentId);
    virtual ~CHwBaseDefinition();
    CHwBaseDefinition(const CHwBaseDefinition&) = delete;
    CHwBaseDefinition& operator=(const CHwBaseDefinition&) = delete;

    // The only pure virtual member: each subclass decides how deep its index goes.
    virtual int32_t VGetIndexDepth() const = 0;
    // The defaults describe a node with no data: no enumeration texts, no children or components,
    // type 0, not a data item and not repeating.
    virtual const CIdCollection* VGetEnumTextIds() const { return nullptr; }
    virtual const CHwDefinitionList* VGetChildren() const { return nullptr; }
    virtual const CHwDefinitionList* VGetComponents() const { return nullptr; }
    virtual int32_t VGetDataType() const { return 0; }
    virtual bool VIsDataItem() const { return false; }
    virtual bool VIsRepeating() const { return false; }
    virtual const std::string& VGetName() const;
    virtual bool VHasData(const CHwRoot* store) const;
    virtual bool VGetValue(const CHwRoot& store, const CHwIndex* index, CParameters& p) const;
    virtual void VResolveText(CParameters&) const {}
    virtual int32_t VGetMaxIndex(const CHwRoot& store, const CHwIndex* parent) const;
    virtual int32_t VGetInstanceCount(const CHwRoot& store) const;
    virtual bool VSetString(CHwRoot& store, const CHwIndex* index, const std::string& text) const;
    // Reports kDataItem by default, even for nodes whose VIsDataItem is false.
    virtual int32_t VGetKind() const { return kDataItem; }
    virtual bool VNativeDataFromString(const std::string& text, CParameters& p) const;
    // Ignored by default; the constructor calls it on the parent, so only node types that keep
    // children record them.
    virtual void VAddChild(CHwBaseDefinition*) {}

    int32_t GetId() const { return m_Id; }
    CHwBaseDefinition* GetParent() const { return m_Parent; }
    int32_t GetUseCount() const { return m_UseCount; }
    // The use count changes only through AddUse and is what VHasData reports when given no store.
    void AddUse(int32_t delta) { m_UseCount += delta; }
    const std::string& GetCaption() const;
    CHwDefinitions& Registry() const { return m_Registry; }

protected:
    // Fixed once the parent is known: definitions refer only to earlier ones.
    int32_t ParentDepth() const { return m_ParentDepth; }

private:
    CHwDefinitions& m_Registry;
    int32_t m_Id;
    // Null for a root and when the parent id was not registered.
    CHwBaseDefinition* m_Parent = nullptr;
    int32_t m_UseCount = 0;
    // 0 when there is no parent.
    int32_t m_ParentDepth = 0;
};
