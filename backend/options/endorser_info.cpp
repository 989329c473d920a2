/*
 * Turns the scan properties and the scanner's table row into the three imprinter records.
 * SetEndorserInfo clears the records, fills side, counter step, font and direction, expands the
 * text through MakeJulianString, and fills the extended records only when the row's column 2 is at
 * least 2. A failed expansion returns early and leaves the records partly filled. Two independent
 * helpers read the counter width from a format text and recognise scanimage by its executable
 * name.
 */
#include "endorser_info.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dravo_log.h"
#include "dravo_process.h"
#include "option_model.h"
#include "scan_properties.h"
#include "scanner_table.h"

EXT_ENDORSER extEndorser;
EXT_ENDORSER32 extEndorser32;
QR_ENDORSE qrEndorse;

namespace {

// One more than the 80 characters a record keeps; SetEndorserInfo cuts the expanded text to 80.
constexpr std::size_t kJulianMaxWritten = 81;

// Bit 0x80 is separate from the style in the lower bits: type 4 gives 0x81, which is type 1's bit
// plus type 3's code. SetEndorserInfo splits them again for qrEndorse.
uint8_t FontCode(uint8_t fontType) {
    switch (fontType) {
    case 1: return 0x80;
    case 2: return 0x10;
    case 3: return 0x01;
    case 4: return 0x81;
    default: return 0x00;
    }
}

uint8_t PrintMode(uint8_t direction) {
    switch (direction) {
    case 0: return 1;
    case 1: return 3;
    // An unknown direction gives 0, which extEndorser keeps and qrEndorse replaces by 1.
    default: return 0;
    }
}

}  // namespace

uint32_t MakeJulianString(const char* src, char* dst, std::size_t dstSize) {
    if (src == nullptr || dst == nullptr || dstSize == 0) {
        WriteLog(LOG_ERROR, "MakeJulianString", "cpSrc == NULL || cpRes == NULL");
        return QOR_VDL_ERR_PARAM;
    }
    // One byte stays reserved for the terminator, so a dstSize of 1 yields an empty string.
    const std::size_t limit = std::min(kJulianMaxWritten, dstSize - 1);
    std::size_t out = 0;
    auto put = [&](char c) {
        if (out < limit) dst[out++] = c;
    };
    for (const char* s = src; *s && out < limit; ++s) {
        // For a lone '%' at the end, s[1] is the terminator, so the read stays inside the string
        // and the '%' is copied as it is.
        if (s[0] == '%' && s[1] == 'J') {
            char date[32];
            std::snprintf(date, sizeof date, "%.6f", CTime::GetJulianDate());
            // Goes through put, so a date that does not fit is cut instead of overrunning dst.
            for (const char* d = date; *d; ++d) put(*d);
            ++s;
        } else if (s[0] == '%' && s[1] == '%') {
            // Consuming the pair together keeps "%%J" from being read as a date: both signs are
            // copied, then the J.
            put('%');
            put('%');
            ++s;
        } else {
            put(*s);
        }
    }
    dst[out] = '\0';
    return QOR_VDL_OK;
}

