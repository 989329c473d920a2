// Operation-panel settings, multifeed patterns, life-time and error logs, the
// tone table and the long-timer mode page.
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "device_name_rules.h"
#include "diagnostic_frames.h"
#include "export_guard.h"
#include "export_skeleton.h"
#include "wendlwatch_exports.h"

using wendlwatch::CKorbExpScannerCtrl;
using wendlwatch::CWendlWatchApp;
using wendlwatch::ExchangeFrame;
using wendlwatch::Frame;
using wendlwatch::Guarded;
using wendlwatch::NameFrame;
using wendlwatch::OnDevice;
using wendlwatch::Outcome;
using wendlwatch::PassThroughFrame;

namespace {

// Reads and writes panel settings, patterns, logs and the tone table by exchanging named
// diagnostic frames, and the timer mode page by raw CDBs. The frame reads run inside OnDevice,
// where a length query tells how much a following data read may ask for. The settings and pattern
// writes pass PrepareWrite, which opens the device into an OpenDevice that closes it when the
// export returns; they give their own result codes. The CGA exports send the same inner frames
// wrapped by PassThroughFrame, with 0x20 for the length, 0x21 for the data and 0x22 for a write.
constexpr unsigned kLengthBytes = 4;
constexpr unsigned kMaxBlockData = 512;
// Equal to the largest block, 512 data bytes, together with its 4 length bytes.
constexpr unsigned kMaxRawData = 516;
constexpr unsigned kMaxErrorEntries = 4095;  // 16 bytes each in a 16-bit length
constexpr unsigned kToneTableSize = 4096;
constexpr unsigned kMaxOneByteLength = 255;
constexpr unsigned char kRefused = 0x80;

const char kPanelLength[] = "GET TVP SET LEN ";
const char kPanelData[] = "GET TVP SET DAT ";
const char kPanelWrite[] = "PUT TVP SET DAT ";
const char kPatternLength[] = "GET QZRT PTN LEN";
const char kPatternData[] = "GET QZRT PTN DAT";
const char kPatternWrite[] = "PUT QZRT PTN DAT";

// The named device held open for one export, closed on every way out.
class OpenDevice {
public:
    // Starts without a device, so that PrepareWrite can check the arguments before it opens one.
    OpenDevice() = default;
    explicit OpenDevice(const char* name) { Open(name); }
    ~OpenDevice() {
        // A failed open leaves m_open false, so nothing is closed that this object did not open.
        if (m_open) wendlwc_Close();
    }
    // A copy would close the device a second time, possibly after another open had taken its
    // place.
    OpenDevice(const OpenDevice&) = delete;
    OpenDevice& operator=(const OpenDevice&) = delete;
    bool Open(const char* name) {
        m_open = wendlwc_Open(name) != 0;
        return m_open;
    }
    explicit operator bool() const { return m_open; }

private:
    bool m_open = false;
};

// High byte first: the bytes 0x01 0x2C give 300.
unsigned Be16(const unsigned char* p) { return static_cast<unsigned>(p[0]) << 8 | p[1]; }

// Reads a block behind its 4 length bytes: the work buffer of `size` gets the
// length bytes and then the announced data. An announced length that does not
// fit the caller's size is refused before anything is read.
Outcome ReadAnnounced(CKorbExpScannerCtrl& c, Frame frame, const unsigned char* lengthBytes, unsigned char* buffer,
                      unsigned short size, Outcome transferFailed) {
    // Only the first two of the four length bytes carry the count.
    const unsigned announced = Be16(lengthBytes);
    // Callers must have checked that size is at least 4, because the unsigned subtraction would
    // otherwise wrap to a huge limit. With a size of 100, 96 announced bytes pass and 97 are
    // refused, with the command error whatever transferFailed says.
    if (announced > size - kLengthBytes) return Outcome::kCommandFailed;
    std::vector<unsigned char> work;
    if (!wendlwatch::MakeWorkBuffer(&work, size)) return Outcome::kNoMemory;
    std::memcpy(work.data(), lengthBytes, kLengthBytes);
    if (!ExchangeFrame(c, frame, work.data() + kLengthBytes, static_cast<unsigned short>(announced))) {
        return transferFailed;
    }
    // The full size is copied and not just the announced part, so the caller's bytes behind the
    // data become zeros. Nothing is copied when the exchange failed.
    std::memcpy(buffer, work.data(), size);
    return Outcome::kDone;
}

// The 4 length bytes of a length query, or false.
bool ReadLength(CKorbExpScannerCtrl& c, Frame frame, unsigned char* lengthBytes) {
    return ExchangeFrame(c, frame, lengthBytes, kLengthBytes);
}

// How many bytes a panel write answers: 4 when the vital product data says
// so (bit 0 of byte 115), else 2. The device is open.
unsigned short PanelReplyLength(const char* name) {
    unsigned char vpd[368] = {};
    constexpr unsigned short kFirstRead = 112;
    // The last argument says that the device is already open. Without it the inquiry would reopen
    // and then close the device, and the panel write that follows would have none. These 112 bytes
    // end at index 111, which tells how many more there are.
    if (!wendlwc_InquiryVPD(name, vpd, kFirstRead, 1) || vpd[111] == 0) return 2;
    // One CDB length byte: a longer second read cannot be asked for.
    if (vpd[111] > kMaxOneByteLength - kFirstRead) return 2;
    // Reads again from the start with the longer length. A count of 4 gives 116 bytes, just enough
    // to reach byte 115; with a smaller count byte 115 is not asked for and keeps its initial
    // zero, so the answer is 2.
    if (!wendlwc_InquiryVPD(name, vpd, static_cast<unsigned short>(vpd[111] + kFirstRead), 1)) return 2;
    return (vpd[115] & 1) ? 4 : 2;
}

// Sends a panel write and reads its reply: 1 accepted, -2 refused, 0 when
// the exchange failed.
int PanelWrite(CKorbExpScannerCtrl& c, Frame frame, unsigned short replyLength) {
    // Four bytes cover both lengths that PanelReplyLength can return.
    unsigned char reply[4] = {};
    if (!ExchangeFrame(c, frame, reply, replyLength)) return 0;
    return reply[0] == kRefused ? -2 : 1;
}

// The length-query exports: 4 bytes copied out.
int LengthExport(CWendlWatchApp& app, const char* name, unsigned char* out, const wendlwatch::Skeleton& skeleton,
                 bool readyMatters, const std::function<Frame()>& frame) {
    return OnDevice(app, name, out != nullptr, skeleton, [&](CKorbExpScannerCtrl& c) {
        // The ready command is sent in either case, and readyMatters only decides whether its
        // answer stops the export. Swapping the operands would skip the command when readyMatters
        // is false.
        if (!c.TestUnitReady() && readyMatters) return Outcome::kQuiet;
        unsigned char lengthBytes[kLengthBytes];
        // Read into a local array, so out is written only after a successful exchange. A failure
        // returns 0 without setting an error word.
        if (!ReadLength(c, frame(), lengthBytes)) return Outcome::kQuiet;
        std::memcpy(out, lengthBytes, kLengthBytes);
        return Outcome::kDone;
    });
}

// The data exports given the 4 length bytes by the caller.
int DataExport(CWendlWatchApp& app, const char* name, unsigned char* buffer, const unsigned char* lengthBytes,
               unsigned short size, Outcome notReady, const std::function<Frame()>& frame) {
    // The minimum size of 4 is what ReadAnnounced relies on for its subtraction.
    const bool ok = buffer && lengthBytes && size >= kLengthBytes;
    return OnDevice(app, name, ok, wendlwatch::kPlainSkeleton, [&](CKorbExpScannerCtrl& c) {
        // The caller chooses how an unready unit is reported: as a command failure with error word
        // 8, or quietly with the word left alone.
        if (!c.TestUnitReady()) return notReady;
        return ReadAnnounced(c, frame(), lengthBytes, buffer, size, Outcome::kCommandFailed);
    });
}

// The exports that ask for the length first and then read that much.
int LengthThenData(CWendlWatchApp& app, const char* name, unsigned char* buffer, unsigned short size,
                   const wendlwatch::Skeleton& skeleton, Outcome transferFailed, const std::function<Frame()>& length,
                   const std::function<Frame(const unsigned char*)>& data) {
    return OnDevice(app, name, buffer && size >= kLengthBytes, skeleton, [&](CKorbExpScannerCtrl& c) {
        if (!c.TestUnitReady()) return Outcome::kQuiet;
        unsigned char lengthBytes[kLengthBytes] = {};
        // The same outcome is used for a failed length query and a failed data exchange, so the
        // caller sees one kind of transfer failure.
        if (!ReadLength(c, length(), lengthBytes)) return transferFailed;
        // Just the two count bytes are kept. A reply of 00 40 followed by two other bytes is sent
        // back as 00 40 00 00, asks for 64 bytes and also heads the caller's buffer in that form.
        const unsigned char asked[kLengthBytes] = {lengthBytes[0], lengthBytes[1], 0, 0};
        return ReadAnnounced(c, data(asked), asked, buffer, size, transferFailed);
    });
}

Frame WithLengthBytes(const char* name, const unsigned char* lengthBytes) {
    return NameFrame(name, lengthBytes, kLengthBytes);
}

// The raw-data writes: 1 to 516 bytes behind the write name, a 3-byte reply.
// The results a write export gives when it cannot go ahead.
struct WriteFailures {
    // Covers null pointers and a zero length; a length outside the permitted range gives -2
    // whatever is set here.
    int badArguments;
    int openFailed;
    int notReady;
};

// The start every write export takes: error word cleared, arguments and
// length checked (a block by its length field, at most 512 data bytes; raw
// data 1 to 516 bytes), the device opened and asked whether it is ready.
// The export's result when one of these fails; nothing when the write may go.
std::optional<int> PrepareWrite(CWendlWatchApp& app, const char* name, const unsigned char* data,
                                unsigned short length, bool block, const WriteFailures& failures, OpenDevice* device) {
    app.m_iErrorWord = WENDLWC_ERR_NONE;
    if (!name || !data || length == 0) {
        app.m_iErrorWord = WENDLWC_ERR_ARGUMENT;
        return failures.badArguments;
    }
    // A single byte cannot hold the length field, so the count is taken as 0 and the block check
    // then fails on the 4 length bytes.
    const unsigned dataLength = length >= 2 ? Be16(data) : 0;
    // A block may be shorter than the buffer but not longer: a field of 16 needs a length of at
    // least 20, so 19 is refused. Raw data is judged by its length alone, and its first bytes are
    // not interpreted.
    const bool fits = block ? dataLength <= kMaxBlockData && dataLength + kLengthBytes <= length : length <= kMaxRawData;
    // Returned before the device is opened and without setting an error word.
    if (!fits) return -2;
    if (!device->Open(name)) {
        app.m_iErrorWord = WENDLWC_ERR_OPEN;
        return failures.openFailed;
    }
    // The device is open by now. It belongs to the caller's OpenDevice, which closes it when the
    // caller returns this failure and otherwise keeps it open for the write.
    if (!app.m_controller.TestUnitReady()) return failures.notReady;
    return std::nullopt;
}

// Needs a block that has passed PrepareWrite's block check. The size comes from the length field,
// so a field of 16 sends 20 bytes even when the caller's buffer holds more.
unsigned short BlockSize(const unsigned char* block) { return static_cast<unsigned short>(Be16(block) + kLengthBytes); }

// The raw-data writes with a 3-byte reply: directly (the pattern; 1 when
// both transfers went, else -2) or through the pass-through (the panel; -2
// when refused, 0 when a transfer failed).
int RawDataWrite(CWendlWatchApp& app, const char* name, const unsigned char* data, unsigned short length,
                 bool passThrough, const char* writeName) {
    OpenDevice device;
    if (auto failed = PrepareWrite(app, name, data, length, false, {0, 0, 0}, &device)) return *failed;
    // Takes the data as given for its whole length, without looking at a length field as the block
    // writes do.
    Frame inner = NameFrame(writeName, data, length);
    Frame frame = passThrough ? PassThroughFrame(0x22, inner) : inner;
    unsigned char reply[3] = {};
    if (!ExchangeFrame(app.m_controller, frame, reply, sizeof reply)) return passThrough ? 0 : -2;
    if (!passThrough) return 1;
    return reply[0] == kRefused ? -2 : 1;
}

}  // namespace

