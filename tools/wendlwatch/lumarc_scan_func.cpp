/*
 * Answers SCSI-style commands for the control-transfer model by turning them into vendor control
 * blocks, canned data and emulated images. CommandExec picks the handler; what needs the device
 * goes through ReadData, Send or ReadInquiryReply, which build a block and hand it to DoIo. A
 * check condition makes DoIo fetch the sense, which may update m_status. SendDiagnostic must come
 * before ReceiveDiagnosticResult: it carries out writes at once and keeps other frames for the
 * receive to answer. The image and the firmware reply are cached until an EEPROM write drops them.
 */
#include "lumarc_scan_func.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "diagnostic_frames.h"
#include "korb_scanner_ctrl.h"
#include "safefile/safe_file.h"

namespace wendlwatch {
namespace {

constexpr uint8_t kOpInquiry = 0xE2;
constexpr uint8_t kOpSense = 0xE3;
constexpr uint8_t kOpRead = 0xA8;
constexpr uint8_t kOpSend = 0xAA;
constexpr std::size_t kSenseReplyLength = 44;
constexpr std::size_t kNameLength = 16;
constexpr std::size_t kModelNameMax = 16;
constexpr std::size_t kErrorLogReplyLength = 16;
constexpr uint32_t kLongestTimer = 481;

uint32_t Be16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
uint32_t Be24(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 16 | Be16(p + 1); }
void PutBe24(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 16);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v);
}

// Anything but one to six digits gives 0, which turns the log off; the limit also keeps atoi from
// overflowing. The value is a bit set: 6 empties the old log (2) and adds time stamps (4).
int ParseLogMode(const char* text) {
    if (!text || !*text || std::strlen(text) > 6) return 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return 0;
    }
    return std::atoi(text);
}

// The status a sense code gives, and the two characters of those with an error-code record.
int StatusOfCode(uint32_t code) {
    switch (code) {
        case 0x0000: return 0;
        case 0x8002: return 1;
        case 0x8001: return 2;
        case 0x8003: return 3;
        case 0x8005: return 4;
        case 0x8004: return 13;
        case 0x6003: return 15;
        case 0x6001: case 0x6002: return 16;
        case 0x1502: return 17;
        case 0x4401: case 0x4402: return 18;
        case 0x4403: return 19;
        case 0x4404: case 0x4405: return 20;
        // Codes without a case of their own become 21, which is above 15 and so still gets an
        // error-code record, under "FD".
        default: return 21;
    }
}

const char* CodeCharacters(int status) {
    switch (status) {
        case 15: return "E3";
        case 16: return "E1";
        case 17: return "E0";
        case 18: return "E9";
        case 19: return "E7";
        case 20: return "C0";
        default: return "FD";
    }
}

bool IsReportedSenseKey(int key) {
    return key == 2 || key == 3 || key == 4 || key == 5 || key == 6 || key == 9 || key == 11;
}

}  // namespace

// The parameter protocol's answer with bytes 16 to 31 (product name) and 32 to 35 (revision)
// replaced. It is built once and stays constant; each object patches its own copy.
const CannedInquiry& ControlModelInquiry() {
    static const CannedInquiry block = [] {
        CannedInquiry b = ParameterProtocolInquiry();
        std::memcpy(b.data() + 16, "NV94M           ", 16);
        std::memcpy(b.data() + 32, "0000", 4);
        return b;
    }();
    return block;
}

const CannedVpd& ControlModelVpd() {
    static const CannedVpd block = [] {
        CannedVpd b = ParameterProtocolVpd();
        b[32] = 0xD2;
        b[103] = 0x78;
        b[112] = 0x08;
        b[118] = 0x81;
        return b;
    }();
    return block;
}

