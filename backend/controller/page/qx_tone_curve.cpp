#include "qx_tone_curve.h"

#include "bytetable/byte_table.h"

#include "dravo_paths.h"
#include "numeric/pi.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

using dravo::kPi;

double Limit01(double v) { return std::min(1.0, std::max(0.0, v)); }

// Non-decreasing curve through the given (input, output) knots, linear in
// between and rounded to the nearest level.
struct Knot {
    int x;
    int y;
};

template <std::size_t N>
std::array<uint8_t, 256> CurveThrough(const Knot (&knots)[N]) {
    std::array<uint8_t, 256> table{};
    for (int x = 0; x < 256; ++x) {
        if (x <= knots[0].x) {
            table[x] = static_cast<uint8_t>(knots[0].y);
            continue;
        }
        for (std::size_t k = 1; k < N; ++k) {
            if (x > knots[k].x) continue;
            const Knot a = knots[k - 1];
            const Knot b = knots[k];
            const double y = a.y + double(b.y - a.y) * (x - a.x) / double(b.x - a.x);
            table[x] = static_cast<uint8_t>(std::lround(y));
            break;
        }
    }
    return table;
}

std::array<std::array<uint8_t, 256>, kDevInternalLUTCount> BuildDevInternalLUT() {
    std::array<std::array<uint8_t, 256>, kDevInternalLUTCount> tables{};
    for (auto& table : tables)
        for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
    // Inputs 0 to 9 map to 0 in both lineart curves.
    static const Knot soft[] = {{9, 0}, {10, 8}, {64, 104}, {128, 140}, {192, 176}, {255, 253}};
    static const Knot sharp[] = {{9, 0}, {10, 1}, {64, 79}, {128, 144}, {192, 218}, {255, 250}};
    tables[1] = CurveThrough(soft);
    tables[2] = CurveThrough(sharp);
    return tables;
}

std::string& PresetPathStorage() {
    static std::string path = DRAVO_ETC_DIR "/I3ipPresetLUT.ini";
    return path;
}

// The three analysis targets of one histogram: lower, middle and upper bin.
struct Targets {
    int lo = 0;
    int mid = 0;
    int hi = 0;
};

Targets ScanHistogram(const uint64_t* histogram, uint64_t total, const Oh_ALut_ctl& ctl) {
    double weights[256];
    double sum = 0.0;
    for (int i = 0; i < 256; ++i) {
        weights[i] = histogram[i] > 0 ? std::log10(double(histogram[i])) : 0.0;
        sum += weights[i];
    }
    Targets t;
    if (sum <= 0.0) return t;  // every level met at most once: nothing to weigh
    const double percentUnit = sum / 100.0;
    const double goals[3] = {ctl.dLowerPercent, ctl.dMiddlePercent, ctl.dUpperPercent};
    int* found[3] = {&t.lo, &t.mid, &t.hi};
    int next = 0;
    bool started = false;
    double cumWeight = 0.0;
    uint64_t cumCount = 0;
    for (int i = 0; i < 256 && next < 3; ++i) {
        const uint64_t before = cumCount;
        cumWeight += weights[i];
        cumCount += histogram[i];
        if (!started) {
            started = histogram[i] > 0;
            continue;
        }
        if (before >= total) break;  // the bin where the count reached N was the last one
        if (cumWeight / percentUnit >= goals[next]) *found[next++] = i;
    }
    return t;
}

}  // namespace

uint8_t BrightnessCode(long brightness) {
    const long v = std::clamp(brightness, -127L, 127L);
    // brightness_tbl row 127 - v: key 128 - v, code round((256 - key) * 100 / 255).
    const long key = 128 - v;
    return static_cast<uint8_t>(std::max(1L, std::lround((256 - key) * 100.0 / 255.0)));
}

uint16_t ContrastCode(long contrast) {
    const long v = std::clamp(contrast, -127L, 127L);
    // contrast_tbl row v + 127: key v + 128, code round(key * 100 / 255).
    const long key = v + 128;
    return static_cast<uint16_t>(std::max(1L, std::lround(key * 100.0 / 255.0)));
}