extern "C" {

WENDLWC_EXPORT int wendlwc_GetTVPSettingsLength(const char* name, unsigned char* out) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        // The word is not cleared, so a result of 1 also needs it to have been 0 on entry. The
        // unit's ready answer is not taken into account.
        return LengthExport(app, name, out, wendlwatch::kNoResetSkeleton, false, [] { return NameFrame(kPanelLength); });
    });
}

WENDLWC_EXPORT int wendlwc_GetTVPSettingsData(const char* name, unsigned char* buffer, unsigned char* lengthBytes,
                                              unsigned short size) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        // The frame is built by a callback because lengthBytes may be null: it runs only after
        // DataExport has checked the arguments and the unit is ready.
        return DataExport(app, name, buffer, lengthBytes, size, Outcome::kCommandFailed,
                          [&] { return WithLengthBytes(kPanelData, lengthBytes); });
    });
}

WENDLWC_EXPORT int wendlwc_GetTVPSettings(const char* name, unsigned char* buffer, unsigned short size) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        // Transfer failures stay quiet here, but an announced length too large for the buffer
        // still sets error word 8. The CGA variant reports both as 8.
        return LengthThenData(app, name, buffer, size, wendlwatch::kNoResetSkeleton, Outcome::kQuiet,
                              [] { return NameFrame(kPanelLength); },
                              [](const unsigned char* asked) { return WithLengthBytes(kPanelData, asked); });
    });
}

