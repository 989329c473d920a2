// The TolvekME3 family controller: device type 49 and the device-table type 1006.
// No data members: all state lives in the generic controller.
#pragma once

#include "qor_devctl_qxzavrin.h"

class QorDevCtlTolvekME3 : public QorDevCtlQxzavrin {
public:
    explicit QorDevCtlTolvekME3(QxUsbPort* port = nullptr) : QorDevCtlQxzavrin(port) {}
    ~QorDevCtlTolvekME3() override = default;

    uint32_t DoCheckDeviceCondition() override;
    uint32_t DoCheckPropList() override;
    virtual int DoSelectFunc(int iFunc, char*** capImageData, int iScanFace, bool bFirst, IMAGEDATA* stpImageData,
                             int* piResult);
    uint32_t DoScanModeSetting() override;
    uint32_t DoSetWindowInfo() override;
    uint32_t DoBatch(bool bBatch) override;
    uint32_t DoClearBuffer() override;
    uint32_t DoImageProc(char** cpImage, QX_IMAGEDATA_PARAMETERS* params, int iKind, char** cpOut) override;
};
