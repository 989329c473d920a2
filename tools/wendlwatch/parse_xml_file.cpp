/*
 * Loads the device table and flattens it into plain rows. The list call parses the document
 * through the member reader, walks the direct children of the root, and turns each "device"
 * element into one row by matching the names of its child elements. Text fields keep pointers into
 * the parsed tree instead of copies.
 */
#include "parse_xml_file.h"

#include <libxml/tree.h>

#include <utility>

#include "device_xml_text.h"

namespace wendlwatch {
namespace {

using devicexml::FirstChildText;
using devicexml::IsElement;

int32_t Number(const xmlNode* element) { return devicexml::AutoBaseNumber(element); }

// The row starts zeroed, so an absent element leaves 0 or a null string. Unknown elements are
// skipped, and a repeated one overwrites the earlier value.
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

ParseXMLFile::ParseXMLFile(std::string path) : m_file(std::move(path)) {}

void ParseXMLFile::GetDevCtlListFromXML(SupportDevList* list) {
    // The null check comes first, so a null list never causes a parse.
    if (!list || !InitXMLFile()) return;
    for (const xmlNode* child = m_file.Root()->children; child; child = child->next) {
        if (IsElement(child, "device")) list->push_back(ReadDevice(child));
    }
}

}  // namespace wendlwatch
