// A small element tree from another product's XML file: element names,
// attributes, children and the first run of text of each element. Parsing
// is linear in the input, reads no external entity and refuses documents
// that declare entities, nest too deeply or hold too many elements.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct SXmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::unique_ptr<SXmlElement>> children;
    std::string text;  // the first text directly inside that is not only blanks

    // Null when the attribute is missing.
    const std::string* Attribute(const std::string& attribute) const;
    // The first direct child element of that name, or null.
    const SXmlElement* Child(const std::string& childName) const;
};

constexpr size_t kMaxXmlDepth = 256;
constexpr size_t kMaxXmlElements = 500000;

// Texts stay UTF-8. False when the bytes are not one well-formed document or
// break one of the limits above; root is then unspecified.
bool ParseXmlTree(const std::string& bytes, SXmlElement& root);
