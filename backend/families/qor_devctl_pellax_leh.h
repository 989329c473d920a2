// The PellaxLEH family controller: device type 89.
// No data members: all state lives in the generic controller.
#pragma once

#include "qor_devctl_pellax.h"

class QorDevCtlPellaxLEH : public QorDevCtlPellax {
public:
    explicit QorDevCtlPellaxLEH(QxUsbPort* port = nullptr) : QorDevCtlPellax(port) {}
    ~QorDevCtlPellaxLEH() override = default;

    uint32_t DoCheckPropList() override;
    uint32_t DoScanModeSetting() override;
    uint32_t DoSetWindowInfo() override;
};
