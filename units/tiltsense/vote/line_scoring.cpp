/*
 * Scores one text line of a page for script and direction. The scorers share a path: PrepareCrops
 * cuts the line's band out of the grey page, lays vertical text flat and makes two binary images;
 * the ink components of those images place the windows; the networks in gScoringEngines classify
 * them; Finish turns the directions of vertical lines back to the page. Engines e1 and e2 get the
 * grey crop, e3 and e4 a binary one. The scorers differ in how many windows they read, which
 * images they use and whether a line must first look like text. They report lack of memory as a
 * code, not as an exception.
 */
#include "line_scoring.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <opencv2/core.hpp>

#include "kept_arrays.h"
#include "labelling.h"
#include "network_orientation.h"
#include "pipeline.h"
#include "rowcode/row_code.h"
#include "serial_image_ops.h"
#include "unit_log.h"

namespace tiltsense {

using unitsupport::I3Log;

// The scorers reach the networks through these two pointers alone, so other classifiers can be put
// in without touching the scoring code.
ScoringEngines gScoringEngines{MOLBCNN_script_orientation, MOLBCNN_script_orientation_squeezeimage};

// The caller's array must hold 32 ints. Clearing it first leaves the slots not set below at 0.
void OrientationParams(int* params) {
    std::fill(params, params + 32, 0);
    params[2] = 25;
    params[8] = 5;
    params[9] = 4;
    params[11] = 1;
    params[13] = 10;
    params[14] = 50;
    params[15] = 50;
}

namespace {

constexpr int kBinarizeMargin = 4;
constexpr int kBinarizeMode = 7;
constexpr int kNotText = kBackgroundClass;
constexpr const char* kNoMemory = "bad memory allocation";


// Box edges are inclusive, hence the + 1: left 3 and right 5 make a width of 3. `area` counts ink
// pixels, not the box.
struct Component {
    rect box;
    int area;
    int Width() const { return box.right - box.left + 1; }
    int Height() const { return box.bottom - box.top + 1; }
};

// The labelling's copy of a crop and its per-label arrays, kept from one
// crop to the next: a line's crops are read several times, and a page's
// crops are many.
struct ComponentArrays {
    KeptArray<unsigned char> copy;
    KeptArray<int> sizes;
    KeptArray<rect> bounds;
};

// The ink components of a binary crop in label order.
std::vector<Component> Components(const unsigned char* binary, int width, int height) {
    const size_t pixels = static_cast<size_t>(width) * height;
    BorrowedArrays<ComponentArrays> arrays;
    if (!arrays) throw std::bad_alloc();
    unsigned char* copy = arrays->copy.Hold(pixels);
    // The labelling is handed this copy, so the caller's binary image stays as it was for the
    // steps that read it later.
    if (pixels > 0) std::memcpy(copy, binary, pixels);
    // Not cleared: the labelling writes the sizes and bounds of 1..n (the
    // pages past n are never touched).
    int* sizes = arrays->sizes.Hold(pixels + 1);
    // Labels start at 1 and a crop cannot have more components than pixels, so pixels + 1 entries
    // hold the largest case with entry 0 unused.
    rect* bounds = arrays->bounds.Hold(pixels + 1);
    CLbl lbl;
    const int n = lbl.ComponentSizesAndBounds(width, height, copy, sizes, bounds);
    // A negative count is passed on as a failed allocation, which the scorers turn into
    // kOutOfMemory.
    if (n < 0) throw std::bad_alloc();
    if (n == 0) return {};
    std::vector<Component> components;
    components.reserve(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i) components.push_back({bounds[i], sizes[i]});
    return components;
}

// Keeps the 81 : 21 shape of a window at the crop's height, cut to a whole number: a height of 42
// gives 162, a height of 20 gives 77.
int WindowWidth(int height) { return 81 * height / 21; }

enum class Placement { Centre, Left, Right };

// The steps below read a crop's components: a crop that several of them read
// is labelled once.

int PatchStart(int width, int height, Placement placement) {
    // The left window is centred on a sixth of the width, the right one on two thirds. For a crop
    // of 600 x 42 the window is 162 wide and half of it 81, so the starts are 219 for the centre,
    // 100 - 81 = 19 for the left and 400 - 81 = 319 for the right. A crop narrower than the window
    // gives a negative centre start.
    const int winW = WindowWidth(height);
    const int half = 81 * height / 42;
    return placement == Placement::Centre ? (width - winW) / 2
           : placement == Placement::Left ? width / 6 - half
                                          : 2 * width / 3 - half;
}

// Where a window starts on a crop of these components (modes 0 and 1).
int PatchPositionOf(const std::vector<Component>& components, int width, int height, int mode, Placement placement) {
    // Moves the nominal start to the left edge of a component, so that a window begins with a
    // whole character and not inside one. With start 219, window 162 and width 600, components at
    // 205, 230 and 480 in mode 0 give 230: it is 11 away against 14, and a window from 480 would
    // run off the crop. When no component qualifies, the nominal start is returned.
    const int winW = WindowWidth(height);
    const int start = PatchStart(width, height, placement);
    int position = start;
    std::vector<Component> kept;
    // Specks and thin strokes must not anchor a window: at height 42 a component needs to be at
    // least 7 wide and 14 high.
    for (const Component& c : components)
        if (c.Width() >= height / 6 && c.Height() >= height / 3) kept.push_back(c);
    bool found = false;
    long best = 0;
    for (const Component& c : kept) {
        // The window has to end inside the crop. On a crop no wider than the window this skips
        // each component, and the nominal start stays.
        if (c.box.left + winW >= width) continue;
        if (mode == 0) {
            const long distance = std::labs(static_cast<long>(c.box.left) - start);
            if (!found || distance < best) {
                best = distance;
                position = c.box.left;
                found = true;
            }
        } else {
            // Mode 1 adds up the ink of the kept components that lie wholly inside a window
            // starting here, this one included, and the heaviest window wins. Both modes compare
            // strictly, so on a tie the component with the lower label keeps its place.
            long weight = 0;
            for (const Component& inside : kept)
                if (inside.box.left >= c.box.left && inside.box.left + inside.Width() <= c.box.left + winW)
                    weight += inside.area;
            if (!found || weight > best) {
                best = weight;
                position = c.box.left;
                found = true;
            }
        }
    }
    return position;
}

void PatchPosition(unsigned char* binary, int width, int height, int& position, int mode, Placement placement) {
    // Other modes take the nominal start without reading the image at all.
    if (mode != 0 && mode != 1) {
        position = PatchStart(width, height, placement);
        return;
    }
    position = PatchPositionOf(Components(binary, width, height), width, height, mode, placement);
}

// The centred, left and right windows (mode 0).
void ThreePatchPositions(const std::vector<Component>& components, int width, int height, int positions[3]) {
    // The three may coincide: with a single usable component they all land on its left edge.
    positions[0] = PatchPositionOf(components, width, height, 0, Placement::Centre);
    positions[1] = PatchPositionOf(components, width, height, 0, Placement::Left);
    positions[2] = PatchPositionOf(components, width, height, 0, Placement::Right);
}

// Adds the widths of components that are tall enough and not too wide to be characters. At 300 x
// 42 that means at least 12 high and narrower than one and a half times their height; a sum of 100
// sets `dense`, and a sum of 60 makes the line valid, as it is at least three times as wide as
// high and 14 high. `dense` is raised but not cleared here, so the caller starts it at 0.
int TextValidity(const std::vector<Component>& components, int width, int height, int& dense) {
    long widths = 0;
    for (const Component& c : components)
        if (c.Height() >= 2 * height / 7 && c.Width() < 3 * c.Height() / 2) widths += c.Width();
    if (widths >= width / 3) dense = 1;
    // A very long line passes whatever its ink looks like, except at a height of exactly 13.
    if (width > 10 * height && height != 13) return 1;
    return (widths >= width / 5 && width >= 3 * height && height >= 14) ? 1 : 0;
}

// The edges are inclusive, so a difference below 4 takes in boxes of up to 4 x 4 pixels.
int NoiseCount(const std::vector<Component>& components) {
    int count = 0;
    for (const Component& c : components)
        if (c.box.right - c.box.left < 4 && c.box.bottom - c.box.top < 4) ++count;
    return count;
}

// Estimates how much narrower than usual the characters are, as a factor of 1 or more for
// classify_squeezed. It takes the median of height over width and the mean squared distance from
// that median. Ratios 2.4, 2.5 and 2.7 give m = 2.5 and v of about 0.02, hence 2.5 / 1.7, about
// 1.47. If the ratios spread too widely the median says little about the line, and 1 is returned.
float SqueezeOf(const std::vector<Component>& components, int height) {
    std::vector<float> ratios;
    for (const Component& c : components)
        if (c.Width() >= height / 8 && c.Height() >= height / 3)
            ratios.push_back(static_cast<float>(c.Height()) / static_cast<float>(c.Width()));
    // Also keeps the median lookup below from indexing an empty vector.
    if (ratios.empty()) return 1.0f;
    std::sort(ratios.begin(), ratios.end());
    const float m = ratios[ratios.size() / 2];
    float v = 0.0f;
    for (float r : ratios) v += (r - m) * (r - m);
    v /= static_cast<float>(ratios.size());
    return ((m > 2.0f && v < 1.2f) || (m > 3.2f && v < 2.0f)) ? m / 1.7f : 1.0f;
}

// Bytes that a resize leaves as they come: the crops' binary images are
// written whole right after.
struct UninitialisedByteAllocator : std::allocator<unsigned char> {
    // std::allocator's own rebind would hand the vector a zeroing allocator.
    template <typename U>
    struct rebind {
        using other = std::conditional_t<std::is_same_v<U, unsigned char>, UninitialisedByteAllocator, std::allocator<U>>;
    };
    // A vector's resize calls this form for its new elements, and doing nothing leaves them with
    // whatever the memory held. Code that resizes CropBytes must therefore write the bytes before
    // reading them.
    void construct(unsigned char*) noexcept {}
    void construct(unsigned char* p, unsigned char v) noexcept { *p = v; }
};
using CropBytes = std::vector<unsigned char, UninitialisedByteAllocator>;

// The crops of one line, freed with the object.
struct LineCrops {
    unsigned char* gray = nullptr;
    int width = 0, height = 0;
    CropBytes a, b;  // binary by the unit's binarization, by Otsu (ink 0, paper 255)
    // ImgCrop allocates `gray` with malloc, so it has to go back through std::free. It stays null
    // when the band was empty.
    ~LineCrops() { std::free(gray); }
    tagRECT Whole() const { return tagRECT{0, 0, width - 1, height - 1}; }
};

// Steps shared by every scorer: the full-resolution rectangle, the dense
// band, the crop and its two binary images. 0, 65533 or 65535.
int PrepareCrops(unsigned char* page, int w, int h, const TEXTLINE& line, int r, LineCrops& crops) {
    const int dir = line.texture_direction;
    if (dir != 0 && dir != 1) return kBadTextureDirection;
    const tagRECT& q = line.rect;
    // The line's rectangle is in reduced pixels, r page pixels each. It is widened by one reduced
    // pixel across the text and left alone along it. A horizontal line with top 10 and bottom 14
    // at r = 4 covers page rows 36 to 60, held inside the page.
    tagRECT full = dir == 0 ? tagRECT{q.left * r, std::max<int64_t>((q.top - 1) * r, 0), q.right * r,
                                      std::min<int64_t>((q.bottom + 1) * r, h - 1)}
                            : tagRECT{std::max<int64_t>((q.left - 1) * r, 0), q.top * r,
                                      std::min<int64_t>((q.right + 1) * r, w - 1), q.bottom * r};
    // The widening clamped the far edge across the text; this does the same for the far edge along
    // it, so that the reads below stay on the page.
    full.right = std::min<int64_t>(full.right, w - 1);
    full.bottom = std::min<int64_t>(full.bottom, h - 1);
    tagRECT band{};
    // The trimmed band decides what is cut, so this has to run before ImgCrop.
    if (GetBaseLine(page, w, h, &full, &band, dir) != 0) return kOutOfMemory;
    // A vertical line comes out turned, with its text running along the width. From here on the
    // code treats both directions alike, until Finish corrects the answers.
    if (ImgCrop(crops.gray, crops.width, crops.height, page, w, h, &band, dir) != 0) return kOutOfMemory;
    const size_t n = static_cast<size_t>(crops.width) * crops.height;
    // The binarization gets a working copy because it takes a writable image, while `gray` is
    // still needed unchanged for Otsu and the networks.
    std::vector<unsigned char> work(crops.gray, crops.gray + n);
    // Cleared: a binarization that gives up may leave it unwritten.
    crops.a.resize(n);
    // ImgCrop reports success with no pixels for an empty band, so n can be 0 here.
    if (n > 0) std::memset(crops.a.data(), 0, n);
    // Counted once for both binarizations.
    const cv::Mat gray(crops.height, crops.width, CV_8UC1, crops.gray);
    uint32_t histogram[256];
    GrayHistogram(gray, histogram);
    int params[32], result[16] = {}, table[25] = {};
    OrientationParams(params);
    binarization::TBinaryOrientation(work.data(), crops.a.data(), crops.height, crops.width, kBinarizeMargin, params,
                                     kBinarizeMode, result, table, histogram);
    // Turns the binarization's mark 1 into 255 and other values into 0, the ink 0 and paper 255
    // form that the Otsu image has too.
    for (unsigned char& v : crops.a) v = v == 1 ? 255 : 0;
    crops.b.resize(n);  // every byte written by OtsuBinary
    cv::Mat otsu(crops.height, crops.width, CV_8UC1, crops.b.data());
    OtsuBinary(gray, otsu, histogram);
    return 0;
}

// The defaults are the answer for a line that is not read: no confidence, the background class, no
// direction. Scorers that stop early write these out.
struct Result {
    float confidence = 0.0f;
    int label = kNotText;
    int direction = -1;
};

Result Classify(void* engine, void* rotated, unsigned char* image, const LineCrops& crops, int offset, int windows) {
    Result r;
    gScoringEngines.classify(engine, rotated, image, crops.width, crops.height, crops.Whole(), r.label, r.direction,
                             r.confidence, offset, windows);
    return r;
}

// Turns the results of a vertical line and tells whether any has a direction.
bool Finish(Result* results, int n, const TEXTLINE& line) {
    bool any = false;
    for (int i = 0; i < n; ++i) {
        // A missing direction has to be skipped before the turn: -1 + 1 would make it direction 0,
        // a valid answer.
        if (results[i].direction == -1) continue;
        any = true;
        // CopyTurned gave the crop a quarter turn, so the network's direction is one step off the
        // page's. Adding 1 modulo 4 undoes that, with 3 going round to 0.
        if (line.texture_direction == 1) results[i].direction = (results[i].direction + 1) % 4;
    }
    return any;
}

void Write(const Result* results, int n, float* confidence, int* label, int* direction) {
    for (int i = 0; i < n; ++i) {
        confidence[i] = results[i].confidence;
        label[i] = results[i].label;
        direction[i] = results[i].direction;
    }
}

// Writes a log line for lack of memory; a bad texture direction is returned without one.
int Failed(int code) {
    if (code == kOutOfMemory) I3Log(1, "%s", kNoMemory);
    return code;
}

enum class Validate { Yes, No };

// Reads one window of one image. The background class picks which: 0 takes the grey crop with e1
// and e2, 1 the unit's binary image and 2 the Otsu image, both with e3 and e4.
int ScoreSingle(void* e1, void* e2, void* e3, void* e4, unsigned char* page, int w, int h, const TEXTLINE& line, int r,
                Validate validate, float& confidence, int& label, int& direction, int& validCount, int& dense) try {
    LineCrops crops;
    const int code = PrepareCrops(page, w, h, line, r, crops);
    if (code != 0) return Failed(code);
    int background = 0;
    Iscomplex_background(crops.gray, crops.b.data(), crops.a.data(), crops.width, crops.height, background);
    int denseFlag = 0;
    std::vector<Component> inkA;
    if (validate == Validate::Yes) {
        inkA = Components(crops.a.data(), crops.width, crops.height);
        // A line refused here still returns 0. Its label and direction say "no text", while
        // confidence and validCount keep the values the caller gave them.
        if (!TextValidity(inkA, crops.width, crops.height, denseFlag)) {
            dense = denseFlag;
            label = kNotText;
            direction = -1;
            return 0;
        }
    }
    unsigned char* image = background == 0 ? crops.gray : background == 1 ? crops.a.data() : crops.b.data();
    int position = 0;
    // With class 1 the components of image a are at hand from the text check, and using them saves
    // labelling the same crop again. For class 0 the window on the grey crop is placed by the ink
    // of the Otsu image.
    if (background == 1 && validate == Validate::Yes)
        position = PatchPositionOf(inkA, crops.width, crops.height, 0, Placement::Centre);
    else
        GetPatchPos(background == 1 ? crops.a.data() : crops.b.data(), crops.width, crops.height, position, 0);
    Result result = background == 0 ? Classify(e1, e2, image, crops, position, 1) : Classify(e3, e4, image, crops, position, 1);
    // validCount is raised to 1 but not reset, so the caller has to clear it beforehand.
    if (Finish(&result, 1, line)) validCount = 1;
    confidence = result.confidence;
    label = result.label;
    direction = result.direction;
    dense = denseFlag;
    return 0;
} catch (const std::bad_alloc&) {
    return Failed(kOutOfMemory);
}

enum class Complex { Validated, Unvalidated, Reverse };

// Reads three windows twice each, once on the grey crop and once on a binary one, and gives the
// caller arrays of kMaxLineResults entries. The kinds differ in whether the line must pass the
// text check and in which binary image is read.
int ScoreComplex(void* e1, void* e2, void* e3, void* e4, unsigned char* page, int w, int h, const TEXTLINE& line,
                 int r, Complex kind, float* confidence, int* label, int* direction, int& validCount) try {
    LineCrops crops;
    const int code = PrepareCrops(page, w, h, line, r, crops);
    if (code != 0) return Failed(code);
    int background = 0;
    Iscomplex_background(crops.gray, crops.b.data(), crops.a.data(), crops.width, crops.height, background);
    Result results[kMaxLineResults];
    int dense = 0;
    std::vector<Component> inkA;
    if (kind != Complex::Unvalidated) {
        inkA = Components(crops.a.data(), crops.width, crops.height);
        // The arrays are filled with the defaults, so the caller does not read stale entries;
        // validCount stays as it was.
        if (!TextValidity(inkA, crops.width, crops.height, dense)) {
            Write(results, kMaxLineResults, confidence, label, direction);
            return 0;
        }
    }
    // Must come before inkB is computed: for light text on a dark ground the inversion makes the
    // characters ink, and both the windows and the binary image are then taken from the inverted
    // crop.
    if (kind == Complex::Reverse)
        for (unsigned char& v : crops.b) v = static_cast<unsigned char>(~v);
    const std::vector<Component> inkB = Components(crops.b.data(), crops.width, crops.height);
    // Unvalidated lines use the unit's binary image. Validated ones use whichever has fewer
    // specks, with a tie going to the Otsu image. Reverse uses the inverted Otsu image.
    unsigned char* x = crops.a.data();
    if (kind == Complex::Reverse || (kind == Complex::Validated && !(NoiseCount(inkA) < NoiseCount(inkB))))
        x = crops.b.data();
    int positions[3];
    ThreePatchPositions(inkB, crops.width, crops.height, positions);
    for (int p = 0; p < 3; ++p) {
        // The slots alternate: 0, 2 and 4 hold the grey answers of the centre, left and right
        // windows, while 1, 3 and 5 hold the binary answers of the same windows.
        results[2 * p] = Classify(e1, e2, crops.gray, crops, positions[p], 1);
        results[2 * p + 1] = Classify(e3, e4, x, crops, positions[p], 1);
    }
    if (Finish(results, kMaxLineResults, line)) validCount = 1;
    Write(results, kMaxLineResults, confidence, label, direction);
    return 0;
} catch (const std::bad_alloc&) {
    return Failed(kOutOfMemory);
}

}  // namespace

// The two char pointers and the int after them have no names and are not read; the other scorers
// take them in the same way.
int BaselineScore_cnn(void* e1, void* e2, void* e3, void* e4, unsigned char* page, int w, int h, TEXTLINE line, int r,
                      char*, char*, int, float& confidence, int& label, int& direction, int& validCount, int& dense) {
    return ScoreSingle(e1, e2, e3, e4, page, w, h, line, r, Validate::Yes, confidence, label, direction, validCount,
                       dense);
}

int BaselineScore_cnn_novalidate(void* e1, void* e2, void* e3, void* e4, unsigned char* page, int w, int h,
                                 TEXTLINE line, int r, char*, char*, int, float& confidence, int& label,
                                 int& direction, int& validCount, int& dense) {
    return ScoreSingle(e1, e2, e3, e4, page, w, h, line, r, Validate::No, confidence, label, direction, validCount,
                       dense);
}

// Classifies the whole line with three windows per image instead of placing one window at a time,
// and does so without a text check.
int BaselineScore_cnn_combine_v1(void* e1, void* e2, void* e3, void* e4, unsigned char* page, int w, int h,
                                 TEXTLINE line, int r, char*, char*, int, float& confidence1, int& label1,
                                 int& direction1, float& confidence2, int& label2, int& direction2,
                                 int& validCount) try {
    LineCrops crops;
    const int code = PrepareCrops(page, w, h, line, r, crops);
    if (code != 0) return Failed(code);
    int background = 0;
    Iscomplex_background(crops.gray, crops.b.data(), crops.a.data(), crops.width, crops.height, background);
    int startA = 0, startB = 0;  // handed on; three windows do not use them
    GetPatchPos(crops.a.data(), crops.width, crops.height, startA, 1);
    GetPatchPos(crops.b.data(), crops.width, crops.height, startB, 1);
    // The order differs from ScoreComplex: the first set of outputs belongs to the binary image
    // with e3 and e4, the second to the grey crop with e1 and e2.
    Result results[2] = {Classify(e3, e4, crops.a.data(), crops, startA, 3),
                         Classify(e1, e2, crops.gray, crops, startB, 3)};
    if (Finish(results, 2, line)) validCount = 1;
    confidence1 = results[0].confidence;
    label1 = results[0].label;
    direction1 = results[0].direction;
    confidence2 = results[1].confidence;
    label2 = results[1].label;
    direction2 = results[1].direction;
    return 0;
} catch (const std::bad_alloc&) {
    return Failed(kOutOfMemory);
}

int BaselineScore_cnn_combine_complex(void* e1, void* e2, void* e3, void* e4, unsigned char* page, int w, int h,
                                      TEXTLINE line, int r, char*, char*, int, float* confidence, int* label,
                                      int* direction, int& validCount) {
    // The three arrays need kMaxLineResults entries here and in the two variants that follow.
    return ScoreComplex(e1, e2, e3, e4, page, w, h, line, r, Complex::Validated, confidence, label, direction,
                        validCount);
}

int BaselineScore_cnn_combine_complex_novalidate(void* e1, void* e2, void* e3, void* e4, unsigned char* page, int w,
                                                 int h, TEXTLINE line, int r, char*, char*, int, float* confidence,
                                                 int* label, int* direction, int& validCount) {
    return ScoreComplex(e1, e2, e3, e4, page, w, h, line, r, Complex::Unvalidated, confidence, label, direction,
                        validCount);
}

int BaselineScore_cnn_combine_complex_reverse(void* e1, void* e2, void* e3, void* e4, unsigned char* page, int w,
                                              int h, TEXTLINE line, int r, char*, char*, int, float* confidence,
                                              int* label, int* direction, int& validCount) {
    return ScoreComplex(e1, e2, e3, e4, page, w, h, line, r, Complex::Reverse, confidence, label, direction,
                        validCount);
}

// Reads the grey crop alone, in three windows, with e1 and e2; the second engine pair is not used.
// The arrays need three entries.
int BaselineScore_cnn_3patch_complex(void* e1, void* e2, void*, void*, unsigned char* page, int w, int h,
                                     TEXTLINE line, int r, char*, char*, int, float* confidence, int* label,
                                     int* direction, int& validCount, int thickLines) try {
    LineCrops crops;
    const int code = PrepareCrops(page, w, h, line, r, crops);
    if (code != 0) return Failed(code);
    int background = 0;
    Iscomplex_background(crops.gray, crops.b.data(), crops.a.data(), crops.width, crops.height, background);
    Result results[3];
    int dense = 0;
    // Applies to callers that pass thickLines as 1, and amounts to a crop height of at least 18. A
    // lower crop gets the default answers.
    if (thickLines == 1 && !CheckTextvalidate_v1(crops.a.data(), crops.width, crops.height, dense)) {
        Write(results, 3, confidence, label, direction);
        return 0;
    }
    const std::vector<Component> inkB = Components(crops.b.data(), crops.width, crops.height);
    // Measured once on the Otsu image and applied to all three windows, so that tall, narrow
    // characters are handled alike along the line.
    const float squeeze = SqueezeOf(inkB, crops.height);
    int positions[3];
    ThreePatchPositions(inkB, crops.width, crops.height, positions);
    for (int p = 0; p < 3; ++p)
        gScoringEngines.classify_squeezed(e1, e2, crops.gray, crops.width, crops.height, crops.Whole(),
                                          results[p].label, results[p].direction, results[p].confidence, positions[p],
                                          1, squeeze);
    if (Finish(results, 3, line)) validCount = 1;
    Write(results, 3, confidence, label, direction);
    return 0;
} catch (const std::bad_alloc&) {
    return Failed(kOutOfMemory);
}

namespace {

// The sum of 255 - v over a run of pixels: sixteen a step, each eight summed
// by SAD against zero (at most 2040 a step, added in 64-bit lanes).
long InkOfRun(const unsigned char* run, int64_t count) {
    long sum = 0;
    int64_t i = 0;
#ifdef __SSE2__
    // Xor with 255 gives 255 - v for a byte, so 200 becomes 55 and dark pixels count most.
    const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi8(-1);
    __m128i acc = zero;
    for (; i + 16 <= count; i += 16)
        acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(run + i)), ones), zero));
    alignas(16) uint64_t lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
    sum = static_cast<long>(lanes[0] + lanes[1]);
