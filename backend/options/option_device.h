// What the option model needs of the open device's controller. The
// controller implements this; the entry points point g_pOptionDevice at it
// while a controller exists and clear it when the controller goes away.
#pragma once

#include <sane/sane.h>

#include <cstdint>

#include "frame_records.h"

class OptionDevice {
public:
    virtual ~OptionDevice() = default;

    // Counters of the EEPROM: scanned pages, pick roller, pad assy, flatbed.
    virtual uint32_t DoGetCount(int32_t* scanPages, int32_t* pickRoller, int32_t* padAssy,
                                int32_t* flatbed) = 0;
    // 1 clears the pick-roller counter, 2 the pad-assy counter.
    virtual uint32_t DoClearCount(int which) = 0;
    // Raw command bytes out (at most 12), raw data in (at most 255).
    virtual uint32_t DoScanButtonSend(void* bytes, unsigned int length) = 0;
    virtual uint32_t DoScanButtonRecieve(void* buffer, unsigned int length) = 0;
    // The first four raw bytes of a fresh Get Hardware Status reply record.
    virtual uint32_t DoGetCurrentHDStatus(uint8_t raw[4]) = 0;
    // False when the controller keeps no hardware-status file of its own.
    virtual bool HasReadHardWareInfo() const = 0;
    virtual uint32_t ReadHardWareInfo(SCInfo* info) = 0;
    virtual SANE_Status ConvertToSaneErr(uint32_t code) const = 0;

    // The geometry of the page that the next frame of a side (0 front,
    // 1 back) serves, or null while no page waits there.
    virtual const QX_IMAGEDATA_PARAMETERS* WaitingFrameGeometry(int side) = 0;
    // Scan mode 4: the geometry of the side as detected.
    virtual const QX_IMAGEDATA_PARAMETERS* DetectedGeometry(int side) const = 0;
    // Whether a batch holds the device: settings must not change meanwhile.
    virtual bool BatchInProgress() const = 0;
};

// The open device's controller, or null.
extern OptionDevice* g_pOptionDevice;

// The process's last hardware status and sense: cleared at init and at
// each open, updated by the controller's status commands.
extern SCInfo g_tSCInfo;
