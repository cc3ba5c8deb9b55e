/*
 * Finds elements by name in a wxWidgets XML tree. One lookup checks only a node and its direct
 * children. The other searches depth-first and copies the first match's leading child content out
 * as text.
 */
#include "core/XmlSearch.h"

#include <wx/xml/xml.h>

namespace {

bool IsElementNamed(const wxXmlNode* node, const std::string& name) {
    return node->GetType() == wxXML_ELEMENT_NODE && node->GetName() == name;
}

}  // namespace

wxXmlNode* FindXmlElement(const std::string& name, wxXmlNode* node) {
    if (!node) return nullptr;
    if (IsElementNamed(node, name)) return node;
    for (wxXmlNode* child = node->GetChildren(); child; child = child->GetNext())
        if (IsElementNamed(child, name)) return child;
    return nullptr;
}

bool FindXmlElementText(const std::string& name, wxXmlNode* node, std::string& text) {
    if (!node) return false;
    if (IsElementNamed(node, name)) {
        wxXmlNode* first = node->GetChildren();
        // Only the first child's content counts, so for <a>x<b/>y</a> the text is "x".
        text = first ? first->GetContent().ToStdString() : std::string();
        return true;
    }
    for (wxXmlNode* child = node->GetChildren(); child; child = child->GetNext())
        if (FindXmlElementText(name, child, text)) return true;
    return false;
}
