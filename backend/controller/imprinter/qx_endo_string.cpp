#include "qx_endo_string.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Printable ASCII of `src`; a byte above 0x7F is dropped with the byte after
// it (the second half of a two-byte character), but never the terminator.
std::string TakePrintable(const char* src) {
    std::string taken;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(src);
    std::size_t i = 0;
    while (i < kQxEndoSourceMax && p[i] != '\0' && taken.size() < kQxEndoTakenMax) {
        const unsigned char c = p[i];
        if (c >= 0x80) {
            i += (i + 1 < kQxEndoSourceMax && p[i + 1] != '\0') ? 2 : 1;
            continue;
        }
        // Tabs and other controls are never printed.
        if (c >= 0x20 && c <= 0x7E) taken.push_back(static_cast<char>(c));
        ++i;
    }
    return taken;
}

// The first entry whose key equals the text from `at` on, compared over the
// key's length or over the rest of the text when that is shorter: near the
// end of the string a key's first letters are enough ("%M" at the end takes
// the first month key, "%MMM").
const QX_CV_ENDORSOR* FindKey(const QxCvTable& table, const std::string& text, std::size_t at) {
    const std::size_t rest = text.size() - at;
    for (const QX_CV_ENDORSOR& entry : table) {
        if (QxCvEntryKind(entry, nullptr) == QxCvKind::kEnd) break;
        const std::size_t length = std::min(std::strlen(entry.key.szText), rest);
        if (text.compare(at, length, entry.key.szText, length) == 0) return &entry;
    }
    return nullptr;
}

void CutAt(std::string& text, long position) {
    if (position < 0) position = 0;
    if (static_cast<std::size_t>(position) < text.size()) text.resize(static_cast<std::size_t>(position));
}

}  // namespace

void BuildEndoString(const char* src, char (&dst)[kQxEndoStringSize], const QxCvTable& table,
                     uint16_t counterType, const QxEndoLimits& limits) {
    std::memset(dst, 0, sizeof dst);
    if (!src) return;
    const bool single = (counterType & kQxCounterTypeMultiField) == 0;
    const bool wide8 = single && (counterType & kQxCounterTypeEightDigits) != 0;
    const long deviceMax = limits.deviceMax;
    const long printedMax = limits.printedMax;

    const std::string taken = TakePrintable(src);
    std::string printed;  // P
    std::string device;   // D
    long escapes = 0;
    int lastCounterDigits = 0;
    bool counterPlaced = false;

    std::size_t i = 0;
    while (i < taken.size()) {
        const char c = taken[i];
        if (c != '%') {
            printed.push_back(c);
            device.push_back(c);
            ++i;
            continue;
        }
        const QX_CV_ENDORSOR* entry = FindKey(table, taken, i);
        int digits = 0;
        const QxCvKind kind = entry ? QxCvEntryKind(*entry, &digits) : QxCvKind::kEnd;
        if (kind == QxCvKind::kDate || kind == QxCvKind::kEscape) {
            if (kind == QxCvKind::kEscape) ++escapes;
            if (static_cast<long>(device.size() + entry->syntax.usLength) < deviceMax) {
                printed += entry->print.szText;
                device += entry->device.szText;
                i += entry->key.usLength;
            } else {
                ++i;  // the '%' goes; the key's letters follow as text
            }
            continue;
        }
        if (kind == QxCvKind::kCounter) {
            if (counterPlaced) break;
            const long a = (digits == 8 && wide8) ? 3 : 0;
            const long b = (digits == 8 && wide8) ? 4 : 1;
            bool placed = false;
            if (static_cast<long>(device.size() + entry->syntax.usLength) < deviceMax + a &&
                static_cast<long>(printed.size() + entry->print.usLength) < printedMax + b) {
                printed += entry->print.szText;
                device += entry->device.szText;
                i += entry->key.usLength;
                escapes += 5 - digits;
                lastCounterDigits = digits;
                counterPlaced = placed = true;
            } else {
                lastCounterDigits = 0;
            }
            if (single) break;
            if (!placed) ++i;
            continue;
        }
        ++i;  // a '%' that starts no key is dropped
    }

    const long printedLength = static_cast<long>(printed.size());
    if (!wide8) {
        if (printedLength > printedMax) CutAt(device, printedMax + escapes);
        if (static_cast<long>(device.size()) > deviceMax) CutAt(device, printedMax + escapes);
    } else {
        const long allowance = lastCounterDigits == 8 ? 3 : 0;
        if (printedLength > printedMax + allowance) CutAt(device, printedMax);
        if (static_cast<long>(device.size()) > deviceMax) CutAt(device, printedMax);
    }
    const std::size_t n = std::min(device.size(), sizeof dst - 1);
    std::memcpy(dst, device.data(), n);
}
