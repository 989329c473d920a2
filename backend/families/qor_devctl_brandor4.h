// The Brandor4 family controller: device type 84 (network attached).
// No data members: all state lives in the generic controller.
#pragma once

#include "qor_devctl_brandor3.h"

class QorDevCtlBrandor4 : public QorDevCtlBrandor3 {
public:
    explicit QorDevCtlBrandor4(QxUsbPort* port = nullptr) : QorDevCtlBrandor3(port) {}
    ~QorDevCtlBrandor4() override = default;

    uint32_t DoBatch(bool bBatch) override;
    uint32_t DoDeviceReserving(bool bReserve) override;
    uint32_t DoImageProc(char** cpImage, QX_IMAGEDATA_PARAMETERS* params, int iKind, char** cpOut) override;

    // Scan preparation (slot 26) and the family's initialisation pages.
    uint32_t ScanPrepare() override;
    uint32_t DoInitBrandor4();
};
