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

    // The diagnostic pair with a further integer, which is ignored, and the
    // base's pair under names of their own; all forward to the base.
    using CKorbScannerCtrl::ReceiveDiagnosticResult;
    using CKorbScannerCtrl::SendDiagnostic;
    int SendDiagnostic(unsigned char* buffer, unsigned short length, int /*unused*/) {
        return CKorbScannerCtrl::SendDiagnostic(buffer, length);
    }
    int ReceiveDiagnosticResult(unsigned char* buffer, unsigned short length, int /*unused*/) {
        return CKorbScannerCtrl::ReceiveDiagnosticResult(buffer, length);
    }
    int SuperSendDiagnostic(unsigned char* buffer, unsigned short length) {
        return CKorbScannerCtrl::SendDiagnostic(buffer, length);
    }
    int SuperReceiveDiagnosticResult(unsigned char* buffer, unsigned short length) {
        return CKorbScannerCtrl::ReceiveDiagnosticResult(buffer, length);
    }

    // Two modes kept for callers; no command of the library reads them.
    void SetSpotMode(int mode) { m_spotMode = mode; }
    int GetSpotMode() const { return m_spotMode; }
    void SetLegacyMode(int mode) { m_legacyMode = mode; }
    int GetLegacyMode() const { return m_legacyMode; }

private:
    int m_spotMode = 0;
    int m_legacyMode = 1;
};

constexpr unsigned short kFirmVersionBufferSize = 128;

}  // namespace wendlwatch
