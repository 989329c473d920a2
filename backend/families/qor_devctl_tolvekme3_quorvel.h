// The TolvekME3Quorvel family controller: device types 47, 48, 69, 75 and the device-table type 1002.
// No data members: all state lives in the generic controller.
#pragma once

#include "qor_devctl_tolvekme3.h"

class QorDevCtlTolvekME3Quorvel : public QorDevCtlTolvekME3 {
public:
    explicit QorDevCtlTolvekME3Quorvel(QxUsbPort* port = nullptr) : QorDevCtlTolvekME3(port) {}
    ~QorDevCtlTolvekME3Quorvel() override = default;

    uint32_t DoCheckDeviceCondition() override;
    uint32_t DoCheckPropList() override;
    int DoSelectFunc(int iFunc, char*** capImageData, int iScanFace, bool bFirst, IMAGEDATA* stpImageData,
                     int* piResult) override;
    uint32_t DoScanModeSetting() override;
    uint32_t DoSetWindowInfo() override;
    uint32_t DoImageProc(char** cpImage, QX_IMAGEDATA_PARAMETERS* params, int iKind, char** cpOut) override;
    // Slot 31: the buffer-pair page entry (buffer_pair_entry.h).
    uint32_t ImageProcess(char** front, unsigned int* frontSize, char** back, unsigned int* backSize) override;
    // Slot 32: the family's own page pipeline (family_pipeline.h).
    uint32_t ImageProcess(IMAGEDATA* stpImageData) override;
    using QorDevCtlQxzavrin::ImageProcess;
    bool RunsFamilyPagePipeline() const override { return true; }
    uint32_t DoStartScan() override;
};
