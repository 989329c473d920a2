// The Brandor3 family controller: device type 44.
// No data members: all state lives in the generic controller.
#pragma once

#include "qor_devctl_qxzavrin.h"

class QorDevCtlBrandor3 : public QorDevCtlQxzavrin {
public:
    explicit QorDevCtlBrandor3(QxUsbPort* port = nullptr) : QorDevCtlQxzavrin(port) {}
    ~QorDevCtlBrandor3() override = default;

    uint32_t DoCheckDeviceCondition() override;
    uint32_t DoCheckPropList() override;
    virtual int DoSelectFunc(int iFunc, char*** capImageData, int iScanFace, bool bFirst, IMAGEDATA* stpImageData,
                             int* piResult);
    uint32_t DoScanModeSetting() override;
    uint32_t DoSetWindowInfo() override;
    uint32_t DoImageProc(char** cpImage, QX_IMAGEDATA_PARAMETERS* params, int iKind, char** cpOut) override;
    // Slot 32: the family's own page pipeline (family_pipeline.h).
    uint32_t ImageProcess(IMAGEDATA* stpImageData) override;
    using QorDevCtlQxzavrin::ImageProcess;
    bool RunsFamilyPagePipeline() const override { return true; }

    uint32_t DoStartScan() override;
    uint32_t DoSendLUTTable() override;
    // The automatic power-off timer (slot 33; nothing in the backend calls it).
    uint32_t SetPowerOffTime(unsigned short minutes) override;
    uint32_t DoSetPowerOff(bool bDisable, uint32_t minutes);
    uint32_t DoGetDevicePowerOffTime(uint8_t* pTimer, uint8_t* pSecond);
    uint32_t DoSetDevicePowerOffTime(uint8_t timer, uint8_t second);
};
