/*
 * Turns the caller's page into an 8-bit grey page, runs the direction detection on it and writes a
 * direction and a script category to the caller's two ints. Process does the work under one lock
 * and picks one of three routes: an 8-bit page is copied, a 24-bit page of card size is copied and
 * smoothed to grey by CleanUp, and a larger 24-bit page goes to grey straight from the input rows.
 * Owner objects on the stack release the buffers on every return path. Start-up must have set
 * gOcrEngine, unless a test has put in its own detection.
 */
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <new>

#include "color_smoothing.h"
#include "driver_steps.h"
#include "page_direction.h"
#include "page_scratch.h"
#include "tiltsense_unit.h"
#include "to_gray.h"
#include "unit_log.h"
#include "unit_median.h"

namespace tiltsense {
namespace unit {

using unitsupport::I3Log;

namespace {

constexpr const char* kEntryTag = "TiltSense3::I3ipIpunitProcess_TiltSense";
constexpr int kCardLimit = 10101;  // hundredths of a millimetre

// The driver changes process-wide state (OpenCV's thread count, the unit's
// globals): one detection at a time.
std::mutex gDetectionLock;
// Null means the real driver. It is atomic because SetDetectionForTesting stores it without taking
// the detection lock.
std::atomic<DetectionFunction> gDetection{nullptr};

// Releases with std::free, so it may hold malloc or calloc memory and nothing else. Copying is
// deleted because two owners would free the same buffer twice.
struct PixelsOwner {
    unsigned char* data = nullptr;
    explicit PixelsOwner(unsigned char* d) : data(d) {}
    ~PixelsOwner() { std::free(data); }
    PixelsOwner(const PixelsOwner&) = delete;
    PixelsOwner& operator=(const PixelsOwner&) = delete;
};

// Holds a buffer from TakePageScratch, which goes back through GivePageScratch instead of
// std::free so that a later page can use it again.
struct ScratchOwner {
    unsigned char* data = nullptr;
    ScratchOwner() = default;
    ~ScratchOwner() { GivePageScratch(data); }
    ScratchOwner(const ScratchOwner&) = delete;
    ScratchOwner& operator=(const ScratchOwner&) = delete;
};

// Pixels over dots per inch give inches; 25.4 and 100 turn them into hundredths of a millimetre,
// cut to a whole number. At 300 dpi a side of 1193 pixels gives 10100 and passes, one of 1194
// gives 10109 and does not.
bool SidePasses(uint32_t side, int resolution) {
    const float millimetresPerPixel = static_cast<float>(side) / static_cast<float>(resolution);
    return static_cast<int>(static_cast<double>(millimetresPerPixel) * 25.4 * 100.0) < kCardLimit;
}

// The private copy's record; false (no pixels to copy) for another depth,
// an empty page, rows the input does not hold or a page too large for it.
bool DescribeCopy(const _HX5IMG& in, I3ipImageInfo& img) {
    img = I3ipImageInfo{};
    img.size = sizeof(I3ipImageInfo);
    img.bitsPerPixel = static_cast<uint8_t>(in.nBitsPerPixel & 0xFF);
    img.outputFlag = 1;
    img.formatCode = 0;
    img.resolution = static_cast<uint16_t>(in.nXResolution);
    img.width = static_cast<uint32_t>(in.nWidth);
    img.height = static_cast<uint32_t>(in.nHeight);
    if (img.bitsPerPixel != 8 && img.bitsPerPixel != 24) return false;
    if (in.nWidth <= 0 || in.nHeight <= 0 || !in.pData) return false;
    const uint64_t w = static_cast<uint64_t>(in.nWidth), h = static_cast<uint64_t>(in.nHeight);
    const uint64_t rowBytes = img.bitsPerPixel == 8 ? w : 3 * w;
    // Worked out in 64 bits, so that a huge page meets the 32-bit limit below instead of wrapping
    // round. A grey page of 100 x 50 reserves 106 * 56 = 5936 bytes although its rows stay packed
    // at 100 bytes; in colour it takes 15000.
    const uint64_t size = img.bitsPerPixel == 8 ? (w + 6) * (h + 6) : 3 * w * h;
    if (static_cast<uint64_t>(in.nBytesPerLine) < rowBytes || size > std::numeric_limits<uint32_t>::max())
        return false;
    img.bytesPerLine = static_cast<uint32_t>(rowBytes);
    img.dataSize = static_cast<uint32_t>(size);
    return true;
}

int RunDetection(unsigned char* page, unsigned char* pageCopy, int w, int h, int stride, int dpi, int* direction,
                 int* confidence, int* category) {
    // A replacement is not given pageCopy, which is why Process takes no second grey page while
    // one is set.
    if (DetectionFunction replaced = gDetection.load())
        return replaced(page, w, h, stride, dpi, direction, confidence, category);
    long clock = static_cast<long>(std::clock());
    return auto_page_direction_detection_iPrax3(gOcrEngine, nullptr, page, pageCopy, w, h, stride, dpi, 0.5f, nullptr,
                                                direction, confidence, nullptr, clock, nullptr, nullptr, 0,
                                                category);
}

// `out` is written on success and when the grey page cannot be taken; the other error returns
// leave the caller's values as they were.
int Process(const _HX5IMG* in, int* out) {
    I3Log(64, "%s start", kEntryTag);
    int category = -1;
    if (!in || !out) return kBadRequest;
    std::lock_guard<std::mutex> lock(gDetectionLock);
    I3ipImageInfo copy;
    // This first call fills in sizes and checks the page without copying pixels, which is all that
    // the direct grey route needs from it.
    if (!DescribeCopy(*in, copy)) return kBadRequest;
    if (!gOcrEngine && !gDetection.load()) return kBadRequest;  // the unit did not start
    const bool card = IsCard(copy.width, copy.height, copy.resolution);
    // A colour page that is no card goes grey straight from the input rows:
    // the grey page is the detection's own copy, so the private colour copy
    // would only be read once.
    const bool grayFromInput = copy.bitsPerPixel == 24 && !card;
    PixelsOwner privateCopy(nullptr);
    if (!grayFromInput) {
        copy = CreateHX5IMGToI3ipImageInfo(*in);
        privateCopy.data = copy.data;
        if (!copy.data) return kBadRequest;
    }
    gSmoothingFlag = 0;
    gccth = 0;

    // Shares its pixels with `copy` until a route below puts another buffer in; an 8-bit page goes
    // to the detection this way.
    I3ipImageInfo work = copy;
    PixelsOwner workPixels(nullptr);
    ScratchOwner grayPixels;  // the grey page of a colour page, kept for the next one
    ScratchOwner grayCopy;    // and the detection's working copy of it, written with it
    if (copy.bitsPerPixel == 24 && card) {
        const int r = CleanUp(work, card && gTD1_Card_mode == 2);
        // Done before the result is looked at, so a new buffer has its owner on every path. When
        // the pointers are equal, privateCopy already frees the pixels and a second owner would
        // free them again.
        if (work.data != copy.data) workPixels.data = work.data;
        if (r != 0) {
            I3Log(1, "%s CleanUp ErrorCode = %d", kEntryTag, r);
            return r;
        }
    } else if (grayFromInput) {
        const size_t pixels = static_cast<size_t>(copy.width) * copy.height;
        grayPixels.data = TakePageScratch(pixels ? pixels : 1);
        if (!grayPixels.data) {
            out[0] = 0;
            out[1] = -1;
            return kNoMemory;
        }
        // Without it the detection copies the grey page itself.
        if (!gDetection.load()) grayCopy.data = TakePageScratch(pixels ? pixels : 1);
        ToGray(in->pData, static_cast<size_t>(in->nBytesPerLine), copy.width, copy.height, grayPixels.data,
               grayCopy.data);
        work.bitsPerPixel = 8;
        work.outputFlag = 1;
        work.formatCode = 3;
        work.bytesPerLine = copy.width;
        work.dataSize = static_cast<uint32_t>(pixels);
        work.data = grayPixels.data;
    }
    // CleanUp can answer 0 and still leave the page at 24 bits, when the smoothing gives a code
    // other than 0 and 1; such a page ends here.
    if (work.bitsPerPixel != 8) {
        I3Log(1, "%s not-gray-image %d", kEntryTag, work.bitsPerPixel);
        return kNotGray;
    }
    int direction = -1, confidence = 0;
    const int r = RunDetection(work.data, grayCopy.data, static_cast<int>(work.width), static_cast<int>(work.height),
                               static_cast<int>(work.bytesPerLine), work.resolution, &direction, &confidence,
                               &category);
    if (r == kSizeUnrepresentable) return kNoMemory;
    // Confidence at or above kNoAnswerConfidence, or a direction outside 0..3, counts as undecided
    // and is reported as direction 0 with kUnitOk. The starting -1 falls under this too. The
    // category is passed on either way.
    const bool decided = confidence < kNoAnswerConfidence && direction >= 0 && direction <= 3;
    out[0] = decided ? direction : 0;
    out[1] = category;
    return kUnitOk;
}

}  // namespace

void SetDetectionForTesting(DetectionFunction detection) { gDetection.store(detection); }

bool IsCard(uint32_t width, uint32_t height, int resolution) {
    // Avoids a division by zero; a page without a resolution counts as no card.
    if (resolution == 0) return false;
    return SidePasses(width, resolution) && SidePasses(height, resolution);
}

I3ipImageInfo CreateHX5IMGToI3ipImageInfo(const _HX5IMG& in) {
    I3ipImageInfo img;
    if (!DescribeCopy(in, img)) return img;
    // The packed rows fill the start of the buffer, so for a grey page the spare 6w + 6h + 36
    // bytes lie behind the last row and stay zero.
    auto* pixels = static_cast<unsigned char*>(std::calloc(img.dataSize, 1));
    if (!pixels) return img;
    for (uint64_t y = 0; y < img.height; ++y)
        std::memcpy(pixels + y * img.bytesPerLine, in.pData + y * static_cast<uint64_t>(in.nBytesPerLine),
                    img.bytesPerLine);
    img.data = pixels;
    return img;
}

int CleanUp(I3ipImageInfo& img, bool median) {
    I3Log(4, "%s mode=%d level=%d Binsens=%d bTD1=%d", "TiltSense3::CleanUp", 0, 5, 0, median ? 1 : 0);
    const size_t w = img.width, h = img.height, bytes = h * 3 * w;
    // The smoothing reads the median page when there is one; `img` keeps the
    // private copy, so each buffer has one owner.
    I3ipImageInfo source = img;
    PixelsOwner medianPixels(nullptr);
    if (median) {
        // Cleared because the median writes the inner (w - 2) x (h - 2) pixels alone: starting one
        // row and one pixel in keeps its 3 x 3 window on the page, and the one-pixel frame stays
        // black.
        medianPixels.data = static_cast<unsigned char*>(std::calloc(bytes ? bytes : 1, 1));
        if (!medianPixels.data) return kNoMemory;
        if (w > 2 && h > 2 && gColourMedians.median) {
            const int step = static_cast<int>(img.bytesPerLine);
            gColourMedians.median(img.data + step + 3, step, medianPixels.data + step + 3, step,
                                  IppiSize{static_cast<int>(w - 2), static_cast<int>(h - 2)}, IppiSize{3, 3},
                                  IppiPoint{1, 1});
        }
        source.data = medianPixels.data;
    }
    I3ipImageInfo smoothed = img;
    smoothed.bitsPerPixel = 24;
    smoothed.bytesPerLine = static_cast<uint32_t>(3 * w);
    smoothed.dataSize = static_cast<uint32_t>(bytes);
    PixelsOwner smoothedPixels(static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1)));
    if (!smoothedPixels.data) return kNoMemory;
    smoothed.data = smoothedPixels.data;
    const int r = backsoften::CheckedColorSmoothing(&source, 5, false, false, 0, &smoothed);
    if (r != 0) {
        I3Log(1, "%s i3ColorSmoothing=%d", "TiltSense3::CleanUp", r);
        // Code 1 becomes kSmoothingRefused; other codes return 0 with `img` untouched, and Process
        // then reports the page as not grey.
        return r == 1 ? kSmoothingRefused : kUnitOk;
    }
    const size_t grayBytes = w * h;
    auto* gray = static_cast<unsigned char*>(std::malloc(grayBytes ? grayBytes : 1));
    if (!gray) return kNoMemory;
    for (size_t y = 0; y < h; ++y) {
        const unsigned char* s = smoothed.data + y * 3 * w;
        for (size_t x = 0; x < w; ++x, s += 3)
            gray[y * w + x] = static_cast<unsigned char>((306 * s[0] + 601 * s[1] + 117 * s[2]) >> 10);
    }
    // `img` changes here, after the last step that can fail. Its old pixels are not freed, since
    // the caller still owns them. The grey weights above add up to 1024, so white stays 255 after
    // the shift by 10.
    img = smoothed;
    img.bitsPerPixel = 8;
    img.bytesPerLine = static_cast<uint32_t>(w);
    img.dataSize = static_cast<uint32_t>(w * h);
    img.data = gray;
    return kUnitOk;
}

int ProcessTiltSense(const _HX5IMG* in, int* out) {
    try {
        return Process(in, out);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    } catch (...) {
        return kNoEngines;
    }
}

}  // namespace unit
}  // namespace tiltsense