double GetLUTDataSub_BriCont(double v, uint8_t brightnessCode, uint8_t contrastCode) {
    double y = v;
    if (contrastCode != 50) {
        const double k = std::tan((1.0 - (100.0 - contrastCode) / 200.0) * kPi / 3.0);
        if (v < 0.25)
            y = v * (2.0 - k);
        else if (v <= 0.75)
            y = (1.0 - k) * 0.5 + k * v;
        else
            y = (2.0 - k) * v + k - 1.0;
        y = Limit01(y);
    }
    if (brightnessCode != 50) y = Limit01(y + (brightnessCode - 50) / 50.0 * 0.375);
    return y;
}

uint8_t GetLUTData(uint8_t value, bool clip, uint8_t upper, uint8_t lower, uint8_t brightnessCode,
                   uint32_t contrastCode, uint8_t shadow, uint8_t highlight, uint16_t gamma) {
    if (clip) {
        if (value <= lower) return 0;
        if (value >= upper) return 255;
    }
    if (lower >= upper) return 0;
    double v = double(value - lower) / double(upper - lower);
    if (!(shadow == 0 && highlight == 255)) {
        double lo, hi;
        if (shadow == 0) {
            lo = 0.0;
            hi = highlight == 0 ? 1.0 / 255.0 : highlight / 255.0;
        } else if (shadow == highlight) {
            lo = highlight == 255 ? 254.0 / 255.0 : shadow / 255.0;
            hi = highlight == 255 ? 1.0 : (highlight + 1) / 255.0;
        } else {
            lo = std::min(shadow, highlight) / 255.0;
            hi = std::max(shadow, highlight) / 255.0;
        }
        if (v < lo)
            v = 0.0;
        else if (v > hi)
            v = 1.0;
        else
            v = (v - lo) / (hi - lo);
    }
    double y = GetLUTDataSub_BriCont(v, brightnessCode, static_cast<uint8_t>(contrastCode & 0xFF));
    if (gamma != 1000) {
        const double g = std::min<uint16_t>(gamma, 9999) / 1000.0;
        y = g > 0.0 ? std::pow(y, 1.0 / g) : (y >= 1.0 ? 1.0 : 0.0);
    }
    const double r = y * 255.0 + 0.5;
    if (r < 0.0) return 0;
    if (r > 255.0) return 255;
    return static_cast<uint8_t>(r);
}

void I3ipCommonCreateLUT(uint8_t* lut, bool clip, uint8_t upper, uint8_t lower, uint8_t brightnessCode,
                         uint32_t contrastCode, uint8_t shadow, uint8_t highlight, uint16_t gamma) {
    for (int i = 0; i < 256; ++i)
        lut[i] = GetLUTData(static_cast<uint8_t>(i), clip, upper, lower, brightnessCode, contrastCode, shadow,
                            highlight, gamma);
}

void ApplyLutContrastBrightness(long brightness, long contrast, long highlight, long shadow, long gamma,
                                uint8_t* lut) {
    I3ipCommonCreateLUT(lut, false, 255, 0, BrightnessCode(brightness), ContrastCode(contrast),
                        static_cast<uint8_t>(shadow & 0xFF), static_cast<uint8_t>(highlight & 0xFF),
                        static_cast<uint16_t>(gamma & 0xFFFF));
}

const uint8_t* DevInternalLUT(int index) {
    static const auto tables = BuildDevInternalLUT();
    if (index < 0 || index >= kDevInternalLUTCount) return nullptr;
    return tables[static_cast<std::size_t>(index)].data();
}

void SetupAutoLutParams(Oh_ALut_ctl* ctl, bool errorDiffusion, bool errorDiffusion2, bool thresholdCurve) {
    if (!ctl) return;
    if (errorDiffusion && errorDiffusion2)
        *ctl = {95.0, 70.0, 5.0, 245.0, 1.8, 5.0};
    else if (thresholdCurve)
        *ctl = {90.0, 65.0, 5.0, 240.0, 1.35, 20.0};
    else
        *ctl = {85.0, 60.0, 5.0, 215.0, 1.9, 15.0};
}

