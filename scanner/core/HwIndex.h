// The instance index of a stored value: one instance number per repeating level.
#pragma once
#include <cstdint>
#include <vector>

class CHwIndex {
public:
    CHwIndex() = default;
    // levelCount levels, all 0.
    explicit CHwIndex(int32_t levelCount);
    // A copy; a null source gives an empty index.
    explicit CHwIndex(const CHwIndex* source);
    // The copy of given, or (child) its levels followed by one more set to -1.
    CHwIndex(const CHwIndex* given, bool child);
    CHwIndex(const CHwIndex&) = default;
    CHwIndex& operator=(const CHwIndex&) = default;
    ~CHwIndex() = default;

    // One level holding number.
    static CHwIndex Single(int32_t number);

    int32_t GetLevelCount() const { return static_cast<int32_t>(m_Numbers.size()); }
    // Levels are numbered from 1; outside 1..count GetAt answers -1 and SetAt does nothing.
    int32_t GetAt(int32_t level) const;
    void SetAt(int32_t level, int32_t number);

    void Increment(int32_t level);
    int32_t IncrementLast();
    void UpdateMax(CHwIndex& maximum) const;
    bool StartsWith(const CHwIndex* other) const;
    bool operator==(const CHwIndex& other) const { return m_Numbers == other.m_Numbers; }
    bool operator!=(const CHwIndex& other) const { return !(*this == other); }
    bool Assign(const CHwIndex& other);

    const int32_t* Numbers() const { return m_Numbers.data(); }

private:
    std::vector<int32_t> m_Numbers;
};
