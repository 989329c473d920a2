// EEPROM read, write and commit, the factory-default image and the FLASH ROM,
// each in the command frames of the model's class.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "diagnostic_frames.h"
#include "export_guard.h"
#include "export_skeleton.h"
#include "model_classes.h"
#include "wendlwatch_exports.h"

using wendlwatch::CKorbExpScannerCtrl;
using wendlwatch::CommandOutcome;
using wendlwatch::CWendlWatchApp;
using wendlwatch::EepromClass;
using wendlwatch::Frame;
using wendlwatch::NameFrame;
using wendlwatch::Guarded;
using wendlwatch::OnDevice;
using wendlwatch::Outcome;

namespace {

constexpr std::size_t kNameLength = 16;
constexpr std::size_t kFlashFrameLength = 17;
constexpr unsigned kMaxOneByteField = 255;
constexpr unsigned kMaxFrameLength = 0xFFFF;

// The write frames of one EEPROM write. The newer command set carries a
// 16-bit offset and length; the others carry one byte each, so a longer write
// goes as frames of at most 255 bytes, each at its own offset. Empty when the
// write cannot be expressed (an offset above 255 in a one-byte frame).
std::vector<Frame> WriteFrames(EepromClass modelClass, const unsigned char* data, unsigned length, unsigned offset) {
    const char* name = wendlwatch::FramesOf(modelClass).write;
    std::vector<Frame> frames;
    if (modelClass == EepromClass::kW) {
        if (length + 20 > kMaxFrameLength) return {};
        Frame frame = NameFrame(name, {static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset),
                                       static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
        frame.insert(frame.end(), data, data + length);
        frames.push_back(std::move(frame));
        return frames;
    }
    for (unsigned done = 0; done < length; done += kMaxOneByteField) {
        const unsigned at = offset + done;
        const unsigned count = std::min(kMaxOneByteField, length - done);
        if (at > kMaxOneByteField) return {};
        Frame frame = NameFrame(name, {static_cast<uint8_t>(at), static_cast<uint8_t>(count)});
        frame.insert(frame.end(), data + done, data + done + count);
        frames.push_back(std::move(frame));
    }
    return frames;
}

// Sends a 16-byte name from a work buffer of `size` and receives `size` bytes
// into it; the caller's buffer gets them only when both went well.
Outcome ReadByName(CKorbExpScannerCtrl& c, const char* name, std::size_t nameLength, unsigned char* buffer,
                   unsigned short size) {
    std::vector<unsigned char> work;
    if (!wendlwatch::MakeWorkBuffer(&work, size)) return Outcome::kNoMemory;
    std::memcpy(work.data(), name, nameLength);
    if (!c.SendDiagnostic(work.data(), static_cast<unsigned short>(nameLength))) return Outcome::kCommandFailed;
    // A reply the unit leaves unwritten reads as zeros, not as the name sent.
    std::fill(work.begin(), work.end(), 0);
    if (!c.ReceiveDiagnosticResult(work.data(), size)) return Outcome::kCommandFailed;
    std::memcpy(buffer, work.data(), size);
    return Outcome::kDone;
}

// The EEPROM read of both exports: the no-I/O models read as zeros.
Outcome ReadEeprom(CKorbExpScannerCtrl& c, const char* device, const char* frameName, unsigned char* buffer,
                   unsigned short size) {
    if (wendlwatch::IsNoIoModel(device)) {
        std::memset(buffer, 0, size);
        return Outcome::kDone;
    }
    return ReadByName(c, frameName, kNameLength, buffer, size);
}

// The EEPROM read exports: the whole image, or its element (the element read
// asks twice whether the unit is ready).
int EepromReadExport(CWendlWatchApp& app, const char* name, unsigned char* buffer, unsigned short size,
                     bool element) {
    return OnDevice(app, name, buffer && size >= kNameLength, wendlwatch::kPlainSkeleton, [&](CKorbExpScannerCtrl& c) {
        if (!c.TestUnitReady() || (element && !c.TestUnitReady())) return Outcome::kQuiet;
        const auto& frames = wendlwatch::FramesOf(wendlwatch::EepromClassOf(name, g_tMultiModelInfo));
        return ReadEeprom(c, name, element ? frames.readElement : frames.read, buffer, size);
    });
}

std::string FlashFrame(wendlwatch::FlashClass flashClass) {
    if (flashClass == wendlwatch::FlashClass::kF2) return std::string("TESTMODE       Z\x1B", kFlashFrameLength);
    return std::string("TESTMODE        \x15", kFlashFrameLength);
}

}  // namespace

extern "C" {

WENDLWC_EXPORT int wendlwc_WriteEEPROM(const char* name, unsigned char* data, unsigned short length,
                                       unsigned short offset) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        std::vector<Frame> frames;
        if (name && data && length > 0) {
            frames = WriteFrames(wendlwatch::EepromClassOf(name, g_tMultiModelInfo), data, length, offset);
        }
        return OnDevice(app, name, !frames.empty(), wendlwatch::kPlainSkeleton, [&](CKorbExpScannerCtrl& c) {
            if (!c.TestUnitReady()) return Outcome::kQuiet;
            for (Frame& frame : frames) {
                if (!c.SendDiagnostic(frame.data(), static_cast<unsigned short>(frame.size()))) {
                    return Outcome::kCommandFailed;
                }
            }
            return Outcome::kDone;
        });
    });
}

