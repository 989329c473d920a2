/*
 * Classifies one text line of a gray page into a script-and-direction class. The line is scaled to
 * the network's input height, cut into one or more windows of the input width, and each window has
 * its mean removed. The network scores every window, a second engine may add scores under partner
 * classes, and the class with the largest sum yields label, direction and confidence. An engine
 * comes from MOLBCNN_Init, is passed around as an untyped pointer, and must be given back to
 * MOLBCNN_Release once.
 */
#include "network_orientation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace tiltsense {

const char* const CATEGORY[kCategoryCount] = {
    "Arabic0",  "Arabic180",  "CJ0",      "CJ90",         "CJ180",        "CJ270",      "Cyril0",
    "Cyril180", "Korean0",    "Korean180", "Latin0",      "Latin180",     "THAI0",      "THAI180",
    "Dotbold0", "Dotbold180", "Digital0", "Digital180",   "Upper0",       "Upper180",   "Dotmatrix0",
    "Dotmatrix180", "DotmatrixW0", "DotmatrixW180", "Background"};

namespace {

// Indexed by class, in the order of CATEGORY. Names ending in 0 map to 0 and those ending in 180
// to 2, but CJ90 maps to 3 and CJ270 to 1; the background has no direction, -1.
constexpr int kDirection[kCategoryCount] = {0, 2, 0, 3, 2, 1, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, -1};
// Maps each class to the same script turned by 180 degrees, such as CJ90 (3) to CJ270 (5) and
// back. The background is its own partner.
constexpr int kPartner[kCategoryCount] = {1,  0,  4,  5,  2,  3,  7,  6,  9,  8,  11, 10, 13,
                                          12, 15, 14, 17, 16, 19, 18, 21, 20, 23, 22, 24};

// Columns first .. end - 1 of `line` resized to wr x H (`resized` has that shape).
void ResizeColumns(const molb::CMat<unsigned char>& line, molb::CMat<unsigned char>& resized, int first, int end) {
    molb::ResizeColumnsBilinear(line.data, line.cols, line.rows, line.step, resized.data, resized.cols, resized.rows,
                                resized.step, line.channels, first, end);
}

// The windows of the line resized to the network's height: only the columns
// they read are resized.
std::vector<molb::CMat<float>> CutWindows(const molb::CMat<unsigned char>& line, const molb::CSize<int>& size,
                                          int windows, int offset, bool squeezed, float squeeze) {
    const int W = size.width, H = size.height, R = line.rows, C = line.cols;
    // The width that keeps the line's proportions at height H, rounded down: a 300 x 30 line at H
    // = 32 gives 320, and a squeeze of 0.5 makes that 160.
    int ws = C * H / R;
    if (squeezed) ws = static_cast<int>(static_cast<float>(ws) * squeeze);
    // A line narrower than the network input is stretched to W, so a full window always fits.
    const int wr = ws < W ? W : ws;
    molb::CMat<unsigned char> resized;
    resized.Init(H, wr, line.channels);

    std::vector<molb::CMat<unsigned char>> views;
    if (windows >= 2) {
        // With wr = 101, W = 32 and 3 windows the stride is 34 and the windows start at 0, 34 and
        // 68; column 100 is never read and so never resized. With wr equal to W all windows are
        // the same. The offset plays no part here.
        const int stride = (wr - W) / (windows - 1);
        ResizeColumns(line, resized, 0, (windows - 1) * stride + W);
        // The views share the block of `resized` through its counter, so the pixels outlive that
        // variable.
        for (int k = 0; k < windows; ++k) views.push_back(resized.View(0, k * stride, H, W));
    } else {
        // `offset` is in pixels of the original line and is scaled like the width, so it still
        // points at the same place in the resized line.
        int o = H * offset / R;
        if (squeezed) o = static_cast<int>(squeeze * static_cast<float>(H * offset / R));
        int start;
        if (W == wr || o + W == wr)
            start = 0;
        else if (o + W < wr)
            start = o > 0 ? o : 0;
        else
            start = 0;
        // The window is columns start .. start + W - 1 of the line resized,
        // but where start < o the resized columns from o on are moved left
        // by o first: window column j < split then reads resized column
        // start + j + o, the others start + j.
        const int split = start < o ? std::clamp(wr - o - start, 0, W) : 0;
        // Only the two ranges copied below are filled; the rest of `resized` stays uninitialised.
        // Either range may be empty.
        ResizeColumns(line, resized, start + o, start + o + split);
        ResizeColumns(line, resized, start + split, start + W);
        molb::CMat<unsigned char> window;
        window.Init(H, W, line.channels);
        const int k = line.channels;
        for (int r = 0; r < H; ++r) {
            const unsigned char* row = resized.data + static_cast<long>(r) * resized.step;
            unsigned char* out = window.data + static_cast<long>(r) * window.step;
            std::memcpy(out, row + static_cast<long>(start + o) * k, static_cast<size_t>(split) * k);
            std::memcpy(out + split * k, row + static_cast<long>(start + split) * k, static_cast<size_t>(W - split) * k);
        }
        views.push_back(window);
    }
    std::vector<molb::CMat<float>> out(views.size());
    for (size_t k = 0; k < views.size(); ++k) {
        // The mean is that of the window, not of the whole line, and the first channel's mean is
        // subtracted from every channel.
        const double mean = views[k].Mean()[0];
        views[k].ConvertTo(&out[k], 1.0, -mean);
    }
    return out;
}

// Both corners are inclusive, so a single pixel (left equal to right, top equal to bottom) passes.
// Passing also means a height of at least 1, which CutWindows divides by.
bool InsidePage(const tagRECT& r, int width, int height) {
    return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom && r.right < width &&
           r.bottom < height;
}

int Classify(void* engine, void* rotatedEngine, unsigned char* image, int width, int height, tagRECT r, int& label,
             int& direction, float& confidence, int offset, int windows, bool squeezed, float squeeze) {
    if (!InsidePage(r, width, height)) {
        label = kBackgroundClass;
        direction = -1;
        confidence = 0.0f;
        return 0;
    }
    auto* e = static_cast<CnnEngine*>(engine);
    // Wraps the page memory without copying it; the step is the page width, so the page must stay
    // valid during the call.
    const molb::CMat<unsigned char> lineView = molb::CMat<unsigned char>::Wrap(
        image + r.top * static_cast<long>(width) + r.left, static_cast<int>(r.bottom - r.top + 1),
        static_cast<int>(r.right - r.left + 1), 1, width);
    // The windows are cut to the first engine's input size and also given to the rotated engine,
    // so both networks must take the same size.
    const molb::CSize<int> size{e->width, e->height};
    std::vector<molb::CMat<float>> cut = CutWindows(lineView, size, windows, offset, squeezed, squeeze);
    int best = -1;
    PredictByOffsetAndConfidence(e, static_cast<CnnEngine*>(rotatedEngine), cut, &best, &confidence, true);
    ParseLabel(best, &label, &direction);
    return 0;
}

}  // namespace

