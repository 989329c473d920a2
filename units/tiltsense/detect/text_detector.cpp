#include "text_detector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "module_path.h"
#include "rowcode/row_code.h"
#include "unit_log.h"

namespace tiltsense {
namespace {

using unitsupport::I3Log;
using unitsupport::I3LOG_ERROR;

constexpr const char* kTDInitName = "TiltSense3::TDInit";
constexpr int kBins = 4;
// A window whose variance is below this is flat: not scored, not counted.
constexpr float kFlatVariance = 100.0f;

// Reads 32-bit words while keeping count of the bytes the file has left, so
// that a count read from the file is checked before anything is allocated.
class WordReader {
public:
    explicit WordReader(FILE* file) : file_(file) {
        struct stat st;
        long position = std::ftell(file);
        if (fstat(fileno(file), &st) == 0 && position >= 0 && st.st_size >= position)
            left_ = static_cast<uint64_t>(st.st_size) - static_cast<uint64_t>(position);
    }

    bool Read(void* word) {
        if (left_ < 4 || std::fread(word, 4, 1, file_) != 1) return false;
        left_ -= 4;
        return true;
    }
    bool ReadInt(int32_t& value) { return Read(&value); }
    bool ReadFloat(float& value) { return Read(&value); }
    // A count of records of `wordsEach` words that the file can still hold.
    bool Fits(int32_t count, uint64_t wordsEach) const {
        return count >= 0 && static_cast<uint64_t>(count) * wordsEach * 4 <= left_;
    }
    uint64_t Left() const { return left_; }

private:
    FILE* file_;
    uint64_t left_ = 0;
};

bool ReadFeature(RECTFEATURE& f, WordReader& in) {
    for (int32_t& slot : f.rect.slot)
        if (!in.ReadInt(slot)) return false;
    // The record keeps the reserved words in the order 3rd; 5th, 6th, 2nd.
    if (!in.ReadInt(f.m) || !in.ReadInt(f.reserved1[2]) || !in.ReadInt(f.reserved0) ||
        !in.ReadInt(f.bin) || !in.ReadInt(f.reserved1[0]) || !in.ReadInt(f.reserved1[1]))
        return false;
    if (!in.Fits(f.m, 2)) return false;
    f.reservedArray0 = new int32_t[f.m];
    f.reservedArray1 = new int32_t[f.m];
    for (int32_t i = 0; i < f.m; ++i)
        if (!in.ReadInt(f.reservedArray0[i])) return false;
    for (int32_t i = 0; i < f.m; ++i)
        if (!in.ReadInt(f.reservedArray1[i])) return false;
    return f.bin >= 0 && f.bin < kBins;
}

bool NodesValid(const WEAKCLASSIFIER& stage) {
    if (stage.nodeCount < 1 || stage.leafCount < 2) return false;
    for (int32_t i = 0; i < stage.nodeCount; ++i) {
        const TREENODE& node = stage.nodes[i];
        if (node.feature < 0 || node.feature >= stage.featureCount) return false;
        for (int32_t next : {node.nextBelow, node.nextOther}) {
            // Walks go from the last node to lower ones, so they always end.
            if (next >= 0 ? next >= i : (next == INT32_MIN || -next >= stage.leafCount)) return false;
        }
    }
    return true;
}

bool RectInsideWindow(const SUBWINDOW& r, int winWidth, int winHeight) {
    int64_t x = r.slot[2], y = r.slot[3], w = r.slot[4], h = r.slot[5];
    return x >= 0 && y >= 0 && w >= 1 && h >= 1 && x + w <= winWidth && y + h <= winHeight;
}

bool HeaderValid(const STRONGCLASSIFIER& d) {
    return d.winWidth >= 2 && d.winHeight >= 1 && d.winHeight <= kMaxWindowHeight && d.count >= 1 &&
           d.count <= kMaxStages;
}

struct DetectorDeleter {
    void operator()(STRONGCLASSIFIER* d) const { TDRelease(d); }
};

}  // namespace

bool LoadWeakClasf(WEAKCLASSIFIER* stage, FILE* file) {
    WordReader in(file);
    if (!in.ReadInt(stage->reserved) || !in.ReadInt(stage->featureCount)) return false;
    if (stage->featureCount < 1 || stage->featureCount > kMaxStageFeatures) return false;
    stage->features = new RECTFEATURE[stage->featureCount]();
    for (int32_t i = 0; i < stage->featureCount; ++i)
        if (!ReadFeature(stage->features[i], in)) return false;

    if (!in.ReadInt(stage->nodeCount) || !in.Fits(stage->nodeCount, 4)) return false;
    stage->nodes = new TREENODE[stage->nodeCount]();
    for (int32_t i = 0; i < stage->nodeCount; ++i) {
        TREENODE& n = stage->nodes[i];
        if (!in.ReadInt(n.feature) || !in.ReadFloat(n.threshold) || !in.ReadInt(n.nextBelow) ||
            !in.ReadInt(n.nextOther))
            return false;
    }
    if (!in.ReadInt(stage->leafCount) || !in.Fits(stage->leafCount, 1)) return false;
    stage->leaves = new float[stage->leafCount]();
    for (int32_t i = 0; i < stage->leafCount; ++i)
        if (!in.ReadFloat(stage->leaves[i])) return false;

    int32_t* r = stage->reservedWords;
    bool tail = in.Read(&r[0]) && in.ReadFloat(stage->stageThreshold) && in.Read(&r[1]) && in.Read(&r[2]) &&
                in.Read(&r[3]) && in.Read(&r[4]) && in.ReadFloat(stage->acceptScore) &&
                in.Read(&stage->reservedAfterAccept) && in.ReadFloat(stage->rejectScore) &&
                in.Read(&stage->reservedAfterReject);
    return tail && NodesValid(*stage);
}

STRONGCLASSIFIER* TDInit(const char* directory) {
    char path[kModelPathSize];
    int length = std::snprintf(path, sizeof path, "%s/model.dat", directory ? directory : "");
    if (length < 0 || length >= kModelPathSize) {
        I3Log(I3LOG_ERROR, "%s model path too long(%s/model.dat)", kTDInitName, directory);
        return nullptr;
    }
    FILE* raw = nullptr;
    if (unitsupport::fopen_s(&raw, path, "rb") != 0) {
        I3Log(I3LOG_ERROR, "%s Can't find dictionary file(%s)", kTDInitName, path);
        return nullptr;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(raw, std::fclose);
    std::unique_ptr<STRONGCLASSIFIER, DetectorDeleter> d(new STRONGCLASSIFIER());

    bool valid = false;
    WordReader header(raw);
    if (header.ReadInt(d->winWidth) && header.ReadInt(d->winHeight) && header.ReadInt(d->reserved) &&
        header.ReadInt(d->count) && HeaderValid(*d)) {
        d->weak = new WEAKCLASSIFIER[d->count]();
        valid = true;
        for (int32_t s = 0; s < d->count && valid; ++s) {
            const WEAKCLASSIFIER& stage = d->weak[s];
            valid = LoadWeakClasf(&d->weak[s], raw);
            for (int32_t f = 0; valid && f < stage.featureCount; ++f)
                valid = RectInsideWindow(stage.features[f].rect, d->winWidth, d->winHeight);
        }
        valid = valid && std::fgetc(raw) == EOF;
    }
    if (!valid) {
        if (!d->weak) d->count = 0;  // nothing of the stages was allocated
        I3Log(I3LOG_ERROR, "%s invalid dictionary file(%s)", kTDInitName, path);
        return nullptr;
    }
    return d.release();
}

void TDRelease(void* detector) {
    auto* d = static_cast<STRONGCLASSIFIER*>(detector);
    if (!d) return;
    if (d->weak) {
        for (int32_t s = 0; s < d->count; ++s) {
            WEAKCLASSIFIER& stage = d->weak[s];
            if (stage.features) {
                for (int32_t f = 0; f < stage.featureCount; ++f) {
                    delete[] stage.features[f].reservedArray0;
                    delete[] stage.features[f].reservedArray1;
                }
            }
            delete[] stage.features;
            delete[] stage.nodes;
            delete[] stage.leaves;
        }
        delete[] d->weak;
    }
    delete d;
}

void GenIntMap(const unsigned char* image, int width, int height, int* sums, long* squares) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            size_t i = static_cast<size_t>(y) * width + x;
            // Unsigned arithmetic: only differences of four entries are used.
            uint32_t v = image[i];
            uint32_t s = v;
            uint64_t q = static_cast<uint64_t>(v) * v;
            if (x > 0) {
                s += static_cast<uint32_t>(sums[i - 1]);
                q += static_cast<uint64_t>(squares[i - 1]);
            }
            if (y > 0) {
                s += static_cast<uint32_t>(sums[i - width]);
                q += static_cast<uint64_t>(squares[i - width]);
            }
            if (x > 0 && y > 0) {
                s -= static_cast<uint32_t>(sums[i - width - 1]);
                q -= static_cast<uint64_t>(squares[i - width - 1]);
            }
            sums[i] = static_cast<int>(s);
            squares[i] = static_cast<long>(q);
        }
    }
}

