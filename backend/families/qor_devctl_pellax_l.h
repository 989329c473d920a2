// The PellaxL family controller: device type 88.
// No data members: all state lives in the generic controller.
#pragma once

#include "qor_devctl_brandor4.h"

class QorDevCtlPellaxL : public QorDevCtlBrandor4 {
public:
    explicit QorDevCtlPellaxL(QxUsbPort* port = nullptr) : QorDevCtlBrandor4(port) {}
    ~QorDevCtlPellaxL() override = default;

    uint32_t DoCheckPropList() override;
    uint32_t DoScanModeSetting() override;
    uint32_t DoSetWindowInfo() override;
};
