/*
 * Adds the devices listed in the device table XML file to the model tables. One process-wide
 * reader, created on first use, walks the children of the root element, turns each named device
 * into a FileDevice and hands it to AppendFileDevice.
 */
#include "device_table_reader.h"

#include <libxml/tree.h>

#include <memory>
#include <utility>

#include "active_device.h"
#include "device_xml_text.h"
#include "product_tables.h"

namespace korb {
namespace {

using devicexml::FirstChildText;
using devicexml::IsElement;

struct FileDevice {
    const char* product = nullptr;
    const char* vendor = "";
    int32_t deviceType = 0;
};

// A later element of the same name replaces an earlier one.
FileDevice ReadDevice(const xmlNode* device) {
    // Missing elements keep their defaults: an empty vendor, type 0 and a null product, which
    // makes the caller skip the device.
    FileDevice row;
    for (const xmlNode* child = device->children; child; child = child->next) {
        if (IsElement(child, "product")) {
            row.product = FirstChildText(child);
        } else if (IsElement(child, "devtype")) {
            row.deviceType = devicexml::AutoBaseNumber(child);
        } else if (IsElement(child, "manufacturer")) {
            const char* text = FirstChildText(child);
            row.vendor = text ? text : "";
        }
    }
    return row;
}

std::unique_ptr<ParseXMLFile>& Reader() {
    static std::unique_ptr<ParseXMLFile> reader;
    // The path is taken when the reader is created, so a later change of Files().deviceTable has
    // no effect until a reset.
    if (!reader) reader = std::make_unique<ParseXMLFile>(Files().deviceTable);
    return reader;
}

}  // namespace

ParseXMLFile::ParseXMLFile(std::string path) : m_file(std::move(path)) {}

void ParseXMLFile::GetDevCtlListFromXML() {
    if (m_read) return;
    // Set before the file is opened, so a failed open is not retried either.
    m_read = true;
    if (!InitXMLFile()) return;
    for (const xmlNode* child = m_file.Root()->children; child; child = child->next) {
        if (!IsElement(child, "device")) continue;
        const FileDevice device = ReadDevice(child);
        // A device without a model name cannot be looked up.
        if (!device.product || !*device.product) continue;
        if (AppendFileDevice(device.product, device.vendor, device.deviceType)) ++m_count;
    }
}

void AppendDeviceTableDevices() { Reader()->GetDevCtlListFromXML(); }

void ResetDeviceTableForTesting() {
    Reader().reset();
    // The rows must go together with the reader, or the next reading would meet the rows appended
    // before.
    ResetModelTables();
}

}  // namespace korb
