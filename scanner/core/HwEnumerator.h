// Base of the value enumerators: walks values of one definition in one store.
#pragma once
#include <memory>

class CHwIndex;
class CParameters;

class CHwEnumerator {
public:
    CHwEnumerator() = default;
    virtual ~CHwEnumerator() = default;
    CHwEnumerator(const CHwEnumerator&) = delete;
    CHwEnumerator& operator=(const CHwEnumerator&) = delete;

    virtual bool First() { return false; }
    virtual bool Next() { return false; }
    // The current index (the caller owns it) with the value left in p; null when none.
    virtual std::unique_ptr<CHwIndex> GetCurrentIndex(CParameters&) { return nullptr; }
    virtual bool GetCurrent(CParameters&) { return false; }
    virtual bool IsAtEnd() const { return true; }
};
