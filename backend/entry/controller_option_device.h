// What the option model asks of the open device, answered by its controller.
#pragma once

#include "options/option_device.h"

// Implements the OptionDevice interface over a borrowed controller; Open builds one for each
// controller it creates and publishes it through g_pOptionDevice.
class QorDevCtl;

class ControllerOptionDevice : public OptionDevice {
public:
    explicit ControllerOptionDevice(QorDevCtl& controller) : m_controller(controller) {}

    uint32_t DoGetCount(int32_t* scanPages, int32_t* pickRoller, int32_t* padAssy, int32_t* flatbed) override;
    uint32_t DoClearCount(int which) override;
    uint32_t DoScanButtonSend(void* bytes, unsigned int length) override;
    uint32_t DoScanButtonRecieve(void* buffer, unsigned int length) override;
    // The parameter decays to a pointer, so the compiler does not check that callers pass four
    // bytes.
    uint32_t DoGetCurrentHDStatus(uint8_t raw[4]) override;
    bool HasReadHardWareInfo() const override;
    uint32_t ReadHardWareInfo(SCInfo* info) override;
    SANE_Status ConvertToSaneErr(uint32_t code) const override;
    const QX_IMAGEDATA_PARAMETERS* WaitingFrameGeometry(int side) override;
    bool BatchInProgress() const override;
    const QX_IMAGEDATA_PARAMETERS* DetectedGeometry(int side) const override;

private:
    // Not owned: DeleteController clears g_pOptionDevice and destroys this object before deleting
    // the controller, so the reference never dangles.
    QorDevCtl& m_controller;
};
