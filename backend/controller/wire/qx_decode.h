// Decoders from the device's reply bytes into the controller's records.
#pragma once

#include "qx_records.h"

#include <cstddef>
#include <cstdint>

constexpr std::size_t kQxSenseReplySize = 18;
constexpr std::size_t kQxHardwareStatusReplySize = 12;
constexpr std::size_t kQxHardwareInfoReplySize = 96;
constexpr std::size_t kQxImageDataInfoReplySize = 24;
constexpr std::size_t kQxAutoColorReplySize = 8;

void DecodeSense(const uint8_t (&reply)[kQxSenseReplySize], QX_SENSE* sense);
void DecodeHardwareStatus(const uint8_t (&reply)[kQxHardwareStatusReplySize], QX_HARDWARE_STATUS* status);
// Only the status word (R[3..6]) into the first four raw bytes.
void DecodeCurrentHardwareStatus(const uint8_t (&reply)[kQxHardwareStatusReplySize],
                                 QX_HARDWARE_STATUS* status);
void DecodeHardwareInfo(const uint8_t (&reply)[kQxHardwareInfoReplySize], QX_HARDWARE_INFO* info);
void DecodeImageDataInfo(const uint8_t (&reply)[kQxImageDataInfoReplySize], QX_IMAGEDATA_INFO* info);
void DecodeAutoColorDetectInfo(const uint8_t (&reply)[kQxAutoColorReplySize], QX_AUTO_COLOR_DETECT_INFO* info);

// R[3..6] of a hardware status as one big-endian word.
uint32_t HardwareStatusWord(const QX_HARDWARE_STATUS& status);

inline uint32_t ReadBe32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