namespace {

// Levels of byte pairs of colour rows: each of the three tables counts one
// pair of neighbouring bytes of every two pixels (bytes 0-1, 2-3 and 4-5 of
// six) by the 16-bit word they make, the first byte in the low half.
constexpr int kPairTables = 3;
constexpr std::size_t kPairLevels = 65536;

// Adds the counts of one pair table to the histograms of the channels of its
// low and its high byte: column sums and row sums of a 256 x 256 matrix. No
// sum passes 32 bits: a table holds fewer counts than the page has bytes.
void AddPairCounts(const uint32_t* table, uint64_t* lowChannel, uint64_t* highChannel) {
    uint32_t columns[256] = {};
    for (int high = 0; high < 256; ++high) {
        const uint32_t* row = table + high * 256;
        uint32_t rowSum = 0;
        for (int low = 0; low < 256; ++low) {
            columns[low] += row[low];
            rowSum += row[low];
        }
        highChannel[high] += rowSum;
    }
    for (int low = 0; low < 256; ++low) lowChannel[low] += columns[low];
}

uint32_t Pair(const unsigned char* p) {
    uint16_t word;
    std::memcpy(&word, p, 2);
    return word;  // little-endian: p[0] in the low byte
}

// Whether the 16 pixels (48 bytes) at p are one pixel repeated: bytes 0-44
// equal bytes 3-47. Paper is long runs of one colour, and such a step counts
// with three increments instead of twenty-four dependent ones.
bool OnePixelRepeated(const unsigned char* p) {
#ifdef __SSE2__
    const auto at = [p](int offset) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + offset)); };
    const __m128i same = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(at(0), at(3)), _mm_cmpeq_epi8(at(16), at(19))),
                                       _mm_cmpeq_epi8(at(29), at(32)));
    return _mm_movemask_epi8(same) == 0xFFFF;
#else
    return std::memcmp(p, p + 3, 45) == 0;
#endif
}

}  // namespace

// Colour pages count two bytes with one 16-bit load and one increment: half
// the instructions of a byte at a time. The three tables are independent, so
// a page of mostly one colour does not chain its increments on one counter
// more than every six bytes. A mostly uniform page touches few table entries,
// so the tables (768 KB) stay in the cache where it matters.
// Gray pages count bytes into interleaved tables, for the same reason.
void CountChannelLevels(const I3ipImageInfo& image, uint64_t (&histograms)[3][256]) {
    if (image.bitsPerPixel == 24) {
        std::vector<uint32_t> tables(kPairTables * kPairLevels, 0);
        uint32_t* t0 = tables.data();
        uint32_t* t1 = t0 + kPairLevels;
        uint32_t* t2 = t1 + kPairLevels;
        const uint64_t rowPixels = std::min<uint64_t>(image.width, image.bytesPerLine / 3);
        for (uint64_t y = 0; y < image.height; ++y) {
            const uint64_t start = y * image.bytesPerLine;
            if (start >= image.dataSize) break;
            const uint64_t pixels = std::min<uint64_t>(rowPixels, (image.dataSize - start) / 3);
            const unsigned char* p = image.data + start;
            uint64_t x = 0;
            for (; x + 16 <= pixels; x += 16, p += 48) {
                if (OnePixelRepeated(p)) {  // paper: most of a page
                    t0[Pair(p)] += 8;
                    t1[Pair(p + 2)] += 8;
                    t2[Pair(p + 4)] += 8;
                    continue;
                }
                // Sixteen pixels a step: the loop's own instructions add a
                // tenth to the counting's.
#pragma GCC unroll 8
                for (int k = 0; k < 48; k += 6) {
                    ++t0[Pair(p + k)];
                    ++t1[Pair(p + k + 2)];
                    ++t2[Pair(p + k + 4)];
                }
            }
            for (; x + 2 <= pixels; x += 2, p += 6) {
                ++t0[Pair(p)];
                ++t1[Pair(p + 2)];
                ++t2[Pair(p + 4)];
            }
            if (x < pixels)
                for (int c = 0; c < 3; ++c) ++histograms[c][p[c]];
        }
        AddPairCounts(t0, histograms[0], histograms[1]);
        AddPairCounts(t1, histograms[2], histograms[0]);
        AddPairCounts(t2, histograms[1], histograms[2]);
        return;
    }
    constexpr int kTables = 4;
    std::vector<uint32_t> tables(kTables * 256, 0);
    uint32_t* t = tables.data();
    const unsigned char* p = image.data;
    const uint64_t size = image.dataSize;
    uint64_t i = 0;
    for (; i + 8 <= size; i += 8) {
        ++t[0 * 256 + p[i]];
        ++t[1 * 256 + p[i + 1]];
        ++t[2 * 256 + p[i + 2]];
        ++t[3 * 256 + p[i + 3]];
        ++t[0 * 256 + p[i + 4]];
        ++t[1 * 256 + p[i + 5]];
        ++t[2 * 256 + p[i + 6]];
        ++t[3 * 256 + p[i + 7]];
    }
    for (; i < size; ++i) ++t[p[i]];
    for (int k = 0; k < kTables; ++k)
        for (int level = 0; level < 256; ++level) histograms[0][level] += t[k * 256 + level];
}

