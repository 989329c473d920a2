// Reading devicetable.xml the same way in the tools' readers: the file, the
// text of an element and its numbers.
#pragma once

#include <stdint.h>

#include <string>

struct _xmlDoc;
struct _xmlNode;

namespace devicexml {

// True for an element node of that name.
bool IsElement(const _xmlNode* node, const char* name);

// The text of an element is the content of its first child: null when the
// element has no child or its first child is not text.
const char* FirstChildText(const _xmlNode* element);

// The element's text as a number with base prefixes (0x hexadecimal, a
// leading 0 octal, else decimal); no text, or text without digits, gives 0.
int32_t AutoBaseNumber(const _xmlNode* element);

// devicetable.xml, parsed once (no network access, no entity expansion, no
// error output) and kept as long as the object lives.
class DeviceXmlFile {
public:
    explicit DeviceXmlFile(std::string path);
    ~DeviceXmlFile();
    DeviceXmlFile(const DeviceXmlFile&) = delete;
    DeviceXmlFile& operator=(const DeviceXmlFile&) = delete;

    // False when the file is missing, unreadable, not well formed or has no
    // root element.
    bool InitXMLFile();
    // The root element after a successful InitXMLFile.
    const _xmlNode* Root() const { return m_root; }

private:
    std::string m_path;
    _xmlDoc* m_doc = nullptr;
    _xmlNode* m_root = nullptr;
};

}  // namespace devicexml
