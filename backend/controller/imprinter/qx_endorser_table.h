// The imprinter's conversion table: each placeholder the user may write in
// the imprinter string, what the imprinter prints for it now, and what the
// device is sent for it. Dates are rendered on the host; counters and "%%"
// stay as placeholders in the device string and the device renders them.
#pragma once

#include <cstddef>
#include <cstdint>

class CTime;

constexpr std::size_t kQxCvFieldSize = 10;  // 9 characters and a NUL
constexpr std::size_t kQxCvEntries = 20;    // the last one, empty, ends the table

struct QX_CV_FIELD {
    char szText[kQxCvFieldSize];
    uint16_t usLength;
};

struct QX_CV_ENDORSOR {
    QX_CV_FIELD key;     // what the user writes
    QX_CV_FIELD print;   // what the imprinter prints
    QX_CV_FIELD syntax;  // the key in the device's syntax (counted against the device limit)
    QX_CV_FIELD device;  // what the device is sent
};

using QxCvTable = QX_CV_ENDORSOR[kQxCvEntries];

extern QxCvTable tblCvEndorsor;

enum class QxCvKind { kEnd, kDate, kEscape, kCounter };

// What kind of placeholder an entry is; for counters `digits` gets N of
// "%0Nud".
QxCvKind QxCvEntryKind(const QX_CV_ENDORSOR& entry, int* digits);

// Rewrites the printed and device fields of `table` for the local time `now`
// and the counter. `eraFrom2019` picks the era of the era year. Counters are
// taken as unsigned and wrap at the field's width.
void FillTblCvEndorsor(QxCvTable& table, const CTime& now, bool eraFrom2019, int32_t counter);

// The same for tblCvEndorsor, the current local time and `counter`.
void MakeTblCvEndorsor(int32_t counter);