#endif
    // Takes the last pixels that do not fill a step of sixteen, or the whole run in a build
    // without SSE2.
    for (; i < count; ++i) sum += 255 - run[i];
    return sum;
}

// Adds 255 - v of `count` pixels of each of `rows` rows (`stride` apart) to
// sums[0 .. count). Groups of up to 257 rows are summed in 16-bit parts,
// which 257 * 255 = 65535 cannot overflow.
void AddInkOfRows(const unsigned char* first, int64_t stride, int64_t rows, int64_t count, long* sums) {
    constexpr int64_t kGroupRows = 257;
    std::vector<uint16_t> part(static_cast<size_t>(count));
    for (int64_t r0 = 0; r0 < rows; r0 += kGroupRows) {
        std::fill(part.begin(), part.end(), 0);
        const int64_t r1 = std::min(rows, r0 + kGroupRows);
        for (int64_t r = r0; r < r1; ++r) {
            const unsigned char* row = first + r * stride;
            uint16_t* out = part.data();
            int64_t i = 0;
#ifdef __SSE2__
            const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi8(-1);
            for (; i + 16 <= count; i += 16) {
                const __m128i ink = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)), ones);
                __m128i* lo = reinterpret_cast<__m128i*>(out + i);
                __m128i* hi = reinterpret_cast<__m128i*>(out + i + 8);
                _mm_storeu_si128(lo, _mm_add_epi16(_mm_loadu_si128(lo), _mm_unpacklo_epi8(ink, zero)));
                _mm_storeu_si128(hi, _mm_add_epi16(_mm_loadu_si128(hi), _mm_unpackhi_epi8(ink, zero)));
            }
