/*
 * Redraws a page from its dominant colours, or copies only part of it, depending on the flavour.
 * ColorSmoothing has the clusters found first; the standard flavour then paints a pixel that lies
 * with its neighbours in one cluster's box in that cluster's representative colour, while the
 * separation flavour marks pixels of low spread for their luminance and copies those whose 5 x 5
 * flags pass. CheckedColorSmoothing verifies the request and turns a failed allocation into a
 * code, and BGSmoothing adds the output buffer. Both passes step through the output with the
 * input's bytes per line, so the two images must share one row layout.
 */
#include "color_smoothing.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "color_analysis.h"
#include "diagnostic_hooks.h"
#include "frame/small_unit.h"
#include "pixel_tests.h"

namespace backsoften {
namespace {

// Frees a calloc'ed block when it goes.
struct Block {
    uint8_t* bytes;
    ~Block() { std::free(bytes); }
};

void Copy(const uint8_t* from, uint8_t* to) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

// Which clusters' boxes hold a pixel, as bit sets of 64 clusters each (cluster
// k is bit k % 64 of word k / 64): per channel and level the clusters whose
// range holds the level, so a pixel's set is three lookups and two ANDs.
class BoxSets {
public:
    // Rounds up to whole words: 70 clusters need 2, and cluster 69 is bit 5 of word 1.
    explicit BoxSets(const ColourClusters& clusters) : words_((clusters.size() + 63) / 64) {
        for (int c = 0; c < 3; ++c) levels_[c].assign(size_t(256) * words_, 0);
        for (size_t k = 0; k < clusters.size(); ++k) {
            const _CLUSTERINFO* ranges[3] = {&clusters[k].r, &clusters[k].g, &clusters[k].b};
            for (int c = 0; c < 3; ++c)
                for (int v = std::max(ranges[c]->min, 0); v <= std::min(ranges[c]->max, 255); ++v)
                    levels_[c][size_t(v) * words_ + k / 64] |= uint64_t{1} << (k % 64);
        }
    }
    size_t words() const { return words_; }
    // The sets of one row's pixels, `words()` per pixel.
    void Row(const uint8_t* px, size_t width, std::vector<uint64_t>& sets) const {
        sets.resize(width * words_);
        for (size_t x = 0; x < width; ++x, px += 3)
            for (size_t w = 0; w < words_; ++w)
                sets[x * words_ + w] = levels_[0][px[0] * words_ + w] & levels_[1][px[1] * words_ + w] &
                                       levels_[2][px[2] * words_ + w];
    }

private:
    size_t words_;
    std::vector<uint64_t> levels_[3];
};

// The first cluster, in list order, whose box holds the pixel and all its
// neighbours inside the image, and whose channel order the pixel keeps; -1
// for none. `rows` are the sets of the rows above, of the pixel and below
// (null outside the image).
int DecidingCluster(const uint8_t* px, size_t x, size_t width, const std::vector<uint64_t>* const (&rows)[3], size_t words,
                    const ColourClusters& clusters) {
    for (size_t w = 0; w < words; ++w) {
        // Starts from the pixel's own set and ANDs in its neighbours, so only clusters holding all
        // of them survive. At an edge the missing neighbours are left out: the top left corner is
        // tested against three.
        uint64_t candidates = (*rows[1])[x * words + w];
        for (const std::vector<uint64_t>* row : rows) {
            if (!row) continue;
            if (x > 0) candidates &= (*row)[(x - 1) * words + w];
            if (row != rows[1]) candidates &= (*row)[x * words + w];
            if (x + 1 < width) candidates &= (*row)[(x + 1) * words + w];
        }
        // ctz yields the lowest set bit and the AND clears it: binary 1100 gives 2, then 1000
        // gives 3. Taking low words and low bits first makes the earliest cluster win, and the
        // loop condition keeps ctz from seeing 0, for which it is undefined.
        for (; candidates; candidates &= candidates - 1) {
            const size_t k = w * 64 + size_t(__builtin_ctzll(candidates));
            if (IsSimilarColor(px, clusters[k])) return static_cast<int>(k);
        }
    }
    return -1;
}

void SmoothingPass(const I3ipImageInfo& in, const ColourClusters& clusters, int mainCluster, bool mode,
                   I3ipImageInfo& out) {
    const size_t width = in.width, height = in.height;
    const BoxSets boxes(clusters);
    std::vector<uint64_t> above, current, below;
    if (height > 0) boxes.Row(in.data, width, current);
    for (size_t y = 0; y < height; ++y) {
        if (y + 1 < height) boxes.Row(in.data + (y + 1) * in.bytesPerLine, width, below);
        const std::vector<uint64_t>* rows[3] = {y > 0 ? &above : nullptr, &current, y + 1 < height ? &below : nullptr};
        const uint8_t* source = in.data + y * in.bytesPerLine;
        uint8_t* target = out.data + y * in.bytesPerLine;
        for (size_t x = 0; x < width; ++x, source += 3, target += 3) {
            const int k = DecidingCluster(source, x, width, rows, boxes.words(), clusters);
            if (k < 0) {
                Copy(source, target);
            } else if (mode && k == mainCluster) {
                target[0] = target[1] = target[2] = 255;
            } else {
                target[0] = static_cast<uint8_t>(clusters[k].r.rpr);
                target[1] = static_cast<uint8_t>(clusters[k].g.rpr);
                target[2] = static_cast<uint8_t>(clusters[k].b.rpr);
            }
        }
        // Rotates the three buffers without copying: the old current row becomes above, below
        // becomes current, and the spare one is overwritten in the next round.
        std::swap(above, current);
        std::swap(current, below);
    }
}

void DiagnoseClusters(const ColourClusters& clusters) {
    for (size_t k = 0; k < clusters.size(); ++k) {
        const _CLUSTERINFORGB& c = clusters[k];
        Diagnose(kDetailLevel,
                 "ColorSmoothing Cluster[ ]: (No=%d elements=%d Ymin=%d Smin=%d Yrpr=%d Srpr=%d FLG=%d)",
                 static_cast<int>(k + 1), c.elements, c.Ymin, c.Smin, c.Yrpr, c.Srpr, c.FLG);
        Diagnose(kDetailLevel, "ColorSmoothing Cluster[R]: (min=%d rpr=%d max=%d)", c.r.min, c.r.rpr, c.r.max);
        Diagnose(kDetailLevel, "ColorSmoothing Cluster[G]: (min=%d rpr=%d max=%d)", c.g.min, c.g.rpr, c.g.max);
        Diagnose(kDetailLevel, "ColorSmoothing Cluster[B]: (min=%d rpr=%d max=%d)", c.b.min, c.b.rpr, c.b.max);
    }
}

// The colour median hook over the interior; its result is ignored and the
// output must not depend on it.
void CallMedianHook(const I3ipImageInfo& in, I3ipImageInfo& out) {
    const auto median = CurrentDiagnosticHooks().medianColor;
    if (!median || in.width <= 4 || in.height <= 4) return;
    // Rows lie bytes per line apart, padding included.
    const int stride = static_cast<int>(in.bytesPerLine);
    const size_t start = 2 * size_t(stride) + 2 * 3;
    median(in.data + start, stride, out.data + start, stride,
           IppiSize{static_cast<int>(in.width) - 4, static_cast<int>(in.height) - 4}, 55);
}

int SeparationPass(const I3ipImageInfo& in, ColourClusters& clusters, int Binsens, I3ipImageInfo& out) {
    int32_t Yhi = 0, Ylo = 255, YrprLow = 255;
    int64_t samples = 0;
    for (const _CLUSTERINFORGB& c : clusters) {
        Yhi = std::max(Yhi, c.Yrpr);
        Ylo = std::min(Ylo, c.Ymin);
        YrprLow = std::min(YrprLow, c.Yrpr);
        samples += c.elements;
    }
    Diagnose(kDetailLevel, "ColorSmoothing Separation Clusters[samples=%d |Ymin min=%d |Yrpr min=%d max=%d]",
             static_cast<int>(samples), Ylo, YrprLow, Yhi);
    const SeparationCurve curve = MakeSeparationCurve(Yhi, Ylo, Binsens);
    Diagnose(kDetailLevel, "ColorSmoothing Separation Consts  [Ytop=%d S0=%d S128=%d Stop=%d]", curve.Ytop,
             curve.S0, curve.S128, curve.Stop);
    if (clusters.size() < 2)
        Diagnose(kDetailLevel, "ColorSmoothing Clusters number=%d [By pixel mode on]",
                 static_cast<int>(clusters.size()));
    // The flags have to be set before MarkSeparationFlags copies them into the mask. The clamp
    // keeps a Yrpr outside 0..255 from indexing past the curve.
    for (_CLUSTERINFORGB& c : clusters) c.FLG = c.Srpr < curve.limit[std::clamp(c.Yrpr, 0, 255)] ? 1 : 0;

    // A margin of two surrounds the page in the mask, zeroed by calloc: at width 100 the stride is
    // 104 and pixel (0, 0) sits at 2 * 104 + 2 = 210.
    const size_t width = in.width, height = in.height, stride = width + 4;
    Block mask{static_cast<uint8_t*>(std::calloc(stride * (height + 4), 1))};
    if (!mask.bytes) return kSmoothingOutOfMemory;
    MarkSeparationFlags(in, clusters, curve, mask.bytes);
    CallMedianHook(in, out);
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* source = in.data + y * in.bytesPerLine;
        uint8_t* target = out.data + y * in.bytesPerLine;
        const uint8_t* flags = mask.bytes + (y + 2) * stride + 2;
        // The outer two rows and columns are copied without a test. Writing y + 2 >= height
        // instead of subtracting avoids an unsigned wrap when height is below 2.
        const bool borderRow = y < 2 || y + 2 >= height;
        // Pixels that fail the test are not written here and keep what out already holds.
        for (size_t x = 0; x < width; ++x)
            if (borderRow || x < 2 || x + 2 >= width || CheckFlags5x5(flags + x, static_cast<int>(stride)))
                Copy(source + 3 * x, target + 3 * x);
    }
    return kSmoothed;
}

// Computed in 64 bits, as a 32-bit product could wrap. Rows longer than the pixels need are
// accepted as padding.
bool RowsHoldThePage(const I3ipImageInfo& in) {
    return uint64_t(in.bytesPerLine) >= 3 * uint64_t(in.width) &&
           uint64_t(in.dataSize) >= uint64_t(in.height) * in.bytesPerLine;
}

}  // namespace

