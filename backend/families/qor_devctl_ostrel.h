// The Ostrel family controller: device types 50 (network attached).
// No data members: all state lives in the generic controller.
#pragma once

#include "qor_devctl_qxzavrin.h"

class QorDevCtlOstrel : public QorDevCtlQxzavrin {
public:
    explicit QorDevCtlOstrel(QxUsbPort* port = nullptr) : QorDevCtlQxzavrin(port) {}
    ~QorDevCtlOstrel() override = default;

    uint32_t DoCheckDeviceCondition() override;
    uint32_t DoCheckPropList() override;
};
