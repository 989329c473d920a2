// Fuzz target of the imprinter string builder: any bytes as the user's
// string, any counter type and limits. The device string must stay inside
// its buffer, printable, terminated and zero-filled, and fit the pattern.
#include "imprinter/qx_endo_string.h"
#include "imprinter/qx_endorser_records.h"
#include "imprinter/qx_endorser_table.h"

#include "support/dravo_process.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    constexpr std::size_t kHead = 10;
    if (size < kHead) return 0;
    const uint16_t type = static_cast<uint16_t>(data[0] << 8 | data[1]);
    const QxEndoLimits limits{data[2], data[3]};
    int32_t counter;
    std::memcpy(&counter, data + 4, sizeof counter);
    const CTime now(2000 + data[8] % 100, 1 + data[9] % 12, 1 + data[9] % 28, data[8] % 24, data[9] % 60, 0);

    // The user's string as it sits in its option field: possibly unterminated
    // within the field's bytes.
    std::vector<char> source(data + kHead, data + size);
    source.resize(std::max(source.size(), kQxEndoSourceMax) + 1, '\0');

    static QxCvTable table;
    FillTblCvEndorsor(table, now, data[8] & 1, counter);
    char dst[kQxEndoStringSize];
    BuildEndoString(source.data(), dst, table, type, limits);

    const std::size_t length = strnlen(dst, sizeof dst);
    if (length >= sizeof dst) std::abort();
    for (std::size_t i = 0; i < length; ++i)
        if (dst[i] < 0x20 || dst[i] > 0x7E) std::abort();
    for (std::size_t i = length; i < sizeof dst; ++i)
        if (dst[i] != 0) std::abort();

    QxEndorserSettings settings;
    QOR_SCANNER_TABLE row{30, {13, 1, 4, 2, 15, 86, 43}};
    const QxEndorserPattern pattern = BuildEndorserPattern(settings, QxImprinterCaps::FromRow(row), type, dst);
    if (pattern.length > kQxPatternSize || pattern.bytes[17] + 19u != pattern.length) std::abort();
    return 0;
}
