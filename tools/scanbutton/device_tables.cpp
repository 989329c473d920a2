/*
 * Builds the two tables the daemon works from. g_taSupportDevList starts as a copy of the built-in
 * rows and grows by the rows GetDevCtlListFromXML reads, and FindSupportedDevice searches it from
 * the front; GetAppListFromXML fills cppAppList, against which CheckProgram tests the program of a
 * button. Both readers parse through InitXMLFile, which keeps the document in the object. The
 * strings read from a file point into that document instead of being copied, so a ParseXMLFile has
 * to outlive every use of what it read.
 */
#include "device_tables.h"

#include "device_xml_text.h"
#include "dravo_usb_ids.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {
constexpr const char* kMaker = "TORMELA";
constexpr const char* kScanner = "scanner";
}  // namespace

// The bound is fixed by kBuiltinDeviceRows: a row more does not compile, and a row fewer leaves a
// zeroed row with null strings at the end, so the two change together. The last column is a value
// of its own and not the position: qx-8724 stands at index 22 and carries 25.
const DEVICE_OPTION_CONTROL QOR_DEVICE_OPTION_CONTROL[kBuiltinDeviceRows] = {
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_3706WU, kMaker, kScanner, "qx-3706wu", 0},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_3794WU, kMaker, kScanner, "qx-3794wu", 1},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_3794CWU, kMaker, kScanner, "qx-3794Cwu", 2},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_3714WU, kMaker, kScanner, "qx-3714wu", 3},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_3006WU, kMaker, kScanner, "qx-3006wu", 4},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_3094WU, kMaker, kScanner, "qx-3094wu", 5},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_3094CWU, kMaker, kScanner, "qx-3094Cwu", 6},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_3014WU, kMaker, kScanner, "qx-3014wu", 7},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_3794QWU, kMaker, kScanner, "qx-3794Qwu", 8},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_3714QWU, kMaker, kScanner, "qx-3714Qwu", 9},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_3094QWU, kMaker, kScanner, "qx-3094Qwu", 10},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_3014QWU, kMaker, kScanner, "qx-3014Qwu", 11},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_3714QHTWU, kMaker, kScanner, "qx-3714QHTwu", 12},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_3014QHTWU, kMaker, kScanner, "qx-3014QHTwu", 13},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_3796QHTWU, kMaker, kScanner, "qx-3796QHTwu", 14},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_3096QHTWU, kMaker, kScanner, "qx-3096QHTwu", 15},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_3794QHTWU, kMaker, kScanner, "qx-3794QHTwu", 16},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_3094QHTWU, kMaker, kScanner, "qx-3094QHTwu", 17},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_3706QHTWU, kMaker, kScanner, "qx-3706QHTwu", 18},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_3006QHTWU, kMaker, kScanner, "qx-3006QHTwu", 19},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_3704QHTWU, kMaker, kScanner, "qx-3704QHTwu", 20},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_3004QHTWU, kMaker, kScanner, "qx-3004QHTwu", 21},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8724, kMaker, kScanner, "qx-8724", 25},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8024, kMaker, kScanner, "qx-8024", 26},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8734, kMaker, kScanner, "qx-8734", 27},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8034, kMaker, kScanner, "qx-8034", 28},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_144M, kMaker, kScanner, "qx-144M", 32},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8714, kMaker, kScanner, "qx-8714", 37},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8014, kMaker, kScanner, "qx-8014", 38},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8796, kMaker, kScanner, "qx-8796", 39},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8096, kMaker, kScanner, "qx-8096", 40},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8794, kMaker, kScanner, "qx-8794", 41},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8094, kMaker, kScanner, "qx-8094", 42},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8706, kMaker, kScanner, "qx-8706", 43},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8006, kMaker, kScanner, "qx-8006", 44},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8704, kMaker, kScanner, "qx-8704", 45},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8004, kMaker, kScanner, "qx-8004", 46},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8714HT, kMaker, kScanner, "qx-8714HT", 75},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8494, kMaker, kScanner, "qx-8494", 72},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_3774WU, kMaker, kScanner, "qx-3774wu", 33},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8134, kMaker, kScanner, "qx-8134", 57},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8124, kMaker, kScanner, "qx-8124", 58},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8844N, kMaker, kScanner, "qx-8844N", 71},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8944GO, kMaker, kScanner, "qx-8944GO", 73},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_244L, kMaker, kScanner, "qx-244L", 74},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8794RA, kMaker, kScanner, "qx-8794RA", 47},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8794OQ, kMaker, kScanner, "qx-8794OQ", 48},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8794B, kMaker, kScanner, "qx-8794B", 49},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8796RA, kMaker, kScanner, "qx-8796RA", 50},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8796OQ, kMaker, kScanner, "qx-8796OQ", 51},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8796B, kMaker, kScanner, "qx-8796B", 52},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8714RA, kMaker, kScanner, "qx-8714RA", 53},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8714OQ, kMaker, kScanner, "qx-8714OQ", 54},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8714J, kMaker, kScanner, "qx-8714J", 55},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8714B, kMaker, kScanner, "qx-8714B", 56},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8734RA, kMaker, kScanner, "qx-8734RA", 29},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8734OQ, kMaker, kScanner, "qx-8734OQ", 30},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8734J, kMaker, kScanner, "qx-8734J", 31},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8134RA, kMaker, kScanner, "qx-8134RA", 59},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8134OQ, kMaker, kScanner, "qx-8134OQ", 60},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8134J, kMaker, kScanner, "qx-8134J", 61},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_834UI, kMaker, kScanner, "qx-834UI", 62},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_824UI, kMaker, kScanner, "qx-824UI", 63},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_834HT, kMaker, kScanner, "qx-834HT", 64},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_824HT, kMaker, kScanner, "qx-824HT", 65},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8344, kMaker, kScanner, "qx-8344", 66},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8844, kMaker, kScanner, "qx-8844", 67},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8244, kMaker, kScanner, "qx-8244", 68},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8294, kMaker, kScanner, "qx-8294", 69},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8544, kMaker, kScanner, "qx-8544", 70},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_2754, kMaker, kScanner, "qx-2754", 76},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_2054, kMaker, kScanner, "qx-2054", 77},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_2784, kMaker, kScanner, "qx-2784", 78},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_2084, kMaker, kScanner, "qx-2084", 79},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_2764, kMaker, kScanner, "qx-2764", 80},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_2064, kMaker, kScanner, "qx-2064", 81},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_2764F, kMaker, kScanner, "qx-2764F", 82},
    {DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_2064F, kMaker, kScanner, "qx-2064F", 83},
    {DRAVO_USB_VID_SECOND, DRAVO_USB_PID_QX_2414, kMaker, kScanner, "qx-2414", 84},
    {DRAVO_USB_VID_SECOND, DRAVO_USB_PID_QX_2564, kMaker, kScanner, "qx-2564", 85},
    {DRAVO_USB_VID_SECOND, DRAVO_USB_PID_QX_2594, kMaker, kScanner, "qx-2594", 86},
    {DRAVO_USB_VID_SECOND, DRAVO_USB_PID_QX_2204, kMaker, kScanner, "qx-2204", 87},
    {DRAVO_USB_VID_SECOND, DRAVO_USB_PID_QX_2244, kMaker, kScanner, "qx-2244", 88},
    {DRAVO_USB_VID_SECOND, DRAVO_USB_PID_QX_2244F, kMaker, kScanner, "qx-2244F", 89},
};