namespace {

// The Sobel gradient of one interior row split into the four bins, for
// columns 1..width-2. Every case of the bin rule adds exactly one of these
// terms (the others are +0, which leaves a map entry as it is: entries are
// never -0), so the row is computed without branches, and vectorises.
DRAVO_ROW_KERNEL void GradientRow(const unsigned char* above, const unsigned char* row, const unsigned char* below,
                                  int width, float* g0, float* g1, float* g2, float* g3) {
    for (int x = 1; x <= width - 2; ++x) {
        int tl = above[x - 1], t = above[x], tr = above[x + 1], l = row[x - 1], r = row[x + 1];
        int bl = below[x - 1], bo = below[x], br = below[x + 1];
        int gx = (tr + 2 * r + br) - (tl + 2 * l + bl);
        int gy = (tl + 2 * t + tr) - (bl + 2 * bo + br);
        int a = gx < 0 ? -gx : gx, c = gy < 0 ? -gy : gy;
        float diagonal = static_cast<float>(1.414 * (a < c ? a : c));
        bool rising = (gx > 0) == (gy > 0);
        g0[x] = static_cast<float>(a > c ? a - c : 0);
        g2[x] = static_cast<float>(c > a ? c - a : 0);
        g1[x] = rising ? diagonal : 0.0f;
        g3[x] = rising ? 0.0f : diagonal;
    }
}

// Interior rows one at a time: m = ((left + up) - up-left) + g, the four
// bins' chains side by side.
DRAVO_ROW_KERNEL void GradMapRows(const unsigned char* image, int width, int height, float* const* maps,
                                  float* scratch) {
    const size_t w = static_cast<size_t>(width);
    float* g[kBins] = {scratch, scratch + w, scratch + 2 * w, scratch + 3 * w};
    for (int y = 1; y <= height - 2; ++y) {
        const unsigned char* row = image + y * w;
        GradientRow(row - w, row, row + w, width, g[0], g[1], g[2], g[3]);
        const size_t r = y * w;
        for (int x = 1; x <= width - 2; ++x) {
            const size_t i = r + x;
            for (int b = 0; b < kBins; ++b) {
                float* m = maps[b];
                m[i] = m[i - 1] + m[i - w] - m[i - w - 1] + g[b][x];
            }
        }
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define TILTSENSE_AVX2 __attribute__((target("avx2"), always_inline)) inline

TILTSENSE_AVX2 void Transpose8(__m256 r[8]) {
    __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    __m256 s0 = _mm256_shuffle_ps(t0, t2, 0x44), s1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    __m256 s2 = _mm256_shuffle_ps(t1, t3, 0x44), s3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    __m256 s4 = _mm256_shuffle_ps(t4, t6, 0x44), s5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    __m256 s6 = _mm256_shuffle_ps(t5, t7, 0x44), s7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    r[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
    r[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
    r[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
    r[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
    r[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
    r[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
    r[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
    r[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
}

TILTSENSE_AVX2 __m256i Bytes8(const unsigned char* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// GradientRow eight columns at a time; the diagonal term is the same double
// product rounded to float.
TILTSENSE_AVX2 void GradientRowAvx2(const unsigned char* above, const unsigned char* row, const unsigned char* below,
                                    int width, float* g0, float* g1, float* g2, float* g3) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256d factor = _mm256_set1_pd(1.414);
    int x = 1;
    for (; x + 7 <= width - 2; x += 8) {
        __m256i tl = Bytes8(above + x - 1), t = Bytes8(above + x), tr = Bytes8(above + x + 1);
        __m256i l = Bytes8(row + x - 1), r = Bytes8(row + x + 1);
        __m256i bl = Bytes8(below + x - 1), bo = Bytes8(below + x), br = Bytes8(below + x + 1);
        __m256i gx = _mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(tr, _mm256_slli_epi32(r, 1)), br),
                                      _mm256_add_epi32(_mm256_add_epi32(tl, _mm256_slli_epi32(l, 1)), bl));
        __m256i gy = _mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(tl, _mm256_slli_epi32(t, 1)), tr),
                                      _mm256_add_epi32(_mm256_add_epi32(bl, _mm256_slli_epi32(bo, 1)), br));
        __m256i a = _mm256_abs_epi32(gx), c = _mm256_abs_epi32(gy);
        __m256i low = _mm256_min_epi32(a, c);
        __m128 dLow = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(low)), factor));
        __m128 dHigh = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(low, 1)), factor));
        __m256 diagonal = _mm256_insertf128_ps(_mm256_castps128_ps256(dLow), dHigh, 1);
        __m256 rising = _mm256_castsi256_ps(
            _mm256_cmpeq_epi32(_mm256_cmpgt_epi32(gx, zero), _mm256_cmpgt_epi32(gy, zero)));
        _mm256_storeu_ps(g0 + x, _mm256_cvtepi32_ps(_mm256_max_epi32(_mm256_sub_epi32(a, c), zero)));
        _mm256_storeu_ps(g2 + x, _mm256_cvtepi32_ps(_mm256_max_epi32(_mm256_sub_epi32(c, a), zero)));
        _mm256_storeu_ps(g1 + x, _mm256_and_ps(rising, diagonal));
        _mm256_storeu_ps(g3 + x, _mm256_andnot_ps(rising, diagonal));
    }
    // The last columns from the plain loop, shifted so that it starts at x.
    const int done = x - 1;
    GradientRow(above + done, row + done, below + done, width - done, g0 + done, g1 + done, g2 + done, g3 + done);
}

// Eight interior rows at once, skewed by one column per row: at step j lane
// k holds row y0 + k, column j - k, so its left neighbour is the lane's last
// value and its upper neighbours are lane k - 1's last two values (lane 0
// reads the finished row above). Each entry gets the same three float
// operations in the same order as one row at a time; only the eight rows'
// chains overlap. Columns 0 and below come out +0 from zero terms.
constexpr int kBand = 8;
constexpr int kPad = 8;  // zero columns left of column 0 in the scratch rows

__attribute__((target("avx2"))) void GradMapBands(const unsigned char* image, int width, int height,
                                                  float* const* maps, float* scratch) {
    const size_t w = static_cast<size_t>(width);
    // Scratch rows hold columns -kPad .. width + 2 kPad - 1.
    const size_t stride = w + 3 * kPad;
    float* g[kBins][kBand];
    float* above[kBins];
    for (int b = 0; b < kBins; ++b) {
        for (int k = 0; k < kBand; ++k) g[b][k] = scratch + (b * kBand + k) * stride + kPad;
        above[b] = scratch + (kBins * kBand + b) * stride + kPad;
    }
    const __m256i shiftUp = _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6);
    const int lastColumn = width - 2;
    for (int y0 = 1; y0 <= height - 2; y0 += kBand) {
        const int rows = std::min(kBand, height - 1 - y0);
        for (int b = 0; b < kBins; ++b) {
            std::memset(above[b] - kPad, 0, stride * sizeof(float));
            std::memcpy(above[b], maps[b] + (y0 - 1) * w, (w - 1) * sizeof(float));
        }
        for (int k = 0; k < kBand; ++k) {
            for (int b = 0; b < kBins; ++b) std::memset(g[b][k] - kPad, 0, stride * sizeof(float));
            if (k >= rows) continue;
            const unsigned char* row = image + (y0 + k) * w;
            GradientRowAvx2(row - w, row, row + w, width, g[0][k], g[1][k], g[2][k], g[3][k]);
        }
        __m256 left[kBins], up[kBins];
        for (int b = 0; b < kBins; ++b) left[b] = up[b] = _mm256_setzero_ps();
        for (int j0 = 1; j0 <= lastColumn + kBand - 1; j0 += kBand) {
            for (int b = 0; b < kBins; ++b) {
                __m256 v[kBand];
                for (int k = 0; k < kBand; ++k) v[k] = _mm256_loadu_ps(g[b][k] + j0 - k);
                Transpose8(v);
                __m256 l = left[b], u = up[b];
                for (int t = 0; t < kBand; ++t) {
                    __m256 upNow = _mm256_blend_ps(_mm256_permutevar8x32_ps(l, shiftUp),
                                                   _mm256_broadcast_ss(above[b] + j0 + t), 0x01);
                    l = _mm256_add_ps(_mm256_sub_ps(_mm256_add_ps(l, upNow), u), v[t]);
                    u = upNow;
                    v[t] = l;
                }
                left[b] = l;
                up[b] = u;
                Transpose8(v);
                float* out = maps[b] + y0 * w;
                for (int k = 0; k < rows; ++k, out += w) {
                    const int c0 = j0 - k;
                    if (c0 >= 1 && c0 + kBand - 1 <= lastColumn) {
                        _mm256_storeu_ps(out + c0, v[k]);
                    } else {
                        alignas(32) float lanes[kBand];
                        _mm256_store_ps(lanes, v[k]);
                        for (int t = std::max(0, 1 - c0); t < kBand && c0 + t <= lastColumn; ++t)
                            out[c0 + t] = lanes[t];
                    }
                }
            }
        }
    }
}
#endif

}  // namespace

