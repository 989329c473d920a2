// The classifier, the window cutting of NormalizeTest and the score
// accumulation of the network interface, on small hand-made nets.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "cnn_classifier.h"
#include "cnn_test_files.h"
#include "network_orientation.h"
#include "sgemm_binding.h"

namespace tiltsense {
namespace {

using cnn::testing_support::TempDir;
using Floats = std::vector<float>;

::testing::Environment* const kSgemm = ::testing::AddGlobalTestEnvironment(new cnn::testing_support::SgemmBinding);

// A description of data (1 x h x w) and one fully connected layer of
// `classes` outputs whose weights and biases are given, optionally softmax.
std::string WriteFcNet(const TempDir& dir, int h, int w, int classes, const Floats& weights, const Floats& biases,
                       bool softmax, const std::string& name = "model.txt", const std::string& weightsFolder = "") {
    // The folder name is put straight before the file names, so it must end in a slash.
    if (!weightsFolder.empty()) std::filesystem::create_directories(dir.File(weightsFolder));
    dir.WriteWeights(weightsFolder + "fc_w", weights);
    dir.WriteWeights(weightsFolder + "fc_b", biases);
    // The description names the weight files without weightsFolder, so whoever loads the net has
    // to supply that folder.
    std::string text = "votes=1\n[data]\ntype=data\noutputs=data\nchannels=1\nheight=" + std::to_string(h) +
                       "\nwidth=" + std::to_string(w) + "\n[fc]\ntype=fc\ninputs=data\noutputs=fc\nfilters=" +
                       std::to_string(classes) + "\nweights=fc_w\nbiases=fc_b\n";
    if (softmax) text += "[prob]\ntype=softmax\ninputs=fc\noutputs=prob\n";
    dir.Write(name, text);
    return dir.File(name);
}

// Fills a ramp in storage order: Window(2, 3, 1) holds 1 to 6. Different start values give the
// windows of a batch different inputs.
molb::CMat<float> Window(int h, int w, float value) {
    molb::CMat<float> m;
    m.Init(h, w, 1);
    for (int i = 0; i < h * w; ++i) m.data[i] = value + i;
    return m;
}

TEST(Normalizer, InterleavedToPlanar) {
    molb::CMat<unsigned char> image;
    image.Init(2, 2, 3);
    // Four pixels of three channels numbered 1 to 12 in storage order, so channel 0 holds 1, 4, 7,
    // 10 and must come out first as one plane.
    for (int i = 0; i < 12; ++i) image.data[i] = static_cast<unsigned char>(i + 1);
    Floats planar(12);
    cnn::Normalizer().Normalize(image, planar.data(), 3, 2, 2);
    EXPECT_EQ((Floats{1, 4, 7, 10, 2, 5, 8, 11, 3, 6, 9, 12}), planar);
}

TEST(Classifier, BatchesPairsAndEmptyBatch) {
    TempDir dir;
    Floats weights(25 * 6);
    // Weights run from -0.5 to 0.5 and repeat every 11 values. Classes 11 apart, such as 0, 11 and
    // 22, therefore get equal weights and can tie.
    for (size_t i = 0; i < weights.size(); ++i) weights[i] = float((i * 37) % 11) / 10.0f - 0.5f;
    Floats biases(25, 0.0f);
    cnn::Classifier c(WriteFcNet(dir, 2, 3, 25, weights, biases, true), dir.path());
    EXPECT_EQ(25, c.ClassCount());
    std::vector<molb::CMat<float>> three{Window(2, 3, 0), Window(2, 3, 1), Window(2, 3, -4)};
    auto& first = c.Classify(three);
    ASSERT_EQ(3u, first.size());
    const float* input = c.InputBlob().data;
    for (const auto& list : first) {
        ASSERT_EQ(25u, list.size());
        // With exactly 25 entries in the list, finding all 25 classes marked also proves that none
        // appears twice.
        std::vector<bool> seen(25, false);
        for (size_t k = 0; k < list.size(); ++k) {
            seen[list[k].first] = true;
            if (k) {
                // Descending order, with equality allowed because of the tied classes.
                EXPECT_GE(list[k - 1].second, list[k].second);
            }
        }
        EXPECT_EQ(std::vector<bool>(25, true), seen);
    }
    c.Classify(three);
    EXPECT_EQ(input, c.InputBlob().data);  // same batch size: arrays kept
    // An empty batch is valid: it gives an empty result and leaves the input blob with a count of
    // 0.
    auto& none = c.Classify(std::vector<molb::CMat<float>>{});
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(0, c.InputBlob().num);
    // The net is declared 2 x 3, so a 2 x 2 window has to be refused.
    EXPECT_THROW(c.Classify(Window(2, 2, 0)), std::invalid_argument);
}

TEST(Classifier, FourThreadsEqualSerialRuns) {
    TempDir dir;
    Floats weights(25 * 6);
    for (size_t i = 0; i < weights.size(); ++i) weights[i] = float((i * 13) % 7) / 7.0f - 0.4f;
    WriteFcNet(dir, 2, 3, 25, weights, Floats(25, 0.1f), true);
    std::vector<std::unique_ptr<cnn::Classifier>> classifiers;
    // One classifier for each thread, all loaded from the same files; the threads share no
    // classifier object.
    for (int t = 0; t < 4; ++t) classifiers.push_back(std::make_unique<cnn::Classifier>(dir.File("model.txt"), dir.path()));
    // Batch t holds t + 1 windows, so each thread works with another batch size. For t = 3 the
    // ramps start at 9, 8, 7 and 6.
    auto batch = [](int t) {
        std::vector<molb::CMat<float>> v;
        for (int k = 0; k <= t; ++k) v.push_back(Window(2, 3, float(t * 3 - k)));
        return v;
    };
    std::vector<std::vector<std::vector<cnn::ClassScore>>> serial(4), parallel(4);
    for (int t = 0; t < 4; ++t) serial[t] = classifiers[t]->Classify(batch(t));
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it. Each thread writes only
    // its own element of parallel, which needs no lock as the outer vector is never resized.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) parallel[t] = classifiers[t]->Classify(batch(t));
        });
    for (auto& th : threads) th.join();
    // Exact equality of classes and scores, with no tolerance. Each round overwrites the last, so
    // the results compared are those of round 50.
    for (int t = 0; t < 4; ++t) EXPECT_EQ(serial[t], parallel[t]) << t;
}