// Defined after the array in the same file, so the array is ready when its rows are copied. Index
// 84 is the first row that can come from devicetable.xml.
std::vector<DEVICE_OPTION_CONTROL> g_taSupportDevList(std::begin(QOR_DEVICE_OPTION_CONTROL),
                                                      std::end(QOR_DEVICE_OPTION_CONTROL));
char** cppAppList = nullptr;

// Linear search from the front: a file row repeating built-in ids is stored at index 84 or later
// and never reached. The result points into the vector, which push_back may move, so it must not
// be kept across GetDevCtlListFromXML; Discover copies the fields out at once.
const DEVICE_OPTION_CONTROL* FindSupportedDevice(int vendorId, int productId) {
    for (const DEVICE_OPTION_CONTROL& row : g_taSupportDevList) {
        if (row.iVendorId == vendorId && row.iProductId == productId) return &row;
    }
    return nullptr;
}

ParseXMLFile::ParseXMLFile(const char* path) : m_path(path ? path : "") {}

ParseXMLFile::~ParseXMLFile() {
    // Whichever reader goes first frees the application list; its strings
    // point into the documents, which the daemon keeps until its clean-up.
    std::free(cppAppList);
    // In RunScanButtonDaemon the reader declared last goes first and frees the list; the null set
    // here makes the other reader's free do nothing.
    cppAppList = nullptr;
    // Frees the whole tree, m_root included, and with it the text the table rows point at. A null
    // document is ignored.
    xmlFreeDoc(m_doc);
}

