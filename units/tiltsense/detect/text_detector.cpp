#include "text_detector.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <vector>

#include "module_path.h"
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

void GenGradMap(const unsigned char* image, int width, int height, float** maps, int bins) {
    if (width < 1 || height < 1) return;
    const size_t w = static_cast<size_t>(width);
    for (int b = 0; b < bins; ++b) {
        for (int x = 0; x < width; ++x) maps[b][x] = 0.0f;
        for (int y = 0; y < height; ++y) maps[b][y * w] = 0.0f;
    }
    for (int y = 1; y <= height - 2; ++y) {
        for (int x = 1; x <= width - 2; ++x) {
            const unsigned char* p = image + y * w + x;
            int tl = p[-w - 1], t = p[-w], tr = p[-w + 1], l = p[-1], r = p[1];
            int bl = p[w - 1], bo = p[w], br = p[w + 1];
            int gx = (tr + 2 * r + br) - (tl + 2 * l + bl);
            int gy = (tl + 2 * t + tr) - (bl + 2 * bo + br);
            size_t i = y * w + x;
            for (int b = 0; b < bins; ++b) {
                float* m = maps[b];
                m[i] = m[i - 1] + m[i - w] - m[i - w - 1];
            }
            int a = std::abs(gx), c = std::abs(gy);
            int diagonal = ((gx > 0) == (gy > 0)) ? 1 : 3;
            if (gx == 0 && gy == 0) continue;
            if (gx == 0) {
                maps[2][i] += static_cast<float>(c);
            } else if (gy == 0) {
                maps[0][i] += static_cast<float>(a);
            } else if (a > c) {
                maps[0][i] += static_cast<float>(a - c);
                maps[diagonal][i] += static_cast<float>(1.414 * c);
            } else if (c > a) {
                maps[2][i] += static_cast<float>(c - a);
                maps[diagonal][i] += static_cast<float>(1.414 * a);
            } else {
                maps[diagonal][i] += static_cast<float>(1.414 * a);
            }
        }
    }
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

// Runs the cascade on one window whose top-left map element is `t`.
float ScoreWindow(const STRONGCLASSIFIER& d, const std::vector<std::vector<SUBWINDOW>>& positions,
                  float* const* maps, size_t t, float sd) {
    float cumulative = 0.0f;
    for (int32_t s = 0; s < d.count; ++s) {
        const WEAKCLASSIFIER& stage = d.weak[s];
        float values[kMaxStageFeatures] = {0.0f, 0.0f};
        for (int32_t f = 0; f < stage.featureCount; ++f) {
            const SUBWINDOW& o = positions[s][f];
            const float* m = maps[stage.features[f].bin];
            float sum = m[t + o.slot[0]] + m[t + o.slot[3]] - m[t + o.slot[1]] - m[t + o.slot[2]];
            values[f] = sum / static_cast<float>(o.slot[6]) / sd;
        }
        int32_t node = stage.nodeCount - 1;
        int32_t next;
        for (;;) {
            const TREENODE& n = stage.nodes[node];
            next = values[n.feature] < n.threshold ? n.nextBelow : n.nextOther;
            if (next < 0) break;
            node = next;
        }
        cumulative += stage.leaves[-next];
        if (cumulative < stage.stageThreshold) return stage.rejectScore;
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
    std::vector<int> sums(pixels);
    std::vector<long> squares(pixels);
    std::vector<float> mapStore(pixels * kBins, 0.0f);
    float* maps[kBins];
    for (int b = 0; b < kBins; ++b) maps[b] = mapStore.data() + b * pixels;
    GenIntMap(strip, width, height, sums.data(), squares.data());
    GenGradMap(strip, width, height, maps, kBins);

    // Per-strip feature positions live in this copy; the model stays read-only.
    std::vector<std::vector<SUBWINDOW>> positions(d.count);
    for (int32_t s = 0; s < d.count; ++s)
        for (int32_t f = 0; f < d.weak[s].featureCount; ++f)
            positions[s].push_back(GenPosition(d.weak[s].features[f].rect, width));

    auto* results = new DETECTWINDOW[capacity];
    contrast = 0.0f;
    int evaluated = 0;
    const long area = static_cast<long>(w) * h;
    for (int x = 0; last >= 0;) {
        // Window rows 2..h+1, columns x+1..x+w, from the inclusive integrals.
        size_t top = static_cast<size_t>(width) * 1, bottom = static_cast<size_t>(width) * (h + 1);
        uint32_t s = static_cast<uint32_t>(sums[bottom + x + w]) + static_cast<uint32_t>(sums[top + x]) -
                     static_cast<uint32_t>(sums[bottom + x]) - static_cast<uint32_t>(sums[top + x + w]);
        long q = squares[bottom + x + w] + squares[top + x] - squares[bottom + x] - squares[top + x + w];
        long mean = static_cast<long>(s) / area;
        long meanSquare = q / area;
        float variance = static_cast<float>(meanSquare) - static_cast<float>(mean) * static_cast<float>(mean);
        float score = 0.0f;
        if (!(variance < kFlatVariance)) {
            float sd = std::sqrt(variance);
            ++evaluated;
            contrast += sd;
            score = ScoreWindow(d, positions, maps, top + x, sd);
        }
        results[count++] = DETECTWINDOW{x, x + w, 1, h + 1, score};
        if (x == last) break;
        x = (x + half < last) ? x + half : last;
    }
    if (evaluated > 0) contrast /= static_cast<float>(evaluated);
    return results;
}

}  // namespace tiltsense
