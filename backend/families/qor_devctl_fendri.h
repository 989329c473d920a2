// The Fendri family controller: device types 70-74 and the device-table type 1003.
// No data members: all state lives in the generic controller.
#pragma once

#include "qor_devctl_qxzavrin5.h"

class QorDevCtlFendri : public QorDevCtlQxzavrin5 {
public:
    explicit QorDevCtlFendri(QxUsbPort* port = nullptr) : QorDevCtlQxzavrin5(port) {}
    ~QorDevCtlFendri() override = default;

    uint32_t DoCheckDeviceCondition() override;
    uint32_t DoCheckPropList() override;
    int DoSelectFunc(int iFunc, char*** capImageData, int iScanFace, bool bFirst, IMAGEDATA* stpImageData,
                     int* piResult) override;
    uint32_t DoScanModeSetting() override;
    uint32_t DoSetWindowInfo() override;
    uint32_t DoClearBuffer() override;
    uint32_t DoImageProc(char** cpImage, QX_IMAGEDATA_PARAMETERS* params, int iKind, char** cpOut) override;
    // Slot 31: the buffer-pair page entry (buffer_pair_entry.h).
    uint32_t ImageProcess(char** front, unsigned int* frontSize, char** back, unsigned int* backSize) override;
    // Slot 32: the family's own page pipeline (family_pipeline.h).
    uint32_t ImageProcess(IMAGEDATA* stpImageData) override;
    using QorDevCtlQxzavrin::ImageProcess;
    bool RunsFamilyPagePipeline() const override { return true; }

    // Scan preparation (slot 26): the batch opens without initialisation pages or lamp step.
    uint32_t ScanPrepare() override;
    uint32_t DoSendLUTTable() override;
    // Paper load (slot 19) and the wait for a sheet fed by hand.
    uint32_t DoLoadPaper() override;
    uint32_t DoManualFeedTimeOutCheck(bool& bRes);
    uint32_t DoStartManualFeed();
};
