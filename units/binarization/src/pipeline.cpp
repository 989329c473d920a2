/*
 * Turns an 8-bit gray page into a two-level one. Prepare runs the stages shared by both entry
 * points and hands TBinary2 or TBinaryOrientation the image to convert and its threshold; the
 * first then post-filters and packs, the second returns the converted bytes. The stages pass their
 * findings on through the result block, so their order matters: the threshold is settled last,
 * from the background and noise corrections. Images move between the input page and scratch
 * buffers, so the input may be overwritten.
 */
#include "pipeline.h"

#include "background_analysis.h"
#include "bin_params.h"
#include "conversions.h"
#include "device_param.h"
#include "gray2bin.h"
#include "median_prefilter.h"
#include "noise_analysis.h"
#include "post_filters.h"
#include "pre_processing.h"
#include "unit_log.h"
#include "unit_time.h"

#include <cstring>

namespace binarization {

const int kBuiltInKernel[25] = {4,  7, 8,   7,   4, 7, 2, -15, 2, 7, 8, -15, -52,
                                -15, 8, 7, 2, -15, 2, 7, 4,   7, 8, 7, 4};

namespace {

using unitsupport::I3Log;

enum class Variant { Page, Orientation };

// Where the tone pre-processing reads and writes, and which image the later
// stages see.
enum PreMem { kInPlace = 0, kPreFilterOnly = 1, kToneIntoB = 2, kPreFilterAndTone = 3 };

int BackgroundFlags(unsigned mode) {
    return ((mode & kModeBgFlag1) ? 1 : 0) | ((mode & kModeBgFlag2) ? 2 : 0) | ((mode & kModeBgFlag4) ? 4 : 0);
}

// Negative sensitivities weigh about four times as much as positive ones: -4 gives -8 with adjust
// 0. The casts truncate toward zero, so 4 gives 1 for a page ((4 - 1) * 0.5 = 1.5) and 2 for the
// orientation form.
int ThresholdBase(Variant variant, int sens, int adjust) {
    if (sens < 0) return 2 * sens - adjust;
    if (variant == Variant::Orientation) return static_cast<int>(sens * 0.5) - adjust;
    if (sens > 0) return static_cast<int>((sens - 1) * 0.5) - adjust;
    return -adjust;
}

// The stages common to both variants up to the image the conversion reads:
// noise analysis, median pre-filter, tone pre-processing, background analysis
// and the threshold base.
struct Prepared {
    // Not owned: points into the input page or into buffer b, never into the median buffer, so
    // both must outlive the conversion.
    const unsigned char* image = nullptr;
    int threshold = 0;
    bool noiseRan = false;
    int level = 0;
};

// `a` receives the median image; the orientation variant passes an empty
// buffer, allocated here only when a pre-filter runs. False when it cannot be.
// `inHistogram`, if given, holds the counts of every pixel of `in`.
bool Prepare(Variant variant, unsigned char* in, WorkBuffer<unsigned char>& a, unsigned char* b, int h, int w,
             int* params, unsigned mode, int* result, Prepared* out, const uint32_t* inHistogram = nullptr) {
    const bool log = variant == Variant::Page;
    const std::size_t pixels = PixelCount(h, w);
    int p = static_cast<int>(mode & 3u);
    // Bit 1 only makes p nonzero, as PreProImage does not test it; the tone output then goes to b
    // instead of over the input page.
    if ((mode & kModeBackground) || params[kParamBright] != 0) p |= 2;

    int record[kResultCount] = {};
    // The analysis needs both mode bits. Without it the record stays zero and the pre-filter level
    // comes from the mode word.
    const bool noiseRan = (mode & kModeNoiseAnalysis) && (mode & kModeBackground);
    int level = 0;
    if (noiseRan) {
        ImageNoiseFilterAnalyzeFunction(in, h, w, record);
        level = record[kNoiseLevel];
        result[kResPreFilter] = level;
    } else {
        level = static_cast<int>((mode & kModePreFilterMask) >> kModePreFilterShift);
    }

    MedianChoice median{};
    const bool preFilter = MedianForLevel(level, &median);
    int preMem = kInPlace;
    if (preFilter) {
        if (!a) a = AllocateZeroed<unsigned char>(pixels);
        if (!a) return false;
        FilterMedianIpp(in, a.get(), h, w, median.size, median.mode);
        preMem = p != 0 ? kPreFilterAndTone : kPreFilterOnly;
    } else {
        preMem = p != 0 ? kToneIntoB : kInPlace;
    }
    if (log) {
        I3Log(kLogDetail, "iQVR NoiseAnalyze param=[Prefilter=%d NAR0=%d NAR4=%d NAR5=%d PreMem=%d]", level,
              record[kNoiseClass], record[kNoiseBlockX], record[kNoiseBlockY], preMem);
    }

    result[kResNoiseClass] = record[kNoiseClass];
    unsigned flags = static_cast<unsigned>(p);
    if (variant == Variant::Page && (mode & kModeToneFlag)) flags |= 0x40000000u;
    // Bit 31 makes PreProImage use the tone values already in result, so the caller must pass a
    // block that an earlier analysis has filled.
    if (variant == Variant::Orientation && (mode & 0x80000000u)) flags |= 0x80000000u;
    const unsigned char* source = preFilter ? a.get() : in;
    unsigned char* destination = preMem == kInPlace ? in : b;
    // Called even when p is 0, since gamma or contrast from params may still apply. The caller's
    // counts describe the input page, so they are withheld when the median image is the source.
    const int tone = PreProImage(source, h, w, params, static_cast<int>(flags), destination, result,
                                 kSamplingDivisor, source == in ? inHistogram : nullptr);
    const unsigned char* image = in;
    switch (preMem) {
    case kPreFilterOnly:
        // TBinary2 converts into a, so the median image has to move to the input page before a is
        // reused.
        std::memcpy(in, a.get(), pixels);
        break;
    case kPreFilterAndTone:
        if (tone == 0) image = b;
        else std::memcpy(in, a.get(), pixels);
        break;
    case kToneIntoB:
        if (tone == 0) image = b;
        break;
    default:
        break;
    }

    result[kResBgAdjust] = 0;
    int error = 0;
    int before = 0;
    if (mode & kModeBackground) {
        error = advancedprocess(image, h, w, kSamplingDivisor, params, result, BackgroundFlags(mode));
        before = result[kResBgAdjust];
        if (error != 0) result[kResBgAdjust] = 0;
    }
    // These histogram and noise classes cancel the background correction, which lets the noise
    // correction below take its place. The noise class must therefore already be stored in result.
    if (noiseRan && (result[kResHistClass] == 1 || (result[kResHistClass] == 2 && result[kResNoiseClass] == 1)))
        result[kResBgAdjust] = 0;
    if (log) {
        I3Log(kLogDetail, "iQVR BackgroundAnalisys [Err=%d Ana:NotBK=%d Auto_Adjust=%d\u21d2%d]", error,
              result[kResHistClass], before, result[kResBgAdjust]);
    }

    int threshold = ThresholdBase(variant, params[kParamSens], result[kResBgAdjust]);
    if (noiseRan) {
        if (record[kNoiseAdjust] < 0 && record[kNoiseLevel] == 0 && result[kResHistClass] == 1)
            record[kNoiseAdjust] = 0;
        // The two corrections never add up: the noise value counts only when the background gives
        // 0. A page sensitivity of 5 with a remaining noise correction of -10 gives 2 - 10 = -8.
        if (result[kResBgAdjust] == 0) threshold += record[kNoiseAdjust];
    }
    out->image = image;
    out->threshold = threshold;
    out->noiseRan = noiseRan;
    out->level = level;
    return true;
}

// The kernel handed to the conversion (which does not read it).
void ConversionKernel(int sens, int* kernel) {
    if (sens >= 6) GetFilterModulus(sens, kernel);
    else std::memcpy(kernel, kBuiltInKernel, sizeof kBuiltInKernel);
}

}  // namespace

WorkBuffer<unsigned char> LayOutMargin(const unsigned char* src, int height, int width, int margin) {
    const int w = width + 2 * margin;
    const int h = height + 2 * margin;
    WorkBuffer<unsigned char> padded = AllocateZeroed<unsigned char>(PixelCount(h, w));
    if (!padded) return padded;
    unsigned char* base = padded.get();
    auto row = [&](int y) { return base + static_cast<std::size_t>(y) * static_cast<std::size_t>(w); };
    for (int y = 0; y < height; ++y)
        std::memcpy(row(y + margin) + margin, src + static_cast<std::size_t>(y) * width, static_cast<std::size_t>(width));
    for (int y = 0; y < margin; ++y) {
        std::memcpy(row(y), row(margin), static_cast<std::size_t>(w));
        std::memcpy(row(h - 1 - y), row(h - 1 - margin), static_cast<std::size_t>(w));
    }
    // Covers the added rows too, after they are filled, so the corners take the nearest corner
    // pixel. With width 10 and margin 2, w is 14: columns 0 and 1 repeat column 2, columns 12 and
    // 13 repeat column 11.
    for (int y = 0; y < h; ++y) {
        unsigned char* r = row(y);
        for (int x = 0; x < margin; ++x) {
            r[x] = r[margin];
            r[w - 1 - x] = r[w - 1 - margin];
        }
    }
    return padded;
}

// Buffer a holds the median image, then the converted bytes; buffer b holds the toned image, then
// the post-filtered one. Each is reused only after its earlier content has been read. With a
// margin the padded copy is the working page and the caller's pixels stay unchanged.
int TBinary2(unsigned char* in, unsigned char* out, int height, int width, int margin, int* params, int mode,
             int* result, int* /*table*/) {
    I3Log(kLogDetail, "iQVR TBinary2 GaussFilter {-52:barance -53:Nobarance} F[3:3]=%d]", -52);
    // The limit applies to the page without its margin. The cleared output is packed: 10 columns
    // take (10 + 7) / 8 = 2 bytes a row.
    if (width < 9 || height < 9) {
        if (width > 0 && height > 0) std::memset(out, 0, PixelCount(height, (width + 7) / 8));
        return -1;
    }
    const int m = margin > 0 ? margin : 0;
    const int w = width + 2 * m;
    const int h = height + 2 * m;
    WorkBuffer<unsigned char> padded;
    unsigned char* page = in;
    if (m > 0) {
        padded = LayOutMargin(in, height, width, m);
        if (!padded) return -1;
        page = padded.get();
    }

    result[kResFlags] = 0;
    const std::size_t pixels = PixelCount(h, w);
    WorkBuffer<unsigned char> a = AllocateZeroed<unsigned char>(pixels);
    WorkBuffer<unsigned char> b = AllocateZeroed<unsigned char>(pixels);
    if (!a || !b) return -1;

    unsigned bits = static_cast<unsigned>(mode);
    Prepared prepared;
    if (!Prepare(Variant::Page, page, a, b.get(), h, w, params, bits, result, &prepared)) return -1;

    const int sens = params[kParamSens];
    int kernel[25];
    ConversionKernel(sens, kernel);

    const unsigned started = unitsupport::GetTimeCounter();
    const int converted = Gray2BinImage(prepared.image, a.get(), h, w, prepared.threshold, params[kParamBkg],
                                        params[kParamEdge], params[kParamHistWeight], kernel,
                                        (bits & kModeIgnoreThreadLimit) ? 1 : 0, params[kParamThreadLimit],
                                        static_cast<int>(bits), params[kParamCopyMark] != 0, sens > 0, result,
                                        params[kParamInputKind]);
    if (converted != 0) return -1;
    I3Log(kLogInfo, "%s, Gray2BinImage took %u ms.", "I3ipBinarization.i3u.TBinary2",
          unitsupport::GetTimeCounter() - started);
    // Only a level found by the noise analysis counts here, not one set in the mode word. Connect
    // 1 becomes 3, and the mode bit makes the line filter use it. The raised value stays in the
    // caller's block.
    if (prepared.noiseRan && prepared.level >= 3) {
        params[kParamConnect] += 2;
        bits |= kModeConnect;
    }

    const int filtered = PostProImage(a.get(), b.get(), h, w, params, static_cast<int>(bits), result,
                                      (bits & kModeIgnoreThreadLimit) ? 1 : 0, params[kParamThreadLimit]);
    // PostProImage also returns -1 when no filter is in force, so a nonzero status is not an error
    // here: the conversion in a, which the filters only read, is used instead.
    const unsigned char* final = filtered == 0 ? b.get() : a.get();

    WorkBuffer<unsigned char> cropped;
    // bin2pac takes no row stride, so the page is first cut out into contiguous rows; its row y
    // starts at row y + m, column m.
    if (m > 0) {
        cropped = AllocateZeroed<unsigned char>(PixelCount(height, width));
        if (!cropped) return -1;
        for (int y = 0; y < height; ++y) {
            std::memcpy(cropped.get() + static_cast<std::size_t>(y) * width,
                        final + static_cast<std::size_t>(y + m) * w + m, static_cast<std::size_t>(width));
        }
        final = cropped.get();
    }
    bin2pac(final, out, height, width);
    return 0;
}

// The conversion writes straight into out, one byte a pixel, so the early exit clears width x
// height bytes rather than packed rows.
int TBinaryOrientation(unsigned char* in, unsigned char* out, int height, int width, int /*margin*/, int* params,
                       int mode, int* result, int* /*table*/, const uint32_t* inHistogram) {
    I3Log(kLogDetail,
          "iQVR TBinaryOrientation GaussFilter (Orientation) {-52:barance -53:Nobarance} F[3:3]=%d]", -52);
    if (width < 9 || height < 9) {
        if (width > 0 && height > 0) std::memset(out, 0, PixelCount(height, width));
        return -1;
    }
    result[kResFlags] = 0;
    const std::size_t pixels = PixelCount(height, width);
    const unsigned bits = static_cast<unsigned>(mode);
    // Read only where the tone pre-processing has written it whole.
    WorkBuffer<unsigned char> toned = AllocateUninitialised<unsigned char>(pixels);
    if (!toned) return -1;
    WorkBuffer<unsigned char> median;
    Prepared prepared;
    if (!Prepare(Variant::Orientation, in, median, toned.get(), height, width, params, bits, result, &prepared,
                 inHistogram))
        return -1;

    const int sens = params[kParamSens];
    int kernel[25];
    ConversionKernel(sens, kernel);
    const int converted = Gray2BinImage(prepared.image, out, height, width, prepared.threshold, params[kParamBkg],
                                        params[kParamEdge], params[kParamHistWeight], kernel,
                                        (bits & kModeIgnoreThreadLimit) ? 1 : 0, params[kParamThreadLimit],
                                        static_cast<int>(bits), false, false, result, 0);
    return converted == 0 ? 0 : -1;
}

}  // namespace binarization
