/*
 * Copies the option model's endorser globals into the settings from which the imprinter builds its
 * records.
 */
#include "qx_imprinter_settings.h"

#include "options/endorser_info.h"
#include "wire/qx_result_codes.h"

#include <cstring>

// The copy below takes its size from the destination, so a shorter source would be read past its
// end.
static_assert(sizeof(QxEndorserSettings::szEndorseString) == sizeof(QR_ENDORSE::szEndorseString),
              "the imprinter string keeps its length");

// On failure *s is left untouched.
uint32_t SetEndorserInfoForImprinter(QxEndorserSettings* s) {
    const uint32_t error = SetEndorserInfo();
    if (error != QX_OK) return error;
    s->usSide = extEndorser.usSide;
    s->usFlag = extEndorser.usFlag;
    s->ucX6 = extEndorser.ucX6;
    s->ucX8 = extEndorser.ucX8;
    s->ucX9 = extEndorser.ucX9;
    // Starts the descriptor's counter, while lCounter below feeds the placeholder table.
    s->ulCounter32 = extEndorser32.ulCounter;
    s->usEnable = qrEndorse.usEnable;
    s->lOffset = qrEndorse.lOffset;
    s->ucPrintMode = qrEndorse.ucPrintMode;
    s->lCounter = qrEndorse.lCounter;
    std::memcpy(s->szEndorseString, qrEndorse.szEndorseString, sizeof s->szEndorseString);
    s->szEndorseString[sizeof s->szEndorseString - 1] = '\0';
    s->usStyle = qrEndorse.usStyle;
    s->ucStyleFlag = qrEndorse.ucStyleFlag;
    return QX_OK;
}
