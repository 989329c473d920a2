// The scan-button daemon's tables: the scanners it may watch (built in, then
// devicetable.xml) and the programs it may start (apptable.xml).
#pragma once

#include <string>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

// One supported-device row of the daemon: only what the daemon uses.
struct DEVICE_OPTION_CONTROL {
    int iVendorId;
    int iProductId;
    const char* pszManufacturer;
    const char* pszType;
    const char* pszModel;
    int iDevType;
};

constexpr int kBuiltinDeviceRows = 84;
extern const DEVICE_OPTION_CONTROL QOR_DEVICE_OPTION_CONTROL[kBuiltinDeviceRows];

// The built-in rows in table order, then the devicetable.xml rows in file
// order. Lookups take the first row with the ids, so built-in rows win.
extern std::vector<DEVICE_OPTION_CONTROL> g_taSupportDevList;
const DEVICE_OPTION_CONTROL* FindSupportedDevice(int vendorId, int productId);

// Full paths of the programs a button may start, ended by a null entry; null
// until apptable.xml announces its size.
extern char** cppAppList;

// One XML file read by the daemon; the strings taken from it live as long as
// the reader.
class ParseXMLFile {
public:
    explicit ParseXMLFile(const char* path);
    ~ParseXMLFile();
    ParseXMLFile(const ParseXMLFile&) = delete;
    ParseXMLFile& operator=(const ParseXMLFile&) = delete;

    // 1 when the file was read and parsed and has a root element.
    int InitXMLFile();
    // Appends the file's "device" rows to g_taSupportDevList.
    void GetDevCtlListFromXML();
    // Fills cppAppList from the file's "apps" element.
    void GetAppListFromXML();

private:
    std::string m_path;
    _xmlDoc* m_doc = nullptr;
    _xmlNode* m_root = nullptr;
};

// Bound on the entries "listnum" may announce.
constexpr long kMaxAppListEntries = 1024;
