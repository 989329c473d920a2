// The settings library's reader of devicetable.xml: appends one row per
// "device" element to the model tables. The file is read once per process.
#pragma once

#include <string>

struct _xmlDoc;
struct _xmlNode;

namespace korb {

class ParseXMLFile {
public:
    explicit ParseXMLFile(std::string path);
    ~ParseXMLFile();
    ParseXMLFile(const ParseXMLFile&) = delete;
    ParseXMLFile& operator=(const ParseXMLFile&) = delete;

    // Parses the file (no network, no entity expansion, no error output);
    // false when it is missing, unreadable, not well formed or has no root.
    bool InitXMLFile();
    // Appends the file's devices, the first time only; later calls keep the
    // rows appended then, which give the same answers.
    void GetDevCtlListFromXML();
    int count() const { return m_count; }

private:
    std::string m_path;
    _xmlDoc* m_doc = nullptr;
    _xmlNode* m_root = nullptr;
    int m_count = 0;
    bool m_read = false;
};

// Appends the devices of the configured devicetable.xml (once per process,
// until ResetDeviceTableForTesting).
void AppendDeviceTableDevices();
// Built-in rows only, and the file read again at the next initlibrary.
void ResetDeviceTableForTesting();

}  // namespace korb