#endif
            for (; i < count; ++i) out[i] = static_cast<uint16_t>(out[i] + (255 - row[i]));
        }
        // The 16-bit parts are moved into the long sums before the next group begins; without this
        // a column of white-on-black ink taller than 257 rows would overflow them.
        for (int64_t i = 0; i < count; ++i) sums[i] += part[i];
    }
}

}  // namespace

// Trims the rectangle across the text to the rows, or for vertical text the columns, that carry
// more than the average ink. `out` starts as a copy of `in`, and the early returns leave it that
// way, so an unknown direction or a reversed rectangle comes back unchanged with 0.
int GetBaseLine(unsigned char* page, int w, int, tagRECT* in, tagRECT* out, int textureDirection) try {
    *out = *in;
    if (textureDirection != 0 && textureDirection != 1) return 0;
    const bool rows = textureDirection == 0;
    // p runs across the text and q along it, so the trimming below is written once: for horizontal
    // text p counts rows, for vertical text columns.
    const int64_t p0 = rows ? in->top : in->left, p1 = rows ? in->bottom : in->right;
    const int64_t q0 = rows ? in->left : in->top, q1 = rows ? in->right : in->bottom;
    if (p1 < p0) return 0;
    std::vector<long> sums(static_cast<size_t>(p1 - p0 + 1), 0);
    // Row by row either way, so that the loops walk the page. The sums are
    // of integers, so any grouping gives the same values.
    if (rows) {
        for (int64_t p = p0; p <= p1; ++p) sums[p - p0] = InkOfRun(page + p * w + q0, q1 - q0 + 1);
    } else {
        AddInkOfRows(page + q0 * w + p0, w, q1 - q0 + 1, p1 - p0 + 1, sums.data());
    }
    long total = 0;
    for (const long s : sums) total += s;
    const int64_t n = p1 - p0 + 1, k = n / 3;
    // For sums 10, 20, 300, 400, 350, 30 the mean is 1110 / 6 = 185. The loops below step over 10
    // and 20 from the front and 30 from the back, which leaves entries 2 to 4.
    const long mean = total / static_cast<long>(n);
    int64_t first = 0, last = n - 1;
    // At most k + 1 entries go from either end, about a third of the line each, so a faint edge
    // cannot eat up the band. The index tests keep at least one entry in reach.
    for (int64_t step = 0; step <= k && first < n - 1 && sums[first] <= mean; ++step) ++first;
    for (int64_t step = 0; step <= k && last > 0 && sums[last] <= mean; ++step) --last;
    if (first > last) return 0;  // nothing stands out: keep the rectangle
    (rows ? out->top : out->left) = p0 + first;
    (rows ? out->bottom : out->right) = p0 + last;
    return 0;
} catch (const std::bad_alloc&) {
    I3Log(1, "%s", kNoMemory);
    return kOutOfMemory;
}

