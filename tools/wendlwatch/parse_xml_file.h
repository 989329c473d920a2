// The tool library's reader of devicetable.xml: one supported-device row per
// "device" element. The rows point into the parsed document, which stays
// loaded as long as the reader lives.
#pragma once

#include <string>

#include "device_xml_text.h"
#include "support_dev_list.h"

namespace wendlwatch {

class ParseXMLFile {
public:
    explicit ParseXMLFile(std::string path);
    ParseXMLFile(const ParseXMLFile&) = delete;
    ParseXMLFile& operator=(const ParseXMLFile&) = delete;

    // Parses the file (no network, no entity expansion, no error output);
    // false when it is missing, unreadable, not well formed or has no root.
    bool InitXMLFile() { return m_file.InitXMLFile(); }
    // Appends a row per "device" child of the root; a file that cannot be
    // read adds none.
    void GetDevCtlListFromXML(SupportDevList* list);

private:
    devicexml::DeviceXmlFile m_file;
};

}  // namespace wendlwatch