// Windows of a line whose height equals the network's, so the scaling is
// the identity and every window is a run of columns minus its mean.
struct WindowCase {
    const char* name;
    int cols, windows, offset;
    std::vector<std::vector<int>> columns;  // expected source columns per window
};

TEST(NormalizeTest, PartCases) {
    const int W = 5, H = 2;
    // Three windows on 12 columns start (12 - 5) / 2 = 3 apart, at 0, 3 and 6, and column 11 goes
    // unread. An offset of 6 on 9 columns leaves only columns 6, 7 and 8; they move to the front
    // of a copy whose next columns still hold 3 and 4. The stretched line has no column list
    // because its pixels are interpolated.
    const WindowCase cases[] = {
        {"stretched line: every window the same", 3, 3, 0, {}},
        {"three windows on 2W + 2 columns", 12, 3, 0, {{0, 1, 2, 3, 4}, {3, 4, 5, 6, 7}, {6, 7, 8, 9, 10}}},
        {"negative offset", 9, 1, -3, {{0, 1, 2, 3, 4}}},
        {"offset + W = line width: the last W columns", 9, 1, 4, {{4, 5, 6, 7, 8}}},
        {"offset inside", 9, 1, 2, {{2, 3, 4, 5, 6}}},
        {"offset too large", 9, 1, 6, {{6, 7, 8, 3, 4}}},
        {"W = line width, positive offset", 5, 1, 2, {{2, 3, 4, 3, 4}}},
    };
    for (const WindowCase& c : cases) {
        molb::CMat<unsigned char> line;
        line.Init(H, c.cols, 1);
        // The value 10 x + r tells both column and row, so a misplaced pixel shows up. The
        // largest, 10 * 11 + 1 = 111, still fits a byte.
        for (int r = 0; r < H; ++r)
            for (int x = 0; x < c.cols; ++x) line.at(r, x) = static_cast<unsigned char>(10 * x + r);
        auto windows = NormalizeTest(line, molb::CSize<int>{W, H}, c.windows, c.offset);
        ASSERT_EQ(size_t(std::max(c.windows, 1)), windows.size()) << c.name;
        if (c.columns.empty()) {
            for (size_t k = 1; k < windows.size(); ++k)
                for (int i = 0; i < W * H; ++i) EXPECT_EQ(windows[0].data[i], windows[k].data[i]) << c.name;
            continue;
        }
        for (size_t k = 0; k < windows.size(); ++k) {
            // The mean is taken over the window, not the line. For columns 2 to 6 it is 40 + 0.5 =
            // 40.5, so the first pixel becomes 20 - 40.5 = -20.5.
            double mean = 0;
            for (int r = 0; r < H; ++r)
                for (int col : c.columns[k]) mean += 10 * col + r;
            mean /= W * H;
            for (int r = 0; r < H; ++r)
                for (int x = 0; x < W; ++x)
                    EXPECT_FLOAT_EQ(float(10 * c.columns[k][x] + r - mean), windows[k].at(r, x))
                        << c.name << " window " << k << " at " << x << "," << r;
        }
    }
    // A flat line must stay flat through a real resize, 7 rows to 21 and 40 columns to 120, so
    // that subtracting the mean leaves exactly 0.
    molb::CMat<unsigned char> flat;
    flat.Init(7, 40, 1);
    for (int i = 0; i < 280; ++i) flat.data[i] = 131;
    for (const auto& w : NormalizeTest(flat, molb::CSize<int>{81, 21}, 3, 0))
        for (int i = 0; i < 81 * 21; ++i) ASSERT_EQ(0.0f, w.data[i]);
}