void MarkSeparationFlags(const I3ipImageInfo& in, const ColourClusters& clusters, const SeparationCurve& curve,
                         uint8_t* mask) {
    const size_t width = in.width, stride = width + 4;
    for (size_t y = 0; y < in.height; ++y) {
        const uint8_t* px = in.data + y * in.bytesPerLine;
        uint8_t* flags = mask + (y + 2) * stride + 2;
        for (size_t x = 0; x < width; ++x, px += 3) {
            const _CLUSTERINFORGB* holder = nullptr;
            // With fewer than two clusters no holder is sought and each pixel is judged by its own
            // colour; otherwise the first box in list order wins where boxes overlap.
            if (clusters.size() >= 2)
                for (const _CLUSTERINFORGB& c : clusters)
                    if (InBox(px, c)) {
                        holder = &c;
                        break;
                    }
            if (holder) {
                flags[x] = static_cast<uint8_t>(holder->FLG);  // only its low byte counts
            } else {
                const int spread = std::max({px[0], px[1], px[2]}) - std::min({px[0], px[1], px[2]});
                // The weights add up to 1000, so the result stays within 0..255 and is a valid
                // index. Being integer, it gives 8 for grey 8, where Luminance gives 7.
                const int luminance = (299 * px[0] + 587 * px[1] + 114 * px[2]) / 1000;
                flags[x] = spread < curve.limit[luminance] ? 1 : 0;
            }
        }
    }
}