WENDLWC_EXPORT int wendlwc_LockEEPROM(const char* name) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        return OnDevice(app, name, true, wendlwatch::kPlainSkeleton, [&](CKorbExpScannerCtrl& c) {
            if (!c.TestUnitReady()) return Outcome::kQuiet;
            const char* commit = wendlwatch::FramesOf(wendlwatch::EepromClassOf(name, g_tMultiModelInfo)).commit;
            if (wendlwatch::IsNoIoModel(name) || !commit) return Outcome::kDone;
            Frame frame = NameFrame(commit);
            return CommandOutcome(c.SendDiagnostic(frame.data(), static_cast<unsigned short>(frame.size())));
        });
    });
}

WENDLWC_EXPORT int wendlwc_GetEEPROM(const char* name, unsigned char* buffer, unsigned short size) {
    return Guarded(0, [&](CWendlWatchApp& app) { return EepromReadExport(app, name, buffer, size, false); });
}

WENDLWC_EXPORT int wendlwc_GetEEPROM_Element(const char* name, unsigned char* buffer, unsigned short size) {
    return Guarded(0, [&](CWendlWatchApp& app) { return EepromReadExport(app, name, buffer, size, true); });
}

WENDLWC_EXPORT int wendlwc_GetDefaultEEPROM(const char* name, unsigned char* buffer, unsigned short size) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        return OnDevice(app, name, buffer && size >= kNameLength, wendlwatch::kNoResetSkeleton,
                        [&](CKorbExpScannerCtrl& c) {
                            if (!c.TestUnitReady()) return Outcome::kQuiet;
                            return ReadByName(c, "GET TVP DEFAULT ", kNameLength, buffer, size);
                        });
    });
}

WENDLWC_EXPORT int wendlwc_GetFLASHROMLength(const char* name, unsigned char* buffer) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        return OnDevice(app, name, buffer != nullptr, wendlwatch::kNoResetSkeleton, [&](CKorbExpScannerCtrl& c) {
            if (!c.TestUnitReady()) return Outcome::kQuiet;
            unsigned char frame[kFlashFrameLength];
            std::memcpy(frame, "TEST LENGTH     \x15", kFlashFrameLength);
            if (!c.SendDiagnostic(frame, kFlashFrameLength)) return Outcome::kCommandFailed;
            unsigned char reply[2] = {0, 0};
            if (!c.ReceiveDiagnosticResult(reply, sizeof reply)) return Outcome::kCommandFailed;
            buffer[0] = reply[0];
            buffer[1] = reply[1];
            return Outcome::kDone;
        });
    });
}

WENDLWC_EXPORT int wendlwc_GetFLASHROM(const char* name, unsigned char* buffer, unsigned short size) {
    return Guarded(0, [&](CWendlWatchApp& app) {
        return OnDevice(app, name, buffer && size >= kFlashFrameLength, wendlwatch::kNoResetSkeleton,
                        [&](CKorbExpScannerCtrl& c) {
                            if (!c.TestUnitReady()) return Outcome::kQuiet;
                            const auto flashClass = wendlwatch::FlashClassOf(name, g_tMultiModelInfo);
                            if (flashClass == wendlwatch::FlashClass::kNone) return Outcome::kDone;
                            return ReadByName(c, FlashFrame(flashClass).c_str(), kFlashFrameLength, buffer, size);
                        });
    });
}

}  // extern "C"
