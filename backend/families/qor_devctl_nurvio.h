// The Nurvio family controller: device types 51 and the device-table type 1005.
// No data members: all state lives in the generic controller.
#pragma once

#include "qor_devctl_qxzavrin.h"

class QorDevCtlNurvio : public QorDevCtlQxzavrin {
public:
    explicit QorDevCtlNurvio(QxUsbPort* port = nullptr) : QorDevCtlQxzavrin(port) {}
    ~QorDevCtlNurvio() override = default;

    uint32_t DoCheckDeviceCondition() override;
    uint32_t DoCheckPropList() override;
};
