// The settings library's reader of devicetable.xml: appends one row per
// "device" element to the model tables. The file is read once per process.
#pragma once

#include <string>

#include "device_xml_text.h"

namespace korb {

class ParseXMLFile {
public:
    explicit ParseXMLFile(std::string path);

    bool InitXMLFile() { return m_file.InitXMLFile(); }
    // Appends the file's devices, the first time only; later calls keep the
    // rows appended then, which give the same answers.
    void GetDevCtlListFromXML();
    int count() const { return m_count; }

private:
    devicexml::DeviceXmlFile m_file;
    int m_count = 0;
    bool m_read = false;
};

// Appends the devices of the configured devicetable.xml (once per process,
// until ResetDeviceTableForTesting).
void AppendDeviceTableDevices();
// Built-in rows only, and the file read again at the next initlibrary.
void ResetDeviceTableForTesting();

}  // namespace korb