void MapBytesThroughTable(uint8_t* data, std::size_t count, const uint8_t* table) {
    bytetable::MapBytes(data, data, count, table);
}

int Oh_do_ALUT(const I3ipImageInfo* image, const Oh_ALut_ctl* ctl, I3ipImageInfo*, Oh_ALut_out* result) {
    if (!image || !ctl || !result || !image->data) return -2;
    if (image->bitsPerPixel != 8 && image->bitsPerPixel != 24) return -2;
    const uint64_t total = uint64_t(image->width) * image->height;
    const int channels = image->bitsPerPixel == 24 ? 3 : 1;
    uint64_t histograms[3][256] = {};
    CountChannelLevels(*image, histograms);
    for (int i = 0; i < 256; ++i) {
        if (histograms[0][i] == total) {  // a page of one level: the defaults
            result->iHighlight = static_cast<int32_t>(ctl->dHighlight);
            result->iShadow = static_cast<int32_t>(ctl->dShadow);
            result->dGamma = ctl->dGamma;
            return 0;
        }
    }
    Targets t[3];
    for (int c = 0; c < channels; ++c) t[c] = ScanHistogram(histograms[c], total, *ctl);
    double lo = t[0].lo, mid = t[0].mid, hi = t[0].hi;
    double loMean = lo, midMean = mid, hiMean = hi;
    if (channels == 3) {
        lo = std::min({t[0].lo, t[1].lo, t[2].lo});
        hi = std::max({t[0].hi, t[1].hi, t[2].hi});
        loMean = (t[0].lo + t[1].lo + t[2].lo) / 3.0;
        midMean = (t[0].mid + t[1].mid + t[2].mid) / 3.0;
        hiMean = (t[0].hi + t[1].hi + t[2].hi) / 3.0;
    }
    result->iHighlight = std::min(255, static_cast<int32_t>(0.5 * (hi - ctl->dHighlight) + ctl->dHighlight + 0.5));
    result->iShadow = std::max(0, static_cast<int32_t>(0.5 * (lo - ctl->dShadow) + ctl->dShadow + 0.5));
    const double span = hiMean - loMean;
    if (span == 0.0) {
        result->dGamma = 0.5;  // no spread to measure the middle against
    } else {
        const double ratio = (midMean - loMean) / span;
        result->dGamma = std::max(0.5, ctl->dGamma - 3.0 * (ratio - 0.65));
    }
    return 0;
}

const char* PresetLutPath() { return PresetPathStorage().c_str(); }
void SetPresetLutPathForTesting(const char* path) {
    PresetPathStorage() = path ? path : DRAVO_ETC_DIR "/I3ipPresetLUT.ini";
}
