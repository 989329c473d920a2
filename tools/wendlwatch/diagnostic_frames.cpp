#include "diagnostic_frames.h"

#include <cstring>

namespace wendlwatch {
namespace {

constexpr std::size_t kNameLength = 16;
constexpr unsigned kMaxFrameLength = 0xFFFF;

}  // namespace

Frame NameFrame(const char* name, std::initializer_list<uint8_t> bytes) {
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
    if (frame.size() > kMaxFrameLength) return false;
    if (!controller.SendDiagnostic(frame.data(), static_cast<unsigned short>(frame.size()))) return false;
    std::vector<unsigned char> work(replyLength);
    if (!controller.ReceiveDiagnosticResult(work.data(), replyLength)) return false;
    if (replyLength) std::memcpy(reply, work.data(), replyLength);
    return true;
}

}  // namespace wendlwatch
