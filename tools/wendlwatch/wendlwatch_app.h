// The library's one application object: the controller with its device list,
// and the error words every export leaves behind.
#pragma once

#include <string>

#include "korb_exp_scanner_ctrl.h"

namespace wendlwatch {

class CWendlWatchApp {
public:
    explicit CWendlWatchApp(const std::string& deviceTablePath = DefaultDeviceTablePath());

    int m_iErrorWord = 0;      // detail of the last export (WENDLWC_ERR_*)
    int m_iLastErrorWord = 0;  // sticky: 13 once a reservation found the unit held elsewhere
    char m_szXmlText[255] = {};
    char m_szOpenedName[260] = {};
    CKorbExpScannerCtrl m_controller;
};

// The instance the exports use: the library's own, built at first use (the
// shared library builds it when it is loaded), or the one a test installed.
CWendlWatchApp& TheApp();
void SetTheAppForTesting(CWendlWatchApp* app);

}  // namespace wendlwatch