WENDLWC_EXPORT int wendlwc_SetTVPSettings(const char* name, unsigned char* block, unsigned short length) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        OpenDevice device;
        if (auto failed = PrepareWrite(app, name, block, length, true, {0, 0, 0}, &device)) return *failed;
        // Asked before the write is sent, so that no inquiry comes between the write and the
        // reading of its reply.
        const unsigned short replyLength = PanelReplyLength(name);
        return PanelWrite(app.m_controller, NameFrame(kPanelWrite, block, BlockSize(block)), replyLength);
    });
}

WENDLWC_EXPORT int wendlwc_SetTVPSettingsData(const char* name, unsigned char* data, unsigned short length) {
    return Guarded(-1, [&](CWendlWatchApp& app) {
        OpenDevice device;
        if (auto failed = PrepareWrite(app, name, data, length, false, {-1, -1, -1}, &device)) return *failed;
        const unsigned short replyLength = PanelReplyLength(name);
        const int written = PanelWrite(app.m_controller, NameFrame(kPanelWrite, data, length), replyLength);
        // Translates PanelWrite's results for this export: 0 (exchange failed) becomes -1, -2
        // (refused) stays, and 1 (accepted) becomes 0. Success is therefore 0 here, while
        // wendlwc_SetTVPSettings returns 1.
        if (written == 0) return -1;
        return written == -2 ? -2 : 0;
    });
}

