// Status, inquiry and vital product data, firmware version, self diagnostic,
// restart, and diagnostic commands passed through.
#include <cstring>
#include <vector>

#include "device_name_rules.h"
#include "export_guard.h"
#include "export_skeleton.h"
#include "tool_sleep.h"
#include "wendlwatch_exports.h"

using wendlwatch::CKorbExpScannerCtrl;
using wendlwatch::CommandOutcome;
using wendlwatch::CWendlWatchApp;
using wendlwatch::Guarded;
using wendlwatch::OnDevice;
using wendlwatch::Outcome;
using wendlwatch::Skeleton;

namespace {

// Queries a named device and passes diagnostic commands to it, on the one controller and error
// word kept in the app object. Control mostly runs from Guarded, which turns an exception into the
// export's failure value, into OnDevice, which opens the device, runs the lambda given to it and
// closes the device again. The lambda's Outcome decides the error word, and a failed ready check
// gives 0 without setting one. The vital product data reads and the self diagnostic do their own
// opening, to reuse an open handle or return a sense key.
constexpr unsigned kStatusLength = 8;
constexpr unsigned kInquiryLength = 96;
constexpr unsigned kInquiry2Length = 128;
constexpr unsigned kInquiryExLength = 48;
constexpr unsigned kMaxOneByteLength = 255;
constexpr unsigned kRestartSettleMs = 1000;

// Reads the VPD page of the named device, opening and closing it unless the
// caller holds it open. Error words only for bad arguments and open failures.
int InquiryVpdPage(CWendlWatchApp& app, const char* name, uint8_t page, unsigned char* buffer,
                   unsigned short length, int alreadyOpen, bool byModel) {
    // The length must fit the single length byte of the CDB below: 255 goes out as 0xFF, while 256
    // would be cut to 0. The error word is not cleared on entry, so after a success it still holds
    // what an earlier call left.
    if (!name || !buffer || length == 0 || length > kMaxOneByteLength) {
        app.m_iErrorWord = WENDLWC_ERR_ARGUMENT;
        return 0;
    }
    // With alreadyOpen set, the page comes from whatever device the controller holds, and the name
    // only picks the model branch. Opening here regardless would first close the caller's handle,
    // because wendlwc_Open drops a device that is still open.
    if (!alreadyOpen && !wendlwc_Open(name)) {
        app.m_iErrorWord = WENDLWC_ERR_OPEN;
        return 0;
    }
    int result = 0;
    // The two model branches do not use the page argument, so a caller that needs a particular
    // page must pass byModel as false.
    if (byModel && wendlwatch::StartsWithAnyNoCase(name, {"NV-7704", "NV-7706", "NV-7794"})) {
        result = app.m_controller.ParamProtocol().InquiryVPD(buffer, length);
    } else if (byModel && wendlwatch::StartsWithAnyNoCase(name, {"NV-7106"})) {
        // A SCSI INQUIRY with the EVPD bit set: page 0xF0 in byte 2 and the allocation length in
        // byte 4, so a length of 112 goes out as 0x70.
        const unsigned char cdb[6] = {0x12, 0x01, 0xF0, 0x00, static_cast<unsigned char>(length), 0x00};
        result = app.m_controller.ControlModel().CommandExec(cdb, buffer, length);
    } else {
        result = app.m_controller.InquiryPage(page, buffer, length);
    }
    // Closes only what was opened here; a caller that passed alreadyOpen goes on using its handle.
    if (!alreadyOpen) wendlwc_Close();
    return result;
}

// The caller's frame copied to a work buffer and sent; `readyFirst` runs a
// test unit ready before.
Outcome SendFrame(CKorbExpScannerCtrl& c, const unsigned char* frame, unsigned short length, bool readyFirst) {
    // A unit that is not ready ends here with the error word unchanged, before any buffer is
    // allocated or frame sent.
    if (readyFirst && !c.TestUnitReady()) return Outcome::kQuiet;
    std::vector<unsigned char> work;
    if (!wendlwatch::MakeWorkBuffer(&work, length)) return Outcome::kNoMemory;
    std::memcpy(work.data(), frame, length);
    return CommandOutcome(c.SendDiagnostic(work.data(), length));
}

}  // namespace

