/*
 * Builds diagnostic frames, each a 16-character command name followed by its data, exchanges them
 * with the scanner controller, and recognises and decodes EEPROM frames. The names are compared
 * over all 16 bytes, trailing blanks included.
 */
#include "diagnostic_frames.h"

#include <algorithm>
#include <cstring>

namespace wendlwatch {
namespace {

constexpr std::size_t kNameLength = 16;
constexpr unsigned kMaxFrameLength = 0xFFFF;

}  // namespace

Frame NameFrame(const char* name, std::initializer_list<uint8_t> bytes) {
    // Copies exactly 16 characters, so a shorter name must be padded with blanks by the caller.
    Frame frame(name, name + kNameLength);
    frame.insert(frame.end(), bytes.begin(), bytes.end());
    return frame;
}

Frame NameFrame(const char* name, const unsigned char* data, std::size_t size) {
    Frame frame(name, name + kNameLength);
    frame.insert(frame.end(), data, data + size);
    return frame;
}

Frame PassThroughFrame(uint8_t subCommand, const Frame& inner) {
    Frame frame = NameFrame("TPS THROUGH     ", {0x00, subCommand});
    frame.insert(frame.end(), inner.begin(), inner.end());
    return frame;
}

bool ExchangeFrame(CKorbExpScannerCtrl& controller, Frame& frame, unsigned char* reply, unsigned short replyLength) {
    // Checked before the cast below, which would turn a size of 65536 into 0.
    if (frame.size() > kMaxFrameLength) return false;
    if (!controller.SendDiagnostic(frame.data(), static_cast<unsigned short>(frame.size()))) return false;
    // Receiving into a separate buffer leaves the caller's reply unchanged when the transfer
    // fails.
    std::vector<unsigned char> work(replyLength);
    if (!controller.ReceiveDiagnosticResult(work.data(), replyLength)) return false;
    if (replyLength) std::memcpy(reply, work.data(), replyLength);
    return true;
}

bool FrameNameIs(const uint8_t* frame, const char* name) { return std::memcmp(frame, name, kNameLength) == 0; }

bool IsEepromReadFrame(const uint8_t* frame) {
    return FrameNameIs(frame, "DEBUG,E2T,RED   ") || FrameNameIs(frame, "DEBUG,E2T,RED  W");
}

bool IsEepromWriteFrame(const uint8_t* frame) {
    return FrameNameIs(frame, "DEBUG,E2T,WRT   ") || FrameNameIs(frame, "DEBUG,E2T,WRT  W");
}

bool DecodeEepromWrite(uint8_t* frame, std::size_t length, EepromWrite* write) {
    // The last name character selects the layout: with W, offset and count take two bytes each,
    // high byte first, otherwise one each.
    const bool wide = frame[15] == 'W';
    const std::size_t dataAt = wide ? 20 : 18;
    if (length < dataAt) return false;
    const std::size_t count = wide ? (frame[18] << 8 | frame[19]) : frame[17];
    write->offset = wide ? (frame[16] << 8 | frame[17]) : frame[16];
    write->data = frame + dataAt;
    // A narrow frame of 22 bytes announcing 8 holds only 22 - 18 = 4, so the count becomes 4.
    write->count = std::min(count, length - dataAt);
    return true;
}

}  // namespace wendlwatch
