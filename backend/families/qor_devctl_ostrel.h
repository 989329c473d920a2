// The Ostrel family controller: device type 50 (network attached).
// No data members: all state lives in the generic controller.
#pragma once

#include "devctl/qor_devctl_qxzavrin.h"

class QorDevCtlOstrel : public QorDevCtlQxzavrin {
public:
    explicit QorDevCtlOstrel(QxUsbPort* port = nullptr) : QorDevCtlQxzavrin(port) {}
    ~QorDevCtlOstrel() override = default;

    uint32_t DoCheckDeviceCondition() override;
    uint32_t DoCheckPropList() override;
    virtual int DoSelectFunc(int iFunc, char*** capImageData, int iScanFace);
    uint32_t DoScanModeSetting() override;
    uint32_t DoSetWindowInfo() override;
    uint32_t DoBatch(bool bBatch) override;
    uint32_t DoClearBuffer() override;
    uint32_t DoDeviceReserving(bool bReserve) override;
    // Slot 31: the buffer-pair page entry (buffer_pair_entry.h).
    uint32_t ImageProcess(char** front, unsigned int* frontSize, char** back, unsigned int* backSize) override;
    using QorDevCtlQxzavrin::ImageProcess;
    uint32_t DoImageProc(char** cpImage, QX_IMAGEDATA_PARAMETERS* params, int iKind, char** cpOut) override;

    // Scan preparation (slot 26) and the family's initialisation pages.
    uint32_t ScanPrepare() override;
    uint32_t DoInitOstrel();
    uint32_t DoStartScan() override;
    uint32_t DoSendLUTTable() override;
};
