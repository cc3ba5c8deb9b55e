// libFuzzer harness: any bytes as another product's XML file through the
// bounded element tree, then a walk of everything it kept.
#include <cstddef>
#include <cstdint>
#include <string>

#include "detect/software/XmlTree.h"

namespace {

size_t Walk(const SXmlElement& e, size_t depth) {
    size_t n = e.name.size() + e.text.size() + depth;
    for (const auto& a : e.attributes) n += a.first.size() + a.second.size();
    for (const auto& c : e.children) n += Walk(*c, depth + 1);
    e.Attribute("NAME");
    e.Child("EXT_NAME");
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SXmlElement root;
    if (ParseXmlTree(std::string(reinterpret_cast<const char*>(data), size), root)) Walk(root, 0);
    return 0;
}
