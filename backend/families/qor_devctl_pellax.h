// The Pellax family controller: device types 85-87 (network attached).
// No data members: all state lives in the generic controller.
#pragma once

#include "qor_devctl_qxzavrin6.h"

class QorDevCtlPellax : public QorDevCtlQxZavrin6 {
public:
    explicit QorDevCtlPellax(QxUsbPort* port = nullptr) : QorDevCtlQxZavrin6(port) {}
    ~QorDevCtlPellax() override = default;

    uint32_t DoCheckPropList() override;
    uint32_t DoScanModeSetting() override;
    uint32_t DoSetWindowInfo() override;
};
