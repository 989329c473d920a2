// The family mappers: each translates setting values to and from the bit
// fields of one EEPROM layout in the working image and raises the field
// flags of whatever it wrote. Setters return 1 for an accepted value and 0
// for a refused one (a refused value changes nothing) unless noted; a mapper
// never touches the model's modified flag. Mappers hold no state; an
// accessor makes one for a single call.
#pragma once

namespace korb {

// Layout QX3794_EEPROM_MAP, flags g_qx3794modFlags.
class Zavrin3Mapper {
public:
    // Only the destructor is virtual. The accessors are bound by the static type, so a derived
    // class that declares one of the same name hides it, and a call through a Zavrin3Mapper
    // reference still runs this one.
    virtual ~Zavrin3Mapper() = default;

    int GetDoubleFeedMode() const;
    int SetDoubleFeedMode(int value);
    int GetDoubleFeedChkLengh() const;
    int SetDoubleFeedChkLengh(int value);
    int GetDropoutColor() const;
    int SetDropoutColor(int value);
    int GetPrePickMode() const;
    // The shared helper SetPrePick turns every value but 1 into the set bit, so 0, 2 and 7 would
    // all read back as 2.
    int SetPrePickMode(int value);  // never refused
    int GetDelFrameADF(int& a, int& b, int& c, int& d) const;
    // The four values share two bytes and are taken or refused as one: a single value out of range
    // leaves all of them as they were. In the shared ADF coding b runs from -7 to 7, the others
    // from 0 to 15.
    int SetDelFrameADF(int a, int b, int c, int d);
    int GetDelFrameFB(int& a, int& b, int& c, int& d) const;
    int SetDelFrameFB(int a, int b, int c, int d);
    int GetSensorMode(int sensor) const;
    // The sensor comes first, the value second. Swapped arguments compile, and as no value is
    // refused, the return gives no hint of the mistake.
    int SetSensorMode(int sensor, int value);  // never refused
    int GetSensorAreaStart(int sensor) const;
    int SetSensorAreaStart(int sensor, int value);
    int GetSensorAreaEnd(int sensor) const;
    // In the one-byte area form the end is kept as a width from the stored start. Set the start
    // first there, as a later change of the start moves the end with it.
    int SetSensorAreaEnd(int sensor, int value);
    int GetMFignore() const;
    int SetMFignore(int value);
    int GetScanBtn() const;
    // GetScanBtn keeps answering as before, whatever was passed here.
    int SetScanBtn(int value);  // writes nothing
    int GetMFinital() const;
    // A mapper leaves the model's modified flag alone, so a wish to keep the model unmodified has
    // to be handled by the caller, not through the second argument.
    int SetMFinital(int value, int unused);
    int GetMFmemory() const;
    int SetMFmemory(int value);
    int GetADDR_PR_Counter() const;
    int SetADDR_PR_Counter(int value);
    int GetADDR_BR_Counter() const;
    int SetADDR_BR_Counter(int value);
    int GetManualTimeout(int bound) const;
    int SetManualTimeout(int value);
    int GetPickRetry(int bound) const;
    int SetPickRetry(int value);
    int GetPaperProtection() const;
    int SetPaperProtection(int value);
    int GetPPDetectionLevel() const;
    int SetPPDetectionLevel(int value);
    int GetPowerSWControl() const;
    int SetPowerSWControl(int value);
    int GetFeedMode() const;
    int SetFeedMode(int value);
};

// The TolvekMe2 layout, flags g_qx3884modFlags.
class TolvekMe2Mapper {
public:
    virtual ~TolvekMe2Mapper() = default;

    int GetDoubleFeedMode() const;
    int SetDoubleFeedMode(int value);
    int GetDoubleFeedChkLengh() const;
    int SetDoubleFeedChkLengh(int value);
    int GetDropoutColor() const;
    int SetDropoutColor(int value);
    int GetPrePickMode() const;
    int SetPrePickMode(int value);  // never refused
    int GetDelFrameADF(int& a, int& b, int& c, int& d) const;
    int SetDelFrameADF(int a, int b, int c, int d);
    int GetDelFrameFB(int& a, int& b, int& c, int& d) const;
    int SetDelFrameFB(int a, int b, int c, int d);
    int GetSensorMode(int sensor) const;
    int SetSensorMode(int sensor, int value);  // never refused
    int GetSensorAreaStart(int sensor) const;
    int SetSensorAreaStart(int sensor, int value);
    int GetSensorAreaEnd(int sensor) const;
    int SetSensorAreaEnd(int sensor, int value);
    int GetMFignore() const;
    int SetMFignore(int value);
    int GetScanBtn() const;
    int SetScanBtn(int value);
    int GetMFinital() const;
    int SetMFinital(int value, int unused);
    int GetMFmemory() const;
    int SetMFmemory(int value);
    int GetADDR_PR_Counter() const;
    int SetADDR_PR_Counter(int value);
    int GetADDR_BR_Counter() const;
    int SetADDR_BR_Counter(int value);
    int GetManualTimeout(int bound) const;
    int SetManualTimeout(int value);
    int GetPickRetry(int bound) const;
    // A return of 1 is therefore no proof that the value was stored; only reading the setting back
    // shows it.
    int SetPickRetry(int value);  // 1 also for a value it leaves out
    int GetPowerSWControl() const;
    int SetPowerSWControl(int value);
    int GetCleaningTerms() const;
    // Without a raised flag this call does not make the write-back copy the field. The change
    // reaches the device only if the layout copies that byte anyway or something else raised its
    // flag.
    int SetCleaningTerms(int value);  // raises no flag
    int GetCleaningMessage() const;
    // With no return value, a caller cannot learn from the call whether the value was taken. The
    // same holds for the other void setters below.
    void SetCleaningMessage(int value);
    int GetPapersAfterClean() const;
    int GetTabCropPosition() const;
    int SetTabCropPosition(int value);
    int IsDenseBackGroundEnable() const;
    void SetDenseBackGroundEnable(int value);
    int GetDenseBackGround() const;
    int SetDenseBackGround(int value);
    int GetOverUnderCrop() const;
    int SetOverUnderCrop(int value);
    int GetPickPressure() const;
    void SetPickPressure(int value);
    int GetAutoCropBoundary() const;
    void SetAutoCropBoundary(int value);
    int GetSCSIBusWidth() const;
    void SetSCSIBusWidth(int value);

