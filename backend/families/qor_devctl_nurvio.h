// The Nurvio family controller: device type 51 and the device-table type 1005.
// No data members: all state lives in the generic controller.
#pragma once

#include "devctl/qor_devctl_qxzavrin.h"
#include "records/kezt_records.h"

class QorDevCtlNurvio : public QorDevCtlQxzavrin {
public:
    explicit QorDevCtlNurvio(QxUsbPort* port = nullptr) : QorDevCtlQxzavrin(port) {}
    ~QorDevCtlNurvio() override = default;

    uint32_t DoCheckDeviceCondition() override;
    uint32_t DoCheckPropList() override;
    virtual int DoSelectFunc(int iFunc, char*** capImageData, int iScanFace, bool bFirst, IMAGEDATA* stpImageData,
                             int* piResult);
    uint32_t DoScanModeSetting() override;
    uint32_t DoSetWindowInfo() override;
    uint32_t DoBatch(bool bBatch) override;
    uint32_t DoImageProc(char** cpImage, QX_IMAGEDATA_PARAMETERS* params, int iKind, char** cpOut) override;
    // Slot 31: the buffer-pair page entry (buffer_pair_entry.h).
    uint32_t ImageProcess(char** front, unsigned int* frontSize, char** back, unsigned int* backSize) override;
    // Slot 32: the family's own page pipeline (family_pipeline.h).
    uint32_t ImageProcess(IMAGEDATA* stpImageData) override;
    using QorDevCtlQxzavrin::ImageProcess;
    bool RunsFamilyPagePipeline() const override { return true; }
    // Lowers each pixel's saturation to that of its realigned estimate
    // (nurvio_saturation.h); 1, or 0 without memory for the records.
    int AdjustSATForNurvio(_HX5IMG* dst, _HX5IMG* src);
    // The family's own scanner control: F1 0F 02 puts the scanner in its scan
    // mode, F1 00 takes it out. Hides the command set's form.
    virtual uint32_t ScannerControl(bool bOn);

    // Scan preparation (slot 26) and the family's initialisation pages.
    uint32_t ScanPrepare() override;
    uint32_t DoInitNurvio();
    uint32_t DoStartScan() override;
    uint32_t DoSendLUTTable() override;
};