// The windows as cut from the whole line resized (a copy moved left by the
// offset where the window starts before it): the reference for the cut that
// resizes only the columns the windows read.
std::vector<molb::CMat<float>> WholeLineWindows(const molb::CMat<unsigned char>& line, int W, int H, int windows,
                                                int offset, bool squeezed, float squeeze) {
    // Integer division drops the fraction: 1738 columns at 28 rows give 36498 / 28 = 1303. The
    // squeeze then truncates a second time, and the order of the two steps affects the result.
    int ws = line.cols * H / line.rows;
    if (squeezed) ws = static_cast<int>(static_cast<float>(ws) * squeeze);
    // A line narrower than one window is stretched to it: 120 columns at 33 rows scale to 76 and
    // are widened to 81.
    const int wr = ws < W ? W : ws;
    molb::CMat<unsigned char> resized;
    molb::ResizeImage(line, &resized, molb::CSize<int>{wr, H}, molb::RESIZE_BILINEAR);
    // A deep copy, so that the shift below reads untouched columns while it writes, and the
    // columns it does not reach keep their old pixels.
    molb::CMat<unsigned char> canvas = resized.Clone();
    std::vector<molb::CMat<unsigned char>> views;
    if (windows >= 2) {
        const int stride = (wr - W) / (windows - 1);
        for (int k = 0; k < windows; ++k) views.push_back(resized.View(0, k * stride, H, W));
    } else {
        // The offset is in pixels of the unscaled line and is scaled like the width: 805 at 28
        // rows becomes 16905 / 28 = 603.
        int o = H * offset / line.rows;
        if (squeezed) o = static_cast<int>(squeeze * static_cast<float>(H * offset / line.rows));
        // The window starts at the offset only if it ends before the line does. Otherwise it
        // starts at 0 and a positive offset is met by shifting. With 30 x 300 and offset 250, the
        // line is 210 wide and o is 175; 175 + 81 passes 210, so columns 175 to 209 move to the
        // front and columns 35 to 80 stay as they were.
        const int start = (W == wr || o + W == wr) ? 0 : (o + W < wr && o > 0) ? o : 0;
        if (start < o)
            for (int r = 0; r < H; ++r)
                for (int c = o; c < wr; ++c) canvas.at(r, c - o) = resized.at(r, c);
        views.push_back(canvas.View(0, start, H, W));
    }
    std::vector<molb::CMat<float>> out(views.size());
    for (size_t k = 0; k < views.size(); ++k) views[k].ConvertTo(&out[k], 1.0, -views[k].Mean()[0]);
    return out;
}

