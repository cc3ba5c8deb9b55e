#include "detect/software/XmlTree.h"

#include <expat.h>

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// What the parser of the current thread's document holds, counted through
// its allocator: it gathers all attributes of a start tag before the tree
// sees one of them.
struct SParserMemory {
    size_t used = 0;
    bool refused = false;
};
thread_local SParserMemory* t_ParserMemory = nullptr;

// Each block carries its size, so that a free or a resize can be counted.
struct alignas(std::max_align_t) SBlockHead {
    size_t size;
};

void* BlockData(SBlockHead* head) { return head + 1; }
SBlockHead* HeadOf(void* data) { return static_cast<SBlockHead*>(data) - 1; }

// False (and the document refused) when growing by more would pass the bound.
bool MayGrow(size_t more) {
    SParserMemory* memory = t_ParserMemory;
    if (memory && more > kMaxXmlParserBytes - memory->used) {
        memory->refused = true;
        return false;
    }
    return true;
}

void Count(size_t before, size_t after) {
    if (SParserMemory* memory = t_ParserMemory) memory->used = memory->used - before + after;
}

void* XMLCALL CountedMalloc(size_t size) {
    if (!MayGrow(size)) return nullptr;
    auto* head = static_cast<SBlockHead*>(std::malloc(sizeof(SBlockHead) + size));
    if (!head) return nullptr;
    head->size = size;
    Count(0, size);
    return BlockData(head);
}

void* XMLCALL CountedRealloc(void* data, size_t size) {
    if (!data) return CountedMalloc(size);
    const size_t before = HeadOf(data)->size;
    if (size > before && !MayGrow(size - before)) return nullptr;
    auto* head = static_cast<SBlockHead*>(std::realloc(HeadOf(data), sizeof(SBlockHead) + size));
    if (!head) return nullptr;
    head->size = size;
    Count(before, size);
    return BlockData(head);
}

void XMLCALL CountedFree(void* data) {
    if (!data) return;
    Count(HeadOf(data)->size, 0);
    std::free(HeadOf(data));
}

// Counts for one document on this thread while it lives.
class CParserMemoryScope {
public:
    CParserMemoryScope() { t_ParserMemory = &m_Memory; }
    ~CParserMemoryScope() { t_ParserMemory = nullptr; }
    CParserMemoryScope(const CParserMemoryScope&) = delete;
    CParserMemoryScope& operator=(const CParserMemoryScope&) = delete;
    bool Refused() const { return m_Memory.refused; }

private:
    SParserMemory m_Memory;
};

// One element being read.
struct SOpen {
    SXmlElement* element;
    bool hasText;   // its first run of text is kept
    bool hasFirst;  // its first child node was met
};

struct SParse {
    XML_Parser parser = nullptr;
    SXmlElement* root = nullptr;
    std::vector<SOpen> open;  // innermost last
    std::string pending;      // text since the last markup
    size_t elements = 0;
    size_t attributes = 0;
    const char* refusal = nullptr;  // the limit broken
};

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// The innermost element's first child node, when this is it.
void OfferFirstNode(SParse& p, const std::string& content) {
    if (p.open.empty() || p.open.back().hasFirst) return;
    p.open.back().element->firstNodeText = content;
    p.open.back().hasFirst = true;
}

// Markup ends a run of text; the first run that is not only blanks is kept.
// A run of blanks is no node of its own.
void FlushText(SParse& p) {
    if (!p.open.empty() && !IsBlank(p.pending)) {
        OfferFirstNode(p, p.pending);
        if (!p.open.back().hasText) {
            p.open.back().element->text = p.pending;
            p.open.back().hasText = true;
        }
    }
    p.pending.clear();
}

void Refuse(SParse& p, const char* why) {
    p.refusal = why;
    XML_StopParser(p.parser, XML_FALSE);
}

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    SParse& p = *static_cast<SParse*>(data);
    FlushText(p);
    if (p.open.size() >= kMaxXmlDepth) return Refuse(p, "elements nested too deeply");
    if (++p.elements > kMaxXmlElements) return Refuse(p, "too many elements");
    size_t count = 0;
    while (attributes[2 * count] && attributes[2 * count + 1]) ++count;
    if (count > kMaxXmlAttributes - p.attributes) return Refuse(p, "too many attributes");
    p.attributes += count;
    OfferFirstNode(p, std::string());
    SXmlElement* element = p.root;
    if (!p.open.empty()) {
        p.open.back().element->children.push_back(std::make_unique<SXmlElement>());
        element = p.open.back().element->children.back().get();
    }
    element->name = name;
    element->attributes.reserve(count);
    for (size_t i = 0; i < count; ++i) element->attributes.emplace_back(attributes[2 * i], attributes[2 * i + 1]);
    p.open.push_back({element, false, false});
}

void XMLCALL OnEnd(void* data, const XML_Char*) {
    SParse& p = *static_cast<SParse*>(data);
    // The parser still ends an empty-element tag whose start was refused,
    // which never opened.
    if (p.refusal) return;
    FlushText(p);
    p.open.pop_back();
}

