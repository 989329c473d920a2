// The exported setting accessors: each runs the settings model's member of
// the same name and returns its result. Without an active device a getter
// gives 0 and a setter its failure value.
#include "dev_set_ctrl.h"
#include "export_guard.h"
#include "korbcontrol_exports.h"

using namespace korb;

namespace {

// Puts a C interface over one shared settings object, g_CDevSetCtrl. Each call passes through
// OnActiveDevice, which checks for a device, runs the member of the same name and turns an
// exception into the same value as a missing device. No value is checked or converted here, so
// ranges and meanings are up to the model. What varies is the failure value: it has to differ from
// the member's success value, and setters follow two opposite conventions. A new export must
// therefore be matched to its member's convention before a constant is chosen.
constexpr int kNoDevice = 0;         // getters, and setters whose success is 1
// Needed because 0 already means success for these setters. With no device SetPickRetry(3) gives
// -1, while SetFeedMode(3), whose success is 1, gives 0. A caller can't use one test for both
// groups.
constexpr int kNoDeviceSetter = -1;  // setters whose success is 0

}  // namespace

extern "C" {

// The lambda captures nothing because g_CDevSetCtrl is not a local variable. A 0 from this or
// another getter does not prove that a setting was read: it is also the answer without a device or
// after an exception.
int GetADDR_PR_Counter(void) { return OnActiveDevice(kNoDevice, [] { return g_CDevSetCtrl.GetADDR_PR_Counter(); }); }
int GetADDR_BR_Counter(void) { return OnActiveDevice(kNoDevice, [] { return g_CDevSetCtrl.GetADDR_BR_Counter(); }); }
int GetDoubleFeedMode(void) { return OnActiveDevice(kNoDevice, [] { return g_CDevSetCtrl.GetDoubleFeedMode(); }); }
int GetDoubleFeedChkLengh(void) {
    return OnActiveDevice(kNoDevice, [] { return g_CDevSetCtrl.GetDoubleFeedChkLengh(); });
}
int GetFeedMode(void) { return OnActiveDevice(kNoDevice, [] { return g_CDevSetCtrl.GetFeedMode(); }); }
int GetMFinital(void) { return OnActiveDevice(kNoDevice, [] { return g_CDevSetCtrl.GetMFinital(); }); }
int GetMFignore(void) { return OnActiveDevice(kNoDevice, [] { return g_CDevSetCtrl.GetMFignore(); }); }
int GetPaperProtection(void) { return OnActiveDevice(kNoDevice, [] { return g_CDevSetCtrl.GetPaperProtection(); }); }
int GetPrePickMode(void) { return OnActiveDevice(kNoDevice, [] { return g_CDevSetCtrl.GetPrePickMode(); }); }
int GetPowerSWControl(void) { return OnActiveDevice(kNoDevice, [] { return g_CDevSetCtrl.GetPowerSWControl(); }); }
int GetPPDetectionLevel(void) { return OnActiveDevice(kNoDevice, [] { return g_CDevSetCtrl.GetPPDetectionLevel(); }); }
int GetCleaningTerms(void) { return OnActiveDevice(kNoDevice, [] { return g_CDevSetCtrl.GetCleaningTerms(); }); }
int GetCleaningMessage(void) { return OnActiveDevice(kNoDevice, [] { return g_CDevSetCtrl.GetCleaningMessage(); }); }
int GetTatesujiDetection(void) {
    return OnActiveDevice(kNoDevice, [] { return g_CDevSetCtrl.GetTatesujiDetection(); });
}
int GetTatesujiLevel(void) { return OnActiveDevice(kNoDevice, [] { return g_CDevSetCtrl.GetTatesujiLevel(); }); }

// The bound is copied into the lambda and handed on as it is; the member decides how it limits the
// result.
int GetManualTimeoutTolvek(int bound) {
    return OnActiveDevice(kNoDevice, [=] { return g_CDevSetCtrl.GetManualTimeoutTolvek(bound); });
}
int GetPickRetry(int bound) { return OnActiveDevice(kNoDevice, [=] { return g_CDevSetCtrl.GetPickRetry(bound); }); }
int GetPPDetectionLevelEx(int index) {
    return OnActiveDevice(kNoDevice, [=] { return g_CDevSetCtrl.GetPPDetectionLevelEx(index); });
}
// The sensor number is not range-checked here, and a 0 may also mean that no device is active.
int GetSensorAreaStart(int sensor) {
    return OnActiveDevice(kNoDevice, [=] { return g_CDevSetCtrl.GetSensorAreaStart(sensor); });
}
int GetSensorAreaEnd(int sensor) {
    return OnActiveDevice(kNoDevice, [=] { return g_CDevSetCtrl.GetSensorAreaEnd(sensor); });
}
int GetSensorMode(int sensor) { return OnActiveDevice(kNoDevice, [=] { return g_CDevSetCtrl.GetSensorMode(sensor); }); }

int SetADDR_PR_Counter(int value) {
    return OnActiveDevice(kNoDeviceSetter, [=] { return g_CDevSetCtrl.SetADDR_PR_Counter(value); });
}
int SetADDR_BR_Counter(int value) {
    return OnActiveDevice(kNoDeviceSetter, [=] { return g_CDevSetCtrl.SetADDR_BR_Counter(value); });
}
int SetDoubleFeedMode(int value) {
    return OnActiveDevice(kNoDeviceSetter, [=] { return g_CDevSetCtrl.SetDoubleFeedMode(value); });
}
int SetDoubleFeedChkLengh(int value) {
    return OnActiveDevice(kNoDeviceSetter, [=] { return g_CDevSetCtrl.SetDoubleFeedChkLengh(value); });
}
// Uses kNoDevice between neighbours that use kNoDeviceSetter: here 1 is success and 0 failure.
// Swapping the constant would make a missing device return -1, which a caller testing for nonzero
// would take as success.
int SetFeedMode(int value) { return OnActiveDevice(kNoDevice, [=] { return g_CDevSetCtrl.SetFeedMode(value); }); }
int SetManualTimeoutTolvek(int value) {
    return OnActiveDevice(kNoDeviceSetter, [=] { return g_CDevSetCtrl.SetManualTimeoutTolvek(value); });
}
int SetMFignore(int value) { return OnActiveDevice(kNoDeviceSetter, [=] { return g_CDevSetCtrl.SetMFignore(value); }); }
int SetPaperProtection(int value) {
    return OnActiveDevice(kNoDevice, [=] { return g_CDevSetCtrl.SetPaperProtection(value); });
}
int SetPrePickMode(int value) {
    return OnActiveDevice(kNoDeviceSetter, [=] { return g_CDevSetCtrl.SetPrePickMode(value); });
}
int SetPickRetry(int value) { return OnActiveDevice(kNoDeviceSetter, [=] { return g_CDevSetCtrl.SetPickRetry(value); }); }
// From here through SetCleaningMessage, 0 is the failure value; SetTatesujiDetection goes back to
// -1.
int SetPowerSWControl(int value) {
    return OnActiveDevice(kNoDevice, [=] { return g_CDevSetCtrl.SetPowerSWControl(value); });
}
int SetPPDetectionLevel(int value) {
    return OnActiveDevice(kNoDevice, [=] { return g_CDevSetCtrl.SetPPDetectionLevel(value); });
}
int SetCleaningTerms(int value) {
    return OnActiveDevice(kNoDevice, [=] { return g_CDevSetCtrl.SetCleaningTerms(value); });
}
int SetCleaningMessage(int value) {
    return OnActiveDevice(kNoDevice, [=] { return g_CDevSetCtrl.SetCleaningMessage(value); });
}
int SetTatesujiDetection(int value) {
    return OnActiveDevice(kNoDeviceSetter, [=] { return g_CDevSetCtrl.SetTatesujiDetection(value); });
}
int SetTatesujiLevel(int value) {
    return OnActiveDevice(kNoDeviceSetter, [=] { return g_CDevSetCtrl.SetTatesujiLevel(value); });
}

// The flag goes to the model unchanged, and the failure value is -1 whatever the flag is.
int SetMFinital(int value, int keepUnmodified) {
    return OnActiveDevice(kNoDeviceSetter, [=] { return g_CDevSetCtrl.SetMFinital(value, keepUnmodified); });
}
// The value comes first and the index second, the reverse of the sensor setters. Both are int, so
// a swap compiles: SetPPDetectionLevelEx(3, 1) means value 3 at index 1, but SetSensorMode(3, 1)
// means sensor 3 with value 1.
int SetPPDetectionLevelEx(int value, int index) {
    return OnActiveDevice(kNoDevice, [=] { return g_CDevSetCtrl.SetPPDetectionLevelEx(value, index); });
}
int SetSensorAreaStart(int sensor, int value) {
    return OnActiveDevice(kNoDeviceSetter, [=] { return g_CDevSetCtrl.SetSensorAreaStart(sensor, value); });
}
int SetSensorAreaEnd(int sensor, int value) {
    return OnActiveDevice(kNoDeviceSetter, [=] { return g_CDevSetCtrl.SetSensorAreaEnd(sensor, value); });
}
int SetSensorMode(int sensor, int value) {
    return OnActiveDevice(kNoDeviceSetter, [=] { return g_CDevSetCtrl.SetSensorMode(sensor, value); });
}

// All four pointers must be set; one null means that none is written. The outputs also stay as
// they were when no device is active, and there is no result to tell, so a caller should fill them
// with known values first.
void GetDelFrameADF(int* a, int* b, int* c, int* d) {
    if (!a || !b || !c || !d) return;
    OnActiveDevice([=] { g_CDevSetCtrl.GetDelFrameADF(a, b, c, d); });
}
// A null pointer gives 0, the same answer as a missing device, so the caller can't tell the two
// apart.
int GetDelFrameFB(int* a, int* b, int* c, int* d) {
    if (!a || !b || !c || !d) return 0;
    return OnActiveDevice(kNoDevice, [=] { return g_CDevSetCtrl.GetDelFrameFB(a, b, c, d); });
}
// The four values go to the model in one call. With no device or after an exception the call just
// returns, with no sign to the caller.
void SetDelFrameADF(int a, int b, int c, int d) {
    OnActiveDevice([=] { g_CDevSetCtrl.SetDelFrameADF(a, b, c, d); });
}
void SetDelFrameFB(int a, int b, int c, int d) {
    OnActiveDevice([=] { g_CDevSetCtrl.SetDelFrameFB(a, b, c, d); });
}

// Direct and device-specific settings.
int GetPickSpeed(void) { return OnActiveDevice(kNoDevice, [] { return g_CDevSetCtrl.GetPickSpeed(); }); }
int GetImageQualityMode(void) { return OnActiveDevice(kNoDevice, [] { return g_CDevSetCtrl.GetImageQualityMode(); }); }
int GetAutoCropBoundary(void) { return OnActiveDevice(kNoDevice, [] { return g_CDevSetCtrl.GetAutoCropBoundary(); }); }
int GetDropoutColor(void) { return OnActiveDevice(kNoDevice, [] { return g_CDevSetCtrl.GetDropoutColor(); }); }
// A 0 is also the answer without a device, so it is no firm "no".
int IsDropoutColorType(void) { return OnActiveDevice(kNoDevice, [] { return g_CDevSetCtrl.IsDropoutColorType(); }); }
int GetMFmemory(void) { return OnActiveDevice(kNoDevice, [] { return g_CDevSetCtrl.GetMFmemory(); }); }
int GetMFAuto(void) { return OnActiveDevice(kNoDevice, [] { return g_CDevSetCtrl.GetMFAuto(); }); }
int GetPickSpeedMode2(void) { return OnActiveDevice(kNoDevice, [] { return g_CDevSetCtrl.GetPickSpeedMode2(); }); }
int GetMaintenanceTerm(void) { return OnActiveDevice(kNoDevice, [] { return g_CDevSetCtrl.GetMaintenanceTerm(); }); }
int GetMaintenanceValue(void) { return OnActiveDevice(kNoDevice, [] { return g_CDevSetCtrl.GetMaintenanceValue(); }); }
int GetKouchiMode(void) { return OnActiveDevice(kNoDevice, [] { return g_CDevSetCtrl.GetKouchiMode(); }); }
// From here through SetKouchiMode success is 0 and failure -1.
int SetPickSpeed(int value) {
    return OnActiveDevice(kNoDeviceSetter, [=] { return g_CDevSetCtrl.SetPickSpeed(value); });
}
int SetImageQualityMode(int value) {
    return OnActiveDevice(kNoDeviceSetter, [=] { return g_CDevSetCtrl.SetImageQualityMode(value); });
}
int SetAutoCropBoundary(int value) {
    return OnActiveDevice(kNoDeviceSetter, [=] { return g_CDevSetCtrl.SetAutoCropBoundary(value); });
}
int SetDropoutColor(int value) {
    return OnActiveDevice(kNoDeviceSetter, [=] { return g_CDevSetCtrl.SetDropoutColor(value); });
}
int SetMFmemory(int value) {
    return OnActiveDevice(kNoDeviceSetter, [=] { return g_CDevSetCtrl.SetMFmemory(value); });
}
int SetPickSpeedMode2(int value) {
    return OnActiveDevice(kNoDeviceSetter, [=] { return g_CDevSetCtrl.SetPickSpeedMode2(value); });
}
int SetKouchiMode(int value) {
    return OnActiveDevice(kNoDeviceSetter, [=] { return g_CDevSetCtrl.SetKouchiMode(value); });
}
// This setter and the two maintenance setters below return to 0 as failure, unlike the group
// above.
int SetMFAuto(int value) { return OnActiveDevice(kNoDevice, [=] { return g_CDevSetCtrl.SetMFAuto(value); }); }
int SetMaintenanceTerm(int value) { return OnActiveDevice(kNoDevice, [=] { return g_CDevSetCtrl.SetMaintenanceTerm(value); }); }
int SetMaintenanceValue(int value) { return OnActiveDevice(kNoDevice, [=] { return g_CDevSetCtrl.SetMaintenanceValue(value); }); }

}  // extern "C"