namespace {

#ifdef __SSE2__
// Sixteen rows of sixteen bytes turned into sixteen columns: out[c] holds
// byte c of rows[0..15].
inline void Transpose16(__m128i* a) {
    // Four rounds of interleaving, in units of 1, 2, 4 and 8 bytes. Each round doubles the number
    // of rows gathered in a register, so after the fourth a register holds one column of all
    // sixteen rows. The result replaces the input in `a`.
    __m128i b[16];
    for (int k = 0; k < 8; ++k) {  // 16-bit pairs of rows 2k, 2k+1; columns 0..7, 8..15
        b[k] = _mm_unpacklo_epi8(a[2 * k], a[2 * k + 1]);
        b[k + 8] = _mm_unpackhi_epi8(a[2 * k], a[2 * k + 1]);
    }
    for (int k = 0; k < 4; ++k) {  // a[4g + k]: columns 4g..4g+3 of rows 4k..4k+3
        a[k] = _mm_unpacklo_epi16(b[2 * k], b[2 * k + 1]);
        a[k + 4] = _mm_unpackhi_epi16(b[2 * k], b[2 * k + 1]);
        a[k + 8] = _mm_unpacklo_epi16(b[8 + 2 * k], b[8 + 2 * k + 1]);
        a[k + 12] = _mm_unpackhi_epi16(b[8 + 2 * k], b[8 + 2 * k + 1]);
    }
    for (int g = 0; g < 4; ++g)  // b[4g + 2h + half]: columns 4g+2h, +1 of rows 8half..8half+7
        for (int half = 0; half < 2; ++half) {
            b[4 * g + 2 * half] = _mm_unpacklo_epi32(a[4 * g + 2 * half], a[4 * g + 2 * half + 1]);
            b[4 * g + 2 * half + 1] = _mm_unpackhi_epi32(a[4 * g + 2 * half], a[4 * g + 2 * half + 1]);
        }
    // Joins the upper and lower eight rows: b[0] has columns 0 and 1 of rows 0 to 7 and b[2] the
    // same columns of rows 8 to 15, so their low halves make column 0 and their high halves column
    // 1.
    for (int g = 0; g < 4; ++g)
        for (int h = 0; h < 2; ++h) {
            a[4 * g + 2 * h] = _mm_unpacklo_epi64(b[4 * g + h], b[4 * g + 2 + h]);
            a[4 * g + 2 * h + 1] = _mm_unpackhi_epi64(b[4 * g + h], b[4 * g + 2 + h]);
        }
}
#endif

}  // namespace

