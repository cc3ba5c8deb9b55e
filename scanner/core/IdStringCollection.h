// Texts under ids, reachable both ways: id -> text and text -> id.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class CIdStringCollection {
public:
    struct SEntry {
        int32_t id;
        std::string text;
    };

    CIdStringCollection();

    const SEntry* FindById(int32_t id) const;
    const SEntry* FindByText(const std::string& text) const;
    // Stores a new entry; the text map points at the entry stored last.
    void Put(int32_t id, const std::string& text);

private:
    std::unordered_map<int32_t, std::unique_ptr<SEntry>> m_ById;  // owns the entries
    std::unordered_map<std::string, SEntry*> m_ByText;
};
