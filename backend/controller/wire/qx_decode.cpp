/*
 * Unpacks fixed-size device replies into the records that callers use, by byte offset and bit
 * position. Array reference parameters fix each reply's size at compile time, so no decoder checks
 * a length; the caller must have received the whole reply.
 */
#include "qx_decode.h"

#include <cstring>

namespace {
// Bit 0 is the lowest: Bit(0x40, 6) is 1.
uint8_t Bit(uint8_t byte, int bit) { return static_cast<uint8_t>((byte >> bit) & 1); }
}  // namespace

void DecodeSense(const uint8_t (&r)[kQxSenseReplySize], QX_SENSE* sense) {
    // Byte 2 packs flags and key: 0x65 gives bEOM 1, bILI 1 and sense key 5.
    sense->bEOM = Bit(r[2], 6);
    sense->bILI = Bit(r[2], 5);
    sense->ulInformation = ReadBe32(&r[3]);
    sense->ucSenseKey = r[2] & 0x0F;
    sense->ucASC = r[12];
    sense->ucAscq = r[13];
}

void DecodeHardwareStatus(const uint8_t (&r)[kQxHardwareStatusReplySize], QX_HARDWARE_STATUS* status) {
    // Stored inverted: 1 means that the bit is clear.
    status->bR3Bit7Clear = Bit(r[3], 7) ? 0 : 1;
    status->bR3Bit5 = Bit(r[3], 5);
    status->bR4Bit7 = Bit(r[4], 7);
    status->bR4Bit0 = Bit(r[4], 0);
    status->bR6Bit7 = Bit(r[6], 7);
    status->bR6Bit0 = Bit(r[6], 0);
    // Signed, so 0xFF becomes -1.
    status->iR7 = static_cast<int8_t>(r[7]);
    std::memcpy(status->ucRaw, &r[3], sizeof status->ucRaw);
}

void DecodeCurrentHardwareStatus(const uint8_t (&r)[kQxHardwareStatusReplySize], QX_HARDWARE_STATUS* status) {
    // Leaves the other fields untouched.
    std::memcpy(status->ucRaw, &r[3], 4);
}

void DecodeHardwareInfo(const uint8_t (&r)[kQxHardwareInfoReplySize], QX_HARDWARE_INFO* info) {
    // The reply's text fields have no terminator, so each gets one; padding spaces stay.
    std::memcpy(info->szVendor, &r[8], 8);
    info->szVendor[8] = '\0';
    std::memcpy(info->szProduct, &r[16], 16);
    info->szProduct[16] = '\0';
    std::memcpy(info->szRevision, &r[32], 4);
    info->szRevision[4] = '\0';
}

void DecodeImageDataInfo(const uint8_t (&r)[kQxImageDataInfoReplySize], QX_IMAGEDATA_INFO* info) {
    info->ulPixels = ReadBe32(&r[0]);
    info->ulLines = ReadBe32(&r[4]);
    info->ulDetectPixels = ReadBe32(&r[8]);
    info->ulDetectLines = ReadBe32(&r[12]);
    info->ulFlagA = Bit(r[16], 7);
    info->ulFlagB = Bit(r[16], 0);
}

void DecodeAutoColorDetectInfo(const uint8_t (&r)[kQxAutoColorReplySize], QX_AUTO_COLOR_DETECT_INFO* info) {
    info->bFImg = Bit(r[0], 7);
    info->bBImg = Bit(r[0], 3);
    info->ucFWinID = r[2];
    info->ucBWinID = r[3];
    info->bFFlagA = Bit(r[4], 7);
    info->bFFlagB = Bit(r[4], 4);
    info->bBFlagA = Bit(r[4], 3);
    info->bBFlagB = Bit(r[4], 0);
    // High nibble front, low nibble back: 0x3A gives 3 and 10.
    info->ucFLevel = static_cast<uint8_t>(r[5] >> 4);
    info->ucBLevel = static_cast<uint8_t>(r[5] & 0x0F);
}

// Puts reply byte 3 in the top eight bits.
uint32_t HardwareStatusWord(const QX_HARDWARE_STATUS& status) { return ReadBe32(status.ucRaw); }