// Turns a rectangle a quarter clockwise: output row i is source column i read from the bottom up,
// so `out` needs columns * rows bytes. The rows 1 2, 3 4, 5 6 come out as 5 3 1 and 6 4 2.
// `bottomLeft` points at the last row's first pixel, and the rows above it are reached by
// subtracting the stride.
void CopyTurned(const unsigned char* bottomLeft, int64_t stride, int64_t columns, int64_t rows, unsigned char* out) {
    int64_t i0 = 0;
#ifdef __SSE2__
    // Blocks of 16 x 16 turned in registers; the rest pixel by pixel.
    for (; i0 + 16 <= columns; i0 += 16) {
        int64_t j0 = 0;
        for (; j0 + 16 <= rows; j0 += 16) {
            __m128i a[16];
            // Loading the rows from the bottom upwards is what makes the transpose a turn; loaded
            // downwards, the text would come out mirrored.
            for (int k = 0; k < 16; ++k)
                a[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottomLeft - (j0 + k) * stride + i0));
            Transpose16(a);
            for (int c = 0; c < 16; ++c) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (i0 + c) * rows + j0), a[c]);
        }
        // The top rows that do not fill a block of sixteen, for these sixteen columns.
        for (int64_t i = i0; i < i0 + 16; ++i)
            for (int64_t j = j0; j < rows; ++j) out[i * rows + j] = bottomLeft[-j * stride + i];
    }
