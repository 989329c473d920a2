#include "parse_xml_file.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "devices_log.h"
#include "dravo_paths.h"

namespace {

// Blank text nodes dropped, parser messages silenced, never the network.
constexpr int kParseOptions = XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                              XML_PARSE_NONET;

// Owns a file descriptor.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

ParseXMLFile g_clParseXMLFile(DRAVO_ETC_DIR "/devicetable.xml");
ParseXMLFile g_clParseInfoXMLFile(DRAVO_ETC_DIR "/optdefault.xml");

ParseXMLFile::ParseXMLFile(const char* path) : m_strPath(path ? path : "") {}

ParseXMLFile::~ParseXMLFile() { FreeDocument(); }

void ParseXMLFile::FreeDocument() {
    if (m_pDoc) xmlFreeDoc(m_pDoc);
    m_pDoc = nullptr;
    m_pRoot = nullptr;
}

int ParseXMLFile::InitXMLFile() {
    FreeDocument();
    // Non-blocking, so that a FIFO in place of the file cannot hang the caller.
    FileDescriptor fd(open(m_strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            DevicesLog(DEVICES_LOG_ERROR, __func__, "The XML file cannot access.\nFileName:%s.",
                       m_strPath.c_str());
        return 0;
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        DevicesLog(DEVICES_LOG_ERROR, __func__, "The XML file cannot access.\nFileName:%s.",
                   m_strPath.c_str());
        return 0;
    }
    int flags = fcntl(fd.get(), F_GETFL);
    if (flags >= 0) fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return TakeDocument(xmlReadFd(fd.get(), m_strPath.c_str(), "UTF-8", kParseOptions));
}

int ParseXMLFile::InitXMLMemory(const char* data, std::size_t size) {
    FreeDocument();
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