    // Setting value <-> field translations, shared with the device-specific
    // accessors.
    static const int mapVal[4][8];
};

// Layout RTOS_EEPROM_MAP (every RTOS family), flags g_RTOSmodFlags.
class RTOSMapper {
public:
    virtual ~RTOSMapper() = default;

    int GetDoubleFeedMode() const;
    int SetDoubleFeedMode(int value);
    int GetDoubleFeedChkLengh() const;
    int SetDoubleFeedChkLengh(int value);
    int GetDropoutColor() const;
    int SetDropoutColor(int value);
    int GetPrePickMode() const;
    int SetPrePickMode(int value);  // never refused
    int GetDelFrameADF(int& a, int& b, int& c, int& d) const;
    int SetDelFrameADF(int a, int b, int c, int d);
    int GetDelFrameFB(int& a, int& b, int& c, int& d) const;
    int SetDelFrameFB(int a, int b, int c, int d);
    int GetSensorMode(int sensor) const;
    int SetSensorMode(int sensor, int value);       // never refused
    int GetSensorAreaStart(int sensor) const;
    // The other two mappers can refuse a start; here the return is no range check, so a caller
    // that needs one must make it beforehand.
    int SetSensorAreaStart(int sensor, int value);  // never refused
    int GetSensorAreaEnd(int sensor) const;
    int SetSensorAreaEnd(int sensor, int value);    // never refused
    int GetMFignore() const;
    int SetMFignore(int value);
    int GetScanBtn() const;
    int SetScanBtn(int value);  // writes nothing
    int GetMFinital() const;
    int SetMFinital(int value, int unused);
    int GetMFmemory() const;
    int SetMFmemory(int value);
    int GetADDR_PR_Counter() const;
    int SetADDR_PR_Counter(int value);
    int GetADDR_BR_Counter() const;
    int SetADDR_BR_Counter(int value);
    // For the Nurvio family the wear marks take the model's value of this name, not the BR one, as
    // the life of the first roller, in units of 10,000 sheets.
    int GetADDR_SP_Counter() const;
    int SetADDR_SP_Counter(int value);  // never refused
    int GetADDR_SR_Counter() const;
    int SetADDR_SR_Counter(int value);  // never refused
    int GetManualTimeout(int bound) const;
    int SetManualTimeout(int value);
    int GetManualFeedTimeSetting(int bound) const;
    int SetManualFeedTimeSetting(int value);
    int GetManualFeedSetting() const;
    int SetManualFeedSetting(int value);
    int GetPickRetry(int bound) const;
    int SetPickRetry(int value);
    int GetPaperProtection() const;
    int SetPaperProtection(int value);
    // The one getter of this class that is not const, so it cannot be called on a const
    // RTOSMapper.
    int GetPPDetectionLevel(int index);
    // The value comes before the index, the reverse of the sensor setters. Both are int, so a swap
    // compiles unnoticed.
    int SetPPDetectionLevel(int value, int index);
    int GetPowerSWControl() const;
    int SetPowerSWControl(int value);
    int GetLowPowerMode() const;
    int SetLowPowerMode(int value);
    int GetStartupMode() const;
    int SetStartupMode(int value);
    int GetFeedMode() const;
    int SetFeedMode(int value);
    int GetLowSpeedFeedMode() const;
    int SetLowSpeedFeedMode(int value);
    int GetStackingControl() const;
    int SetStackingControl(int value);
    int GetEcoMode() const;
    int SetEcoMode(int value);
    int GetOverScanControlOnOff() const;
    // The -1 counts as true in a condition, so compare the answer with 1 instead of testing it for
    // nonzero.
    int SetOverScanControlOnOff(int value);  // -1 when refused
    int GetCleaningTerms() const;
    int SetCleaningTerms(int value);
    int GetTatesujiDetection() const;
    int SetTatesujiDetection(int value);
    int GetTatesujiLevel() const;
    int SetTatesujiLevel(int value);
    // The method is const and a mapper holds no state, so the remembered bit lives outside the
    // object and outlasts it. A call can thus have an effect even when its result is dropped.
    int GetUsbMaxSpeed() const;  // also remembers the bit while unlatched
    int SetUsbMaxSpeed(int value);
    int GetPickPressure() const;
    void SetPickPressure(int value);
    int GetTabCropPosition() const;
    void SetTabCropPosition(int value);
};

}  // namespace korb