void* MOLBCNN_Init(const char* engineDirectory, const char* format) {
    char path[kDescriptionPathSize];
    const int length = std::snprintf(path, sizeof path, format, engineDirectory);
    // snprintf returns the length the full path would need, so a value of 1024 or more means it
    // was cut off.
    if (length < 0 || length >= kDescriptionPathSize) throw cnn::kFileError;
    std::unique_ptr<CnnEngine> engine(new CnnEngine{nullptr, 0, 0, 0});
    // CnnEngine does not delete its classifier, so the classifier has its own owner until the
    // options are read; a missing option then throws without leaking either object.
    std::unique_ptr<cnn::Classifier> classifier(
        new cnn::Classifier(path, std::string(engineDirectory) + "/model/weights"));
    const cnn::OptionsParser& p = classifier->parser;
    const std::string& first = p.ModuleName(1);
    engine->height = p.GetOption<int>(first, "height");
    engine->width = p.GetOption<int>(first, "width");
    engine->votes = p.GetOption<int>(p.defaultModuleName, "votes");
    engine->classifier = classifier.release();
    return engine.release();
}

void MOLBCNN_Release(void* engine) {
    auto* e = static_cast<CnnEngine*>(engine);
    if (!e) return;
    delete e->classifier;
    delete e;
}

