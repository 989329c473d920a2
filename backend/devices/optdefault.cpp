/*
 * Applies default option values from an XML file to the opened scanner. The settings found for the
 * model are collected as name and value texts, each name is mapped to an option index, and the
 * option's descriptor decides how its text is converted before the setter gets it. A setting that
 * fails is logged and the next one is tried. The opened device must already be in g_tpDevCtlInfo,
 * or nothing is applied.
 */
#include "optdefault.h"

#include <libxml/tree.h>
#include <strings.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "device_table.h"
#include "devices_log.h"

// The constant fixes the array size, so raise it together with a new row: an unfilled entry would
// have a null name, which FindOptDefaultOptionIndex would pass to strcasecmp.
const OPT_DEFAULT_OPTION QOR_OPT_DEFAULT_OPTIONS[QOR_OPT_DEFAULT_OPTION_COUNT] = {
    {"source", 2},
    {"mode", 3},
    {"resolution", 4},
    {"paper-size", 12},
    {"page-auto", 13},
    {"page-auto-priority", 14},
    {"cropping", 15},
    {"bw-mode", 30},
    {"multifeed-detection", 46},
    {"mf-overlapping", 47},
    {"mf-length", 48},
    {"tone-adjustment", 23},
    {"edge-repair", 16},
    {"paper-protection", 60},
    {"hole-punch-removal", 17},
    {"hole-punch-removal-fillcolor", 18},
    {"hole-punch-removal-mode", 19},
    {"rotation", 74},
    {"color-cleanup", 57},
    {"stapled-documents-detection", 61},
    {"automatic-skew-correction", 62},
    {"multi-image-output-list", 88},
};

namespace {

// Copies at most 255 characters, then trims white space at both ends.
void CopyTrimmed(char (&dst)[256], const char* src) {
    std::size_t len = 0;
    // A null src gives an empty string. The 255 character limit counts leading blanks, because
    // trimming comes later.
    if (src) {
        while (len < sizeof dst - 1 && src[len] != '\0') ++len;
        std::memcpy(dst, src, len);
    }
    dst[len] = '\0';
    while (len > 0 && std::isspace(static_cast<unsigned char>(dst[len - 1]))) dst[--len] = '\0';
    std::size_t start = 0;
    while (start < len && std::isspace(static_cast<unsigned char>(dst[start]))) ++start;
    // Source and target overlap, hence memmove; the + 1 takes the terminator along. For " yes "
    // the end trim leaves len 4, start is 1, and 4 bytes move.
    if (start > 0) std::memmove(dst, dst + start, len - start + 1);
}

// The whole text must be a number that fits a SANE word.
bool ParseInteger(const char* text, SANE_Word& out) {
    const char* end = text + std::strlen(text);
    // from_chars rejects a leading plus, so it is skipped here. In "+-5" it is kept, which makes
    // the parse fail instead of giving -5.
    if (*text == '+' && text[1] != '-') ++text;
    long long value = 0;
    auto [ptr, ec] = std::from_chars(text, end, value, 10);
    // ptr != end refuses trailing characters, as in "300dpi". The value is parsed as long long so
    // that the range can be tested before it is narrowed.
    if (ec != std::errc() || ptr != end || value < INT32_MIN || value > INT32_MAX) return false;
    out = static_cast<SANE_Word>(value);
    return true;
}

// A decimal real number in SANE fixed point, truncated toward zero. Parsed
// without the locale, so a front-end's decimal comma cannot change it.
bool ParseFixed(const char* text, SANE_Word& out) {
    const char* end = text + std::strlen(text);
    if (*text == '+' && text[1] != '-') ++text;
    double value = 0;
    auto [ptr, ec] = std::from_chars(text, end, value, std::chars_format::general);
    // from_chars also accepts "inf" and "nan", which have no fixed-point form.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return false;
    // "1.5" becomes 98304. "32768" would become 2147483648, one above the largest word, and is
    // refused, while "-32768" just fits.
    double fixed = std::trunc(value * 65536.0);
    if (fixed < INT32_MIN || fixed > INT32_MAX) return false;
    out = static_cast<SANE_Word>(fixed);
    return true;
}

const char* OptionName(const SANE_Option_Descriptor* descriptor) {
    return descriptor && descriptor->name ? descriptor->name : "";
}

// Logs and returns Refused in one step, so that callers can leave with a single return.
OptDefaultResult Refuse(const SANE_Option_Descriptor* descriptor, const char* text) {
    DevicesLog(DEVICES_LOG_ERROR, "SetOptDefaultValue",
               "Failed to set option value.\nOptionName:%s,Value:%s.", OptionName(descriptor),
               text ? text : "");
    return OptDefaultResult::Refused;
}

OptDefaultResult Apply(SetControlOptionFn setter, int index, void* value,
                       const SANE_Option_Descriptor* descriptor, const char* text) {
    // Any status other than SANE_STATUS_GOOD counts as a refusal, and so does a null setter.
    if (setter == nullptr || setter(index, value, nullptr) != SANE_STATUS_GOOD)
        return Refuse(descriptor, text);
    return OptDefaultResult::Set;
}

}  // namespace

