// The SCSI-style commands of the tool controller.
#include "korb_scanner_ctrl.h"

#include <algorithm>
#include <cstring>

#include "canned_blocks.h"
#include "dravo_usb_ids.h"

namespace wendlwatch {
namespace {

// Fixed-format SCSI sense data of this length includes the sense key in byte 2 and the additional
// codes in bytes 12 and 13.
constexpr unsigned kSenseLength = 18;
// Largest length that fits a single CDB byte; Low() would turn 256 into 0.
constexpr unsigned kMaxOneByteLength = 255;

uint8_t Low(unsigned value) { return static_cast<uint8_t>(value & 0xFF); }
uint8_t High(unsigned value) { return static_cast<uint8_t>((value >> 8) & 0xFF); }

}  // namespace

// These models take their own route: several commands below hand over to m_param, or return at
// once, before a CDB is built. The choice follows the current device, so selecting another record
// changes the route of the next call.
bool CKorbScannerCtrl::IsParameterModel() const {
    const uint32_t product = GetCurrentActiveDevice()->dwProductId;
    return product == DRAVO_USB_PID_NV7704 || product == DRAVO_USB_PID_NV7706 || product == DRAVO_USB_PID_NV7794;
}

bool CKorbScannerCtrl::IsControlModel() const {
    return GetCurrentActiveDevice()->dwProductId == DRAVO_USB_PID_NV7106;
}

// TEST UNIT READY has no data phase, so the answer rests on the status alone. Control models send
// the same CDB through m_lumarc, the remaining ones through Exchange.
int CKorbScannerCtrl::TestUnitReady() {
    if (IsParameterModel()) return 1;  // nothing to ask a unit of that protocol
    const unsigned char cdb[6] = {0x00, 0, 0, 0, 0, 0};
    if (IsControlModel()) return m_lumarc.CommandExec(cdb, nullptr, 0);
    SetTimeOut(kShortTimeOutMs);
    uint8_t status = 0xFF;
    return Exchange(cdb, sizeof cdb, {}, kShortTimeOutMs, &status) && status == kStatusGood;
}

// Reads into a work buffer and copies only after a good status, so the caller's buffer stays
// untouched whenever 0 is returned. The buffer must have room for length bytes, since the full
// length is copied.
int CKorbScannerCtrl::ReadIntoOnGoodStatus(const unsigned char* cdb, unsigned cdbLength, unsigned char* buffer,
                                           unsigned length) {
    std::vector<unsigned char> work(length);
    SetTimeOut(kShortTimeOutMs);
    uint8_t status = 0xFF;
    if (!Exchange(cdb, cdbLength, {DataPhase::kIn, work.data(), length}, kShortTimeOutMs, &status)) return 0;
    // A CHECK CONDITION carries no data worth handing on.
    if (status != kStatusGood) return 0;
    std::copy(work.begin(), work.end(), buffer);
    return 1;
}

int CKorbScannerCtrl::Inquiry(unsigned char* buffer, unsigned char length) {
    if (!buffer) return 0;
    if (IsParameterModel()) return m_param.Inquiry(buffer, length, GetCurrentDeviceName());
    const unsigned char cdb[6] = {0x12, 0, 0, 0, length, 0};
    if (IsControlModel()) return m_lumarc.CommandExec(cdb, buffer, length);
    return ReadIntoOnGoodStatus(cdb, sizeof cdb, buffer, length);
}

// Answers from canned blocks without any exchange with the device. Kind 0 gives the vital product
// data, any other kind the standard inquiry carrying the current device's name. If length exceeds
// the block, only the block is copied and the rest of the buffer keeps its old content.
int CKorbScannerCtrl::Inquiry(int kind, unsigned char* buffer, unsigned int length) {
    if (!buffer) return 0;
    if (kind == 0) {
        const CannedVpd& vpd = ParameterProtocolVpd();
        std::copy_n(vpd.begin(), std::min<std::size_t>(length, vpd.size()), buffer);
        return 1;
    }
    const CannedInquiry named = InquiryNamedAfter(ParameterProtocolInquiry(), GetCurrentDeviceName());
    std::copy_n(named.begin(), std::min<std::size_t>(length, named.size()), buffer);
    return 1;
}

// Byte 1 set to 0x01 asks for a vital product data page, here 0xE0. The data phase uses the
// caller's buffer directly, so unlike InquiryPage a return of 0 does not promise that the buffer
// is unchanged.
int CKorbScannerCtrl::InquiryEX(unsigned char* buffer, unsigned char length) {
    if (!buffer) return 0;
    const unsigned char cdb[6] = {0x12, 0x01, 0xE0, 0, length, 0};
    SetTimeOut(kShortTimeOutMs);
    uint8_t status = 0xFF;
    return Exchange(cdb, sizeof cdb, {DataPhase::kIn, buffer, length}, kShortTimeOutMs, &status) &&
           status == kStatusGood;
}

int CKorbScannerCtrl::InquiryPage(uint8_t page, unsigned char* buffer, unsigned int length) {
    if (!buffer || length == 0 || length > kMaxOneByteLength) return 0;
    const unsigned char cdb[6] = {0x12, 0x01, page, 0, Low(length), 0};
    return ReadIntoOnGoodStatus(cdb, sizeof cdb, buffer, length);
}

// Returns -1 when the unit is not ready or the exchange or the sense request fails, otherwise the
// sense key, 0 to 15, where 0 means nothing to report.
int CKorbScannerCtrl::SelfDiagnostic() {
    if (!TestUnitReady()) return -1;
    // Bit 0x04 in byte 1 is the self-test bit of SEND DIAGNOSTIC; no parameter list goes with it.
    const unsigned char cdb[6] = {0x1D, 0x04, 0, 0, 0, 0};
    SetTimeOut(kLongTimeOutMs);
    uint8_t status = 0xFF;
    if (!Exchange(cdb, sizeof cdb, {}, kShortTimeOutMs, &status)) return -1;
    unsigned char sense[kSenseLength] = {};
    if (!RequestSense(sense, sizeof sense)) return -1;
    // The upper four bits hold flags, not the key: 0x44 gives 4.
    return sense[2] & 0x0F;
}

// Asks for the full 18 bytes whatever the caller's length, then copies the smaller of the two. A
// null buffer is allowed: the sense data is fetched and dropped, and the result is still 1.
int CKorbScannerCtrl::RequestSense(unsigned char* buffer, unsigned int length) {
    const unsigned char cdb[6] = {0x03, 0, 0, 0, kSenseLength, 0};
    unsigned char sense[kSenseLength] = {};
    if (!ReadIntoOnGoodStatus(cdb, sizeof cdb, sense, kSenseLength)) return 0;
    if (buffer) std::memcpy(buffer, sense, std::min(length, kSenseLength));
    return 1;
}

// The length goes into byte 8 alone while byte 7 stays 0, hence the limit of 255. The page goes
// into byte 2.
int CKorbScannerCtrl::ReadHardwareStatus(uint8_t opcode, uint8_t page, unsigned char* buffer, unsigned length) {
    if (!buffer || length > kMaxOneByteLength) return 0;
    const unsigned char cdb[10] = {opcode, 0, page, 0, 0, 0, 0, 0, Low(length), 0};
    return ReadIntoOnGoodStatus(cdb, sizeof cdb, buffer, length);
}

int CKorbScannerCtrl::GetHardwareStatus(unsigned char* buffer, unsigned int length) {
    return ReadHardwareStatus(0xC2, 0x00, buffer, length);
}

int CKorbScannerCtrl::GetHardwareStatus4(unsigned char* buffer, unsigned int length) {
    return ReadHardwareStatus(0xC5, 0x02, buffer, length);
}

// A null buffer is accepted only with length 0. The length is split over bytes 3 and 4, high byte
// first: 0x0123 becomes 0x01, 0x23.
int CKorbScannerCtrl::SendDiagnostic(unsigned char* buffer, unsigned short length) {
    if (!buffer && length > 0) return 0;
    if (IsParameterModel()) return m_param.SendDiagnostic(buffer, length);
    const unsigned char cdb[6] = {0x1D, 0, 0, High(length), Low(length), 0};
    if (IsControlModel()) return m_lumarc.CommandExec(cdb, buffer, length);
    SetTimeOut(kLongTimeOutMs);
    uint8_t status = 0xFF;
    // A zero length sends the command with an empty data phase instead of a transfer of no bytes.
    const DataPhase phase = length ? DataPhase{DataPhase::kOut, buffer, length} : DataPhase{};
    return Exchange(cdb, sizeof cdb, phase, kShortTimeOutMs, &status) && status == kStatusGood;
}

int CKorbScannerCtrl::ReceiveDiagnosticResult(unsigned char* buffer, unsigned short length) {
    if (!buffer && length > 0) return 0;
    if (IsParameterModel()) return m_param.ReceiveDiagnosticResult(buffer, length);
    const unsigned char cdb[6] = {0x1C, 0, 0, High(length), Low(length), 0};
    if (IsControlModel()) return m_lumarc.CommandExec(cdb, buffer, length);
    SetTimeOut(kShortTimeOutMs);
    uint8_t status = 0xFF;
    const DataPhase phase = length ? DataPhase{DataPhase::kIn, buffer, length} : DataPhase{};
    return Exchange(cdb, sizeof cdb, phase, kShortTimeOutMs, &status) && status == kStatusGood;
}

// The page must supply 8 readable bytes. A return of 0 covers each failure; only the
// held-by-another-host case also sets the error word.
int CKorbScannerCtrl::ModeSelect(const unsigned char* page) {
    if (!page) return 0;
    // 0x0C is the list length, 12 bytes: a 4-byte mode parameter header, left at zero, and the
    // 8-byte page. Bit 0x10 says the page follows the standard page format.
    const unsigned char cdb[6] = {0x15, 0x10, 0, 0, 0x0C, 0};
    unsigned char list[12] = {};
    std::memcpy(list + 4, page, 8);
    SetTimeOut(kLongTimeOutMs);
    uint8_t status = 0xFF;
    if (!Exchange(cdb, sizeof cdb, {DataPhase::kOut, list, sizeof list}, kLongTimeOutMs, &status)) return 0;
    if (status == kStatusGood) return 1;
    // Sense data describes the command just failed, so it is requested before anything else is
    // sent.
    if (status == kStatusCheckCondition) {
        unsigned char sense[kSenseLength] = {};
        // Sense key 3 with 0x33-0x35 in byte 13: another host holds the unit.
        if (RequestSense(sense, sizeof sense) && (sense[2] & 0x0F) == 3 && sense[13] >= 0x33 && sense[13] <= 0x35) {
            m_lastErrorWord = 13;
        }
    }
    return 0;
}

int CKorbScannerCtrl::DeviceRestart() {
    const unsigned char cdb[10] = {0xF2, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
    SetTimeOut(kShortTimeOutMs);
    uint8_t status = 0xFF;
    return Exchange(cdb, sizeof cdb, {}, kShortTimeOutMs, &status) && status == kStatusGood;
}

}  // namespace wendlwatch