int MOLBCNN_script_orientation(void* engine, void* rotatedEngine, unsigned char* image, int width, int height,
                               tagRECT rectangle, int& label, int& direction, float& confidence, int offset,
                               int windows) {
    return Classify(engine, rotatedEngine, image, width, height, rectangle, label, direction, confidence, offset,
                    windows, false, 1.0f);
}

int MOLBCNN_script_orientation_squeezeimage(void* engine, void* rotatedEngine, unsigned char* image, int width,
                                            int height, tagRECT rectangle, int& label, int& direction,
                                            float& confidence, int offset, int windows, float squeeze) {
    return Classify(engine, rotatedEngine, image, width, height, rectangle, label, direction, confidence, offset,
                    windows, true, squeeze);
}

std::vector<molb::CMat<float>> NormalizeTest(const molb::CMat<unsigned char>& line, const molb::CSize<int>& size,
                                             int windows, int offset) {
    return CutWindows(line, size, windows, offset, false, 1.0f);
}

std::vector<molb::CMat<float>> NormalizeTest_Squeezeimage(const molb::CMat<unsigned char>& line,
                                                          const molb::CSize<int>& size, int windows, int offset,
                                                          float squeeze) {
    return CutWindows(line, size, windows, offset, true, squeeze);
}

int PartnerClass(int cls, int classCount) {
    // This branch ignores classCount, so a network with few classes can get a partner it does not
    // have; PredictByOffsetAndConfidence drops such scores.
    if (cls < kCategoryCount) return kPartner[cls];
    // From 25 on the classes come in pairs (25, 26), (27, 28), ...
    const int partner = (cls % 2 == 1) ? cls + 1 : cls - 1;
    // With 26 classes, class 25 would pair with the absent 26 and its score counts for class 0
    // instead.
    return partner < classCount ? partner : 0;
}

void PredictByOffsetAndConfidence(CnnEngine* engine, CnnEngine* rotatedEngine,
                                  const std::vector<molb::CMat<float>>& windows, int* label, float* confidence,
                                  bool useRotated) {
    const auto& results = engine->classifier->Classify(windows);
    const size_t n = results.size();
    const size_t k = n ? results[0].size() : 0;
    // The first window's score count sets the number of classes, so every class index in the lists
    // must be below it.
    std::vector<double> sums(k, 0.0);
    for (const auto& list : results)
        for (const cnn::ClassScore& pair : list) sums[pair.first] += pair.second;
    // The first engine's scores are already summed here, and its result lists are not read again
    // after the second engine runs. The confidence is still divided by the windows of one engine,
    // so two engines with sums 1.8 and 2.1 over 3 windows give 1.3.
    if (useRotated && rotatedEngine) {
        const auto& turned = rotatedEngine->classifier->Classify(windows);
        for (const auto& list : turned)
            for (const cnn::ClassScore& pair : list) {
                const int to = PartnerClass(pair.first, static_cast<int>(k));
                if (to < static_cast<int>(k)) sums[to] += pair.second;
            }
    }
    int best = -1;
    for (size_t c = 0; c < k; ++c)
        if (best < 0 || sums[c] > sums[best]) best = static_cast<int>(c);
    *label = best;
    *confidence = best >= 0 ? static_cast<float>(sums[best] / static_cast<double>(n)) : 0.0f;
}

void ParseLabel(int label, int* labelOut, int* direction) {
    *labelOut = label;
    // Beyond the table the pairs start at an odd number, so 25 gives 0 and 26 gives 2. A label of
    // -1, the result for no windows, also gives 0.
    if (label >= 0 && label < kCategoryCount)
        *direction = kDirection[label];
    else
        *direction = (label % 2 == 0) ? 2 : 0;
}

}  // namespace tiltsense