#endif
    // The columns left over after the blocks; without SSE2, i0 is 0 and this loop does the whole
    // turn.
    for (int64_t i = i0; i < columns; ++i)
        for (int64_t j = 0; j < rows; ++j) out[i * rows + j] = bottomLeft[-j * stride + i];
}

int ImgCrop(unsigned char*& pixels, int& width, int& height, unsigned char* page, int w, int, tagRECT* rectangle,
            int textureDirection) {
    // Cleared first, so the caller can free it whatever happens. An empty rectangle or an unknown
    // direction returns 0 with null pixels, and width and height keep the caller's values.
    pixels = nullptr;
    const tagRECT& q = *rectangle;
    const int64_t rw = q.right - q.left + 1, rh = q.bottom - q.top + 1;
    if (rw <= 0 || rh <= 0 || (textureDirection != 0 && textureDirection != 1)) return 0;
    pixels = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(rw * rh)));
    if (!pixels) {
        I3Log(1, "%s", kNoMemory);
        return kOutOfMemory;
    }
    if (textureDirection == 0) {
        width = static_cast<int>(rw);
        height = static_cast<int>(rh);
        for (int64_t i = 0; i < rh; ++i) std::memcpy(pixels + i * rw, page + (q.top + i) * w + q.left, rw);
    } else {
        // The turned crop swaps the sides: a rectangle 40 wide and 300 high becomes 300 x 40.
        width = static_cast<int>(rh);
        height = static_cast<int>(rw);
        CopyTurned(page + q.bottom * w + q.left, w, rw, rh, pixels);
    }
    return 0;
}

namespace {

// The row's pixels from `j` on, one at a time, as the lane copies compute
// each: their last few pixels.
[[maybe_unused]] void BilinearRowTail(const unsigned char* origin, const int64_t* columnLo, const int64_t* columnHi,
                                      const double* columnFraction, int64_t rowLo, int64_t rowHi, double rowFraction,
                                      bool turned, int j, int width, unsigned char* out) {
    // Blends four neighbours by their distance. When turned, the column offsets step in y and the
    // row offsets in x, so the two mixed corners p10 and p01 swap their sources. With fx = 0.25,
    // fy = 0 and neighbours 10 and 20, the sum is 7.5 + 5 = 12.5, which is cut to 12.
    for (; j < width; ++j) {
        const double fx = turned ? rowFraction : columnFraction[j], fy = turned ? columnFraction[j] : rowFraction;
        const int64_t a = columnLo[j], b = columnHi[j];
        const double p00 = origin[a + rowLo], p11 = origin[b + rowHi];
        const double p10 = turned ? origin[a + rowHi] : origin[b + rowLo];
        const double p01 = turned ? origin[b + rowLo] : origin[a + rowHi];
        const double w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
        const double sum = w00 * p00 + w10 * p10 + w01 * p01 + w11 * p11;
        // The weights add up to 1 except for rounding. The division stays because the lane
        // versions do it too, and leaving it out here could change a byte between a row's body and
        // its last pixels.
        out[j] = static_cast<unsigned char>(sum / (w00 + w10 + w01 + w11));
    }
}

#if defined(__SSE2__)
// BilinearRowAvx2 two pixels at a time in SSE2 lanes, for the plain level:
// the same operations in the same order on each lane.
void BilinearRowSse2(const unsigned char* origin, const int64_t* columnLo, const int64_t* columnHi,
                     const double* columnFraction, int64_t rowLo, int64_t rowHi, double rowFraction, bool turned,
                     int width, unsigned char* out) {
    const __m128d one = _mm_set1_pd(1.0), row = _mm_set1_pd(rowFraction);
    const unsigned char* lo = origin + rowLo;
    const unsigned char* hi = origin + rowHi;
    auto doubles = [](int first, int second) { return _mm_cvtepi32_pd(_mm_setr_epi32(first, second, 0, 0)); };
    int j = 0;
    for (; j + 2 <= width; j += 2) {
        const __m128d column = _mm_loadu_pd(columnFraction + j);
        const __m128d fx = turned ? row : column, fy = turned ? column : row;
        const __m128d w00 = _mm_mul_pd(_mm_sub_pd(one, fx), _mm_sub_pd(one, fy));
        const __m128d w10 = _mm_mul_pd(fx, _mm_sub_pd(one, fy));
        const __m128d w01 = _mm_mul_pd(_mm_sub_pd(one, fx), fy);
        const __m128d w11 = _mm_mul_pd(fx, fy);
        const int64_t a0 = columnLo[j], a1 = columnLo[j + 1], b0 = columnHi[j], b1 = columnHi[j + 1];
        const __m128d p00 = doubles(lo[a0], lo[a1]), p11 = doubles(hi[b0], hi[b1]);
        // Turned, the column is y: (x hi, y lo) is the row's hi at the column's lo.
        const __m128d p10 = turned ? doubles(hi[a0], hi[a1]) : doubles(lo[b0], lo[b1]);
        const __m128d p01 = turned ? doubles(lo[b0], lo[b1]) : doubles(hi[a0], hi[a1]);
        __m128d sum = _mm_add_pd(_mm_mul_pd(w00, p00), _mm_mul_pd(w10, p10));
        sum = _mm_add_pd(sum, _mm_mul_pd(w01, p01));
        sum = _mm_add_pd(sum, _mm_mul_pd(w11, p11));
        const __m128d weight = _mm_add_pd(_mm_add_pd(_mm_add_pd(w00, w10), w01), w11);
        // This conversion cuts towards zero, as the static_cast in BilinearRowTail does; a
        // rounding one would give other bytes.
        const __m128i value = _mm_cvttpd_epi32(_mm_div_pd(sum, weight));
        out[j] = static_cast<unsigned char>(_mm_cvtsi128_si32(value));
        // Shifting by four bytes brings the second pixel's 32-bit value to the front.
        out[j + 1] = static_cast<unsigned char>(_mm_cvtsi128_si32(_mm_srli_si128(value, 4)));
    }
    BilinearRowTail(origin, columnLo, columnHi, columnFraction, rowLo, rowHi, rowFraction, turned, j, width, out);
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"), always_inline)) inline __m256d Doubles4(__m128i v) { return _mm256_cvtepi32_pd(v); }

// One crop row of ResizeImgCrop four pixels at a time: the same double
// weights, products, sums in the same order and division per lane, without
// fused multiply-adds. A column's taps are `columnLo`/`columnHi` (offsets)
// and its fraction; the row's are `rowLo`/`rowHi` and `rowFraction`. Along
// the rectangle the column is x and the row y; turned, the column is y.
__attribute__((target("avx2"))) void BilinearRowAvx2(const unsigned char* origin, const int64_t* columnLo,
                                                     const int64_t* columnHi, const double* columnFraction,
                                                     int64_t rowLo, int64_t rowHi, double rowFraction, bool turned,
                                                     int width, unsigned char* out) {
    const __m256d one = _mm256_set1_pd(1.0), row = _mm256_set1_pd(rowFraction);
    int j = 0;
    for (; j + 4 <= width; j += 4) {
        const __m256d column = _mm256_loadu_pd(columnFraction + j);
        const __m256d fx = turned ? row : column, fy = turned ? column : row;
        const __m256d w00 = _mm256_mul_pd(_mm256_sub_pd(one, fx), _mm256_sub_pd(one, fy));
        const __m256d w10 = _mm256_mul_pd(fx, _mm256_sub_pd(one, fy));
        const __m256d w01 = _mm256_mul_pd(_mm256_sub_pd(one, fx), fy);
        const __m256d w11 = _mm256_mul_pd(fx, fy);
        // Pixel (x lo/hi, y lo/hi) of each lane, gathered in registers.
        const int64_t a0 = columnLo[j], a1 = columnLo[j + 1], a2 = columnLo[j + 2], a3 = columnLo[j + 3];
        const int64_t b0 = columnHi[j], b1 = columnHi[j + 1], b2 = columnHi[j + 2], b3 = columnHi[j + 3];
        const unsigned char* lo = origin + rowLo;
        const unsigned char* hi = origin + rowHi;
        const __m128i p00 = _mm_setr_epi32(lo[a0], lo[a1], lo[a2], lo[a3]);
        const __m128i p11 = _mm_setr_epi32(hi[b0], hi[b1], hi[b2], hi[b3]);
        // Turned, the column is y: (x hi, y lo) is the row's hi at the column's lo.
        const __m128i p10 = turned ? _mm_setr_epi32(hi[a0], hi[a1], hi[a2], hi[a3])
                                   : _mm_setr_epi32(lo[b0], lo[b1], lo[b2], lo[b3]);
        const __m128i p01 = turned ? _mm_setr_epi32(lo[b0], lo[b1], lo[b2], lo[b3])
                                   : _mm_setr_epi32(hi[a0], hi[a1], hi[a2], hi[a3]);
        __m256d sum = _mm256_add_pd(_mm256_mul_pd(w00, Doubles4(p00)), _mm256_mul_pd(w10, Doubles4(p10)));
        sum = _mm256_add_pd(sum, _mm256_mul_pd(w01, Doubles4(p01)));
        sum = _mm256_add_pd(sum, _mm256_mul_pd(w11, Doubles4(p11)));
        const __m256d weight = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(w00, w10), w01), w11);
        const __m128i value = _mm256_cvttpd_epi32(_mm256_div_pd(sum, weight));
        // The values lie in 0..255, so the two saturating packs narrow them without changing them.
        const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(value, value), _mm_setzero_si128());
        const int32_t four = _mm_cvtsi128_si32(bytes);
        // Stores exactly four bytes at an address that need not be aligned, so the last step does
        // not write past the row.
        std::memcpy(out + j, &four, 4);
    }
    BilinearRowTail(origin, columnLo, columnHi, columnFraction, rowLo, rowHi, rowFraction, turned, j, width, out);
}
#endif

}  // namespace