// The link id is drawn once per object and goes into each block. The device must repeat it in its
// status, so DoIo can refuse an answer that belongs to something else.
CLumarcScanFunc::CLumarcScanFunc(CKorbScannerCtrl& transport, std::string logFolder, const char* logMode)
    : m_transport(transport),
      m_logFolder(std::move(logFolder)),
      m_logMode(ParseLogMode(logMode)),
      m_linkId(static_cast<uint16_t>(std::rand() & 0xFFFF)),
      m_inquiry(ControlModelInquiry()),
      m_vpd(ControlModelVpd()) {
    InitScanParameterLumarc();
    if (m_logMode & 2) unlink((m_logFolder + "/NV-7106.log").c_str());
}

void CLumarcScanFunc::InitScanParameterLumarc() {
    Block(m_inquiryBlock, kOpInquiry, 0, 0, 0);
    Block(m_senseBlock, kOpSense, 0, 0, 0);
    Block(m_readBlock, kOpRead, 0, 0, 0);
    Block(m_sendBlock, kOpSend, 0, 0, 0);
}

// Bytes 1 and 2 hold the link id, 3 and 4 the parameters, 8 to 10 the data length, high byte
// first; the rest is zero. A 44-byte sense has 00 00 2C as its length.
void CLumarcScanFunc::Block(uint8_t* block, uint8_t opcode, uint8_t parameter0, uint8_t parameter1,
                            uint32_t length) const {
    std::memset(block, 0, kControlBlockLength);
    block[0] = opcode;
    block[1] = static_cast<uint8_t>(m_linkId >> 8);
    block[2] = static_cast<uint8_t>(m_linkId);
    block[3] = parameter0;
    block[4] = parameter1;
    PutBe24(block + 8, length);
}

// ---- Log ----

