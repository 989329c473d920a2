// Small XML settings files of the tools: a one-digit value under a section,
// a text under the root, and a 0 or 1 written under a section. Element names
// are compared without regard to case; files are read without network access
// and without expanding entities.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <cstdio>

#include "export_guard.h"
#include "wendlwatch_exports.h"

using wendlwatch::CWendlWatchApp;
using wendlwatch::Guarded;

namespace {

// A file that cannot be parsed shows up only as a null document, because the parser's own error
// and warning messages are suppressed here.
constexpr int kReadOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// A parsed document, freed when it goes.
class XmlDocument {
public:
    // A failed read leaves m_doc null. Root() then returns null as well, so callers need to test
    // only the root or the node they looked up.
    XmlDocument(const char* path, int options) : m_doc(xmlReadFile(path, nullptr, options)) {}
    ~XmlDocument() {
        if (m_doc) xmlFreeDoc(m_doc);
    }
    // A copy would hold the same pointer, and the tree would be freed twice.
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;
    xmlDocPtr get() const { return m_doc; }
    xmlNodePtr Root() const { return m_doc ? xmlDocGetRootElement(m_doc) : nullptr; }

private:
    xmlDocPtr m_doc;
};

// The text content of a node, freed when it goes.
class NodeText {
public:
    explicit NodeText(xmlNodePtr node) : m_text(xmlNodeGetContent(node)) {}
    ~NodeText() {
        if (m_text) xmlFree(m_text);
    }
    NodeText(const NodeText&) = delete;
    NodeText& operator=(const NodeText&) = delete;
    // The pointer is good only while this object lives. Null content reads as an empty string, so
    // callers can look at the first character without a check.
    const char* c_str() const { return m_text ? reinterpret_cast<const char*>(m_text) : ""; }

private:
    xmlChar* m_text;
};

// Looks at direct children only, and the first match in document order wins. A null parent gives
// null, which lets SectionKey nest two lookups without testing the section in between.
xmlNodePtr FirstChildNamed(xmlNodePtr parent, const char* name) {
    if (!parent) return nullptr;
    for (xmlNodePtr child = parent->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && xmlStrcasecmp(child->name, BAD_CAST name) == 0) return child;
    }
    return nullptr;
}

xmlNodePtr SectionKey(const XmlDocument& doc, const char* section, const char* key) {
    return FirstChildNamed(FirstChildNamed(doc.Root(), section), key);
}

// Longer text is cut to the buffer size and still terminated. The result points into the app
// object, so it outlives the parsed document but is overwritten by the next call that uses the
// buffer.
const char* CopyToTextBuffer(CWendlWatchApp& app, const char* text) {
    std::snprintf(app.m_szXmlText, sizeof app.m_szXmlText, "%s", text ? text : "");
    return app.m_szXmlText;
}

}  // namespace

extern "C" {

// The default comes back for each failed step, but the error word is set only for a null name or
// an unreadable file. A missing section or key returns the default without setting it.
WENDLWC_EXPORT int wendlwc_GetXMLSettings(const char* section, const char* key, int defaultValue, const char* path) {
    return Guarded(defaultValue, [&](CWendlWatchApp& app) {
        if (!section || !key) {
            app.m_iErrorWord = WENDLWC_ERR_ARGUMENT;
            return defaultValue;
        }
        if (!path || access(path, R_OK) != 0) {
            app.m_iErrorWord = WENDLWC_ERR_OPEN;
            return defaultValue;
        }
        const XmlDocument doc(path, kReadOptions);
        const xmlNodePtr node = SectionKey(doc, section, key);
        if (!node) return defaultValue;
        const NodeText text(node);
        // Only the first character counts: "7" gives 55 - 48 = 7, and "12" gives 1.
        return text.c_str()[0] - '0';
    });
}

WENDLWC_EXPORT const char* wendlwc_GetXMLSettings2(const char* key, const char* defaultText, const char* path) {
    return Guarded(defaultText, [&](CWendlWatchApp& app) -> const char* {
        // Emptied first, so that a call that fails early leaves no text from an earlier one in the
        // buffer.
        app.m_szXmlText[0] = '\0';
        if (!key) {
            app.m_iErrorWord = WENDLWC_ERR_ARGUMENT;
            return defaultText;
        }
        if (!path || access(path, R_OK) != 0) {
            app.m_iErrorWord = WENDLWC_ERR_OPEN;
            return defaultText;
        }
        const XmlDocument doc(path, kReadOptions);
        // Without a root the caller's own default pointer goes back. With a root but no such
        // element, the default is copied and the buffer is returned instead.
        if (!doc.Root()) return defaultText;
        const xmlNodePtr node = FirstChildNamed(doc.Root(), key);
        if (!node) return CopyToTextBuffer(app, defaultText);
        const NodeText text(node);
        return CopyToTextBuffer(app, text.c_str());
    });
}

WENDLWC_EXPORT int wendlwc_SetXMLSettings(const char* section, const char* key, int value, const char* path) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        if (!section || !key) {
            app.m_iErrorWord = WENDLWC_ERR_ARGUMENT;
            return 0;
        }
        if (!path || access(path, W_OK) != 0) {
            app.m_iErrorWord = WENDLWC_ERR_OPEN;
            return 0;
        }
        // Blank text dropped, so that the file is written back evenly indented.
        const XmlDocument doc(path, kReadOptions | XML_PARSE_NOBLANKS);
        if (!doc.Root()) return 0;
        int result = 0;
        // Only an existing element is changed; a missing section or key is not created, and values
        // other than 0 and 1 are refused.
        if (const xmlNodePtr node = SectionKey(doc, section, key); node && (value == 0 || value == 1)) {
            xmlNodeSetContent(node, BAD_CAST(value == 1 ? "1" : "0"));
            result = 1;
        }
        xmlSaveFormatFileEnc(path, doc.get(), "UTF-8", 1);
        return result;
    });
}

}  // extern "C"