int ResizeImgCrop(unsigned char*& pixels, int& width, int& height, unsigned char* page, int w, int,
                  tagRECT* rectangle, int targetHeight, int textureDirection) {
    // Cuts the line and scales it to targetHeight in one pass, turning vertical text as ImgCrop
    // does. An empty rectangle, a target of 0 or less or an unknown direction returns 0 with null
    // pixels; otherwise the caller frees the buffer.
    pixels = nullptr;
    const tagRECT& q = *rectangle;
    const int64_t rw = q.right - q.left + 1, rh = q.bottom - q.top + 1;
    if (rw <= 0 || rh <= 0 || targetHeight <= 0 || (textureDirection != 0 && textureDirection != 1)) return 0;
    const bool turned = textureDirection == 1;
    const double f = static_cast<double>(targetHeight) / static_cast<double>(turned ? rw : rh);
    width = std::max(1, static_cast<int>(f * (turned ? rh : rw)));
    height = targetHeight;
    pixels = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(width) * height));
    if (!pixels) {
        I3Log(1, "%s", kNoMemory);
        return kOutOfMemory;
    }
    // Pixel (i, j) is the bilinear value at x = j / f, y = i / f of the
    // rectangle (turned: x = i / f, y = (rh - 1) - j / f). Each coordinate
    // depends on one of i and j only, so its clamped cell and fraction are
    // worked out once per row or column, by the same expressions.
    struct Tap {
        int64_t lo, hi;
        double fraction;
    };
    // Holds both neighbours inside the rectangle: for size 10, 3.25 gives cells 3 and 4 with
    // fraction 0.25, while positions past 8 are held at 8. With size 1 both cells are 0.
    auto tap = [](double v, int64_t size) {
        v = std::min(std::max(v, 0.0), std::max<double>(0.0, size - 2.0));
        const int64_t lo = static_cast<int64_t>(v);
        return Tap{lo, std::min(lo + 1, size - 1), v - lo};
    };
    std::vector<Tap> columnTaps(static_cast<size_t>(width));
    // When turned, columns run from the rectangle's bottom upwards, the same way round as
    // CopyTurned.
    for (int j = 0; j < width; ++j) columnTaps[j] = turned ? tap((rh - 1) - j / f, rh) : tap(j / f, rw);
#if defined(__SSE2__)
    {
        // The taps as the lane copies read them: a column's two offsets and
        // fraction, and per row the other two.
        std::vector<int64_t> columnLo(width), columnHi(width);
        std::vector<double> columnFraction(width);
        // Cells become byte offsets here: a step in y costs w bytes, a step in x one. Multiplying
        // beforehand lets the row functions add one column offset and one row offset without
        // knowing which axis is which.
        const int64_t across = turned ? w : 1;
        for (int j = 0; j < width; ++j) {
            columnLo[j] = columnTaps[j].lo * across;
            columnHi[j] = columnTaps[j].hi * across;
            columnFraction[j] = columnTaps[j].fraction;
        }
        const unsigned char* origin = page + q.top * w + q.left;
        auto bilinearRow = BilinearRowSse2;
#if defined(__x86_64__) && defined(__GNUC__)
        // Both versions do the same operations in the same order, so the choice changes speed and
        // not the pixels.
        if (rowcode::Uses(rowcode::SimdLevel::kAvx2)) bilinearRow = BilinearRowAvx2;
#endif
        for (int i = 0; i < height; ++i) {
            const Tap rowTap = turned ? tap(i / f, rw) : tap(i / f, rh);
            const int64_t along = turned ? 1 : w;
            bilinearRow(origin, columnLo.data(), columnHi.data(), columnFraction.data(), rowTap.lo * along,
                        rowTap.hi * along, rowTap.fraction, turned, width, pixels + static_cast<size_t>(i) * width);
        }
        // Builds with SSE2 are finished here; the loops below do the same arithmetic pixel by
        // pixel for the others.
        return 0;
    }
