// Small searches over a parsed XML tree (files other products leave behind).
#pragma once
#include <string>

class wxXmlNode;

// The node itself when it is an element of that name, else its first direct
// child element of that name, else null.
wxXmlNode* FindXmlElement(const std::string& name, wxXmlNode* node);

// Depth-first (the node, then each child before its next sibling) for an
// element of that name; text becomes the content of its first child node
// (empty without one). False when none matches; text is then untouched.
bool FindXmlElementText(const std::string& name, wxXmlNode* node, std::string& text);