void GenGradMap(const unsigned char* image, int width, int height, float** maps, int bins) {
    if (width < 1 || height < 1) return;
    const size_t w = static_cast<size_t>(width);
    for (int b = 0; b < bins; ++b) {
        for (int x = 0; x < width; ++x) maps[b][x] = 0.0f;
        for (int y = 0; y < height; ++y) maps[b][y * w] = 0.0f;
    }
    if (bins >= kBins && width >= 3 && height >= 3) {
#if defined(__x86_64__) && defined(__GNUC__)
        if (rowcode::Uses(rowcode::SimdLevel::kAvx2)) {
            std::unique_ptr<float[]> scratch(new float[(kBins * kBand + kBins) * (w + 3 * kPad)]);
            GradMapBands(image, width, height, maps, scratch.get());
        } else
#endif
        {
            std::unique_ptr<float[]> scratch(new float[kBins * w]);
            GradMapRows(image, width, height, maps, scratch.get());
        }
    }
    // A map past the four orientations gets no gradient, so its integral
    // stays 0; with fewer than four maps the gradient has nowhere to go.
    for (int b = bins >= kBins ? kBins : 0; b < bins; ++b) std::memset(maps[b], 0, w * height * sizeof(float));
    if (width >= 2) {
        for (int b = 0; b < bins; ++b)
            for (int y = 0; y < height; ++y) maps[b][y * w + width - 1] = maps[b][y * w + width - 2];
    }
    if (height >= 2) {
        for (int b = 0; b < bins; ++b)
            std::memcpy(maps[b] + (height - 1) * w, maps[b] + (height - 2) * w, w * sizeof(float));
    }
}

