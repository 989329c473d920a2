#include "parse_xml_file.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <utility>

#include "device_xml_text.h"

namespace wendlwatch {
namespace {

using devicexml::FirstChildText;
using devicexml::IsElement;

int32_t Number(const xmlNode* element) { return devicexml::AutoBaseNumber(element); }

DEVICE_OPTION_CONTROL ReadDevice(const xmlNode* device) {
    DEVICE_OPTION_CONTROL row{};
    for (const xmlNode* child = device->children; child; child = child->next) {
        if (IsElement(child, "vendorid")) {
            row.dwVendorId = static_cast<uint32_t>(Number(child));
        } else if (IsElement(child, "productid")) {
            row.dwProductId = static_cast<uint32_t>(Number(child));
        } else if (IsElement(child, "devtype")) {
            row.iDevType = Number(child);
        } else if (IsElement(child, "isnet")) {
            row.iIsNet = Number(child);
        } else if (IsElement(child, "isflatbed")) {
            row.iIsFlatbed = Number(child);
        } else if (IsElement(child, "manufacturer")) {
            // An empty element still names a manufacturer: the empty one.
            row.pszManufacturer = child->children ? FirstChildText(child) : "";
        } else if (IsElement(child, "type")) {
            row.pszType = FirstChildText(child);
        } else if (IsElement(child, "product")) {
            row.pszProduct = FirstChildText(child);
        }
    }
    return row;
}

}  // namespace

ParseXMLFile::ParseXMLFile(std::string path) : m_path(std::move(path)) {}

ParseXMLFile::~ParseXMLFile() {
    if (m_doc) xmlFreeDoc(m_doc);
}

bool ParseXMLFile::InitXMLFile() {
    if (m_doc) return m_root != nullptr;
    if (access(m_path.c_str(), R_OK) != 0) return false;
    m_doc = xmlReadFile(m_path.c_str(), "UTF-8",
                        XML_PARSE_NOBLANKS | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!m_doc) return false;
    m_root = xmlDocGetRootElement(m_doc);
    return m_root != nullptr;
}

void ParseXMLFile::GetDevCtlListFromXML(SupportDevList* list) {
    if (!list || !InitXMLFile()) return;
    for (const xmlNode* child = m_root->children; child; child = child->next) {
        if (IsElement(child, "device")) list->push_back(ReadDevice(child));
    }
}

}  // namespace wendlwatch