void XMLCALL OnText(void* data, const XML_Char* text, int length) {
    static_cast<SParse*>(data)->pending.append(text, static_cast<size_t>(length));
}

void XMLCALL OnCdataStart(void* data) { FlushText(*static_cast<SParse*>(data)); }

// A CDATA section is a node even when it holds only blanks.
void XMLCALL OnCdataEnd(void* data) {
    SParse& p = *static_cast<SParse*>(data);
    OfferFirstNode(p, p.pending);
    FlushText(p);
}

void XMLCALL OnComment(void* data, const XML_Char* text) {
    SParse& p = *static_cast<SParse*>(data);
    FlushText(p);
    OfferFirstNode(p, text);
}

void XMLCALL OnProcessingInstruction(void* data, const XML_Char*, const XML_Char* text) {
    SParse& p = *static_cast<SParse*>(data);
    FlushText(p);
    OfferFirstNode(p, text);
}

// Entities are where expansion bombs and outside files come from; inventory
// files declare none.
void XMLCALL OnEntityDecl(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                          const XML_Char*, const XML_Char*) {
    Refuse(*static_cast<SParse*>(data), "an entity is declared");
}

// Neither tags nor inventory files have a use for an internal DTD subset,
// and attribute defaults declared in one cost the parser time that grows
// faster than their number.
void XMLCALL OnDoctypeStart(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int hasInternalSubset) {
    if (hasInternalSubset) Refuse(*static_cast<SParse*>(data), "an internal DTD subset is declared");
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

bool ParseXmlTree(const std::string& bytes, SXmlElement& root, std::string* why) {
    std::string ignored;
    std::string& reason = why ? *why : ignored;
    reason.clear();
    if (bytes.size() > static_cast<size_t>(INT_MAX)) {
        reason = "too large";
        return false;
    }
    // Declared first: it outlives the parser, whose frees it counts.
    CParserMemoryScope memory;
    static const XML_Memory_Handling_Suite kCounted = {CountedMalloc, CountedRealloc, CountedFree};
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> parser(
        XML_ParserCreate_MM(nullptr, &kCounted, nullptr), XML_ParserFree);
    if (!parser) {
        reason = "no parser";
        return false;
    }
    root = SXmlElement();
    SParse p;
    p.parser = parser.get();
    p.root = &root;
    XML_SetUserData(parser.get(), &p);
    XML_SetElementHandler(parser.get(), OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser.get(), OnText);
    XML_SetCommentHandler(parser.get(), OnComment);
    XML_SetProcessingInstructionHandler(parser.get(), OnProcessingInstruction);
    XML_SetCdataSectionHandler(parser.get(), OnCdataStart, OnCdataEnd);
    XML_SetEntityDeclHandler(parser.get(), OnEntityDecl);
    XML_SetStartDoctypeDeclHandler(parser.get(), OnDoctypeStart);
    const XML_Status status = XML_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()), XML_TRUE);
    if (p.refusal) {
        reason = p.refusal;
        return false;
    }
    if (memory.Refused()) {
        reason = "the parser needs too much memory";
        return false;
    }
    if (status != XML_STATUS_OK) {
        reason = std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at line " +
                 std::to_string(XML_GetCurrentLineNumber(parser.get()));
        return false;
    }
    if (p.elements == 0) {
        reason = "no element";
        return false;
    }
    return true;
}

int ReadFileUpTo(const std::string& path, uint64_t limit, std::string& bytes) {
    bytes.clear();
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return kReadFileCannotOpen;
    // Grown as the file is read, never to the limit up front: most files
    // are small. One byte past the limit tells a larger file.
    char buffer[65536];
    for (;;) {
        const uint64_t room = limit - bytes.size();
        const size_t n =
            std::fread(buffer, 1, room < sizeof buffer ? static_cast<size_t>(room) + 1 : sizeof buffer, file.get());
        if (n == 0) break;
        bytes.append(buffer, n);
        if (bytes.size() > limit) return kReadFileTooLarge;
    }
    return std::ferror(file.get()) ? kReadFileFailed : 0;
}

bool ReadFileCapped(const std::string& path, uint64_t limit, std::string& bytes) {
    return ReadFileUpTo(path, limit, bytes) == 0;
}

const SXmlElement* FindXmlElement(const std::string& name, const SXmlElement* element) {
    if (!element) return nullptr;
    if (element->name == name) return element;
    return element->Child(name);
}

bool FindXmlElementText(const std::string& name, const SXmlElement* element, std::string& text) {
    if (!element) return false;
    // Each level's element and the next of its children to visit.
    std::vector<std::pair<const SXmlElement*, size_t>> path{{element, 0}};
    if (element->name == name) {
        text = element->firstNodeText;
        return true;
    }
    while (!path.empty()) {
        auto& [parent, next] = path.back();
        if (next == parent->children.size()) {
            path.pop_back();
            continue;
        }
        const SXmlElement* child = parent->children[next++].get();
        if (child->name == name) {
            text = child->firstNodeText;
            return true;
        }
        path.emplace_back(child, 0);
    }
    return false;
}