WENDLWC_EXPORT int wendlwc_GetTVPSettingsLengthCGA(const char* name, unsigned char* out) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        return LengthExport(app, name, out, wendlwatch::kPlainSkeleton, true,
                            [] { return PassThroughFrame(0x20, NameFrame(kPanelLength)); });
    });
}

WENDLWC_EXPORT int wendlwc_GetTVPSettingsDataCGA(const char* name, unsigned char* buffer, unsigned char* lengthBytes,
                                                 unsigned short size) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        return DataExport(app, name, buffer, lengthBytes, size, Outcome::kQuiet,
                          [&] { return PassThroughFrame(0x21, WithLengthBytes(kPanelData, lengthBytes)); });
    });
}

WENDLWC_EXPORT int wendlwc_GetTVPSettingsCGA(const char* name, unsigned char* buffer, unsigned short size) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        return LengthThenData(
            app, name, buffer, size, wendlwatch::kPlainSkeleton, Outcome::kCommandFailed,
            [] { return PassThroughFrame(0x20, NameFrame(kPanelLength)); },
            [](const unsigned char* asked) { return PassThroughFrame(0x21, WithLengthBytes(kPanelData, asked)); });
    });
}

WENDLWC_EXPORT int wendlwc_SetTVPSettingsCGA(const char* name, unsigned char* block, unsigned short length) {
    return Guarded(-1, [&](CWendlWatchApp& app) {
        OpenDevice device;
        if (auto failed = PrepareWrite(app, name, block, length, true, {-1, -1, -1}, &device)) return *failed;
        Frame frame = PassThroughFrame(0x22, NameFrame(kPanelWrite, block, BlockSize(block)));
        unsigned char reply[3];
        return ExchangeFrame(app.m_controller, frame, reply, sizeof reply) ? 1 : -1;
    });
}

WENDLWC_EXPORT int wendlwc_SetTVPSettingsDataCGA(const char* name, unsigned char* data, unsigned short length) {
    return Guarded(-1, [&](CWendlWatchApp& app) { return RawDataWrite(app, name, data, length, true, kPanelWrite); });
}

