// Reading one page of image data from the device: the front and, in duplex,
// the back side in blocks, the end of the scan, and the page geometry the
// device reports afterwards.
#include "qor_devctl_qxzavrin.h"

#include "device_group.h"
#include "dravo_log.h"
#include "dravo_process.h"
#include "options/scan_properties.h"
#include "wire/qx_result_codes.h"
#include "wire/qx_sense_table.h"
#include "qx_trace_scope.h"
#include "qx_wire.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kFunction = "DoGetImageData";
constexpr uint32_t kRawBlockSize = 0x80000;
constexpr uint32_t kLargeJpegBlockSize = 0x40000;
constexpr uint32_t kSmallJpegBlockSize = 0x10000;
constexpr uint8_t kAscqSideNotReady = 0x13;
constexpr uint8_t kAscqStopQuickly = 0x20;
constexpr unsigned kStopQuicklyPauseSeconds = 3;
constexpr int kFront = 0;
constexpr int kBack = 1;

bool IsSideNotReady(const QX_SENSE& s) { return s.ucSenseKey == 3 && s.ucAscq == kAscqSideNotReady; }

bool IsDeviceConditionKey(uint8_t key) { return key == 3 || key == 4 || key == 5 || key == 6 || key == 11; }

// The code of a sense that ends the read.
uint32_t SenseFailure(const QX_SENSE& s) {
    if (s.ucSenseKey == 3 && s.ucAscq == kAscqStopQuickly) {
        WriteLog(LOG_ERROR, kFunction, "QX_ERR_CTL_STOP_QUICKLY");
        if (CheckProcess()) std::this_thread::sleep_for(std::chrono::seconds(kStopQuicklyPauseSeconds));
        return QX_ERR_CTL_STOP_QUICKLY;
    }
    const QxSenseRow& row = LookupSense(s.ucSenseKey, s.ucASC, s.ucAscq);
    WriteLog(LOG_ERROR, kFunction, row.name);
    if (s.ucSenseKey == 3 && row.code == QX_ERR_CTL_ALREADY_OCCUPIED) return QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION;
    return row.code;
}

// A side's buffer and how much of it is allocated. Blocks are read straight
// into its end; it grows by doubling when a block would not fit, so that a
// page of n bytes is moved a few times at most.
struct SideBuffer {
    char** data;
    unsigned int* size;
    std::size_t capacity;
};

// Makes room for one more block of `block` bytes; false when the buffer
// cannot grow (it is then released and its pointer nulled).
bool Reserve(SideBuffer& side, uint32_t block) {
    const std::size_t needed = std::size_t(*side.size) + block;
    if (needed <= side.capacity) return true;
    const std::size_t capacity = std::max(needed, 2 * side.capacity);
    char* grown = static_cast<char*>(std::realloc(*side.data, capacity));
    if (!grown) {
        std::free(*side.data);
        *side.data = nullptr;
        *side.size = 0;
        side.capacity = 0;
        return false;
    }
    *side.data = grown;
    side.capacity = capacity;
    return true;
}

// Gives a finished side's unused room back.
void Trim(SideBuffer& side) {
    if (!*side.data || side.capacity <= *side.size || *side.size == 0) return;
    if (char* trimmed = static_cast<char*>(std::realloc(*side.data, *side.size))) {
        *side.data = trimmed;
        side.capacity = *side.size;
    }
}

// Above this a window is not reserved up front (a very long page at a high
// resolution); its page grows as it arrives instead.
constexpr uint64_t kLargestReservedPage = uint64_t{1} << 30;

}  // namespace

uint64_t WindowPageBytes(const QX_WINDOW_INFO& w) {
    // One pixel and one line more than the window, for the device's rounding.
    const uint64_t pixels = uint64_t{w.ulWidth} * w.usXRes / 1200 + 1;
    const uint64_t lines = uint64_t{w.ulLength} * w.usYRes / 1200 + 1;
    uint64_t bytesPerLine = (pixels + 7) / 8;
    if (w.usBitsPerPixel == 8) bytesPerLine = w.ucComposition == 5 ? 3 * pixels : pixels;
    return bytesPerLine * lines;
}

