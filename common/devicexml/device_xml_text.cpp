/*
 * Loads an XML file through libxml2 and reads names, text and numbers from its elements.
 * DeviceXmlFile owns the parsed document, so the root and the strings from FirstChildText point
 * into it and end with the object.
 */
#include "device_xml_text.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <utility>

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
    // "0x10" gives 16, "010" gives 8 and "10" gives 10.
    return text ? static_cast<int32_t>(std::strtol(text, nullptr, 0)) : 0;
}

DeviceXmlFile::DeviceXmlFile(std::string path) : m_path(std::move(path)) {}

DeviceXmlFile::~DeviceXmlFile() {
    if (m_doc) xmlFreeDoc(m_doc);
}

bool DeviceXmlFile::InitXMLFile() {
    // A document already parsed is not read again; after a failed parse m_doc is still null, so a
    // later call tries anew.
    if (m_doc) return m_root != nullptr;
    if (access(m_path.c_str(), R_OK) != 0) return false;
    m_doc = xmlReadFile(m_path.c_str(), "UTF-8",
                        XML_PARSE_NOBLANKS | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!m_doc) return false;
    m_root = xmlDocGetRootElement(m_doc);
    return m_root != nullptr;
}

}  // namespace devicexml
