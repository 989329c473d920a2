// The QxZavrin6 family controller: device types 76-83 and the device-table type 1000.
// No data members: all state lives in the generic controller.
#pragma once

#include "devctl/qor_devctl_qxzavrin.h"

class QorDevCtlQxZavrin6 : public QorDevCtlQxzavrin {
public:
    explicit QorDevCtlQxZavrin6(QxUsbPort* port = nullptr) : QorDevCtlQxzavrin(port) {}
    ~QorDevCtlQxZavrin6() override = default;

    uint32_t DoCheckDeviceCondition() override;
    uint32_t DoCheckPropList() override;
    virtual int DoSelectFunc(int iFunc, char*** capImageData, int iScanFace, bool bFirst, IMAGEDATA* stpImageData,
                             int* piResult);
    uint32_t DoScanModeSetting() override;
    uint32_t DoSetWindowInfo() override;
    uint32_t DoBatch(bool bBatch) override;
    uint32_t DoClearBuffer() override;
    uint32_t DoDeviceReserving(bool bReserve) override;
    uint32_t DoImageProc(char** cpImage, QX_IMAGEDATA_PARAMETERS* params, int iKind, char** cpOut) override;
    // Slot 31: the buffer-pair page entry (buffer_pair_entry.h).
    uint32_t ImageProcess(char** front, unsigned int* frontSize, char** back, unsigned int* backSize) override;
    // Slot 32: the family's own page pipeline (family_pipeline.h).
    uint32_t ImageProcess(IMAGEDATA* stpImageData) override;
    using QorDevCtlQxzavrin::ImageProcess;
    bool RunsFamilyPagePipeline() const override { return true; }

    // Scan preparation (slot 26) and the family's initialisation pages.
    uint32_t ScanPrepare() override;
    uint32_t DoInitZavrin6();
    uint32_t DoStartScan() override;
    uint32_t DoSendLUTTable() override;
    // Paper load (slot 19) and the wait for a sheet fed by hand.
    uint32_t DoLoadPaper() override;
    uint32_t DoManualFeedTimeOutCheck(bool& bRes);
    uint32_t DoStartManualFeed();
};
