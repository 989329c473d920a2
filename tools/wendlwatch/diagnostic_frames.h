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

}  // namespace wendlwatch