std::size_t QorDevCtlQxzavrin::FirstSideCapacity(uint32_t block) const {
    // A JPEG page is a fraction of its window, whose size says little of it.
    if (m_PropInfo.ucJpegTransfer == 1) return block;
    const uint64_t page = WindowPageBytes(m_WindowInfo);
    if (page > kLargestReservedPage) return block;
    // A block more, so that the last, padded block is read in place too.
    return static_cast<std::size_t>(page) + block;
}

uint32_t QorDevCtlQxzavrin::ImageBlockSize() const {
    if (m_PropInfo.ucJpegTransfer != 1) return kRawBlockSize;
    const WendlDeviceGroup group;
    if (group.IsZavrin6(m_iDevType) || group.IsPellax(m_iDevType) || group.IsPellaxL(m_iDevType) ||
        group.IsPellaxLEH(m_iDevType))
        return kLargeJpegBlockSize;
    return kSmallJpegBlockSize;
}

uint32_t QorDevCtlQxzavrin::DoGetImageData(char** front, unsigned int* frontSize, char** back,
                                           unsigned int* backSize) {
    QxTraceScope trace(kFunction);
    if (!front || !frontSize || !back || !backSize) return QX_ERR_CTL_ILLEGAL_PARAM;
    const uint8_t source = m_PropInfo.ucSource;
    const bool duplex = source == QX_SOURCE_ADF_DUPLEX;
    const bool autofeed = m_PropInfo.ucAutofeed != 0;

    // With autofeed off the caller's buffers are the reader's page slots: a
    // page that was not read whole must not stay there to be served.
    auto dropPartialPage = [&] {
        if (autofeed) return;
        std::free(*front);
        *front = nullptr;
        *frontSize = 0;
        std::free(*back);
        *back = nullptr;
        *backSize = 0;
    };

    const uint32_t block = ImageBlockSize();
    // A raw page is sized once, from its window, in a buffer that a page of
    // the batch gave back where there is one.
    const std::size_t firstCapacity = FirstSideCapacity(block);
    auto firstBuffer = [&]() -> char* {
        if (firstCapacity > block) {
            if (void* sized = m_pagePool.Acquire(firstCapacity)) return static_cast<char*>(sized);
        }
        return static_cast<char*>(std::malloc(block));  // grows as the page comes
    };
    *front = firstBuffer();
    if (duplex) *back = *front ? firstBuffer() : nullptr;
    if (!*front || (duplex && !*back)) {
        std::free(*front);
        *front = nullptr;
        if (duplex) *back = nullptr;
        WriteLog(LOG_ERROR, kFunction, "QX_ERR_CTL_NO_MEM");
        return QX_ERR_CTL_NO_MEM;
    }
    *frontSize = 0;
    if (duplex) *backSize = 0;

    const bool detection = HwColorDetectOn();
    const uint8_t windows[2] = {detection ? m_AutoColorDetectInfo.ucFWinID : QX_WINDOW_FRONT,
                                detection ? m_AutoColorDetectInfo.ucBWinID : QX_WINDOW_BACK};
    // Simplex reads into the front buffer whatever the side.
    const uint8_t simplexWindow = source == QX_SOURCE_ADF_BACK ? windows[kBack] : windows[kFront];
    SideBuffer buffers[2] = {{front, frontSize, 0}, {back, backSize, 0}};
    buffers[kFront].capacity = malloc_usable_size(*front);
    buffers[kBack].capacity = duplex ? malloc_usable_size(*back) : 0;
    unsigned int* sizes[2] = {frontSize, backSize};
    bool done[2] = {false, false};
    bool recheck[2] = {false, false};
    bool firstBackCheck = duplex;
    int side = kFront;
    bool restartTimer = true;
    Clock::time_point timer = Clock::now();
    auto windowOf = [&](int s) { return duplex ? windows[s] : simplexWindow; };
    auto switchTo = [&](int s) {
        if (!done[s]) side = s;
    };
    auto bothHoldData = [&] { return *sizes[kFront] > 0 && *sizes[kBack] > 0; };
    auto cancelled = [&](const char* message) {
        WriteLog(LOG_ERROR, kFunction, message);
        dropPartialPage();
        return static_cast<uint32_t>(SANE_STATUS_CANCELLED);
    };

    uint32_t error = QX_OK;
    bool check = true;
    bool complete = false;
    while (!complete) {
        if (check) {
            if (m_bIsCancel) return cancelled("SANE_STATUS_CANCELLED1");
            if (restartTimer) timer = Clock::now();
            if (duplex && side == kBack) firstBackCheck = false;
            const uint32_t ready = CheckImageDataIsReady(windowOf(side), block);
            if (Clock::now() - timer >= m_dataReadyWaitLimit) {
                error = QX_ERR_CTL_PAPER_JAM;
                break;
            }
            if (ready != QX_OK) {
                // A busy device has nothing to tell through sense data, on
                // either side of the sheet: look again shortly.
                if (ready == QX_ERR_CTL_STATUS_NOT_GOOD && m_byScsiStatus == QX_STATUS_BUSY) {
                    std::this_thread::sleep_for(1ms);
                    restartTimer = false;
                    continue;
                }
                if (duplex) {
                    QX_SENSE sense;
                    error = RequestSense(&sense);
                    if (error != QX_OK) break;
                    if (!IsSideNotReady(sense)) {
                        error = SenseFailure(sense);
                        break;
                    }
                    const QX_SENSE empty;
                    WriteHardWareInfo(nullptr, &empty);
                    if (side == kBack) {
                        switchTo(kFront);
                    } else if (*sizes[kFront] > 0) {
                        switchTo(kBack);
                    }
                    std::this_thread::sleep_for(bothHoldData() ? 1ms : 10ms);
                    restartTimer = false;
                    continue;
                }
                error = ready;
                break;
            }
            recheck[side] = false;
            restartTimer = false;
            check = false;
        }

        if (m_bIsCancel) return cancelled("SANE_STATUS_CANCELLED2");
        if (duplex && ((side == kBack && (firstBackCheck || recheck[kBack])) || (side == kFront && recheck[kFront]))) {
            check = true;
            continue;
        }
        if (!Reserve(buffers[side], block)) {
            WriteLog(LOG_ERROR, kFunction, "QX_ERR_CTL_NO_MEM");
            dropPartialPage();
            return QX_ERR_CTL_NO_MEM;
        }
        uint32_t received = 0;
        const uint32_t result = GetImageData(windowOf(side), *buffers[side].data + *sizes[side], block, &received);
        if (duplex) std::this_thread::sleep_for(1ms);

        if (result == QX_OK) {
            *sizes[side] += std::min(received, block);
            recheck[side] = false;
            if (duplex) switchTo(side == kBack ? kFront : kBack);
            restartTimer = true;
            timer = Clock::now();
            continue;
        }
        if (result != QX_ERR_CTL_STATUS_NOT_GOOD) {
            error = result;
            break;
        }
        if (m_byScsiStatus == QX_STATUS_BUSY) {
            restartTimer = true;
            check = true;
            continue;
        }
        if (m_byScsiStatus != QX_STATUS_CHECK_CONDITION) {
            error = result;
            break;
        }
        QX_SENSE sense;
        error = RequestSense(&sense);
        if (error != QX_OK) break;
        if (IsSideNotReady(sense)) {
            if (!duplex) {
                error = QX_ERR_CTL_DATA_NOT_ENOUGH;
                break;
            }
            recheck[side] = true;
            const QX_SENSE empty;
            WriteHardWareInfo(nullptr, &empty);
            switchTo(side == kBack ? kFront : kBack);
            std::this_thread::sleep_for(*sizes[kFront] == 0 || *sizes[kBack] == 0 ? 10ms : 1ms);
            restartTimer = true;
            check = true;
            continue;
        }
        if (IsDeviceConditionKey(sense.ucSenseKey)) {
            error = SenseFailure(sense);
            break;
        }
        const bool endOfSide = duplex ? (sense.bEOM || sense.bILI) : (sense.bEOM && sense.bILI);
        if (!endOfSide) {
            error = result;
            break;
        }
        // The data-in phase always has the length asked, so the device pads
        // the last block and reports the unfilled count (the residue). Only
        // the bytes it filled are appended: padding taken in would be served
        // as lines of the page whenever the device reports more lines than
        // it sent, where the residue keeps the page to its real length.
        const uint32_t residue = sense.bILI ? sense.ulInformation : 0;
        const uint32_t sent = residue < received ? received - residue : 0;
        *sizes[side] += std::min(sent, block);
        if (!duplex) {
            complete = true;
            continue;
        }
        done[side] = true;
        const int other = side == kBack ? kFront : kBack;
        if (done[other]) {
            complete = true;
            continue;
        }
        side = other;
        restartTimer = true;
        timer = Clock::now();
    }
    Trim(buffers[kFront]);
    if (duplex) Trim(buffers[kBack]);

    if (!complete) {
        const uint32_t refined = DoCheckReturnError(error);
        uint32_t code = refined;
        if (refined != QX_ERR_CTL_PAPER_JAM && refined != QX_ERR_CTL_COVER_OPEN &&
            refined != QX_ERR_CTL_DOUBLE_FEED && refined != QX_ERR_CTL_DATA_NOT_ENOUGH) {
            QX_HARDWARE_STATUS status;
            if (GetHardwareStatus(&status) == QX_OK) {
                if (status.bR3Bit5) {
                    code = QX_ERR_CTL_COVER_OPEN;
                } else if (status.bR6Bit0) {
                    code = QX_ERR_CTL_DOUBLE_FEED;
                }
            }
        }
        WriteLog(LOG_ERROR, kFunction, "DoCheckReturnError(ulError)");
        dropPartialPage();
        return code;
    }

    // The device may still be moving the sheet.
    const Clock::time_point firstWait = Clock::now();
    for (;;) {
        error = WaitForScanEnd();
        if (error != QX_ERR_CTL_STATUS_NOT_GOOD) break;
        if (Clock::now() - firstWait > m_scanEndWaitLimit) {
            error = QX_ERR_CTL_DEVICE_BUSY;
            break;
        }
        if (m_byScsiStatus != QX_STATUS_CHECK_CONDITION) break;
        error = GetProperError();
        if (error != QX_ERR_CTL_NOT_READY) break;
        std::this_thread::sleep_for(m_scanEndRetryInterval);
    }
    if (error != QX_OK) {
        WriteLog(LOG_ERROR, "QorDevCtl::DoGetImageData", "WaitForScanEnd() != VDL_OK");
        dropPartialPage();
        return error;
    }

    if (source == QX_SOURCE_ADF_BACK) {
        *back = *front;
        *backSize = *frontSize;
        *front = nullptr;
        *frontSize = 0;
    }

    error = UpdateImageDataInfo();
    if (error != QX_OK) {
        WriteLog(LOG_ERROR, kFunction, "UpdateImageDataInfo() != VDL_OK");
        dropPartialPage();
        return error;
    }
    if (!autofeed) {
        m_pFrameParam[kFront] = m_ImageParam[kFront];
        m_pFrameParam[kBack] = m_ImageParam[kBack];
        m_SavedAutoColorDetectInfo = m_AutoColorDetectInfo;
    }
    m_ulError = QX_OK;
    return QX_OK;
}

