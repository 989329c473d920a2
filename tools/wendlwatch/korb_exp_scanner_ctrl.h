// The controller the library holds: the command set plus the diagnostic
// set-up commands and the unit reservation of networked models.
#pragma once

#include "korb_scanner_ctrl.h"

namespace wendlwatch {

class CKorbExpScannerCtrl : public CKorbScannerCtrl {
public:
    using CKorbScannerCtrl::CKorbScannerCtrl;

    // "SETUP START     " / "SETUP END       " by SEND DIAGNOSTIC.
    int PrepareDiagnostic();
    int CleanupDiagnostic();
    // Reserves (true) or releases the unit by mode page 2C; 1 when accepted.
    int DoDeviceReserving(bool reserve);
    // "GET FIRMVERSION " and its reply of `length` bytes (at most 128).
    int GetFirmVersion(unsigned char* buffer, unsigned short length);
};

constexpr unsigned short kFirmVersionBufferSize = 128;

}  // namespace wendlwatch