extern "C" {

// The checks are made here and not left to OnDevice, because the model refusal has to come after
// the list lookup but before the device is opened.
WENDLWC_EXPORT int wendlwc_GetStatus(const char* name, unsigned char* buffer) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        app.m_iErrorWord = WENDLWC_ERR_NONE;
        if (!name || !buffer) {
            app.m_iErrorWord = WENDLWC_ERR_ARGUMENT;
            return 0;
        }
        if (app.m_controller.Find(name) < 0) {
            app.m_iErrorWord = WENDLWC_ERR_NOT_LISTED;
            return 0;
        }
        // These models have no hardware status to read.
        if (wendlwatch::StartsWithAny(name, {"Z9", "NV06", "NV94M", "NV94"})) {
            // Reported as a failed command (8), although the device was neither opened nor sent
            // anything.
            app.m_iErrorWord = WENDLWC_ERR_COMMAND;
            return 0;
        }
        // The word was already cleared and the name looked up above, so the skeleton without reset
        // and lookup is enough; a failed open still gives 4.
        return OnDevice(app, name, true, wendlwatch::kNoResetSkeleton, [&](CKorbExpScannerCtrl& c) {
            // Zeroed before the command, so the caller's old bytes are gone even when the read
            // then fails.
            std::memset(buffer, 0, kStatusLength);
            return CommandOutcome(c.GetHardwareStatus(buffer, kStatusLength));
        });
    });
}

WENDLWC_EXPORT int wendlwc_GetStatus2(const char* name, unsigned char* buffer, unsigned short length) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        const bool ok = buffer && length > 0 && length <= kMaxOneByteLength;
        // Without the lookup flag an unlisted name ends as 4: wendlwc_Open sets 1 first and
        // OnDevice overwrites it. wendlwc_GetStatus4 uses the lookup skeleton and reports 1.
        return OnDevice(app, name, ok, wendlwatch::kPlainSkeleton, [&](CKorbExpScannerCtrl& c) {
            std::memset(buffer, 0, length);
            return CommandOutcome(c.GetHardwareStatus(buffer, length));
        });
    });
}

WENDLWC_EXPORT int wendlwc_GetStatus4(const char* name, unsigned char* buffer) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        return OnDevice(app, name, buffer != nullptr, wendlwatch::kLookupSkeleton, [&](CKorbExpScannerCtrl& c) {
            std::memset(buffer, 0, kStatusLength);
            return CommandOutcome(c.GetHardwareStatus4(buffer, kStatusLength));
        });
    });
}

WENDLWC_EXPORT int wendlwc_Inquiry(const char* name, unsigned char* buffer) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        // No length comes from the caller, so the buffer must have room for 96 bytes;
        // wendlwc_Inquiry2 needs 128 and wendlwc_InquiryEX 48.
        return OnDevice(app, name, buffer != nullptr, wendlwatch::kPlainSkeleton, [&](CKorbExpScannerCtrl& c) {
            return CommandOutcome(c.Inquiry(buffer, static_cast<unsigned char>(kInquiryLength)));
        });
    });
}

WENDLWC_EXPORT int wendlwc_Inquiry2(const char* name, unsigned char* buffer) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        return OnDevice(app, name, buffer != nullptr, wendlwatch::kPlainSkeleton, [&](CKorbExpScannerCtrl& c) {
            return CommandOutcome(c.Inquiry(buffer, static_cast<unsigned char>(kInquiry2Length)));
        });
    });
}

WENDLWC_EXPORT int wendlwc_InquiryEX(const char* name, unsigned char* buffer) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        // Bad arguments return 0 without touching the error word, and a failed open keeps the
        // finer reason from wendlwc_Open, such as 1 for an unlisted name.
        constexpr Skeleton kQuietArguments{false, false, false, true};
        return OnDevice(app, name, buffer != nullptr, kQuietArguments, [&](CKorbExpScannerCtrl& c) {
            return CommandOutcome(c.InquiryEX(buffer, static_cast<unsigned char>(kInquiryExLength)));
        });
    });
}

WENDLWC_EXPORT int wendlwc_InquiryVPD(const char* name, unsigned char* buffer, unsigned short length,
                                      int alreadyOpen) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        return InquiryVpdPage(app, name, 0xF0, buffer, length, alreadyOpen, true);
    });
}