SUBWINDOW GenPosition(SUBWINDOW stored, int stride) {
    SUBWINDOW p;
    int x = stored.slot[2], y = stored.slot[3], w = stored.slot[4], h = stored.slot[5];
    p.slot[0] = y * stride + x;
    p.slot[1] = p.slot[0] + w;
    p.slot[2] = p.slot[0] + h * stride;
    p.slot[3] = p.slot[2] + w;
    p.slot[4] = w;
    p.slot[5] = h;
    p.slot[6] = w * h;
    return p;
}

namespace {

// A feature placed for the strip's stride: its map and corner offsets.
struct PlacedFeature {
    const float* map;
    int32_t topLeft, bottomRight, topRight, bottomLeft;
};

// The model laid out for one strip: every stage's features in order, their
// areas as the floats they are divided by, where each stage's features
// start, and the most nodes a walk of each stage's tree visits.
struct PlacedModel {
    std::vector<PlacedFeature> features;
    std::vector<float> areas;
    std::vector<int32_t> firstFeature;  // count + 1 entries
    std::vector<int32_t> depth;
};

// Stages whose feature values are computed together: the divisions of a
// block run as vector lanes, each lane the same division as alone.
constexpr int kStageBlock = 4;
constexpr int kBlockFeatures = kStageBlock * kMaxStageFeatures;

int32_t TreeDepth(const WEAKCLASSIFIER& stage) {
    // Children have lower indices than their parent (NodesValid).
    std::vector<int32_t> depth(stage.nodeCount, 1);
    for (int32_t i = 0; i < stage.nodeCount; ++i)
        for (int32_t next : {stage.nodes[i].nextBelow, stage.nodes[i].nextOther})
            if (next >= 0) depth[i] = std::max(depth[i], depth[next] + 1);
    return depth[stage.nodeCount - 1];
}

PlacedModel PlaceModel(const STRONGCLASSIFIER& d, float* const* maps, int stride) {
    PlacedModel m;
    for (int32_t s = 0; s < d.count; ++s) {
        const WEAKCLASSIFIER& stage = d.weak[s];
        m.firstFeature.push_back(static_cast<int32_t>(m.features.size()));
        m.depth.push_back(TreeDepth(stage));
        for (int32_t f = 0; f < stage.featureCount; ++f) {
            const SUBWINDOW o = GenPosition(stage.features[f].rect, stride);
            m.features.push_back(PlacedFeature{maps[stage.features[f].bin], o.slot[0], o.slot[3], o.slot[1], o.slot[2]});
            m.areas.push_back(static_cast<float>(o.slot[6]));
        }
    }
    m.firstFeature.push_back(static_cast<int32_t>(m.features.size()));
    return m;
}

// The leaf a stage's tree gives. The walk takes the tree's depth in steps
// and stays on the node whose test gave a leaf, so it needs no branch on
// the data; it tests the same nodes in the same order as stopping there.
inline int32_t Leaf(const WEAKCLASSIFIER& stage, int32_t depth, const float* values) {
    int32_t node = stage.nodeCount - 1, next = 0;
    for (int32_t k = 0; k < depth; ++k) {
        const TREENODE& n = stage.nodes[node];
        // A mask rather than a conditional, which the compiler would branch on.
        const int32_t below = -static_cast<int32_t>(values[n.feature] < n.threshold);
        next = (n.nextBelow & below) | (n.nextOther & ~below);
        node = next >= 0 ? next : node;
    }
    return next;
}

// Runs the cascade on one window whose top-left map element is `t`.
float ScoreWindow(const STRONGCLASSIFIER& d, const PlacedModel& model, size_t t, float sd) {
    float cumulative = 0.0f;
    for (int32_t s0 = 0; s0 < d.count; s0 += kStageBlock) {
        const int32_t s1 = std::min(d.count, s0 + kStageBlock);
        const int32_t first = model.firstFeature[s0], n = model.firstFeature[s1] - first;
        float sums[kBlockFeatures], areas[kBlockFeatures], values[kBlockFeatures];
        for (int32_t f = 0; f < kBlockFeatures; ++f) {
            sums[f] = 0.0f;
            areas[f] = 1.0f;
        }
        for (int32_t f = 0; f < n; ++f) {
            const PlacedFeature& p = model.features[first + f];
            const float* m = p.map + t;
            sums[f] = m[p.topLeft] + m[p.bottomRight] - m[p.topRight] - m[p.bottomLeft];
            areas[f] = model.areas[first + f];
        }
        for (int32_t f = 0; f < kBlockFeatures; ++f) values[f] = sums[f] / areas[f] / sd;
        for (int32_t s = s0; s < s1; ++s) {
            const WEAKCLASSIFIER& stage = d.weak[s];
            cumulative += stage.leaves[-Leaf(stage, model.depth[s], values + (model.firstFeature[s] - first))];
            if (cumulative < stage.stageThreshold) return stage.rejectScore;
        }
    }
    return d.weak[d.count - 1].acceptScore;
}

}  // namespace

