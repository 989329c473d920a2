// The Brandor4 family controller: device types 84 (network attached).
// No data members: all state lives in the generic controller.
#pragma once

#include "qor_devctl_brandor3.h"

class QorDevCtlBrandor4 : public QorDevCtlBrandor3 {
public:
    explicit QorDevCtlBrandor4(QxUsbPort* port = nullptr) : QorDevCtlBrandor3(port) {}
    ~QorDevCtlBrandor4() override = default;
};