uint32_t QorDevCtlQxzavrin::UpdateImageDataInfo() {
    static const char* const kUpdate = "UpdateImageDataInfo";
    QxTraceScope trace(kUpdate);
    m_ImageParam[kFront] = m_BaseFrameParam[kFront];
    m_ImageParam[kBack] = m_BaseFrameParam[kBack];
    QX_IMAGEDATA_INFO info[2];
    const uint8_t source = m_PropInfo.ucSource;
    const bool detection = HwColorDetectOn();
    const bool readFront = source != QX_SOURCE_ADF_BACK;
    const bool readBack = source >= QX_SOURCE_ADF_BACK;

    if (readFront) {
        const uint8_t window = detection ? m_AutoColorDetectInfo.ucFWinID : QX_WINDOW_FRONT;
        const uint32_t error = GetImageDataInfo(window, &info[kFront]);
        if (error != QX_OK) {
            WriteLog(LOG_ERROR, "GetImageDataInfo",
                     detection ? "GetImageDataInfo(m_AutoColorDetectInfo.ucFWinID, &tFrontDataInfo) != VDL_OK"
                               : "GetImageDataInfo(QX_FACE_FRONT, &tFrontDataInfo) != VDL_OK");
            return error;
        }
    }
    if (readBack) {
        const uint8_t window = detection ? m_AutoColorDetectInfo.ucBWinID : QX_WINDOW_BACK;
        const uint32_t error = GetImageDataInfo(window, &info[kBack]);
        if (error != QX_OK) {
            WriteLog(LOG_ERROR, "GetImageDataInfo",
                     detection ? "GetImageDataInfo(m_AutoColorDetectInfo.ucBWinID, &tBackDataInfo) != VDL_OK"
                               : "GetImageDataInfo(QX_FACE_BACK, &tBackDataInfo) != VDL_OK");
            return error;
        }
    }

    const bool frontReports = info[kFront].ulFlagA && info[kFront].ulFlagB;
    const bool backReports = info[kBack].ulFlagA && info[kBack].ulFlagB;
    m_AutoColorDetectInfo.bSoftCrpRetry = frontReports || backReports;
    m_AutoColorDetectInfo.bFrontSoftCrpRetry = frontReports;
    m_AutoColorDetectInfo.bBackSoftCrpRetry = backReports;

    const bool lengthFromDetection =
        m_bScanMode && (m_iDevType == kQxCoverAsPaperDevType || m_iDevType == kQxCoverAsPaperAddedDevType);
    for (int s = kFront; s <= kBack; ++s) {
        if ((s == kFront && !readFront) || (s == kBack && !readBack)) continue;
        const QX_IMAGEDATA_INFO& in = info[s];
        QX_IMAGEDATA_PARAMETERS& g = m_ImageParam[s];
        int32_t pixels = static_cast<int32_t>(in.ulPixels);
        int32_t lines = static_cast<int32_t>(in.ulLines);
        if (m_PropInfo.iPaperSize == QX_PAPER_SIZE_AUTO) {
            if (m_PropInfo.ucPageAutoPriority != 1) pixels = static_cast<int32_t>(in.ulDetectPixels);
            lines = static_cast<int32_t>(in.ulDetectLines);
        }
        if (lengthFromDetection) lines = static_cast<int32_t>(in.ulDetectLines);
        g.iPixelsPerLine = pixels;
        g.iLines = lines;
        if (m_PropInfo.HW_PROCESSING == 0) {
            g.iBytesPerLine = pixels * 3;
        } else if (detection) {
            const uint8_t result = s == kFront ? m_AutoColorDetectInfo.ucFResult : m_AutoColorDetectInfo.ucBResult;
            const bool colour = result == 3;
            g.iBytesPerLine = colour ? pixels * 3 : (pixels + 7) / 8;
            g.iColor = colour ? 1 : 0;
            g.iBitsPerSample = colour ? 8 : 1;
        } else if (m_PropInfo.ucScanMode == QX_SCAN_MODE_COLOR) {
            g.iBytesPerLine = pixels * 3;
        } else if (m_PropInfo.ucScanMode == QX_SCAN_MODE_GRAY) {
            g.iBytesPerLine = pixels;
        } else {
            g.iBytesPerLine = (pixels + 7) / 8;
        }
    }
    return QX_OK;
}