TEST(NormalizeTest, ResizedColumnsGiveTheWholeLinesWindows) {
    struct Case {
        int rows, cols, windows, offset;
        float squeeze;  // 0: not squeezed
    };
    // The cases cover windows inside the line, past its end and at a negative offset, lines
    // stretched to 81 columns, several windows, and squeezed lines.
    const Case cases[] = {{28, 1738, 1, 805, 0},  {27, 1978, 1, 934, 0}, {30, 300, 1, 0, 0},   {30, 300, 1, 150, 0},
                          {30, 300, 1, 250, 0},   {30, 300, 1, -40, 0},  {25, 110, 1, 12, 0},  {40, 900, 3, 0, 0},
                          {33, 120, 3, 0, 0},     {28, 1600, 1, 700, 0.8f}, {28, 1600, 1, 1500, 0.7f},
                          {28, 1600, 3, 0, 0.75f}, {21, 81, 1, 5, 0}};
    // A fixed seed gives the same pixels on every run, so a failing case can be repeated.
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        molb::CMat<unsigned char> line;
        line.Init(c.rows, c.cols, 1);
        for (int i = 0; i < c.rows * c.cols; ++i) line.data[i] = static_cast<unsigned char>(rng());
        const bool squeezed = c.squeeze != 0;
        const auto expected = WholeLineWindows(line, 81, 21, c.windows, c.offset, squeezed, c.squeeze);
        const auto windows = squeezed ? NormalizeTest_Squeezeimage(line, molb::CSize<int>{81, 21}, c.windows,
                                                                   c.offset, c.squeeze)
                                      : NormalizeTest(line, molb::CSize<int>{81, 21}, c.windows, c.offset);
        ASSERT_EQ(expected.size(), windows.size());
        // Compared byte by byte: resizing only some columns must not change even the last bit of a
        // float.
        for (size_t k = 0; k < windows.size(); ++k)
            EXPECT_EQ(0, std::memcmp(expected[k].data, windows[k].data, 81 * 21 * sizeof(float)))
                << c.rows << " x " << c.cols << ", offset " << c.offset << ", window " << k;
    }
}

// Engines of a fully connected layer with zero weights: every window scores
// the biases, so the sums are known.
struct OneHotEngines {
    OneHotEngines(const Floats& upright, const Floats& rotated) {
        // Both nets take their class count from upright, so rotated must have the same length.
        const int classes = static_cast<int>(upright.size());
        // The engine layout: weights under <folder>/model/weights.
        WriteFcNet(dirA, 21, 81, classes, Floats(classes * 21 * 81, 0.0f), upright, false, "model.txt",
                   "model/weights/");
        WriteFcNet(dirB, 21, 81, classes, Floats(classes * 21 * 81, 0.0f), rotated, false, "model.txt",
                   "model/weights/");
        a = MOLBCNN_Init(dirA.path().c_str(), "%s/model.txt");
        b = MOLBCNN_Init(dirB.path().c_str(), "%s/model.txt");
    }
    // This body runs before the members are destroyed, so the engines are released while their
    // folders still exist.
    ~OneHotEngines() {
        MOLBCNN_Release(a);
        MOLBCNN_Release(b);
    }
    TempDir dirA, dirB;
    void* a;
    void* b;
};

