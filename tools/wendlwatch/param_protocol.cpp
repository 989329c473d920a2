/*
 * Carries out inquiry and diagnostic commands over a request/reply exchange on the bulk pipe. A
 * command connects, runs its body and disconnects again; inside, requests go through one exchange
 * routine that sends a header and data, then takes a status and the reply it announces.
 * Diagnostics come in two steps: a send either acts at once or only stores the command's name, and
 * the following receive looks at that name to decide what to fetch. The connection flag and the
 * stored name are the state that links the calls.
 */
#include "param_protocol.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "canned_blocks.h"
#include "diagnostic_frames.h"
#include "korb_scanner_ctrl.h"
#include "parameter_image.h"
#include "tool_sleep.h"

namespace wendlwatch {
namespace {

constexpr uint8_t kRead = 0x28;
constexpr uint8_t kWrite = 0x2A;
constexpr uint8_t kMaintenance = 0x12;
constexpr uint8_t kFirmware = 0x03;
constexpr uint8_t kDisconnect = 0x14;
constexpr uint8_t kDisconnectSub = 0x1D;
constexpr unsigned kQuickTimeOutMs = 1000;
constexpr unsigned kQuickTries = 10;
constexpr unsigned kRetryPauseMs = 1000;
constexpr uint32_t kMaxFirmwareBlock = 512;
constexpr std::size_t kFirmwareVersionAt = 21;
constexpr std::size_t kNameLength = 16;

uint32_t Le32(const uint8_t* p) {
    // The casts come before the shifts so that a top byte of 0x80 or more is not shifted into the
    // sign bit of an int.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}


}  // namespace

void CParamProtocol::SendCmd(uint8_t* header, uint8_t command, uint8_t subCommand, uint32_t length) {
    header[0] = 0x82;
    header[1] = command;
    header[2] = subCommand;
    header[3] = 0;
    // Lowest byte first: a length of 516 goes out as 04 02 00 00.
    for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<uint8_t>(length >> (8 * i));
}

bool CParamProtocol::USBRW(uint8_t command, uint8_t subCommand, const uint8_t* data, uint32_t length,
                           uint32_t maxReply, uint8_t* status, std::vector<uint8_t>* reply) {
    uint8_t header[kParamHeaderLength];
    SendCmd(header, command, subCommand, length);
    if (!m_transport.RawWriteData(header, sizeof header)) return false;
    // A request without data must skip this transfer, so `data` may be null when `length` is 0.
    if (length && !m_transport.RawWriteData(data, length)) return false;
    unsigned count = 0;
    if (!m_transport.RawReadData(status, kParamStatusLength, &count)) return false;
    if (status[0] != command || status[3] != 0) return false;
    const uint32_t announced = Le32(status + 4);
    if (announced > maxReply) return false;
    // The reply takes the announced size, which may be less than `maxReply`; callers must check or
    // pad it.
    reply->assign(announced, 0);
    return announced == 0 || m_transport.RawReadData(reply->data(), announced, &count);
}

bool CParamProtocol::CheckCmdStatus(const uint8_t* status) {
    if (status[1] != 0 || status[2] != 0) return false;
    m_statusByte = status[3];
    return true;
}

bool CParamProtocol::Request(uint8_t command, uint8_t subCommand, const uint8_t* data, uint32_t length,
                             uint32_t maxReply, std::vector<uint8_t>* reply) {
    uint8_t status[kParamStatusLength] = {};
    // The status is judged only after the reply has been read, so a request refused through status
    // bytes 1 or 2 leaves no announced data waiting on the pipe.
    return USBRW(command, subCommand, data, length, maxReply, status, reply) && CheckCmdStatus(status);
}

bool CParamProtocol::ConnectScannerBulk() {
    const uint8_t hello[2] = {0x97, 0x17};
    if (!m_transport.RawWriteData(hello, sizeof hello)) return false;
    uint8_t answer = 0;
    unsigned count = 0;
    return m_transport.RawReadData(&answer, 1, &count) && answer == 0x82;
}

// The pause follows every failed quick attempt, the tenth included. An attempt that loses one
// second to a time-out thus costs two, and ten of them about twenty seconds, before the last one
// starts. `attempt` may run eleven times, so it must bear repeating.
bool CParamProtocol::QuickTriesThenALongOne(const std::function<bool()>& attempt) {
    m_transport.SetTimeOut(kQuickTimeOutMs);
    bool done = false;
    for (unsigned i = 0; i < kQuickTries && !done; ++i) {
        done = attempt();
        if (!done) SleepMilliseconds(kRetryPauseMs);
    }
    if (!done) {
        m_transport.SetTimeOut(kShortTimeOutMs);
        done = attempt();
    }
    // Set on success and failure alike, so later transfers do not inherit the one-second limit.
    m_transport.SetTimeOut(kLongTimeOutMs);
    return done;
}

int CParamProtocol::ConnectScanner() {
    // An open connection is reused without a second greeting.
    if (m_connected) return 1;
    if (QuickTriesThenALongOne([this] { return ConnectScannerBulk(); })) m_connected = 1;
    return m_connected;
}

int CParamProtocol::TerminateScanner() {
    if (!m_connected) return 1;
    std::vector<uint8_t> reply;
    // The flag is cleared only when the unit confirms. After a failure it stays set, and the next
    // ConnectScanner sends no greeting.
    if (QuickTriesThenALongOne([&] { return Request(kDisconnect, kDisconnectSub, nullptr, 0, 0, &reply); })) {
        m_connected = 0;
    }
    return m_connected ? 0 : 1;
}

int CParamProtocol::GetMaintenanceParam(uint16_t offset, uint16_t length, uint8_t* out) {
    // Offset and length travel lowest byte first: offset 256 with length 4 becomes 00 01 04 00.
    const uint8_t where[4] = {static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8),
                              static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
    std::vector<uint8_t> reply;
    if (!Request(kRead, kMaintenance, where, sizeof where, length, &reply)) return 2;
    // `out` must hold `length` bytes. The reply cannot exceed that, since `length` is also the
    // reply limit, and a shorter one is padded with zeros. A failed request leaves `out`
    // untouched.
    std::memset(out, 0, length);
    std::copy(reply.begin(), reply.end(), out);
    return 0;
}

int CParamProtocol::SetMaintenanceParam(uint16_t offset, uint16_t length, const uint8_t* data) {
    std::vector<uint8_t> request = {static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8),
                                    static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
    // The value follows the same four address bytes that a read sends, and no reply data is
    // accepted.
    request.insert(request.end(), data, data + length);
    std::vector<uint8_t> reply;
    return Request(kWrite, kMaintenance, request.data(), static_cast<uint32_t>(request.size()), 0, &reply) ? 0 : 2;
}

int CParamProtocol::SetParameter32(uint16_t offset, uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return SetMaintenanceParam(offset, sizeof bytes, bytes);
}

int CParamProtocol::GetEEPROMData(uint8_t* buffer, std::size_t size) {
    if (!buffer || size == 0) return 2;
    MaintenanceParameters p;
    uint8_t word[4];
    auto read32 = [&](uint16_t offset, uint32_t* value) {
        if (GetMaintenanceParam(offset, sizeof word, word) != 0) return false;
        *value = Le32(word);
        return true;
    };
    // The first failed read ends the chain, and the caller's buffer is written only once all the
    // parameters are in.
    if (!read32(0, &p.counterA) || !read32(4, &p.counterB) || !read32(60, &p.sleepMinutes) ||
        !read32(64, &p.powerOffMinutes) || GetMaintenanceParam(168, sizeof p.identification, p.identification) != 0 ||
        GetMaintenanceParam(256, sizeof p.firstReadDate, p.firstReadDate) != 0 ||
        !read32(260, &p.consumableCounter)) {
        return 2;
    }
    const EmulatedImage image = BuildParameterImage(p);
    std::memset(buffer, 0, size);
    std::memcpy(buffer, image.data(), std::min(size, image.size()));
    return 0;
}

int CParamProtocol::GetFirmVersion(uint8_t* buffer, std::size_t length) {
    if (!buffer || length < 4) return 2;
    std::vector<uint8_t> reply;
    if (!Request(kRead, kFirmware, nullptr, 0, kMaxFirmwareBlock, &reply) || reply.size() < kFirmwareVersionAt + 2) {
        return 2;
    }
    char digits[5];
    // Two version bytes 0x01 and 0x2A become "012a". The fifth place in `digits` holds the
    // terminator, which is not copied.
    std::snprintf(digits, sizeof digits, "%02x%02x", reply[kFirmwareVersionAt], reply[kFirmwareVersionAt + 1]);
    std::memcpy(buffer, digits, 4);
    std::memset(buffer + 4, 0xFF, length - 4);
    return 0;
}

int CParamProtocol::SetEEPROMData(uint8_t* data, std::size_t count, std::size_t offset) {
    if (!data || count == 0) return 2;
    // A short write counts as success although nothing is sent.
    if (count < 42) return 0;
    // Positions are image offsets, not parameter numbers: image byte 64 goes to parameter 60, and
    // image byte 280 to parameter 64.
    auto covers = [&](std::size_t at) { return at >= offset && at < offset + count; };
    if (covers(64)) {
        uint8_t& sleep = data[64 - offset];
        uint32_t minutes = sleep;
        // With the top bit set the rest counts steps of five minutes: 0x86 gives 6 * 5 = 30.
        // Without it the byte is the minutes. The bit is also cleared in the caller's buffer.
        if (sleep & 0x80) {
            minutes = (sleep & 0x7Fu) * 5;
            sleep &= 0x7F;
        }
        if (SetParameter32(60, minutes) != 0) return 2;
    }
    if (covers(280)) {
        const uint8_t powerOff = data[280 - offset];
        // The top bit means no power-off and is stored as 0; otherwise the byte counts quarter
        // hours, so 4 gives 60 minutes.
        if (SetParameter32(64, (powerOff & 0x80) ? 0 : powerOff * 15u) != 0) return 2;
    }
    // Only a reset is passed on: both counter bytes must be covered and zero. Any other value is
    // ignored.
    if (covers(60) && covers(61) && data[60 - offset] == 0 && data[61 - offset] == 0) {
        if (SetParameter32(260, 0) != 0) return 2;
    }
    return 0;
}

int CParamProtocol::Connected(const std::function<int()>& body) {
    if (!ConnectScanner()) {
        TerminateScanner();
        return 0;
    }
    const int result = body();
    // Runs whatever `body` returned, and its own outcome does not change the result.
    TerminateScanner();
    return result;
}

int CParamProtocol::Retried(const std::function<bool()>& attempt) {
    // One connection spans all the attempts.
    return Connected([&] { return QuickTriesThenALongOne(attempt) ? 1 : 0; });
}

int CParamProtocol::Inquiry(uint8_t* buffer, std::size_t length, const char* deviceName) {
    return Connected([&] {
        // The answer is a canned block; connecting first makes the command fail when the unit does
        // not respond.
        const CannedInquiry named = InquiryNamedAfter(ParameterProtocolInquiry(), deviceName);
        std::memcpy(buffer, named.data(), std::min(length, named.size()));
        return 1;
    });
}

int CParamProtocol::InquiryVPD(uint8_t* buffer, std::size_t length) {
    return Connected([&] {
        std::memcpy(buffer, ParameterProtocolVpd().data(), std::min(length, kCannedVpdServed));
        return 1;
    });
}

int CParamProtocol::WriteFirstReadDate(const uint8_t* frame, std::size_t length) {
    uint8_t date[4] = {};
    if (GetMaintenanceParam(256, sizeof date, date) != 0) return 0;
    if (date[1] != 0 && date[2] != 0) return 1;  // set once, never again
    uint8_t fresh[4] = {};
    // The date starts after the 16-byte name and one more byte. Bytes beyond a short frame stay
    // zero.
    for (std::size_t i = 0; i < sizeof fresh && 17 + i < length; ++i) fresh[i] = frame[17 + i];
    return SetMaintenanceParam(256, sizeof fresh, fresh) == 0 ? 1 : 0;
}

int CParamProtocol::SendDiagnostic(uint8_t* frame, std::size_t length) {
    if (!frame || length < kNameLength) return 0;
    if (IsEepromWriteFrame(frame)) {
        EepromWrite write;
        if (!DecodeEepromWrite(frame, length, &write)) return 0;
        return Connected([&] { return SetEEPROMData(write.data, write.count, write.offset) == 0 ? 1 : 0; });
    }
    if (FrameNameIs(frame, "FIRST READ DATE ")) return Connected([&] { return WriteFirstReadDate(frame, length); });
    // Other commands wait here for ReceiveDiagnosticResult. Only the name is kept, so an EEPROM
    // read returns the image from its start, whatever follows the name.
    std::memcpy(m_savedCommand, frame, kNameLength);
    return 1;
}

int CParamProtocol::ReceiveDiagnosticResult(uint8_t* buffer, std::size_t length) {
    if (!buffer || length == 0) return 0;
    if (IsEepromReadFrame(m_savedCommand)) return Retried([&] { return GetEEPROMData(buffer, length) == 0; });
    if (FrameNameIs(m_savedCommand, "GET FIRMVERSION ")) return Retried([&] { return GetFirmVersion(buffer, length) == 0; });
    // Any other stored name succeeds with the buffer unchanged.
    return 1;
}

}  // namespace wendlwatch
