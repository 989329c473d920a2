// The settings model: the one object that tracks changes to the working
// EEPROM image and writes them back, merged into a fresh read of the device.
#pragma once

#include <stdint.h>

namespace korb {

// Number of leading image bytes read from the device so far (0: none).
extern int g_nReadEEPSize;
// The device's firmware version, fetched once by the firmware-level test.
extern unsigned char g_byFirmVersion[16];

class CDevSetCtrl {
public:
    CDevSetCtrl() = default;
    virtual ~CDevSetCtrl() = default;

    // Write-back: 1 nothing to write, 0 written, -1 failure, -5 a read-back
    // function is missing. The argument is not used.
    int writeDevSetting(int unused);
    // Re-reads the image where it is not read yet, and the identification
    // data: 0, or -1.
    int readDevSetting();

    // Panel-settings files (negative codes on failure).
    int SaveEEPROMData(const char* path);
    int SaveEEPROMData2(const char* path);
    int RestoreEEPROMData(const char* path);
    int RestoreEEPROMData2(const char* path);

    // Default reloads per family.
    int initDevSet2Info();
    int reloadTolvekMe2CGA() const;
    int reloadTolvekMe2Std() const;
    int reloadHestral() const;

    // 1 when the device's firmware level is at least "0H00".
    int IsFirmwareLevelH00() const;

    // Sends the remaining-ink clear and its check: 1 done, 0 failed.
    int ClearRemainingInk(const char* device, unsigned int which);

    int IsSettingChanged() const { return m_modified; }
    int SetSettingChanged() {
        m_modified = 1;
        return 1;
    }
    void SetModified(int modified) { m_modified = modified; }
    int DevInfoBackUp() { return 1; }
    int GetEndorserCounterReset() const { return (m_request >> 1) & 1; }
    int SetEndorserCounterReset() {
        m_request |= 2;
        return 0;
    }
    int IsExistFlatbet() const { return (m_vpd[32] >> 6) & 1; }

    // Model tests by name.
    bool IsTolvekMe2() const;
    bool IsBrandor() const;
    bool IsZavrin4LA() const;
    bool IsZavrin4() const;
    bool IsZavrin3() const;
    bool IsFendri() const;

    // The remaining-ink clear waits for the next write-back.
    void RequestInkReset() { m_inkReset = 1; }
    int InkResetRequested() const { return m_inkReset; }
    int UsbSpeedLatch() const { return m_usbSpeedLatch; }
    void SetUsbSpeedLatch(int latch) { m_usbSpeedLatch = latch; }
    int RememberedUsbSpeedBit() const { return m_usbSpeedBit; }
    void RememberUsbSpeedBit(int bit) { m_usbSpeedBit = bit; }
    const unsigned char* Vpd() const { return m_vpd; }

    // Setting accessors: each picks the family layout of the active device
    // anew at every call and reads or writes the setting there.
    int GetDoubleFeedMode();
    int SetDoubleFeedMode(int value);
    int GetDoubleFeedChkLengh();
    int SetDoubleFeedChkLengh(int value);
    int GetPrePickMode();
    int SetPrePickMode(int value);
    void GetDelFrameADF(int* a, int* b, int* c, int* d);
    void SetDelFrameADF(int a, int b, int c, int d);
    int GetDelFrameFB(int* a, int* b, int* c, int* d);
    void SetDelFrameFB(int a, int b, int c, int d);
    int GetSensorMode(int sensor);
    int SetSensorMode(int sensor, int value);
    int GetSensorAreaStart(int sensor);
    int SetSensorAreaStart(int sensor, int value);
    int GetSensorAreaEnd(int sensor);
    int SetSensorAreaEnd(int sensor, int value);
    int GetMFignore();
    int SetMFignore(int value);
    int GetScanBtn();
    int SetScanBtn(int value);
    int GetMFinital();
    int SetMFinital(int value, int keepUnmodified);
    int GetPickRetry(int bound);
    int SetPickRetry(int value);
    int GetADDR_PR_Counter();
    int SetADDR_PR_Counter(int value);
    int GetADDR_BR_Counter();
    int SetADDR_BR_Counter(int value);
    int GetADDR_SP_Counter();
    int SetADDR_SP_Counter(int value);
    int GetADDR_SR_Counter();
    int SetADDR_SR_Counter(int value);
    int GetManualTimeout(int bound);
    int SetManualTimeout(int value);
    int GetManualTimeoutTolvek(int bound);
    int SetManualTimeoutTolvek(int value);
    int GetPaperProtection();
    int SetPaperProtection(int value);
    int GetPPDetectionLevel();
    int SetPPDetectionLevel(int value);
    int GetPPDetectionLevelEx(int index);
    int SetPPDetectionLevelEx(int value, int index);
    int GetFeedMode();
    int SetFeedMode(int value);
    int GetPowerSWControl();
    int SetPowerSWControl(int value);
    int GetCleaningTerms();
    int SetCleaningTerms(int value);
    int GetCleaningMessage();
    int SetCleaningMessage(int value);
    int GetPapersAfterClean();
    int GetTabCropPosition();
    int SetTabCropPosition(int value);
    int GetPickPressure();
    int SetPickPressure(int value);
    int GetSCSIBusWidth();
    int SetSCSIBusWidth(int value);
    int IsDenseBackGroundEnable();
    int SetDenseBackGroundEnable(int value);
    int GetManualFeedTimeSetting(int bound);
    int SetManualFeedTimeSetting(int value);
    int GetManualFeedSetting();
    int SetManualFeedSetting(int value);
    int GetLowPowerMode();
    int SetLowPowerMode(int value);
    int GetTatesujiDetection();
    int SetTatesujiDetection(int value);
    int GetTatesujiLevel();
    int SetTatesujiLevel(int value);
    int GetOverScanControlOnOff();
    int SetOverScanControlOnOff(int value);
    int GetEcoMode();
    int SetEcoMode(int value);
    int GetUsbMaxSpeed();
    int SetUsbMaxSpeed(int value);
    int GetStackingControl();
    int SetStackingControl(int value);
    int GetStartupMode();
    int SetStartupMode(int value);

