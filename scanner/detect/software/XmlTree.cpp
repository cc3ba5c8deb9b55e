#include "detect/software/XmlTree.h"

#include <expat.h>

#include <climits>

namespace {

struct SParse {
    XML_Parser parser = nullptr;
    SXmlElement* root = nullptr;
    std::vector<SXmlElement*> open;  // the elements being read, innermost last
    std::vector<bool> hasText;       // per open element
    std::string pending;             // text since the last markup
    size_t elements = 0;
    bool refused = false;
};

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// Markup ends a run of text; the first run that is not only blanks is kept.
void FlushText(SParse& p) {
    if (!p.open.empty() && !p.hasText.back() && !IsBlank(p.pending)) {
        p.open.back()->text = p.pending;
        p.hasText.back() = true;
    }
    p.pending.clear();
}

void Refuse(SParse& p) {
    p.refused = true;
    XML_StopParser(p.parser, XML_FALSE);
}

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    SParse& p = *static_cast<SParse*>(data);
    FlushText(p);
    if (p.open.size() >= kMaxXmlDepth || ++p.elements > kMaxXmlElements) return Refuse(p);
    SXmlElement* element = p.root;
    if (!p.open.empty()) {
        p.open.back()->children.push_back(std::make_unique<SXmlElement>());
        element = p.open.back()->children.back().get();
    }
    element->name = name;
    for (size_t i = 0; attributes[i] && attributes[i + 1]; i += 2) element->attributes.emplace_back(attributes[i], attributes[i + 1]);
    p.open.push_back(element);
    p.hasText.push_back(false);
}

void XMLCALL OnEnd(void* data, const XML_Char*) {
    SParse& p = *static_cast<SParse*>(data);
    FlushText(p);
    p.open.pop_back();
    p.hasText.pop_back();
}

void XMLCALL OnText(void* data, const XML_Char* text, int length) {
    static_cast<SParse*>(data)->pending.append(text, static_cast<size_t>(length));
}

void XMLCALL OnMarkup(void* data) { FlushText(*static_cast<SParse*>(data)); }
void XMLCALL OnComment(void* data, const XML_Char*) { FlushText(*static_cast<SParse*>(data)); }

// Entities are where expansion bombs and outside files come from; inventory
// files declare none.
void XMLCALL OnEntityDecl(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                          const XML_Char*, const XML_Char*) {
    Refuse(*static_cast<SParse*>(data));
}

}  // namespace

const std::string* SXmlElement::Attribute(const std::string& attribute) const {
    for (const auto& a : attributes)
        if (a.first == attribute) return &a.second;
    return nullptr;
}

const SXmlElement* SXmlElement::Child(const std::string& childName) const {
    for (const auto& c : children)
        if (c->name == childName) return c.get();
    return nullptr;
}

bool ParseXmlTree(const std::string& bytes, SXmlElement& root) {
    if (bytes.size() > static_cast<size_t>(INT_MAX)) return false;
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr),
                                                                                    XML_ParserFree);
    if (!parser) return false;
    root = SXmlElement();
    SParse p;
    p.parser = parser.get();
    p.root = &root;
    XML_SetUserData(parser.get(), &p);
    XML_SetElementHandler(parser.get(), OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser.get(), OnText);
    XML_SetCommentHandler(parser.get(), OnComment);
    XML_SetCdataSectionHandler(parser.get(), OnMarkup, OnMarkup);
    XML_SetEntityDeclHandler(parser.get(), OnEntityDecl);
    const XML_Status status = XML_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()), XML_TRUE);
    return status == XML_STATUS_OK && !p.refused && p.elements > 0;
}
