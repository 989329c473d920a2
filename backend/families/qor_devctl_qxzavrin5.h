// The Qxzavrin5 family controller: device types 28-32, 34-43, 52-65 and the device-table types 1001 and 1007.
// No data members: all state lives in the generic controller.
#pragma once

#include "buffer_pair_entry.h"
#include "devctl/qor_devctl_qxzavrin.h"

class QorDevCtlQxzavrin5 : public QorDevCtlQxzavrin {
public:
    explicit QorDevCtlQxzavrin5(QxUsbPort* port = nullptr) : QorDevCtlQxzavrin(port) {}
    ~QorDevCtlQxzavrin5() override = default;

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
    // The gray and black-and-white conversions of the buffer-pair entry.
    void ConvRGB2GrayN_Ex(unsigned char* dst, unsigned int srcPixels, unsigned int pixels, unsigned int lines,
                          unsigned char channel, unsigned char* src) {
        bufferpair::ConvRGB2GrayN_Ex(dst, srcPixels, pixels, lines, channel, src);
    }
    void GrayToBin(unsigned char* dst, unsigned int dstBytesPerLine, unsigned int pixels, unsigned int lines,
                   unsigned char threshold, unsigned char* src) {
        bufferpair::GrayToBin(dst, dstBytesPerLine, pixels, lines, threshold, src);
    }
    using QorDevCtlQxzavrin::ImageProcess;
    bool RunsFamilyPagePipeline() const override { return true; }

    uint32_t DoStartScan() override;
    uint32_t DoSendLUTTable() override;
    // Slot 18: the family opens its batch where others switch the lamp on.
    uint32_t DoTryLampOn() override;
    // The automatic power-off timer (slot 33; nothing in the backend calls it).
    uint32_t SetPowerOffTime(unsigned short minutes) override;
    uint32_t DoSetPowerOff(bool bDisable, uint32_t minutes);
    uint32_t DoGetDevicePowerOffTime(uint8_t* pTimer, uint8_t* pSecond);
    uint32_t DoSetDevicePowerOffTime(uint8_t timer, uint8_t second);
};
