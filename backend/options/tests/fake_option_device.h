// A controller stand-in that records what the option model asks of it.
#pragma once

#include <vector>

#include "option_device.h"

// The public fields are both script and record: a test sets result, counts, status or waiting
// before a call and reads cleared, sent or receivedLength afterwards.
class FakeOptionDevice : public OptionDevice {
public:
    // The outputs are written even when result is an error code, so a caller must go by the
    // returned code.
    uint32_t DoGetCount(int32_t* a, int32_t* b, int32_t* c, int32_t* d) override {
        ++getCountCalls;
        *a = counts[0];
        *b = counts[1];
        *c = counts[2];
        *d = counts[3];
        return result;
    }
    uint32_t DoClearCount(int which) override {
        cleared.push_back(which);
        return result;
    }
    uint32_t DoScanButtonSend(void* bytes, unsigned int length) override {
        const unsigned char* p = static_cast<const unsigned char*>(bytes);
        sent.assign(p, p + length);
        return result;
    }
    uint32_t DoScanButtonRecieve(void* buffer, unsigned int length) override {
        receivedLength = static_cast<int>(length);
        // Fills exactly length bytes with one marker value, so a test can see where the writing
        // stopped.
        std::fill_n(static_cast<unsigned char*>(buffer), length, 0xA5);
        return result;
    }
    uint32_t DoGetCurrentHDStatus(uint8_t raw[4]) override {
        for (int i = 0; i < 4; ++i) raw[i] = status[i];
        return result;
    }
    bool HasReadHardWareInfo() const override { return hasHardwareInfo; }
    uint32_t ReadHardWareInfo(SCInfo* info) override {
        *info = scInfo;
        return result;
    }
    // Any code but 0 becomes the same I/O error.
    SANE_Status ConvertToSaneErr(uint32_t code) const override {
        return code == 0 ? SANE_STATUS_GOOD : SANE_STATUS_IO_ERROR;
    }
    const QX_IMAGEDATA_PARAMETERS* WaitingFrameGeometry(int side) override {
        return waitingPresent[side] ? &waiting[side] : nullptr;
    }
    bool BatchInProgress() const override { return batch; }
    // Not null even when nothing was detected: until a test fills it in, the geometry is all zero,
    // which GetParameters reports as gray with depth 0 in automatic colour mode.
    const QX_IMAGEDATA_PARAMETERS* DetectedGeometry(int side) const override {
        return &detected[side];
    }

    uint32_t result = 0;
    int32_t counts[4] = {0, 0, 0, 0};
    int getCountCalls = 0;
    std::vector<int> cleared;
    std::vector<unsigned char> sent;
    // -1 stands for no call yet, since 0 would be a possible length.
    int receivedLength = -1;
    uint8_t status[4] = {0, 0, 0, 0};
    bool hasHardwareInfo = false;
    SCInfo scInfo{};
    QX_IMAGEDATA_PARAMETERS waiting[2]{};
    bool waitingPresent[2]{};
    bool batch = false;
    QX_IMAGEDATA_PARAMETERS detected[2]{};
};
