// A small element tree from another product's XML file: element names,
// attributes, children and the first run of text of each element. Parsing
// is linear in the input, reads no external entity and refuses documents
// that declare entities or hold an internal DTD subset, nest too deeply,
// hold too many elements or attributes, or need the parser to hold too much.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct SXmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::unique_ptr<SXmlElement>> children;
    std::string text;  // the first text directly inside that is not only blanks
    // What the first child node holds: a run of text that is not only
    // blanks, a CDATA section, a comment or a processing instruction's data;
    // empty when that node is an element or there is none.
    std::string firstNodeText;

    // Null when the attribute is missing.
    const std::string* Attribute(const std::string& attribute) const;
    // The first direct child element of that name, or null.
    const SXmlElement* Child(const std::string& childName) const;
};

constexpr size_t kMaxXmlDepth = 256;
constexpr size_t kMaxXmlElements = 500000;
constexpr size_t kMaxXmlAttributes = 500000;  // over all elements
// What the parser itself may hold at once: its copy of the input, a start
// tag's attributes, names and values.
constexpr size_t kMaxXmlParserBytes = 64u * 1024u * 1024u;

// Texts stay UTF-8. False when the bytes are not one well-formed document or
// break one of the limits above; root is then unspecified and, when given,
// why says which.
bool ParseXmlTree(const std::string& bytes, SXmlElement& root, std::string* why = nullptr);

// Why a file's bytes were not read.
constexpr int kReadFileCannotOpen = 1;
constexpr int kReadFileFailed = 2;
constexpr int kReadFileTooLarge = 3;
// The file's bytes when it holds at most limit of them: 0, else one of the
// codes above. Never reads more than limit and one byte.
int ReadFileUpTo(const std::string& path, uint64_t limit, std::string& bytes);
// The same as true or false.
bool ReadFileCapped(const std::string& path, uint64_t limit, std::string& bytes);

// The element itself when it has that name, else its first direct child of
// that name, else null.
const SXmlElement* FindXmlElement(const std::string& name, const SXmlElement* element);
// Depth-first (the element, then each child before its next sibling) for an
// element of that name; text becomes its first node's text. False when none
// matches; text is then untouched.
bool FindXmlElementText(const std::string& name, const SXmlElement* element, std::string& text);