WENDLWC_EXPORT int wendlwc_GetQZRTPatternLength(const char* name, unsigned char* out) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        return LengthExport(app, name, out, wendlwatch::kPlainSkeleton, true, [] { return NameFrame(kPatternLength); });
    });
}

WENDLWC_EXPORT int wendlwc_GetQZRTPatternData(const char* name, unsigned char* buffer, unsigned char* lengthBytes,
                                              unsigned short size) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        return DataExport(app, name, buffer, lengthBytes, size, Outcome::kQuiet,
                          [&] { return WithLengthBytes(kPatternData, lengthBytes); });
    });
}

WENDLWC_EXPORT int wendlwc_SetQZRTPatternData(const char* name, unsigned char* data, unsigned short length) {
    return Guarded(-1, [&](CWendlWatchApp& app) { return RawDataWrite(app, name, data, length, false, kPatternWrite); });
}

WENDLWC_EXPORT int wendlwc_GetLifeTimeLogSize(const char* name, unsigned char* out) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        return OnDevice(app, name, out != nullptr, wendlwatch::kNoResetSkeleton, [&](CKorbExpScannerCtrl& c) {
            if (!c.TestUnitReady()) return Outcome::kQuiet;
            Frame frame = NameFrame("LIFE TIME LOG   ", {0x01});
            // The reply is 2 bytes, which out must have room for.
            return ExchangeFrame(c, frame, out, 2) ? Outcome::kDone : Outcome::kQuiet;
        });
    });
}

WENDLWC_EXPORT int wendlwc_GetLifeTimeLogData(const char* name, unsigned char* buffer, unsigned short length) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        return OnDevice(app, name, buffer && length > 0, wendlwatch::kNoResetSkeleton, [&](CKorbExpScannerCtrl& c) {
            if (!c.TestUnitReady()) return Outcome::kQuiet;
            // The length is sent high byte first, so 300 goes as 0x01 0x2C, and the same number of
            // bytes is then read.
            Frame frame = NameFrame("LIFE TIME LOG   ", {0x80, static_cast<uint8_t>(length >> 8),
                                                         static_cast<uint8_t>(length)});
            // Reading straight into the caller's buffer is possible because ExchangeFrame does not
            // write the reply when it fails.
            return ExchangeFrame(c, frame, buffer, length) ? Outcome::kDone : Outcome::kQuiet;
        });
    });
}

WENDLWC_EXPORT int wendlwc_GetErrorCodeLength(const char* name, unsigned char* out) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        return OnDevice(app, name, out != nullptr, wendlwatch::kLookupSkeleton, [&](CKorbExpScannerCtrl& c) {
            // The answer is not used, so the log query goes out even to a unit that reports itself
            // not ready.
            c.TestUnitReady();
            Frame frame = NameFrame("ERROR LOG       ", {0x02});
            return wendlwatch::CommandOutcome(ExchangeFrame(c, frame, out, 2));
        });
    });
}

WENDLWC_EXPORT int wendlwc_GetErrorCodeData(const char* name, unsigned char* buffer, unsigned short count) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        // At 16 bytes an entry, 4095 entries make 65520 bytes, which fits the 16-bit reply length;
        // 4096 would make 65536 and wrap to 0.
        const bool ok = buffer && count > 0 && count <= kMaxErrorEntries;
        return OnDevice(app, name, ok, wendlwatch::kLookupSkeleton, [&](CKorbExpScannerCtrl& c) {
            c.TestUnitReady();
            // The frame carries the number of entries, not of bytes: for 300 entries it holds 0x01
            // 0x2C, while 4800 bytes are read into the buffer.
            Frame frame = NameFrame("ERROR LOG       ", {0x82, 0x00, 0x00, static_cast<uint8_t>(count >> 8),
                                                         static_cast<uint8_t>(count)});
            return wendlwatch::CommandOutcome(ExchangeFrame(c, frame, buffer, static_cast<unsigned short>(count * 16)));
        });
    });
}