bool CLumarcScanFunc::CheckFolder() const {
    struct stat info;
    return stat(m_logFolder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CLumarcScanFunc::CreateFolder() const { return safefile::MakeFolder(m_logFolder); }

std::string CLumarcScanFunc::GetSystemTime() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char line[64];
    std::snprintf(line, sizeof line, "[Time:%04d/%02d/%02d %02d:%02d:%02d]\n", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return line;
}

// An error here only drops the entry, so logging cannot fail a command. With mode 0 the disk is
// not touched.
void CLumarcScanFunc::WriteLogFile(const std::string& text) {
    if (m_logMode == 0) return;
    if (!CheckFolder() && !CreateFolder()) return;
    safefile::FileDescriptor log = safefile::OpenLogFile(m_logFolder + "/NV-7106.log");
    if (!log.valid()) return;
    if (m_logMode & 4) {
        const std::string time = GetSystemTime();
        safefile::WriteAll(log.get(), time.data(), time.size());
    }
    safefile::WriteAll(log.get(), text.data(), text.size());
}

void CLumarcScanFunc::Log(const char* text) { WriteLogFile(std::string(text) + "\n"); }

// Status 8 replaces whatever a sense had set before; the step number in the log tells which phase
// broke off.
int CLumarcScanFunc::Fail(int step) {
    m_status = 8;
    char text[40];
    std::snprintf(text, sizeof text, "DoIo return FALSE %d", step);
    Log(text);
    return 0;
}

// ---- Exchanges ----

int CLumarcScanFunc::DoIo(uint8_t* block, uint8_t* buffer, std::size_t readLength, std::size_t writeLength) {
    // Order on the wire: control block, data out, data in, status. A phase that fails ends the
    // exchange, and the later ones are not tried.
    if ((readLength || writeLength) && !buffer) return Fail(11);
    if (!m_transport.SendControlMsg(block, kControlBlockLength)) return Fail(2);
    if (writeLength && !m_transport.RawWriteData(buffer, static_cast<unsigned>(writeLength))) return Fail(3);
    if (readLength) {
        unsigned count = 0;
        if (!m_transport.RawReadData(buffer, static_cast<unsigned>(readLength), &count)) return Fail(4);
        // Item replies (not the inquiry or the sense) lead with the link id.
        const uint32_t parameter = Be16(block + 3);
        const bool linked = parameter != 0 && parameter != 154 && parameter != 155;
        if (linked && (readLength < 2 || Be16(buffer) != m_linkId)) return Fail(5);
    }
    // Three bytes: the link id, then 0 for good or 2 for a check condition; other values fail.
    uint8_t status[3] = {};
    unsigned count = 0;
    if (!m_transport.RawReadData(status, sizeof status, &count)) return Fail(7);
    if (Be16(status) != m_linkId) return Fail(8);
    if (status[2] == 0) return 1;
    if (status[2] != 2) return Fail(9);
    // CHECK CONDITION: the sense tells what happened; the command itself went.
    if (block[0] == kOpSense || m_inSense) return 1;
    // A sense that came through makes the command a success, with the outcome left in m_status,
    // and callers go on with the data they read. Exchanges made while a sense is handled return
    // before this, which prevents endless recursion.
    return RequestSense() == 1 ? 1 : Fail(10);
}

int CLumarcScanFunc::ReadData(uint8_t* buffer, uint16_t item, std::size_t length) {
    uint8_t block[kControlBlockLength];
    // This record tells its own length: a 5-byte read gives it in byte 3, and the second read asks
    // for exactly that. A record larger than the buffer is refused, and one below 2 bytes could
    // not hold the link id. A shorter one leaves the end of the buffer as it was, so callers zero
    // it first.
    if (item == kMaintenanceItem) {
        uint8_t head[5] = {};
        Block(block, kOpRead, static_cast<uint8_t>(item >> 8), static_cast<uint8_t>(item), sizeof head);
        if (!DoIo(block, head, sizeof head, 0)) {
            Log("ReadData return FALSE 1");
            return 0;
        }
        const std::size_t recordLength = head[3];
        if (recordLength > length || recordLength < 2) {
            Log("ReadData return FALSE 3");
            return 0;
        }
        length = recordLength;
    }
    Block(block, kOpRead, static_cast<uint8_t>(item >> 8), static_cast<uint8_t>(item), static_cast<uint32_t>(length));
    if (!DoIo(block, buffer, length, 0)) {
        Log("ReadData return FALSE 2");
        return 0;
    }
    return 1;
}

// The payload is the link id, 0x01, the count and the values, so six values make 10 bytes. The
// count has one byte, which limits a call to 255 values.
int CLumarcScanFunc::Send(uint8_t code, const uint8_t* values, std::size_t count) {
    std::vector<uint8_t> payload = {static_cast<uint8_t>(m_linkId >> 8), static_cast<uint8_t>(m_linkId), 0x01,
                                    static_cast<uint8_t>(count)};
    payload.insert(payload.end(), values, values + count);
    uint8_t block[kControlBlockLength];
    Block(block, kOpSend, code == kSendErrorCode ? 0xFF : 0x01, code, static_cast<uint32_t>(payload.size()));
    return DoIo(block, payload.data(), 0, payload.size());
}

// Takes the year since 2000 and two further values, and sends 16-bit numbers with the year last:
// 25, 3, 14 goes out as 00 03 00 0E 07 E9, since 2025 is 0x07E9.
int CLumarcScanFunc::SendFirstReadDate(const uint8_t* date) {
    const uint32_t year = 2000u + date[0];
    const uint8_t values[6] = {0, date[1], 0, date[2], static_cast<uint8_t>(year >> 8), static_cast<uint8_t>(year)};
    return Send(kSendFirstReadDate, values, sizeof values);
}

int CLumarcScanFunc::SendReserved(uint8_t code) {
    if (code != kSendReserved129 && code != kSendReserved139 && code != kSendReserved149 &&
        code != kSendReserved150)
        return 0;
    static const uint8_t kZeroValues[kReservedSendValues] = {};
    return Send(code, kZeroValues, sizeof kZeroValues);
}

// m_errorArea changes only after a good read, so a failure leaves its earlier contents.
int CLumarcScanFunc::ReadErrorCodeArea() {
    uint8_t item[kErrorCodeAreaSize] = {};
    if (!ReadData(item, kErrorCodeItem, sizeof item)) return 0;
    m_errorArea.fill(0);
    std::memcpy(m_errorArea.data(), item + 4, 12);
    return 1;
}

int CLumarcScanFunc::RequestSense() {
    // m_inSense stays set through the nested ReadErrorCodeArea and Send, so a check condition in
    // them does not ask for another sense. The guard restores the value found on entry on each
    // return path.
    const bool outer = !m_inSense;
    m_inSense = true;
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{m_inSense, !outer};

    uint8_t block[kControlBlockLength];
    Block(block, kOpSense, 0, 0, kSenseReplyLength);
    uint8_t sense[kSenseReplyLength] = {};
    if (!DoIo(block, sense, sizeof sense, 0)) return 0;  // a sense that never came fails the command
    const int key = sense[5] & 0x0F;
    const int form = sense[4] & 0x7F;
    // A sense of another form, or with a key that is not reported, is accepted and leaves m_status
    // alone.
    if ((form != 0x70 && form != 0x7F) || !IsReportedSenseKey(key)) return 1;
    const int previous = m_status;
    m_status = StatusOfCode(Be16(sense + 7));
    // Statuses from 15 up are written to the device's error-code area, but not again while the
    // same status stands. Code 0x6002 gives 16, so "E1" replaces the first two characters and the
    // other bytes go back as read.
    if (m_status >= 15 && m_status != previous) {
        if (!ReadErrorCodeArea()) {
            Log("RequestSense return FALSE 0");
            return 2;
        }
        std::memcpy(m_errorArea.data(), CodeCharacters(m_status), 2);
        if (!Send(kSendErrorCode, m_errorArea.data(), m_errorArea.size())) {
            Log("RequestSense return FALSE 1");
            return 0;
        }
    }
    // Key 11 ends as 5 whatever the code gave, but only after the record above was written from
    // the code.
    if (key == 11) m_status = 5;
    return 1;
}

// ---- INQUIRY ----

int CLumarcScanFunc::ReadInquiryReply(std::vector<uint8_t>* reply) {
    // The 5-byte head gives the full length in bytes 3 and 4, then the whole reply is read from
    // its start. The result is 0 on success, 1 for a length of 256 or more, 2 for a failed
    // transfer or a length below the head's.
    uint8_t block[kControlBlockLength];
    uint8_t head[5] = {};
    Block(block, kOpInquiry, 0, 0, sizeof head);
    if (!DoIo(block, head, sizeof head, 0)) return 2;
    const std::size_t length = Be16(head + 3);
    if (length >= 256) return 1;
    if (length < sizeof head) return 2;
    reply->assign(length, 0);
    Block(block, kOpInquiry, 0, 0, static_cast<uint32_t>(length));
    return DoIo(block, reply->data(), length, 0) ? 0 : 2;
}

int CLumarcScanFunc::CompleteCannedData() {
    std::vector<uint8_t> reply;
    const int read = ReadInquiryReply(&reply);
    if (read != 0) {
        Log(read == 1 ? "Inquiry return STATUS_INVALID 2" : "Inquiry return STATUS_INVALID 3");
        return 2;
    }
    const std::size_t length = reply.size();
    // The pointers must lie inside what was read; a field they miss keeps its canned value.
    const std::size_t nameAt = length >= 12 ? Be16(&reply[10]) : length;
    if (nameAt < length) {
        const std::size_t room = std::min(kModelNameMax, length - nameAt);
        const uint8_t* name = &reply[nameAt];
        const std::size_t nameLength = std::find(name, name + room, 0) - name;
        std::memcpy(&m_inquiry[16], name, nameLength);
    }
    const std::size_t revisionAt = length >= 14 ? Be16(&reply[12]) : length;
    // All 4 bytes must fit: in a 40-byte reply offset 36 is taken and 37 is not.
    if (revisionAt + 4 <= length) std::memcpy(&m_inquiry[32], &reply[revisionAt], 4);
    if (length >= 30) {
        // The two 24-bit values change their order on the way and are doubled, 0x001234 becoming
        // 0x002468; a carry out of 24 bits is cut off.
        PutBe24(&m_vpd[21], (Be24(&reply[27]) * 2) & 0xFFFFFF);
        PutBe24(&m_vpd[25], (Be24(&reply[24]) * 2) & 0xFFFFFF);
    }
    if (length >= 112 && reply[109] == 1 && reply[110] == 1 && reply[111] == 1) m_vpd[104] |= 0x02;
    // Set last, so a failed attempt is repeated at the next INQUIRY, while after a good one the
    // canned copies answer without a transfer.
    m_inquired = true;
    return 0;
}

// Serves the standard data and vital product page F0. The buffer is zeroed first, so a request
// longer than the canned data ends in zeros.
int CLumarcScanFunc::Inquiry(const unsigned char* cdb, unsigned char* buffer, unsigned length) {
    std::memset(buffer, 0, length);
    m_transport.SetTimeOut(kShortTimeOutMs);
    const bool standard = cdb[1] == 0;
    if (!standard && !(cdb[1] == 1 && cdb[2] == 0xF0)) {
        Log("Inquiry return FALSE 3");
        return 0;
    }
    if (!m_inquired && CompleteCannedData() != 0) {
        Log(standard ? "Inquiry return FALSE 1" : "Inquiry return FALSE 2");
        return 0;
    }
    if (standard) {
        std::memcpy(buffer, m_inquiry.data(), std::min<std::size_t>(length, m_inquiry.size()));
    } else {
        std::memcpy(buffer, m_vpd.data(), std::min<std::size_t>(length, kCannedVpdServed));
    }
    return 1;
}

// ---- Emulations ----

int CLumarcScanFunc::GetFirmVersion(uint8_t* buffer, std::size_t length) {
    // Here 0 means success and 2 failure, unlike the commands with their 1 and 0. The revision
    // comes from the patched INQUIRY data when there is any, else from a fresh reply; 0xFF fills
    // the rest.
    if (!buffer || length < 4) {
        m_status = 11;
        Log("GetFirmVersion return STATUS_INVALID 1");
        return 2;
    }
    uint8_t revision[4];
    if (m_inquired) {
        std::memcpy(revision, &m_inquiry[32], 4);
    } else {
        std::vector<uint8_t> reply;
        const int read = ReadInquiryReply(&reply);
        if (read == 1) Log("GetFirmVersion return STATUS_INVALID 3");
        if (read != 0) return 2;
        const std::size_t revisionAt = reply.size() >= 14 ? Be16(&reply[12]) : reply.size();
        if (revisionAt + 4 > reply.size()) return 2;
        std::memcpy(revision, &reply[revisionAt], 4);
    }
    std::memcpy(buffer, revision, 4);
    std::memset(buffer + 4, 0xFF, length - 4);
    return 0;
}

int CLumarcScanFunc::GetEEPROMData(uint8_t* buffer, std::size_t size) {
    if (!buffer || size == 0 || size > kEmulatedImageSize) {
        Log("GetEEPROMData return STATUS_INVALID 1");
        return 2;
    }
    uint8_t record[kMaintenanceRecordSize] = {};
    if (!ReadData(record, kMaintenanceItem, sizeof record)) {
        Log("GetEEPROMData return STATUS_INVALID 3");
        return 2;
    }
    if (!ReadErrorCodeArea()) {
        Log("GetEEPROMData return STATUS_INVALID 4");
        return 2;
    }
    const EmulatedImage image = BuildControlImage(record, m_errorArea.data());
    std::memcpy(buffer, image.data(), size);
    return 0;
}

// `data` is the stretch of the emulated image that starts at `offset`. Each image byte known here
// becomes a command of its own, and the others are ignored. The commands go out one by one, so a
// failure leaves earlier settings changed.
int CLumarcScanFunc::SetEEPROMData(uint8_t* data, std::size_t count, std::size_t offset) {
    auto failed = [this](int status, const char* text) {
        m_status = status;
        Log(text);
        return 2;
    };
    if (!data || count == 0) return failed(10, "SetEEPROMData return STATUS_INVALID 1");
    if (count < 62) return 0;
    // Both lambdas take image positions: with offset 60, position 64 is data[4]. `at` does no
    // check, so `covers` must come first.
    auto covers = [&](std::size_t at) { return at >= offset && at < offset + count; };
    auto at = [&](std::size_t index) -> uint8_t& { return data[index - offset]; };
    auto sendMinutes = [this](uint8_t code, uint32_t minutes) {
        const uint8_t values[2] = {static_cast<uint8_t>(minutes >> 8), static_cast<uint8_t>(minutes)};
        return Send(code, values, sizeof values);
    };
    if (covers(64)) {
        const uint8_t sleep = at(64);
        uint32_t minutes = sleep;
        // With the top bit set the other bits count steps of 5 minutes, so 0x86 means 30; without
        // it the byte is plain minutes. 0xE0 gives 480 and passes, 0xE1 gives 485 and is refused.
        if (sleep & 0x80) {
            minutes = (sleep & 0x7Fu) * 5;
            at(64) = sleep & 0x7F;
        }
        if (minutes == 0) minutes = 15;
        if (minutes >= kLongestTimer) return failed(6, "SetEEPROMData return STATUS_INVALID 2");
        if (!sendMinutes(kSendSleep, minutes)) return failed(10, "SetEEPROMData return STATUS_INVALID 3");
    }
    if (covers(280)) {
        const uint8_t powerOff = at(280);
        // Steps of 15 minutes: 32 gives 480, the longest allowed, and 33 is refused. 126 stands
        // for 1 minute and a set top bit for 0.
        uint32_t minutes = powerOff * 15u;
        if (powerOff == 126) minutes = 1;
        else if (powerOff & 0x80) minutes = 0;
        if (minutes >= kLongestTimer) return failed(6, "SetEEPROMData return STATUS_INVALID 4");
        if (!sendMinutes(kSendPowerOff, minutes)) return failed(10, "SetEEPROMData return STATUS_INVALID 5");
    }
    uint8_t record[kMaintenanceRecordSize] = {};
    ReadData(record, kMaintenanceItem, sizeof record);
    const ControlRecord counters = ReadControlRecord(record);
    const uint8_t zeros[4] = {};
    // The counter is cleared only if the write sets both bytes to zero and the count in the record
    // has reached 500; at 499 nothing is sent, and that is no error.
    if (covers(60) && covers(61) && at(60) == 0 && at(61) == 0 && counters.counterC4 >= 500 &&
        !Send(kSendClearC4, zeros, sizeof zeros)) {
        return failed(10, "SetEEPROMData return STATUS_INVALID 6");
    }
    if (covers(124) && covers(125) && at(124) == 0 && at(125) == 0 && counters.counterC3 >= 500 &&
        !Send(kSendClearC3, zeros, sizeof zeros)) {
        return failed(10, "SetEEPROMData return STATUS_INVALID 7");
    }
    if (!covers(352)) return 0;
    // The area is sent back as a whole, so it is read first and only byte 2 is changed.
    if (!ReadErrorCodeArea()) return failed(10, "SetEEPROMData return STATUS_INVALID 7");
    m_errorArea[2] = at(352);
    if (!Send(kSendErrorCode, m_errorArea.data(), m_errorArea.size())) {
        return failed(10, "SetEEPROMData return STATUS_INVALID 7");
    }
    return 0;
}

// ---- Diagnostics ----

int CLumarcScanFunc::SendDiagnostic(const unsigned char* frame, std::size_t length) {
    m_savedFrame.clear();
    m_hasSavedFrame = false;
    m_transport.SetTimeOut(kShortTimeOutMs);
    if (length >= kNameLength && IsEepromWriteFrame(frame)) {
        // Dropped before the write is tried, as even a failed one may have changed some settings.
        m_imageValid = false;
        m_firmwareValid = false;
        // A copy, since SetEEPROMData may clear a bit in its data and `frame` is const.
        std::vector<uint8_t> copy(frame, frame + length);
        EepromWrite write;
        if (!DecodeEepromWrite(copy.data(), copy.size(), &write)) return 0;
        return SetEEPROMData(write.data, write.count, write.offset) == 0 ? 1 : 0;
    }
    if (length >= kNameLength && FrameNameIs(frame, "FIRST READ DATE ")) {
        uint8_t date[3] = {};
        for (std::size_t i = 0; i < sizeof date && 17 + i < length; ++i) date[i] = frame[17 + i];
        if (m_imageValid) {
            // Two nonzero bytes mean that a date is stored already; it is kept, and the command
            // succeeds without sending. Without a valid image the record is read for the same
            // test.
            if (m_image[97] != 0 && m_image[98] != 0) return 1;
        } else {
            uint8_t record[kMaintenanceRecordSize] = {};
            if (!ReadData(record, kMaintenanceItem, sizeof record)) {
                Log("SendDiagnostic return STATUS_INVALID 2");
                return 0;
            }
            if (record[39] != 0 && record[41] != 0) return 1;
        }
        if (!SendFirstReadDate(date)) {
            Log(m_imageValid ? "SendDiagnostic return FALSE 1" : "SendDiagnostic return FALSE 2");
            return 0;
        }
        m_imageValid = false;  // the image's date bytes are stale now
        return 1;
    }
    // Nothing is sent for other frames. Unknown names are taken too, and their receive then gives
    // zeros.
    m_savedFrame.assign(frame, frame + length);
    m_hasSavedFrame = true;
    return 1;
}

int CLumarcScanFunc::ReceiveDiagnosticResult(unsigned char* buffer, std::size_t length) {
    std::memset(buffer, 0, length);
    if (!m_hasSavedFrame) return 1;
    m_transport.SetTimeOut(kShortTimeOutMs);
    // The frame is used up even when the answer fails, so a retry needs a new SendDiagnostic.
    const std::vector<uint8_t> frame = std::move(m_savedFrame);
    m_savedFrame.clear();
    m_hasSavedFrame = false;
    if (frame.size() < kNameLength) return 1;
    if (IsEepromReadFrame(frame.data())) {
        if (!m_imageValid) {
            if (GetEEPROMData(m_image.data(), m_image.size()) != 0) return 0;
            m_imageValid = true;
        }
        std::memcpy(buffer, m_image.data(), std::min(length, m_image.size()));
        return 1;
    }
    if (FrameNameIs(frame.data(), "GET FIRMVERSION ")) {
        if (!m_firmwareValid) {
            if (GetFirmVersion(m_firmware.data(), m_firmware.size()) != 0) return 0;
            m_firmwareValid = true;
        }
        std::memcpy(buffer, m_firmware.data(), std::min(length, m_firmware.size()));
        return 1;
    }
    if (FrameNameIs(frame.data(), "ERROR LOG       ")) {
        if (!ReadErrorCodeArea()) {
            Log("ReceiveDiagnosticResult return FALSE 2");
            return 0;
        }
        uint8_t reply[kErrorLogReplyLength] = {};
        reply[1] = 16;
        reply[9] = m_errorArea[0];
        reply[10] = m_errorArea[1];
        std::memcpy(buffer, reply, std::min(length, sizeof reply));
        return 1;
    }
    return 1;
}

// ---- Commands ----

int CLumarcScanFunc::CommandExec(const unsigned char* cdb, unsigned char* buffer, unsigned length) {
    if (!cdb) return 0;
    auto framed = [this](const char* name, auto body) {
        WriteLogFile(std::string("-In ") + name + "-\n");
        const int result = body();
        WriteLogFile(std::string("-Out ") + name + "-\n");
        return result;
    };
    // Answered before the buffer check because it carries no data; it succeeds without asking the
    // device.
    if (cdb[0] == 0x00) return framed("TestUnitReady", [] { return 1; });
    // The handlers below use the buffer without a null check of their own.
    if (!buffer) return 0;
    switch (cdb[0]) {
        case 0x1C:
            return framed("ReceiveDiagnosticResult", [&] { return ReceiveDiagnosticResult(buffer, length); });
        case 0x1D:
            return framed("SendDiagnostic", [&] { return SendDiagnostic(buffer, length); });
        case 0x12:
            return framed("Inquiry", [&] { return Inquiry(cdb, buffer, length); });
        default:
            return 0;
    }
}

}  // namespace wendlwatch
