// Diagnostic frames built from a 16-byte command name and what follows it,
// and the exchange of one frame for its reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "korb_exp_scanner_ctrl.h"

namespace wendlwatch {

using Frame = std::vector<unsigned char>;

// The name (16 characters, as given) followed by the bytes.
Frame NameFrame(const char* name, std::initializer_list<uint8_t> bytes = {});
// The name followed by `size` bytes of `data`.
Frame NameFrame(const char* name, const unsigned char* data, std::size_t size);
// The pass-through frame carrying an inner frame for the panel behind the controller.
Frame PassThroughFrame(uint8_t subCommand, const Frame& inner);

// Sends the frame by SEND DIAGNOSTIC and reads `replyLength` bytes by RECEIVE
// DIAGNOSTIC into `reply`; false when either fails (the reply is then not
// written).
bool ExchangeFrame(CKorbExpScannerCtrl& controller, Frame& frame, unsigned char* reply, unsigned short replyLength);

// Whether the frame begins with the 16-byte name.
bool FrameNameIs(const uint8_t* frame, const char* name);
bool IsEepromReadFrame(const uint8_t* frame);   // "DEBUG,E2T,RED   " or "...RED  W"
bool IsEepromWriteFrame(const uint8_t* frame);  // "DEBUG,E2T,WRT   " or "...WRT  W"

// What an EEPROM write frame writes: the newer frame carries a 16-bit offset
// and length, the older one a byte each; the count never reaches past the
// frame. False when the frame is too short to hold its fields.
struct EepromWrite {
    std::size_t offset;
    uint8_t* data;
    std::size_t count;
};
bool DecodeEepromWrite(uint8_t* frame, std::size_t length, EepromWrite* write);

}  // namespace wendlwatch