WENDLWC_EXPORT int wendlwc_SendLutData(const char* name, unsigned char* table) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        if (!name || !table) {
            app.m_iErrorWord = WENDLWC_ERR_ARGUMENT;
            return 0;
        }
        OpenDevice device(name);
        if (!device) {
            app.m_iErrorWord = WENDLWC_ERR_OPEN;
            return 0;
        }
        CKorbExpScannerCtrl& c = app.m_controller;
        // Returns 0 without setting an error word, as the failed exchange below does.
        if (!c.TestUnitReady()) return 0;
        Frame frame = NameFrame("TPS THROUGH     ", {0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x01, 0x00, 0x00, 0x00});
        // No length is passed in, so the caller's table must hold the full 4096 bytes.
        frame.insert(frame.end(), table, table + kToneTableSize);
        unsigned char reply[8] = {};
        if (!ExchangeFrame(c, frame, reply, sizeof reply)) return 0;
        // Five bytes take in the terminating zero, so a reply that goes on after GOOD does not
        // match and gives -2.
        return std::memcmp(reply, "GOOD", 5) == 0 ? 1 : -2;
    });
}

WENDLWC_EXPORT int wendlwc_ModeSense_LongTimer(const char* name, unsigned char* buffer, unsigned short length) {
    return Guarded(-1, [&](CWendlWatchApp& app) {
        if (!name || !buffer || length == 0 || length > kMaxOneByteLength) {
            // The negative results tell the stages apart: -1 for arguments or an exception, -2 for
            // the open, -3 for a transfer and -4 for a status other than good.
            app.m_iErrorWord = WENDLWC_ERR_ARGUMENT;
            return -1;
        }
        OpenDevice device(name);
        if (!device) {
            app.m_iErrorWord = WENDLWC_ERR_OPEN;
            return -2;
        }
        CKorbExpScannerCtrl& c = app.m_controller;
        // A SCSI MODE SENSE(6) for the current values of page 0x34, with block descriptors
        // disabled by 0x08 and the allocation length in byte 4, hence the limit of 255.
        const unsigned char cdb[6] = {0x1A, 0x08, 0x34, 0x00, static_cast<unsigned char>(length), 0x00};
        // Starts as zeros, and count is not compared with length, so whatever a short transfer
        // leaves unwritten reaches the caller as zeros.
        std::vector<unsigned char> work(length);
        unsigned count = 0;
        unsigned char status = 0xFF;
        c.SetTimeOut(wendlwatch::kShortTimeOutMs);
        // The order is that of the SCSI phases: command, data, status. The first step that fails
        // skips the rest.
        if (!c.RawWriteCommand(cdb, sizeof cdb) || !c.RawReadData(work.data(), length, &count) ||
            !c.RawReadStatus(&status)) {
            return -3;
        }
        // The page is handed on whatever the status says.
        std::memcpy(buffer, work.data(), length);
        return status == wendlwatch::kStatusGood ? 1 : -4;
    });
}

WENDLWC_EXPORT int wendlwc_ModeSelect_LongTimer(const char* name, unsigned char* list, unsigned short length) {
    return Guarded(-1, [&](CWendlWatchApp& app) {
        // Checked before the model test, so bad arguments give -1 for the models that are skipped
        // below as well.
        if (!name || !list || length == 0 || length > kMaxOneByteLength) {
            app.m_iErrorWord = WENDLWC_ERR_ARGUMENT;
            return -1;
        }
        // These models keep their timers elsewhere.
        if (wendlwatch::StartsWithAnyNoCase(name, {"NV-7704", "NV-7706", "NV-7794", "NV-7106"})) return 1;
        const std::vector<unsigned char> copy(list, list + length);
        OpenDevice device(name);
        if (!device) {
            app.m_iErrorWord = WENDLWC_ERR_OPEN;
            return -2;
        }
        CKorbExpScannerCtrl& c = app.m_controller;
        // A SCSI MODE SELECT(6) with the page format bit (0x10) set and the save bit clear; byte 4
        // is the length of the parameter list.
        const unsigned char cdb[6] = {0x15, 0x10, 0x00, 0x00, static_cast<unsigned char>(length), 0x00};
        unsigned char status = 0xFF;
        c.SetTimeOut(wendlwatch::kShortTimeOutMs);
        // The parameter list goes out between command and status, since the unit gives its status
        // only after taking the data.
        if (!c.RawWriteCommand(cdb, sizeof cdb) || !c.RawWriteData(copy.data(), length) || !c.RawReadStatus(&status)) {
            return -3;
        }
        return status == wendlwatch::kStatusGood ? 1 : -4;
    });
}

}  // extern "C"