    // Direct settings: fixed bits of the image, no family mapper between.
    int GetEndorserOnOff() const;
    int SetEndorserOnOff(int value);
    int GetEndorserDigit() const;
    int SetEndorserDigit(int value);
    int GetEndorserInitial() const;
    int SetEndorserInitial(int value);
    int GetEndorserEmptyResetMode() const;
    int SetEndorserEmptyResetMode(int value);
    int GetFBFineMode() const;
    int SetFBFineMode(int value);
    int GetThinPaperMode() const;
    int SetThinPaperMode(int value);
    int GetAutoCropMode() const;
    int SetAutoCropMode(int value);
    int GetSmallPaperMode() const;
    int SetSmallPaperMode(int value);
    int GetTatesujijokyo() const;
    int SetTatesujijokyo(int value);
    int GetInterfaceMode() const;
    int SetInterfaceMode(int value);
    int GetJamDetection() const;
    int SetJamDetection(int value);
    int GetSkewDetection() const;
    int SetSkewDetection(int value);
    int GetSkewJamDetection() const;
    int SetSkewJamDetection(int value);
    int GetPickSpeed() const;
    int SetPickSpeed(int value);
    int GetThinPaperMode2() const;
    int SetThinPaperMode2(int value);
    int GetColorDetectionSliceVal() const;
    int SetColorDetectionSliceVal(int value);
    int GetPanelSetting() const;
    int SetPanelSetting(int value);
    int GetManualFeedMF() const;
    int SetManualFeedMF(int value);
    int GetOverscanPlus() const;
    int SetOverscanPlus(int value);
    int GetVolume() const;
    int SetVolume(int value);
    int GetSelectInprinter() const;
    int SetSelectInprinter(int value);
    int GetAutoSeparationControl() const;
    int SetAutoSeparationControl(int value);
    int GetStackingControlEmphasis() const;
    int SetStackingControlEmphasis(int value);
    int GetPPDetectionRange() const;
    void SetPPDetectionRange(int value);
    int GetPickSolenoid() const;
    int SetPickSolenoid(int value);
    int GetPause() const;
    int SetPause(int value);
    int GetMFMemory() const;
    int SetMFMemory(int value);
    int GetMultiFeedStop() const;
    int SetMultiFeedStop(int value);
    int GetMFRetries() const;
    void SetMFRetries(int value);
    int GetStaple() const;
    int SetStaple(int value);
    int GetStaplePos() const;
    void SetStaplePos(int value);
    int GetStapleSensitivity() const;
    void SetStapleSensitivity(int value);
    int GetDropCustom() const;
    int SetDropCustom(int value);
    int GetCustomBlack(int index) const;
    int SetCustomBlack(int index, int value);
    int GetCustomSpeci(int index) const;
    int SetCustomSpeci(int index, int value);
    int GetCustomBlack2() const { return 1; }
    int SetCustomBlack2(int index);
    int GetCustomColor(int index) const;
    int SetCustomColor(int index, int value);
    int GetCustomSensi(int index) const;
    int SetCustomSensi(int index, int value);
    int GetPanelButtonAvailable(int index) const;
    int SetPanelButtonAvailable(int index, int value);
    int GetImageQualityMode() const;
    int SetImageQualityMode(int value);
    int GetJpegCompression() const;
    int SetJpegCompression(int value);
    int GetAutoCropFrame(int* a, int* b, int* c, int* d) const;
    int SetAutoCropFrame(int a, int b, int c, int d);

