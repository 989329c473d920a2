#include "controller_option_device.h"

#include "devctl/qor_devctl.h"
#include "wire/qx_hardware_status_file.h"
#include "wire/qx_records.h"

#include <cstring>

uint32_t ControllerOptionDevice::DoGetCount(int32_t* scanPages, int32_t* pickRoller, int32_t* padAssy,
                                            int32_t* flatbed) {
    unsigned int counts[4] = {};
    const uint32_t error = m_controller.DoGetCount(&counts[0], &counts[1], &counts[2], &counts[3]);
    if (scanPages) *scanPages = static_cast<int32_t>(counts[0]);
    if (pickRoller) *pickRoller = static_cast<int32_t>(counts[1]);
    if (padAssy) *padAssy = static_cast<int32_t>(counts[2]);
    if (flatbed) *flatbed = static_cast<int32_t>(counts[3]);
    return error;
}

uint32_t ControllerOptionDevice::DoClearCount(int which) {
    return m_controller.DoClearCount(static_cast<unsigned char>(which));
}

uint32_t ControllerOptionDevice::DoScanButtonSend(void* bytes, unsigned int length) {
    return m_controller.DoScanButtonSend(bytes, length);
}

uint32_t ControllerOptionDevice::DoScanButtonRecieve(void* buffer, unsigned int length) {
    return m_controller.DoScanButtonRecieve(buffer, length);
}

uint32_t ControllerOptionDevice::DoGetCurrentHDStatus(uint8_t raw[4]) {
    QX_HARDWARE_STATUS status{};
    const uint32_t error = m_controller.DoGetCurrentHDStatus(&status);
    std::memcpy(raw, &status, 4);
    return error;
}

bool ControllerOptionDevice::HasReadHardWareInfo() const {
    return m_controller.IsSlotOverridden(QorDevSlot::ReadHardWareInfo);
}

uint32_t ControllerOptionDevice::ReadHardWareInfo(SCInfo* info) { return m_controller.ReadHardWareInfo(info); }

SANE_Status ControllerOptionDevice::ConvertToSaneErr(uint32_t code) const {
    return QorDevCtl::ConvertToSaneErr(code);
}

const QX_IMAGEDATA_PARAMETERS* ControllerOptionDevice::WaitingFrameGeometry(int side) {
    return m_controller.WaitingFrameGeometry(side);
}

bool ControllerOptionDevice::BatchInProgress() const { return m_controller.BatchInProgress(); }

const QX_IMAGEDATA_PARAMETERS* ControllerOptionDevice::DetectedGeometry(int side) const {
    if (side < 0 || side >= kQorSides) return nullptr;
    return &m_controller.m_pFrameParam[side];
}