// Parses at most once with success: the kept document answers every later call, so strings already
// handed out are not pulled from under their users. After a failed parse m_doc is still null and
// the next call tries again.
int ParseXMLFile::InitXMLFile() {
    if (m_doc) return m_root ? 1 : 0;
    // A missing or unreadable file is an ordinary 0: the list methods then return and leave the
    // tables as they are, so the built-in rows still serve.
    if (m_path.empty() || access(m_path.c_str(), F_OK) != 0 || access(m_path.c_str(), R_OK) != 0) return 0;
    // No network, no entities, blanks dropped for this parse only.
    m_doc = xmlReadFile(m_path.c_str(), "UTF-8",
                        XML_PARSE_NOBLANKS | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    m_root = m_doc ? xmlDocGetRootElement(m_doc) : nullptr;
    return m_doc && m_root ? 1 : 0;
}

// Each child named device becomes one row, whatever the order of its fields; a repeated field
// keeps its last value and an unknown one is skipped. There is no check for rows read before, so a
// second call appends them all again.
void ParseXMLFile::GetDevCtlListFromXML() {
    if (!InitXMLFile() || !m_root->children) return;
    for (const xmlNode* device = m_root->children; device; device = device->next) {
        if (!devicexml::IsElement(device, "device")) continue;
        // Zeroed, so a field the file leaves out reads as 0 or null. The row is appended all the
        // same, and Discover passes over one without type, manufacturer or model.
        DEVICE_OPTION_CONTROL row{};
        for (const xmlNode* field = device->children; field; field = field->next) {
            if (field->type != XML_ELEMENT_NODE) continue;
            if (devicexml::IsElement(field, "vendorid")) {
                row.iVendorId = devicexml::AutoBaseNumber(field);
            } else if (devicexml::IsElement(field, "productid")) {
                row.iProductId = devicexml::AutoBaseNumber(field);
            } else if (devicexml::IsElement(field, "manufacturer")) {
                // An empty element still names a manufacturer.
                row.pszManufacturer = field->children ? devicexml::FirstChildText(field) : "";
            } else if (devicexml::IsElement(field, "type")) {
                row.pszType = devicexml::FirstChildText(field);
            } else if (devicexml::IsElement(field, "product")) {
                row.pszModel = devicexml::FirstChildText(field);
            } else if (devicexml::IsElement(field, "devtype")) {
                row.iDevType = devicexml::AutoBaseNumber(field);
            }
        }
        g_taSupportDevList.push_back(row);
    }
}

// Takes the size from listnum and the paths from the list elements after it. With listnum 3 and
// four filled list elements, the array has four slots: 0 to 2 hold the first three paths, slot 3
// stays null and the fourth path is dropped.
void ParseXMLFile::GetAppListFromXML() {
    if (!InitXMLFile()) return;
    // Only the first child of the root is looked at, so apps has to stand first; dropping blank
    // nodes in the parse keeps an indent from taking that place.
    const xmlNode* apps = m_root->children;
    if (!devicexml::IsElement(apps, "apps")) return;
    long room = 0;  // entries the list holds, its null aside
    long next = 0;
    for (const xmlNode* child = apps->children; child; child = child->next) {
        if (devicexml::IsElement(child, "listnum")) {
            // Only the first size counts; a later one would lose the list.
            if (cppAppList) continue;
            room = devicexml::AutoBaseNumber(child);
            // An announcement out of range counts as 0, not as the nearest bound: 1024 is taken,
            // 1025 leaves only the closing null, and CheckProgram then accepts nothing.
            if (room < 0 || room > kMaxAppListEntries) room = 0;
            // The extra slot is the closing null, and calloc also clears the others, so a list
            // shorter than announced still ends properly.
            cppAppList = static_cast<char**>(std::calloc(static_cast<size_t>(room) + 1, sizeof(char*)));
            if (!cppAppList) return;
        } else if (devicexml::IsElement(child, "list") && child->children) {
            // Entries before the size, or beyond it, have no place.
            if (!cppAppList || next >= room) continue;
            // The cast only fits the array's type: the text belongs to the document and is neither
            // changed nor freed through this list.
            cppAppList[next++] = const_cast<char*>(devicexml::FirstChildText(child));
        }
    }
}
