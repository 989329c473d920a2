// devicetable.xml: one device-table row per "device" element.
#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "added_device.h"
#include "devices_log.h"
#include "parse_xml_file.h"

namespace {

// More names than any value table holds; a larger "listnum" is cut to this.
constexpr long kMaxListNames = 16;
// One name for each QOR_BGCOLOR id; a third is logged and dropped.
constexpr std::size_t kBackgroundListNames = 2;

// The type is tested first because text and comment nodes are siblings of elements too. Names must
// match in case as well.
bool IsElement(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

const char* NodeName(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

// The element's text is the content of its first child. No child: empty
// text. A first child that is not text (an element, a comment): no text.
std::optional<std::string> ElementText(const xmlNode* element) {
    // Text that follows a comment or nested element is not read: A, a comment, then B gives just
    // A.
    const xmlNode* first = element->children;
    if (first == nullptr) return std::string();
    if (first->type != XML_TEXT_NODE && first->type != XML_CDATA_SECTION_NODE) {
        DevicesLog(DEVICES_LOG_ERROR, "GetDevCtlListFromXML",
                   "element <%s> holds no text; ignored.", NodeName(element));
        return std::nullopt;
    }
    return std::string(first->content ? reinterpret_cast<const char*>(first->content) : "");
}

// Decimal, 0x hexadecimal or leading-zero octal; no text gives 0.
int32_t ElementNumber(const xmlNode* element) {
    std::optional<std::string> text = ElementText(element);
    if (!text) return 0;
    // Base 0 lets the prefix choose: "0x10" gives 16, "010" gives 8 and "10" gives 10. Parsing
    // stops at the first character that does not fit, so "12abc" gives 12, and a text without a
    // leading number gives 0.
    return static_cast<int32_t>(std::strtol(text->c_str(), nullptr, 0));
}

// An empty text counts as missing for type and model.
std::optional<std::string> NonEmptyText(const xmlNode* element) {
    std::optional<std::string> text = ElementText(element);
    if (text && text->empty()) return std::nullopt;
    return text;
}

// Adds one name or logs why it was dropped; a bad item never spoils the rest of the option. An
// empty item takes up no room: with capacity 2, the items A, empty, B still give A and B.
void AddListName(const xmlNode* element, ADDED_OPTION& option, std::size_t capacity,
                 const char* optionId) {
    std::optional<std::string> name = NonEmptyText(element);
    // Tested before the capacity, which is still 0 until <listnum> is read, so that the log gives
    // the real reason.
    if (!option.bHasList) {
        DevicesLog(DEVICES_LOG_ERROR, "GetDevCtlListFromXML",
                   "%s: <list> before <listnum> ignored.", optionId);
    } else if (option.names.size() >= capacity) {
        DevicesLog(DEVICES_LOG_ERROR, "GetDevCtlListFromXML",
                   "%s: more <list> items than room for %zu; \"%s\" ignored.", optionId, capacity,
                   name ? name->c_str() : "");
    } else if (!name) {
        DevicesLog(DEVICES_LOG_ERROR, "GetDevCtlListFromXML", "%s: empty <list> item ignored.",
                   optionId);
    } else {
        option.names.push_back(*name);
    }
}

// A supported option needs at least one value to offer.
void DropIfNoValues(ADDED_OPTION& option, const char* optionId) {
    // Must run after all children are read, because <support> may come before or after the names.
    // Any nonzero iSupport counts as supported.
    if (option.iSupport != 0 && option.names.empty()) {
        DevicesLog(DEVICES_LOG_ERROR, "GetDevCtlListFromXML",
                   "%s: supported but without values; not offered.", optionId);
        option.iSupport = 0;
    }
}

// Only <listnum> and <list> depend on order: the count has to come first. If <support> or
// <default> is repeated, the last one wins.
ADDED_OPTION ReadSourceOption(const xmlNode* option) {
    ADDED_OPTION source;
    std::size_t capacity = 0;
    for (const xmlNode* child = option->children; child; child = child->next) {
        if (IsElement(child, "support")) {
            source.iSupport = ElementNumber(child);
        } else if (IsElement(child, "listnum")) {
            long count = ElementNumber(child);
            // The first count stands, since a later, smaller one could put the capacity below the
            // number of names already taken.
            if (source.bHasList) {
                DevicesLog(DEVICES_LOG_ERROR, "GetDevCtlListFromXML",
                           "source: repeated <listnum> ignored.");
                continue;
            }
            // A count of 20 becomes 16 and -1 becomes 0. With 0 the option has a list, but every
            // item is turned away.
            if (count < 0 || count > kMaxListNames) {
                DevicesLog(DEVICES_LOG_ERROR, "GetDevCtlListFromXML",
                           "source: <listnum> %ld out of 0 to %ld; cut.", count, kMaxListNames);
                count = count < 0 ? 0 : kMaxListNames;
            }
            // The count is only an upper limit; fewer <list> items leave a shorter list, with no
            // padding.
            capacity = static_cast<std::size_t>(count);
            source.bHasList = true;
            source.names.reserve(capacity);
        } else if (IsElement(child, "list")) {
            AddListName(child, source, capacity, "source");
        } else if (IsElement(child, "default")) {
            source.iDefault = ElementNumber(child);
        }
    }
    DropIfNoValues(source, "source");
    return source;
}

ADDED_OPTION ReadBackgroundOption(const xmlNode* option) {
    ADDED_OPTION background;
    // Background has no <listnum>, so the list is declared present up front and AddListName
    // accepts items from the start.
    background.bHasList = true;
    background.names.reserve(kBackgroundListNames);
    for (const xmlNode* child = option->children; child; child = child->next) {
        if (IsElement(child, "support")) {
            background.iSupport = ElementNumber(child);
        } else if (IsElement(child, "list")) {
            AddListName(child, background, kBackgroundListNames, "background");
        } else if (IsElement(child, "default")) {
            background.iDefault = ElementNumber(child);
        }
    }
    DropIfNoValues(background, "background");
    return background;
}

// Tells AppendDevicesFromDocument which option ran out of memory, so it can log a more exact
// message than for a plain bad_alloc.
struct ListAllocationFailed {
    const char* message;
};

// Options are told apart by their id attribute, and those with another id or none are skipped. A
// second source or background element replaces the earlier one as a whole rather than adding to
// it.
void ReadCommonOptions(const xmlNode* common, ADDED_DEVICE& device) {
    for (const xmlNode* option = common->children; option; option = option->next) {
        if (!IsElement(option, "option")) continue;
        xmlChar* id = xmlGetProp(option, reinterpret_cast<const xmlChar*>("id"));
        if (id == nullptr) continue;
        // xmlGetProp returns an allocated copy, so the id is copied into a string and then
        // released with xmlFree.
        std::string optionId(reinterpret_cast<const char*>(id));
        xmlFree(id);
        if (optionId == "source") {
            try {
                device.source = ReadSourceOption(option);
            } catch (const std::bad_alloc&) {
                throw ListAllocationFailed{"tpSource malloc fail"};
            }
        } else if (optionId == "background") {
            try {
                device.background = ReadBackgroundOption(option);
            } catch (const std::bad_alloc&) {
                throw ListAllocationFailed{"tpBackGround malloc fail"};
            }
        } else if (optionId == "prepick") {
            // Unlike the other options, only the first child node is examined, so <support> has to
            // be that node; otherwise iPrepickSupport keeps its value.
            const xmlNode* first = option->children;
            if (first && IsElement(first, "support")) device.iPrepickSupport = ElementNumber(first);
        }
    }
}

// Children may come in any order, and a repeated simple element overwrites the earlier value.
// Fields without an element keep the defaults of ADDED_DEVICE.
ADDED_DEVICE ReadDevice(const xmlNode* element) {
    ADDED_DEVICE device;
    for (const xmlNode* child = element->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (IsElement(child, "vendorid")) {
            device.iVendorId = ElementNumber(child);
        } else if (IsElement(child, "productid")) {
            device.iProductId = ElementNumber(child);
        } else if (IsElement(child, "manufacturer")) {
            // An empty manufacturer stays an empty text, whereas an empty type or product becomes
            // missing and would end up as a null pointer in the row.
            device.manufacturer = ElementText(child);
        } else if (IsElement(child, "type")) {
            device.type = NonEmptyText(child);
        } else if (IsElement(child, "product")) {
            device.model = NonEmptyText(child);
        } else if (IsElement(child, "devtype")) {
            device.iDevType = ElementNumber(child);
        } else if (IsElement(child, "isnet")) {
            device.iIsNet = ElementNumber(child);
        } else if (IsElement(child, "isimprinter")) {
            device.iIsImprinter = ElementNumber(child);
        } else if (IsElement(child, "commonoption")) {
            ReadCommonOptions(child, device);
        }
    }
    return device;
}

}  // namespace

void ParseXMLFile::GetDevCtlListFromXML() {
    // Comes before the file is opened, so reading again does not duplicate rows and a failed load
    // leaves just the built-in ones. If the opened device was an added row, g_tpDevCtlInfo is null
    // afterwards.
    RemoveAddedDevices();
    if (InitXMLFile() == 0) return;
    AppendDevicesFromDocument();
}

void ParseXMLFile::AppendDevicesFromDocument() {
    if (m_pRoot == nullptr) return;
    try {
        for (const xmlNode* node = m_pRoot->children; node; node = node->next) {
            if (!IsElement(node, "device")) continue;
            // The element is read completely before anything is appended, so a failure inside it
            // leaves no partial row in the table.
            ADDED_DEVICE device = ReadDevice(node);
            // The model name names the device to front-ends; without one
            // the row could be neither listed nor matched.
            if (!device.model) {
                DevicesLog(DEVICES_LOG_ERROR, __func__,
                           "device 0x%04x:0x%04x without <product> ignored.\nFileName:%s.",
                           static_cast<unsigned>(device.iVendorId),
                           static_cast<unsigned>(device.iProductId), m_strPath.c_str());
                continue;
            }
            AppendAddedDevice(device);
        }
    } catch (const ListAllocationFailed& failure) {
        // Running out of memory ends the reading of the file, but rows appended before that stay
        // in the table.
        DevicesLog(DEVICES_LOG_ERROR, __func__, "%s", failure.message);
    } catch (const std::bad_alloc&) {
        DevicesLog(DEVICES_LOG_ERROR, __func__, "no memory for a device row");
    }
}
