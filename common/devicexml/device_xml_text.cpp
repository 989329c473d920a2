#include "device_xml_text.h"

#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>

namespace devicexml {

bool IsElement(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

const char* FirstChildText(const xmlNode* element) {
    const xmlNode* first = element->children;
    if (!first || (first->type != XML_TEXT_NODE && first->type != XML_CDATA_SECTION_NODE)) return nullptr;
    return first->content ? reinterpret_cast<const char*>(first->content) : "";
}

int32_t AutoBaseNumber(const xmlNode* element) {
    const char* text = FirstChildText(element);
    return text ? static_cast<int32_t>(std::strtol(text, nullptr, 0)) : 0;
}

}  // namespace devicexml