    // Counters, read only.
    unsigned int GetFailureTimesAdfFront() const;
    unsigned int GetFailureTimesAdfBack() const;
    unsigned int GetFailureTimesDrive() const;
    unsigned int GetFailureTimesFan() const;
    unsigned int GetFailureTimesMoterFuse() const;
    unsigned int GetFailureTimesLampFuse() const;
    unsigned int GetFailureTimesImageFoward() const;
    unsigned int GetFailureTimesScannerMemory() const;
    unsigned int GetFailureTimesScsiFuse() const;
    unsigned int GetFailureTimesIPC() const;
    unsigned int GetFailureTimesImprinter() const;
    unsigned int GetFailureTimesBackgroundChageover() const;
    unsigned int GetCounterADF() const;
    unsigned int GetCounterFB() const;
    unsigned int GetCounterPickRoller() const;
    unsigned int GetCounterBrakeRoller() const;
    unsigned int GetCounterSeparatorRoller() const;
    unsigned int GetEepromData(unsigned char n) const;

    // Restarts the active device (whatever the argument names): the
    // device's answer, 1 when the library has no restart, 0 when the device
    // cannot be taken.
    int DeviceRestart(char* device);

    // Device-specific accessors: selection by model name, family and, for
    // two settings, the firmware level.
    int IsDropoutColorType() const;
    int GetDropoutColor();
    int SetDropoutColor(int value);
    int GetKouchiMode();
    int SetKouchiMode(int value);
    int GetAutoCropBoundary();
    int SetAutoCropBoundary(int value);
    int GetMFmemory() const;
    int SetMFmemory(int value);
    int GetOverUnderCrop() const;
    int SetOverUnderCrop(int value);
    int GetDenseBackGround() const;
    int SetDenseBackGround(int value);
    // Dense background on Fendri devices: the three-bit field -> the value.
    static const int mapVal2[8];
    int GetAlarm();
    int SetAlarm(int value);
    int GetMFAuto() const;
    int SetMFAuto(int value);
    int GetMaintenanceTerm() const;
    int SetMaintenanceTerm(int value);
    int GetMaintenanceValue() const;
    int SetMaintenanceValue(int value);
    int GetPickSpeedMode2();
    int SetPickSpeedMode2(int value);
    int IsOverscanControlEnable() const;
    int IsOverscanAutoAvailable() const;
    int IsOverscanAutoEnable() const;
    int GetOverscanControl() const;
    void SetOverscanControl(int value);
    int GetLowSpeedFeedMode();
    int SetLowSpeedFeedMode(int value);
    int IsEndorserOption() const;

    // Pick pressure 3 exists on TolvekME3 devices with the feature byte and
    // bit and firmware "0H00" or later.
    bool IsPickPressureHigherAvailable() const;

    // Where a setting lives on the active device.
    enum class Target { kTolvekMe2, kZavrin3, kRtos, kShared };
    // The first test of the chain (letters T 4 Z B P D R) that holds.
    Target Select(const char* chain) const;

private:
    // The end of a mapper-branch setter: a value the mapper took marks the
    // image modified and gives `success`; a refused one changes nothing.
    int Mapped(bool accepted, int success, int failure);
    int Modified(int result) {
        m_modified = 1;
        return result;
    }

    int m_inkReset = 0;
    int m_request = 0;  // bit 1: endorser-counter reset requested
    int m_modified = 0;
    unsigned char m_inquiry[128] = {};
    unsigned char m_vpd[100] = {};
    unsigned char m_vpdExtended[128] = {};
    unsigned char m_vpdExtended2[143] = {};
    int m_usbSpeedLatch = 0;
    int m_usbSpeedBit = 0;
};

extern CDevSetCtrl g_CDevSetCtrl;

// The EEPROM size of the active model (256 or 512), or 0 when the model has
// none the library can handle.
int ActiveEepromSize();

// Reads the EEPROM back into the working image after a commit until the
// element read agrees on the verification byte (three tries, 2 s apart):
// 0, -1 (a read failed) or -5 (a read function is missing).
int VerifyWrittenImage();

// A freshly loaded model: the object, every flag set, the read size and the
// firmware version cleared.
void ResetSettingsModelForTesting();

}  // namespace korb
