// Walks a list of definitions, by default only those some marked store has data for.
#pragma once
#include <cstdint>
#include <memory>

class CHwBaseDefinition;
class CHwDefinitionList;

class CHwDefinitionsEnumerator {
public:
    // all: also definitions no marked store holds data for.
    CHwDefinitionsEnumerator(const CHwDefinitionList* list, bool all) : m_All(all), m_List(list) {}
    virtual ~CHwDefinitionsEnumerator() = default;
    CHwDefinitionsEnumerator(const CHwDefinitionsEnumerator&) = delete;
    CHwDefinitionsEnumerator& operator=(const CHwDefinitionsEnumerator&) = delete;

    virtual bool First();
    virtual bool Next();
    virtual int32_t GetCurrentId() const;
    virtual bool HasChildren() const { return false; }
    virtual std::unique_ptr<CHwDefinitionsEnumerator> CreateChildEnumerator() const { return nullptr; }

    CHwBaseDefinition* GetCurrent() const { return m_Current; }

protected:
    bool SkipFiltered();

    int32_t m_Position = 0;
    bool m_All;
    CHwBaseDefinition* m_Current = nullptr;
    const CHwDefinitionList* m_List;
};