DETECTWINDOW* TextDetection(const STRONGCLASSIFIER* detector, const unsigned char* strip, int width,
                            int height, int& count, float& contrast) {
    count = 0;
    const STRONGCLASSIFIER& d = *detector;
    const int w = d.winWidth, h = d.winHeight;
    const int half = w / 2;
    const int last = width - w - 1;
    const int capacity = last / half + 2;
    if (capacity <= 0 || height < h + 2) return nullptr;

    const size_t pixels = static_cast<size_t>(width) * height;
    // GenGradMap writes every entry of the maps.
    std::unique_ptr<float[]> mapStore(new float[pixels * kBins]);
    float* maps[kBins];
    for (int b = 0; b < kBins; ++b) maps[b] = mapStore.get() + b * pixels;
    GenGradMap(strip, width, height, maps, kBins);

    // Every window spans rows 2..h+1: prefix sums over the columns of those
    // rows give the same exact integers as the full integral images.
    std::vector<uint32_t> columnSums(static_cast<size_t>(width) + 1, 0);
    std::vector<uint64_t> columnSquares(static_cast<size_t>(width) + 1, 0);
    for (int y = 2; y <= h + 1; ++y) {
        const unsigned char* row = strip + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const uint32_t v = row[x];
            columnSums[x + 1] += v;
            columnSquares[x + 1] += v * v;
        }
    }
    for (int x = 1; x <= width; ++x) {
        columnSums[x] += columnSums[x - 1];
        columnSquares[x] += columnSquares[x - 1];
    }

    // Per-strip feature positions live in this copy; the model stays read-only.
    const PlacedModel model = PlaceModel(d, maps, width);

    auto* results = new DETECTWINDOW[capacity];
    contrast = 0.0f;
    int evaluated = 0;
    const long area = static_cast<long>(w) * h;
    const size_t top = static_cast<size_t>(width) * 1;
    for (int x = 0; last >= 0;) {
        // Window rows 2..h+1, columns x+1..x+w.
        uint32_t s = columnSums[x + w + 1] - columnSums[x + 1];
        long q = static_cast<long>(columnSquares[x + w + 1] - columnSquares[x + 1]);
        long mean = static_cast<long>(s) / area;
        long meanSquare = q / area;
        float variance = static_cast<float>(meanSquare) - static_cast<float>(mean) * static_cast<float>(mean);
        float score = 0.0f;
        if (!(variance < kFlatVariance)) {
            float sd = std::sqrt(variance);
            ++evaluated;
            contrast += sd;
            score = ScoreWindow(d, model, top + x, sd);
        }
        results[count++] = DETECTWINDOW{x, x + w, 1, h + 1, score};
        if (x == last) break;
        x = (x + half < last) ? x + half : last;
    }
    if (evaluated > 0) contrast /= static_cast<float>(evaluated);
    return results;
}

}  // namespace tiltsense