int FindOptDefaultOptionIndex(const char* name) {
    if (name == nullptr) return -1;
    for (const OPT_DEFAULT_OPTION& option : QOR_OPT_DEFAULT_OPTIONS) {
        if (strcasecmp(option.pszName, name) == 0) return option.iIndex;
    }
    return -1;
}

OptDefaultResult SetOptDefaultValue(const SANE_Option_Descriptor* descriptor, const char* text,
                                    int index, SetControlOptionFn setter) {
    // Comes before the descriptor test, so an empty text reports Empty even when there is no
    // descriptor.
    if (text == nullptr || *text == '\0') {
        DevicesLog(DEVICES_LOG_ERROR, __func__,
                   "The option value is empty in the XML file.\nOptionName:%s.",
                   OptionName(descriptor));
        return OptDefaultResult::Empty;
    }
    if (descriptor == nullptr) return Refuse(descriptor, text);

    switch (descriptor->constraint_type) {
        case SANE_CONSTRAINT_RANGE: {
            SANE_Word value = 0;
            // Only the number format is checked here; the range's limits are not compared, so a
            // value outside them still goes to the setter. "1.5" works for a fixed option but is
            // refused for an integer one.
            bool ok = descriptor->type == SANE_TYPE_FIXED ? ParseFixed(text, value)
                                                          : ParseInteger(text, value);
            if (!ok) return Refuse(descriptor, text);
            return Apply(setter, index, &value, descriptor, text);
        }
        case SANE_CONSTRAINT_STRING_LIST: {
            // The option's value buffer is its descriptor size; never smaller
            // than the text.
            std::size_t size = std::strlen(text) + 1;
            // For "Color" the text needs 6 bytes: a descriptor size of 32 gives a 32 byte buffer,
            // a size of 4 still gives 6.
            if (descriptor->size > 0 && static_cast<std::size_t>(descriptor->size) > size)
                size = static_cast<std::size_t>(descriptor->size);
            // A writable, zero-filled copy, since a SANE setter may write the value it used back
            // into the buffer. The text is not compared with the string list here.
            std::vector<char> value(size, '\0');
            std::memcpy(value.data(), text, std::strlen(text));
            return Apply(setter, index, value.data(), descriptor, text);
        }
        case SANE_CONSTRAINT_NONE:
            if (descriptor->type == SANE_TYPE_BOOL) {
                SANE_Word value;
                // Just "yes" and "no" count, in any case; "true" or "1" is refused.
                if (strcasecmp(text, "yes") == 0)
                    value = SANE_TRUE;
                else if (strcasecmp(text, "no") == 0)
                    value = SANE_FALSE;
                else
                    return Refuse(descriptor, text);
                return Apply(setter, index, &value, descriptor, text);
            }
            return OptDefaultResult::Skipped;
        default:
            return OptDefaultResult::Skipped;
    }
}