// Sets as many classes as the list names and leaves the rest at 0; an empty list gives a net that
// scores 0 everywhere.
Floats OneHot(int classes, std::initializer_list<std::pair<int, float>> set) {
    Floats v(classes, 0.0f);
    for (auto& p : set) v[p.first] = p.second;
    return v;
}

TEST(ScriptOrientation, PartnersTiesAndBackground) {
    // The page can be one flat grey because the zero weights make the scores independent of its
    // pixels.
    std::vector<unsigned char> page(300 * 100, 200);
    const tagRECT line{10, 20, 209, 49};
    struct Case {
        const char* name;
        Floats upright, rotated;
        int windows, label, direction;
        float confidence;
    } cases[] = {
        {"rotated Latin180 counts for Latin0", OneHot(25, {{10, 1.0f}}), OneHot(25, {{11, 1.0f}}), 3, 10, 0, 2.0f},
        {"rotated CJ90 counts for CJ270", OneHot(25, {{5, 0.5f}}), OneHot(25, {{3, 0.75f}}), 1, 5, 1, 1.25f},
        {"ties go to the lowest class", OneHot(25, {{7, 0.5f}, {3, 0.5f}}), OneHot(25, {}), 2, 3, 3, 0.5f},
        {"background has no direction", OneHot(25, {{24, 0.9f}}), OneHot(25, {{24, 0.1f}}), 3, 24, -1, 1.0f},
        {"pairs from 25 on", OneHot(28, {{26, 0.25f}}), OneHot(28, {{25, 0.5f}}), 1, 26, 2, 0.75f},
        {"a last class without partner counts for 0", OneHot(28, {{0, 0.25f}}), OneHot(28, {{27, 0.5f}}), 1, 0, 0,
         0.75f},
    };
    for (const Case& c : cases) {
        OneHotEngines e(c.upright, c.rotated);
        // Start values that no case expects, so an output left unwritten fails the checks.
        int label = -5, direction = -5;
        float confidence = -1;
        EXPECT_EQ(0, MOLBCNN_script_orientation(e.a, e.b, page.data(), 300, 100, line, label, direction, confidence,
                                                0, c.windows));
        EXPECT_EQ(c.label, label) << c.name;
        EXPECT_EQ(c.direction, direction) << c.name;
        EXPECT_FLOAT_EQ(c.confidence, confidence) << c.name;
    }
    // These engines would give class 10 for a valid line, so the background answer below can only
    // come from the rectangle.
    OneHotEngines e(OneHot(25, {{10, 1.0f}}), OneHot(25, {}));
    // Right before left, a negative left, then right and bottom equal to the page's width and
    // height. The last two show that these edges are inclusive: 299 and 99 are the largest valid
    // values.
    for (tagRECT bad : {tagRECT{5, 5, 4, 9}, tagRECT{-1, 0, 10, 10}, tagRECT{250, 0, 300, 10}, tagRECT{0, 90, 10, 100}}) {
        int label = 0, direction = 0;
        float confidence = 9;
        MOLBCNN_script_orientation(e.a, e.b, page.data(), 300, 100, bad, label, direction, confidence, 0, 3);
        EXPECT_EQ(24, label);
        EXPECT_EQ(-1, direction);
        EXPECT_EQ(0.0f, confidence);
    }
}

TEST(MolbcnnInit, PathLimitAndMissingFiles) {
    std::string longDir(1100, 'd');
    // The exception is a plain int, so a handler for std::exception would not catch it.
    EXPECT_THROW(MOLBCNN_Init(longDir.c_str(), "%s/model/model.txt"), int);
    // Here the folder exists and its path is short, but it holds no model file.
    TempDir dir;
    EXPECT_THROW(MOLBCNN_Init(dir.path().c_str(), "%s/model/model.txt"), int);
}

}  // namespace
}  // namespace tiltsense