// For each luminance the curve holds the spread below which a pixel is flagged: it runs from S0 at
// 0 to S128 at 128, on to Stop at Ytop, then drops to 0. With Binsens 0, Yhi 240 and Ylo 30 that
// is 31 at 0, 63 at 64, 95 at 128 and 7 at 220.
SeparationCurve MakeSeparationCurve(int32_t Yhi, int32_t Ylo, int Binsens) {
    double k;
    // Positive settings count half and negative ones an eighth; the caps 25 and -6.25 are the
    // values at 50 and -50, so there is no jump. A higher k raises both Ytop and the limits.
    if (Binsens > 50)
        k = 25.0;
    else if (Binsens < -50)
        k = -6.25;
    else if (Binsens > 0)
        k = Binsens * 0.5;
    else if (Binsens < 0)
        k = Binsens * 0.125;
    else
        k = 0.0;
    const double u = 200.0 + k, v = k / 250.0, w = k / 1000.0;

    SeparationCurve c{};
    const int32_t Y0 = Yhi < 141 ? static_cast<int32_t>(Yhi * 0.5 + 50.0) : Yhi - 20;
    c.Ytop = static_cast<int32_t>(Y0 * u / 200.0);
    if (c.Ytop >= 256) {
        c.Ytop = 255;
        c.Stop = 0;
    } else if (c.Ytop < 32) {
        c.Ytop = 32;
        c.Stop = 6;
    } else if (c.Ytop <= 128) {
        c.Stop = static_cast<int32_t>((c.Ytop + c.Ytop) * 0.1);
    } else {
        c.Stop = static_cast<int32_t>(((255 - c.Ytop) + (255 - c.Ytop)) * 0.1);
    }
    if (Ylo < 65) {
        // t reaches 1 at Ylo = 64, where the added 0.05 meets the fixed 0.4 and 0.15 of the other
        // branch.
        const double t = Ylo * 0.015625;
        c.S128 = static_cast<int32_t>(((v + 0.35) + t * 0.05) * 255.0);
        c.S0 = static_cast<int32_t>(((w + 0.1) + t * 0.05) * 255.0);
    } else {
        c.S128 = static_cast<int32_t>((v + 0.4) * 255.0);
        c.S0 = static_cast<int32_t>((w + 0.15) * 255.0);
    }
    // The last formula is reached only for j above 128 and up to Ytop, so its divisor is at least
    // 1.
    for (int32_t j = 0; j < 256; ++j) {
        // No spread is below 0, so a limit of 0 leaves pixels brighter than Ytop unflagged, even
        // pure grey ones.
        if (j > c.Ytop)
            c.limit[j] = 0;
        else if (j <= 128)
            c.limit[j] = (c.S0 * 128 + j * (c.S128 - c.S0)) / 128;
        else
            c.limit[j] = (c.Ytop * c.S128 - 128 * c.Stop + j * (c.Stop - c.S128)) / (c.Ytop - 128);
    }
    return c;
}

