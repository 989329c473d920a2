// Replies the library answers itself for models that cannot give them: a
// standard INQUIRY block and the vital product data page F0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace wendlwatch {

constexpr std::size_t kCannedInquiryLength = 96;
constexpr std::size_t kCannedVpdLength = 144;
// How much of the vital product data the parameter-protocol models serve.
constexpr std::size_t kCannedVpdServed = 139;

using CannedInquiry = std::array<uint8_t, kCannedInquiryLength>;
using CannedVpd = std::array<uint8_t, kCannedVpdLength>;

// "TORMELA " / "NV06" / "0500".
const CannedInquiry& ParameterProtocolInquiry();
const CannedVpd& ParameterProtocolVpd();

// The INQUIRY block with bytes 16-22 replaced by the first 7 characters of
// the device name (blank-padded when the name is shorter).
CannedInquiry InquiryNamedAfter(const CannedInquiry& block, const char* deviceName);

}  // namespace wendlwatch