WENDLWC_EXPORT int wendlwc_InquiryVPD2(const char* name, unsigned char page, unsigned char* buffer,
                                       unsigned short length, int alreadyOpen) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        return InquiryVpdPage(app, name, page, buffer, length, alreadyOpen, false);
    });
}

WENDLWC_EXPORT int wendlwc_GetFirmVersion(const char* name, unsigned char* buffer, unsigned short length) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        const bool ok = buffer && length > 0 && length <= wendlwatch::kFirmVersionBufferSize;
        return OnDevice(app, name, ok, wendlwatch::kPlainSkeleton, [&](CKorbExpScannerCtrl& c) {
            // Since the word was cleared on entry, a result of 0 with error word 0 means that the
            // unit was not ready.
            if (!c.TestUnitReady()) return Outcome::kQuiet;
            return CommandOutcome(c.GetFirmVersion(buffer, length));
        });
    });
}

WENDLWC_EXPORT int wendlwc_DoSelfDiagnostic(const char* name) {
    // Failure is -1 here because 0 can be a sense key. A null name is the exception: it returns 0
    // and is told apart by the error word.
    return Guarded(-1, [&](CWendlWatchApp& app) {
        if (!name) {
            app.m_iErrorWord = WENDLWC_ERR_ARGUMENT;
            return 0;
        }
        if (!wendlwc_Open(name)) {
            app.m_iErrorWord = WENDLWC_ERR_OPEN;
            return -1;
        }
        const int senseKey = app.m_controller.SelfDiagnostic();
        wendlwc_Close();
        return senseKey;
    });
}

WENDLWC_EXPORT int wendlwc_DeviceRestart(const char* name) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        return OnDevice(app, name, true, wendlwatch::kLookupSkeleton, [](CKorbExpScannerCtrl& c) {
            // The unit drops off the bus to restart: its answers do not count.
            c.TestUnitReady();
            c.DeviceRestart();
            // The wait runs while the device is still open, as OnDevice closes it only after the
            // lambda returns.
            wendlwatch::SleepMilliseconds(kRestartSettleMs);
            return Outcome::kDone;
        });
    });
}

WENDLWC_EXPORT int wendlwc_PrepareDiagnostic(const char* name) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        // The word is not cleared, so a result of 1 also needs it to have been 0 on entry;
        // wendlwc_CleanupDiagnostic follows the same rule.
        return OnDevice(app, name, true, wendlwatch::kNoResetSkeleton, [](CKorbExpScannerCtrl& c) {
            return c.PrepareDiagnostic() ? Outcome::kDone : Outcome::kQuiet;
        });
    });
}

WENDLWC_EXPORT int wendlwc_CleanupDiagnostic(const char* name) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        return OnDevice(app, name, true, wendlwatch::kNoResetSkeleton, [](CKorbExpScannerCtrl& c) {
            return c.CleanupDiagnostic() ? Outcome::kDone : Outcome::kQuiet;
        });
    });
}

WENDLWC_EXPORT int wendlwc_SendDiagnostic(const char* name, unsigned char* buffer, unsigned short length) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        return OnDevice(app, name, buffer && length > 0, wendlwatch::kPlainSkeleton,
                        [&](CKorbExpScannerCtrl& c) { return SendFrame(c, buffer, length, true); });
    });
}

WENDLWC_EXPORT int wendlwc_ReceiveDiagnosticResult(const char* name, unsigned char* buffer, unsigned short length) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        return OnDevice(app, name, buffer && length > 0, wendlwatch::kPlainSkeleton, [&](CKorbExpScannerCtrl& c) {
            if (!c.TestUnitReady()) return Outcome::kQuiet;
            std::vector<unsigned char> work;
            if (!wendlwatch::MakeWorkBuffer(&work, length)) return Outcome::kNoMemory;
            // Received into the work buffer first, so the caller's buffer stays untouched when the
            // transfer fails.
            if (!c.ReceiveDiagnosticResult(work.data(), length)) return Outcome::kCommandFailed;
            std::memcpy(buffer, work.data(), length);
            return Outcome::kDone;
        });
    });
}

WENDLWC_EXPORT int wendlwc_ClearRemainInk(const char* name, unsigned char* block, unsigned short length) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        return OnDevice(app, name, block && length > 0, wendlwatch::kNoResetSkeleton,
                        [&](CKorbExpScannerCtrl& c) { return SendFrame(c, block, length, false); });
    });
}

}  // extern "C"
