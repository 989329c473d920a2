/*
 * Fills the table that maps each imprinter placeholder to its printed and device text. The keys
 * are written first, since the helpers copy them into the other fields; dates, the escape and the
 * counters then follow by fixed index. tblCvEndorsor is shared by the whole process, and each
 * MakeTblCvEndorsor call overwrites it.
 */
#include "qx_endorser_table.h"

#include "support/dravo_process.h"

#include <cstdio>
#include <cstring>

QxCvTable tblCvEndorsor = {};

namespace {

// FillTblCvEndorsor addresses the entries by number, so this order must match its indices. Longer
// keys stand before their own prefixes, so a scan that takes the first match meets "%YYYY" before
// "%YY".
const char* const kKeys[kQxCvEntries] = {
    "%YYYY", "%YYY", "%YY", "%MMM", "%MM", "%M", "%DD", "%D", "%HH", "%H",
    "%NN", "%N", "%05ud", "%08ud", "%%", "%03ud", "%04ud", "%06ud", "%07ud", ""};

const char* const kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Bounded copy: a text longer than the field is cut and still terminated.
void SetField(QX_CV_FIELD& field, const char* text) {
    // At most 9 characters are kept, and usLength does not count the NUL.
    const std::size_t length = strnlen(text, sizeof field.szText - 1);
    std::memcpy(field.szText, text, length);
    field.szText[length] = '\0';
    field.usLength = static_cast<uint16_t>(length);
}

// Printed and device text the same (dates: the device gets them rendered).
void SetRendered(QX_CV_ENDORSOR& entry, const char* text) {
    SetField(entry.print, text);
    SetField(entry.syntax, entry.key.szText);
    SetField(entry.device, text);
}

// The printed text rendered, the device keeping the placeholder.
void SetPlaceholder(QX_CV_ENDORSOR& entry, const char* printed) {
    SetField(entry.print, printed);
    SetField(entry.syntax, entry.key.szText);
    SetField(entry.device, entry.key.szText);
}

// The result fits 32 bits up to 9 digits; the counter keys need at most 8.
uint32_t PowerOfTen(int digits) {
    uint32_t value = 1;
    for (int i = 0; i < digits; ++i) value *= 10;
    return value;
}

}  // namespace

// "%05ud" gives kCounter and 5. A nonempty key that is neither "%%" nor a counter of 3 to 8 digits
// counts as a date without further check. `digits` is written only for counters and may be null.
QxCvKind QxCvEntryKind(const QX_CV_ENDORSOR& entry, int* digits) {
    const char* key = entry.key.szText;
    if (key[0] == '\0') return QxCvKind::kEnd;
    if (std::strcmp(key, "%%") == 0) return QxCvKind::kEscape;
    if (std::strlen(key) == 5 && key[1] == '0' && key[2] >= '3' && key[2] <= '8' &&
        std::strcmp(key + 3, "ud") == 0) {
        if (digits) *digits = key[2] - '0';
        return QxCvKind::kCounter;
    }
    return QxCvKind::kDate;
}

void FillTblCvEndorsor(QxCvTable& table, const CTime& now, bool eraFrom2019, int32_t counter) {
    const int year = now.GetYear();
    const int month = now.GetMonth();
    // The first year of an era counts as 1: 2024 gives 6, printed "06", or 36 with the older era.
    const int eraYear = year - (eraFrom2019 ? 2018 : 1988);
    const uint32_t count = static_cast<uint32_t>(counter);
    char text[32];

    for (std::size_t i = 0; i < kQxCvEntries; ++i) {
        QX_CV_ENDORSOR& entry = table[i];
        entry = QX_CV_ENDORSOR{};
        SetField(entry.key, kKeys[i]);
    }
    auto rendered = [&](std::size_t i, const char* format, int value) {
        std::snprintf(text, sizeof text, format, value);
        SetRendered(table[i], text);
    };
    rendered(0, "%04u", year);
    rendered(1, "%02d", eraYear);
    rendered(2, "%02d", year % 100);
    // A month out of range gives an empty text instead of an index outside kMonths.
    SetRendered(table[3], month >= 1 && month <= 12 ? kMonths[month - 1] : "");
    rendered(4, "%02u", month);
    rendered(5, "%u", month);
    rendered(6, "%02u", now.GetDay());
    rendered(7, "%u", now.GetDay());
    rendered(8, "%02u", now.GetHour());
    rendered(9, "%u", now.GetHour());
    rendered(10, "%02u", now.GetMinute());
    rendered(11, "%u", now.GetMinute());
    SetPlaceholder(table[14], "%");
    // Index 14 is left out because it holds "%%", which was set above.
    static const std::size_t kCounters[] = {12, 13, 15, 16, 17, 18};
    for (std::size_t i : kCounters) {
        // The width comes from the key itself: 123456 prints as 23456 for "%05ud" and as 00123456
        // for "%08ud".
        int digits = 0;
        QxCvEntryKind(table[i], &digits);
        // Wider counts would not fit the field; the device wraps the same way.
        std::snprintf(text, sizeof text, "%0*u", digits, static_cast<unsigned>(count % PowerOfTen(digits)));
        SetPlaceholder(table[i], text);
    }
}

void MakeTblCvEndorsor(int32_t counter) {
    CTime now;
    now.GetCurrentTime();
    FillTblCvEndorsor(tblCvEndorsor, now, CTime::CompareDate(2019, 5, 1) == 1, counter);
}