int ColorSmoothing(const I3ipImageInfo* in, int level, bool mode, bool bIqvr, int Binsens, I3ipImageInfo* out) {
    ColourClusters clusters;
    int mainCluster = 0;
    if (ColorAnalysis(in, level, bIqvr, clusters, &mainCluster) == kNoColourCluster) return kNoClusters;
    DiagnoseClusters(clusters);
    if (bIqvr) return SeparationPass(*in, clusters, Binsens, *out);
    SmoothingPass(*in, clusters, mainCluster, mode, *out);
    return kSmoothed;
}

int CheckedColorSmoothing(const I3ipImageInfo* in, int level, bool mode, bool bIqvr, int Binsens,
                          I3ipImageInfo* out) {
    if (!in || !out || in->bitsPerPixel != 24 || !in->data || !out->data || !RowsHoldThePage(*in))
        return kBadRequest;
    try {
        return ColorSmoothing(in, level, mode, bIqvr, Binsens, out);
    } catch (const std::bad_alloc&) {
        return kSmoothingOutOfMemory;
    }
}

int BGSmoothing(const I3ipImageInfo* in, int mode, int level, I3ipImageInfo* out) {
    if (!in || !out) return small_unit::kParameterError;
    *out = *in;
    // Replaces the pointer to the input's pixels that came with the copied header. At least one
    // byte is requested because calloc of 0 may return null, which would read as out of memory.
    out->data = static_cast<uint8_t*>(std::calloc(std::max<size_t>(in->dataSize, 1), 1));
    if (!out->data) return small_unit::kOutOfMemory;
    const int result = CheckedColorSmoothing(in, level, mode == 1, false, 0, out);
    if (result == kSmoothed) return small_unit::kDone;
    // No image was produced, so the buffer goes and the pointer is cleared; kDone with null data
    // then tells the caller that there were no clusters.
    std::free(out->data);
    out->data = nullptr;
    if (result == kBadRequest) return small_unit::kParameterError;
    if (result == kSmoothingOutOfMemory) return small_unit::kOutOfMemory;
    return small_unit::kDone;  // no colour cluster: the caller keeps its image
}

}  // namespace backsoften