uint32_t SetEndorserInfo() {
    extEndorser = EXT_ENDORSER{};
    extEndorser32 = EXT_ENDORSER32{};
    qrEndorse = QR_ENDORSE{};
    char work[QOR_ENDORSER_STRING_SIZE] = {};
    const QOR_PROP_INFO& p = g_PropInfo;
    const QOR_SCANNER_TABLE* row = lpScannerTable;

    if (p.ucImprinter != 0 && row) {
        uint16_t side = row->wColumn[1];
        // When the low two bits name no side, exactly one of bits 4 and 5 may decide: 0x10 becomes
        // 1 and 0x20 becomes 2. With both or neither set, the column value is used unchanged.
        if ((side & 0x3) == 0) {
            const bool bit4 = side & 0x10;
            const bool bit5 = side & 0x20;
            if (bit4 != bit5) side = bit4 ? 1 : 2;
        }
        extEndorser.usSide = side;
        qrEndorse.usEnable = side;
    }
    // The step is stored as sign and magnitude: -2 gives sign 1 and magnitude 2.
    const uint8_t sign = p.cCounterStep < 0 ? 1 : 0;
    const uint8_t magnitude = static_cast<uint8_t>(std::abs(p.cCounterStep));
    extEndorser.ucX8 = sign;
    extEndorser.ucX9 = magnitude;
    const uint8_t font = FontCode(p.ucFontType);
    extEndorser.ucFont = font;
    const uint8_t printMode = PrintMode(p.ucFontDirection);
    extEndorser.ucPrintMode = printMode;

    uint32_t rc = MakeJulianString(p.szImprinterString, work, sizeof work);
    if (rc != QOR_VDL_OK) {
        WriteLog(LOG_ERROR, "SetEndorserInfo", "MakeJulianString() != VDL_OK");
        return rc;
    }
    const std::size_t len = strnlen(work, QOR_ENDORSE_STRING_MAX);
    extEndorser.ucStringLength = static_cast<uint8_t>(len);
    std::memcpy(extEndorser.szString, work, len);
    extEndorser.szString[len] = '\0';

    if (row && row->wColumn[2] >= 2) {
        uint8_t flag = 0;
        // Column 2 values from 2 to 7 take the flag from column 3; from 8 upwards it stays 0.
        if (row->wColumn[2] < 8) {
            if (row->wColumn[3] == 1) flag = 1;
            if (row->wColumn[3] == 2) flag = 0;
        }
        extEndorser.ucX6 = flag;
        qrEndorse.usFlag = flag;
        qrEndorse.lCounter = static_cast<int32_t>(p.ulInitialCounter);
        extEndorser32.ulCounter = p.ulInitialCounter;
        qrEndorse.usStepMagnitude = magnitude;
        qrEndorse.usStepSign = sign;
        const double unit = QOR_LENGTH_UNIT / 65536.0;  // mm per length unit
        // Fixed-point millimetres become device units: dividing by 65536 gives millimetres,
        // dividing by unit gives the count. The cap is 863.6 mm, and the cast drops the fraction.
        const double offset = p.dImprinterOffset / 65536.0 / unit;
        const double offsetMax = QOR_FIX_863_6MM / 65536.0 / unit;
        qrEndorse.lOffset = static_cast<int32_t>(std::min(offset, offsetMax));
        qrEndorse.ucPrintMode = printMode == 0 ? 1 : printMode;
        qrEndorse.usStyle = font;
        // Moves the 0x80 bit out of the style: 0x81 gives style 1, with flag 4 only if column 4
        // has bit 0x4.
        if (font & 0x80) {
            qrEndorse.usStyle = font & 0x7F;
            qrEndorse.ucStyleFlag = (row->wColumn[4] & 0x4) ? 4 : 0;
        }
        if (font == 0x10 && (row->wColumn[4] & 0x8)) qrEndorse.usStyle = 2;
        std::memcpy(qrEndorse.szEndorseString, work, len);
        qrEndorse.szEndorseString[len] = '\0';
    }
    return QOR_VDL_OK;
}

uint32_t GetImprinterMaxCounter(const char* text) {
    if (text == nullptr) return 0;
    const char* p = std::strstr(text, "%0");
    if (p == nullptr) return 0;
    static const uint32_t kMax[] = {999, 9999, 99999, 999999, 9999999, 99999999};
    // "%05ud" has '5' at p[2], so index 2 gives 99999. Only the first "%0" is examined, and the
    // tests stop at the first mismatch, so a short text is not read past its terminator.
    if (p[2] >= '3' && p[2] <= '8' && p[3] == 'u' && p[4] == 'd') return kMax[p[2] - '3'];
    return 0;
}

int IsColorDetectSupport() {
    char path[4096];
    // readlink does not terminate its result; one byte is held back for the terminator written
    // below.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return 0;
    path[n] = '\0';
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    // "xscanimage" contains "scanimage", so it has to be excluded by a second search.
    return std::strstr(base, "scanimage") != nullptr && std::strstr(base, "xscanimage") == nullptr;
}