// Returns 1 once the file is loaded, even if it has no entry for the model; the list is then
// empty. Clearing first keeps a failed load from leaving the values of an earlier model.
int ParseXMLFile::GetDevOptInfoFromXML(const char* model) {
    m_vOptionValues.clear();
    if (InitXMLFile() == 0) return 0;
    CollectOptionsFromDocument(model);
    return 1;
}

void ParseXMLFile::CollectOptionsFromDocument(const char* model) {
    m_vOptionValues.clear();
    if (m_pRoot == nullptr || model == nullptr) return;
    // The search goes on after a match, so several elements for one model add up in file order,
    // and a later setting is applied after an earlier one.
    for (const xmlNode* node = m_pRoot->children; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE ||
            std::strcmp(reinterpret_cast<const char*>(node->name), "device") != 0)
            continue;
        xmlChar* id = xmlGetProp(node, reinterpret_cast<const xmlChar*>("id"));
        if (id == nullptr) {
            DevicesLog(DEVICES_LOG_ERROR, "GetDevOptInfoFromXML",
                       "device without id ignored.\nFileName:%s.", m_strPath.c_str());
            continue;
        }
        bool matches = strcasecmp(reinterpret_cast<const char*>(id), model) == 0;
        xmlFree(id);
        if (!matches) continue;
        for (const xmlNode* setting = node->children; setting; setting = setting->next) {
            if (setting->type != XML_ELEMENT_NODE) continue;
            XML_OPTION_VALUE option;
            CopyTrimmed(option.szName, reinterpret_cast<const char*>(setting->name));
            // The content is an allocated string that may be null; CopyTrimmed turns null into an
            // empty value and xmlFree accepts it.
            xmlChar* content = xmlNodeGetContent(setting);
            CopyTrimmed(option.szValue, reinterpret_cast<const char*>(content));
            xmlFree(content);
            m_vOptionValues.push_back(option);
        }
    }
}

void ApplyOptDefaultsFromXml(ParseXMLFile& reader, const char* model,
                             GetOptionDescriptorFn descriptors, SetControlOptionFn setter) {
    if (reader.GetDevOptInfoFromXML(model) == 0) return;
    for (const XML_OPTION_VALUE& option : reader.GetOptionValues()) {
        int index = FindOptDefaultOptionIndex(option.szName);
        if (index < 0) {
            DevicesLog(DEVICES_LOG_ERROR, "SetOptDefaultValueFromXmlFile",
                       "The option setting is not supported.\nOptionName:%s.", option.szName);
            continue;
        }
        const SANE_Option_Descriptor* descriptor = descriptors ? descriptors(index) : nullptr;
        // Logged here with the name from the file, as SetOptDefaultValue has no name to show
        // without a descriptor. An empty value goes on and is reported there as Empty.
        if (descriptor == nullptr && option.szValue[0] != '\0') {
            DevicesLog(DEVICES_LOG_ERROR, "SetOptDefaultValue",
                       "Failed to set option value.\nOptionName:%s,Value:%s.", option.szName,
                       option.szValue);
            continue;
        }
        // The result is dropped on purpose of carrying on: one refused setting does not stop those
        // after it.
        SetOptDefaultValue(descriptor, option.szValue, index, setter);
    }
}

void SetOptDefaultValueFromXmlFile(GetOptionDescriptorFn descriptors, SetControlOptionFn setter) {
    const char* model = g_tpDevCtlInfo ? g_tpDevCtlInfo->pszModelName : nullptr;
    if (model == nullptr) return;
    ApplyOptDefaultsFromXml(g_clParseInfoXMLFile, model, descriptors, setter);
}
