// The message catalogue: message ids -> English texts. The scanner passes ids,
// never texts, so a line can be looked up, translated or changed in one place.
#pragma once
#include <cstddef>
#include <string>
#include <unordered_map>

struct SMessageEntry {
    const char* m_Id;
    const char* m_Text;
};

class CMessageCatalogue {
public:
    CMessageCatalogue();
    ~CMessageCatalogue();
    CMessageCatalogue(const CMessageCatalogue&) = delete;
    CMessageCatalogue& operator=(const CMessageCatalogue&) = delete;

    // Enters the built-in texts; an id entered twice keeps the last text.
    void Fill();
    void Add(const std::string& id, const std::string& text);

    // The text of the id, or the id itself when the catalogue has none.
    std::string GetMessageText(const char* id) const;
    bool Contains(const std::string& id) const;
    size_t Size() const { return m_Texts.size(); }

    // Makes this catalogue answer the core's GetMessageText; undone when it is
    // destroyed, so the core never calls into a dead catalogue.
    void InstallAsProvider();

    // The built-in texts in catalogue order.
    static const SMessageEntry* BuiltinEntries(size_t* count);

private:
    static std::string ProvideText(const char* id);

    std::unordered_map<std::string, std::string> m_Texts;
};