#endif
    auto at = [&](int64_t xx, int64_t yy) { return static_cast<double>(page[(q.top + yy) * w + q.left + xx]); };
    for (int i = 0; i < height; ++i) {
        const Tap rowTap = turned ? tap(i / f, rw) : tap(i / f, rh);
        unsigned char* out = pixels + static_cast<size_t>(i) * width;
        for (int j = 0; j < width; ++j) {
            const Tap& tx = turned ? rowTap : columnTaps[j];
            const Tap& ty = turned ? columnTaps[j] : rowTap;
            const double fx = tx.fraction, fy = ty.fraction;
            const double w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
            const double sum = w00 * at(tx.lo, ty.lo) + w10 * at(tx.hi, ty.lo) + w01 * at(tx.lo, ty.hi) +
                               w11 * at(tx.hi, ty.hi);
            out[j] = static_cast<unsigned char>(sum / (w00 + w10 + w01 + w11));
        }
    }
    return 0;
}

// Looks at the grey values where the mask is not 0, which for the scorers' mask is the paper. When
// paper is bright and even, with a mean of 70 or more and a variance of up to 400, backgroundClass
// is left alone, so callers start it at 0.
void Iscomplex_background(unsigned char* gray, unsigned char*, unsigned char* mask, int width, int height,
                          int& backgroundClass) {
    // Integer sums, exact in double as well (far below 2^53), so the same
    // values; sixteen pixels a step where SSE2 is there.
    uint64_t sumOf = 0, squaresOf = 0;
    long n = 0;
    const long pixels = static_cast<long>(width) * height;
    long i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
    while (i + 16 <= pixels) {
        // A 32-bit lane of squares takes at most 4 * 255^2 a step: 4096
        // steps stay below 2^31.
        const long stop = std::min(pixels, i + 16 * 4096);
        __m128i sums = zero, squares = zero, counts = zero;
        for (; i + 16 <= stop; i += 16) {
            // Comparing with zero twice turns any non-zero mask byte into 255 and zero into 0,
            // matching the `mask[i] == 0` test of the plain loop.
            const __m128i keep = _mm_cmpeq_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + i)), zero), zero);
            const __m128i g = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(gray + i)), keep);
            sums = _mm_add_epi64(sums, _mm_sad_epu8(g, zero));
            // Leaves a 1 for a kept pixel; the SAD against zero then adds the ones up into a
            // count.
            counts = _mm_add_epi64(counts, _mm_sad_epu8(_mm_and_si128(keep, one), zero));
            const __m128i low = _mm_unpacklo_epi8(g, zero), high = _mm_unpackhi_epi8(g, zero);
            squares = _mm_add_epi32(squares, _mm_add_epi32(_mm_madd_epi16(low, low), _mm_madd_epi16(high, high)));
        }
        alignas(16) uint64_t s64[2], c64[2];
        alignas(16) uint32_t q32[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(s64), sums);
        _mm_store_si128(reinterpret_cast<__m128i*>(c64), counts);
        _mm_store_si128(reinterpret_cast<__m128i*>(q32), squares);
        sumOf += s64[0] + s64[1];
        n += static_cast<long>(c64[0] + c64[1]);
        // The first term is widened so that the additions run in 64 bits; four lanes near 2^31
        // would not fit in 32.
        squaresOf += uint64_t(q32[0]) + q32[1] + q32[2] + q32[3];
    }
#endif
    for (; i < pixels; ++i) {
        if (mask[i] == 0) continue;
        sumOf += gray[i];
        squaresOf += uint32_t(gray[i]) * gray[i];
        ++n;
    }
    const double sum = static_cast<double>(sumOf), squares = static_cast<double>(squaresOf);
    const double m = n ? sum / n : 0.0;
    // Variance as the mean of the squares less the square of the mean; the guard on n avoids
    // dividing by zero.
    const double v = n ? squares / n - m * m : 0.0;
    if (n == 0 || m == 0.0) backgroundClass = 1;
    // Uneven paper moves the line off the grey crop. A variance of 900 gives class 1 and one of
    // 2500 class 2; an even but dark ground, say mean 50 and variance 100, gives class 2 as well.
    if (v > 400) {
        backgroundClass = 1;
        if (v > 1600) backgroundClass = 2;
    } else if (m < 70) {
        backgroundClass = 2;
    }
}

int CheckTextvalidate(unsigned char* binary, int width, int height, int& dense) {
    return TextValidity(Components(binary, width, height), width, height, dense);
}

// Judges by the crop's height alone; neither the image nor `dense` is touched.
int CheckTextvalidate_v1(unsigned char*, int, int height, int&) { return height >= 18 ? 1 : 0; }

int BinNoiseNumber(unsigned char* binary, int width, int height) { return NoiseCount(Components(binary, width, height)); }

void GetPatchPos(unsigned char* binary, int width, int height, int& position, int mode) {
    // Labels the crop afresh on each call in modes 0 and 1. Code that already holds the component
    // list calls PatchPositionOf instead.
    PatchPosition(binary, width, height, position, mode, Placement::Centre);
}

void GetPatchPos_left(unsigned char* binary, int width, int height, int& position, int mode) {
    PatchPosition(binary, width, height, position, mode, Placement::Left);
}

void GetPatchPos_right(unsigned char* binary, int width, int height, int& position, int mode) {
    PatchPosition(binary, width, height, position, mode, Placement::Right);
}

float checkratio(unsigned char* binary, int width, int height) {
    return SqueezeOf(Components(binary, width, height), height);
}

// Tells whether some line is at least 21 page pixels thick after the widening that PrepareCrops
// applies. At rate 4 a line from 10 to 13 covers 36 to 56, which is 21 and counts; one from 10 to
// 12 covers 17 and does not. An empty list gives 0.
int checkHeight(TEXTLINE* lines, int count, int rate) {
    for (int i = 0; i < count; ++i) {
        const TEXTLINE& l = lines[i];
        // Lines with no usable direction are passed over, as their thickness has no axis to be
        // measured on.
        if (l.texture_direction != 0 && l.texture_direction != 1) continue;
        const int64_t a = l.texture_direction == 0 ? l.rect.top : l.rect.left;
        const int64_t b = l.texture_direction == 0 ? l.rect.bottom : l.rect.right;
        const int64_t lo = std::max<int64_t>((a - 1) * rate, 0), hi = (b + 1) * rate;
        if (hi - lo + 1 >= 21) return 1;
    }
    return 0;
}

}  // namespace tiltsense
