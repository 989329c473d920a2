/*
 * Loads an XML document from a file or a memory buffer with libxml2 and keeps it for the methods
 * that walk it. InitXMLFile reads the text and passes it to InitXMLMemory, which parses it and
 * lets TakeDocument store or reject the result. The document and its root are set together or are
 * both null, and each attempt drops the earlier document first, so a failed load leaves no old
 * data behind.
 */
#include "parse_xml_file.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <string>

#include "config_file.h"
#include "devices_log.h"
#include "dravo_paths.h"

namespace {

// Blank text nodes dropped, parser messages silenced, never the network.
constexpr int kParseOptions = XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                              XML_PARSE_NONET;

}  // namespace

ParseXMLFile g_clParseXMLFile(DRAVO_ETC_DIR "/devicetable.xml");
ParseXMLFile g_clParseInfoXMLFile(DRAVO_ETC_DIR "/optdefault.xml");

ParseXMLFile::ParseXMLFile(const char* path) : m_strPath(path ? path : "") {}

ParseXMLFile::~ParseXMLFile() { FreeDocument(); }

void ParseXMLFile::FreeDocument() {
    if (m_pDoc) xmlFreeDoc(m_pDoc);
    // The root is a node of the document and goes with it, so both pointers are cleared together;
    // this also makes a second call harmless.
    m_pDoc = nullptr;
    m_pRoot = nullptr;
}

int ParseXMLFile::InitXMLFile() {
    FreeDocument();
    // A FIFO, device, link or huge file in place of the file counts as
    // missing, so it can neither hang nor flood the caller.
    std::string text;
    const configfile::ConfigFileState state = configfile::ReadConfigFile(m_strPath.c_str(), &text);
    if (state == configfile::ConfigFileState::kMissing) return 0;
    if (state == configfile::ConfigFileState::kRefused) {
        DevicesLog(DEVICES_LOG_ERROR, __func__, "The XML file cannot access.\nFileName:%s.",
                   m_strPath.c_str());
        return 0;
    }
    return InitXMLMemory(text.data(), text.size());
}

int ParseXMLFile::InitXMLMemory(const char* data, std::size_t size) {
    FreeDocument();
    // The parser takes its size as int, so a larger buffer is rejected before the cast could
    // change its length.
    if (data == nullptr || size > static_cast<std::size_t>(INT_MAX)) return TakeDocument(nullptr);
    return TakeDocument(
        xmlReadMemory(data, static_cast<int>(size), m_strPath.c_str(), "UTF-8", kParseOptions));
}

int ParseXMLFile::TakeDocument(xmlDoc* doc) {
    if (doc == nullptr) {
        DevicesLog(DEVICES_LOG_ERROR, "InitXMLFile", "Failed to parse XML file.\nFileName:%s.",
                   m_strPath.c_str());
        return 0;
    }
    xmlNode* root = xmlDocGetRootElement(doc);
    if (root == nullptr) {
        DevicesLog(DEVICES_LOG_ERROR, "InitXMLFile", "No root element in XML file.\nFileName:%s.",
                   m_strPath.c_str());
        xmlFreeDoc(doc);
        return 0;
    }
    m_pDoc = doc;
    m_pRoot = root;
    return 1;
}
