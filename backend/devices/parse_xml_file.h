// Reader of the backend's two optional XML files: devicetable.xml (extra
// devices, appended to the device table) and optdefault.xml (option defaults
// per model).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

// One option default read from optdefault.xml.
struct XML_OPTION_VALUE {
    char szName[256];
    char szValue[256];
};

class ParseXMLFile {
public:
    explicit ParseXMLFile(const char* path);
    ~ParseXMLFile();
    ParseXMLFile(const ParseXMLFile&) = delete;
    ParseXMLFile& operator=(const ParseXMLFile&) = delete;

    // Parses the file; 1 with the document kept, 0 when it is absent (no log
    // line), unreadable, not well-formed or without a root element.
    int InitXMLFile();
    // The same from a buffer in memory (the path only names it in log lines).
    int InitXMLMemory(const char* data, std::size_t size);

    // Replaces the rows that an earlier read appended to the device table
    // with one row per "device" element of the file.
    void GetDevCtlListFromXML();
    // The same over a document already parsed by InitXMLFile/InitXMLMemory.
    void AppendDevicesFromDocument();

    // Fills the option list with the settings of every "device" whose "id"
    // matches the model without regard to case; 1 when the file was read.
    int GetDevOptInfoFromXML(const char* model);
    // The same over a document already parsed.
    void CollectOptionsFromDocument(const char* model);

    const std::vector<XML_OPTION_VALUE>& GetOptionValues() const { return m_vOptionValues; }
    const char* GetPath() const { return m_strPath.c_str(); }

private:
    int TakeDocument(_xmlDoc* doc);
    void FreeDocument();

    std::vector<XML_OPTION_VALUE> m_vOptionValues;
    std::string m_strPath;
    _xmlDoc* m_pDoc = nullptr;
    _xmlNode* m_pRoot = nullptr;
};

// The installed files, read by sane_dravo_init and by each open.
extern ParseXMLFile g_clParseXMLFile;      // devicetable.xml
extern ParseXMLFile g_clParseInfoXMLFile;  // optdefault.xml
