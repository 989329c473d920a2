// The orientation unit's frame: start-up from a folder holding the engines
// and the primitive libraries, the entry's checks and results, the card
// smoothing, serialised detections, the ini reader, and the directions it
// reports for turned 24-bit pages and colour cards.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core/parallel/parallel_backend.hpp>
#include <opencv2/imgproc.hpp>

#include "bound_primitives.h"
#include "loader/sanitizer_runtime.h"
#include "device_param.h"
#include "device_param_ini.h"
#include "diagnostic_hooks.h"
#include "unit_log.h"
#include "unit_median.h"
#include "testkit/hx5_image.h"
#include "testkit/page_generator.h"
#include "entry_answer.h"
#include "page_turns.h"
#include "tiltsense_unit.h"

namespace tiltsense {
namespace unit {
namespace {

// The unit started from a folder laid out as the installed one.
class TiltSenseUnit : public ::testing::Test {
protected:
    static void SetUpTestSuite() { unit_ = new testing_support::StartedUnit("tiltsense-unit"); }
    static void TearDownTestSuite() { delete unit_; }
    void SetUp() override { ASSERT_EQ(unit_->result(), 0); }
    void TearDown() override { SetDetectionForTesting(nullptr); }

    static testing_support::StartedUnit* unit_;
};
testing_support::StartedUnit* TiltSenseUnit::unit_ = nullptr;

using testing_support::Turned;
using testing_support::UprightCode;

// What the scripted detection was handed, and what it answers.
struct Scripted {
    int direction = 0, confidence = 0, category = -1, result = 0;
    int calls = 0, width = 0, height = 0, stride = 0, dpi = 0;
    std::vector<unsigned char> page;
};
Scripted scripted;

Scripted Answer(int direction, int confidence, int category) {
    Scripted s;
    s.direction = direction;
    s.confidence = confidence;
    s.category = category;
    return s;
}

int ScriptedDetection(unsigned char* page, int w, int h, int stride, int dpi, int* direction, int* confidence,
                      int* category) {
    ++scripted.calls;
    scripted.width = w;
    scripted.height = h;
    scripted.stride = stride;
    scripted.dpi = dpi;
    scripted.page.assign(page, page + static_cast<size_t>(stride) * h);
    *direction = scripted.direction;
    *confidence = scripted.confidence;
    *category = scripted.category;
    return scripted.result;
}

TEST_F(TiltSenseUnit, EntryChecksItsArgumentsAndMapsTheDetection) {
    const cv::Mat gray(60, 80, CV_8UC1, cv::Scalar(200));
    const cv::Mat tiny(5, 5, CV_8UC1, cv::Scalar(255));
    struct Case {
        const char* name;
        bool nullIn, nullOut;
        int bits;        // 0: the matrix's own depth
        const cv::Mat* page;
        int dpi;
        bool scriptedDetection;
        Scripted answer;
        int result;
        int out0, out1;  // 7, 7: not written
    };
    const Case cases[] = {
        {"null in", true, false, 0, &gray, 300, true, {}, 36, 7, 7},
        {"null out", false, true, 0, &gray, 300, true, {}, 36, 7, 7},
        {"1-bit page", false, false, 1, &gray, 300, true, {}, 36, 7, 7},
        {"confidence 100000", false, false, 0, &gray, 300, true, Answer(2, 100000, 4), 0, 0, 4},
        {"no direction", false, false, 0, &gray, 300, true, Answer(-1, 0, -1), 0, 0, -1},
        {"direction out of range", false, false, 0, &gray, 300, true, Answer(5, 10, 3), 0, 0, 3},
        {"direction 3", false, false, 0, &gray, 300, true, Answer(3, 99999, 6), 0, 3, 6},
        {"a page the driver cannot reduce", false, false, 0, &tiny, 600, false, {}, 34, 7, 7},
    };
    for (const Case& c : cases) {
        scripted = c.answer;
        SetDetectionForTesting(c.scriptedDetection ? ScriptedDetection : nullptr);
        _HX5IMG in = testkit::Hx5ImageOf(*c.page, c.dpi);
        if (c.bits) in.nBitsPerPixel = c.bits;
        int out[2] = {7, 7};
        EXPECT_EQ(ProcessTiltSense(c.nullIn ? nullptr : &in, c.nullOut ? nullptr : out), c.result) << c.name;
        EXPECT_EQ(out[0], c.out0) << c.name;
        EXPECT_EQ(out[1], c.out1) << c.name;
    }
}

TEST_F(TiltSenseUnit, CardTestTable) {
    struct Case {
        uint32_t w, h;
        int dpi;
        bool card;
    };
    for (const Case& c : {Case{1000, 1000, 254, true}, Case{1000, 1000, 250, false}, Case{1193, 1193, 300, true},
                          Case{1194, 1193, 300, false}, Case{1193, 1194, 300, false}, Case{2386, 2386, 600, true},
                          Case{2387, 2386, 600, false}, Case{1000, 1000, 0, false}})
        EXPECT_EQ(IsCard(c.w, c.h, c.dpi), c.card) << c.w << " x " << c.h << " at " << c.dpi;
}

// A colour page is turned gray with the 77/150/29 weights; a colour card is
// smoothed first and turned gray with 306/601/117. Pure blue tells them
// apart (28 against 29); the smoothing keeps a uniform page's colour.
TEST_F(TiltSenseUnit, ColourPagesAndCardsTurnGrayByTheirOwnWeights) {
    SetDetectionForTesting(ScriptedDetection);
    cv::Mat blue(1000, 1000, CV_8UC3, cv::Scalar(0, 0, 255));  // R, G, B as the record orders them
    cv::randu(blue(cv::Rect(100, 100, 300, 300)), 0, 256);     // something to cluster besides the ground
    for (int dpi : {250, 254}) {
        scripted = Answer(1, 10, 2);
        _HX5IMG in = testkit::Hx5ImageOf(blue, dpi);
        int out[2] = {7, 7};
        ASSERT_EQ(ProcessTiltSense(&in, out), 0) << dpi;
        EXPECT_EQ(out[0], 1);
        EXPECT_EQ(out[1], 2);
        ASSERT_EQ(scripted.calls, 1);
        EXPECT_EQ(scripted.stride, 1000);
        EXPECT_EQ(scripted.dpi, dpi);
        EXPECT_EQ(scripted.page[size_t(900) * 1000 + 900], dpi == 250 ? 28 : 29) << dpi;
    }
    // An 8-bit page reaches the detection as it is.
    cv::Mat gray(40, 50, CV_8UC1);
    cv::randu(gray, 0, 256);
    scripted = Scripted{};
    _HX5IMG in = testkit::Hx5ImageOf(gray, 200);
    int out[2];
    ASSERT_EQ(ProcessTiltSense(&in, out), 0);
    ASSERT_EQ(scripted.page.size(), 2000u);
    EXPECT_EQ(cv::norm(cv::Mat(40, 50, CV_8UC1, scripted.page.data()), gray, cv::NORM_INF), 0);
}

// A colour page that is no card goes gray straight from the caller's rows:
// every pixel is (77 R + 150 G + 29 B) >> 8, whatever the width (vector and
// tail pixels) and with padded rows.
TEST_F(TiltSenseUnit, ColourPagesGoGrayPixelByPixelFromPaddedRows) {
    SetDetectionForTesting(ScriptedDetection);
    struct Case {
        int width, padding;
    } cases[] = {{1, 0}, {15, 0}, {16, 3}, {31, 5}, {33, 0}, {1003, 0}, {1003, 7}};
    for (const Case& c : cases) {
        const int height = 800;  // 101.6 mm at 200 dpi: never a card
        cv::Mat rows(height, 3 * c.width + c.padding, CV_8UC1);
        cv::randu(rows, 0, 256);
        rows.row(0).setTo(255);  // the largest weighted sum
        _HX5IMG in{};
        in.pData = rows.data;
        in.nBitsPerPixel = 24;
        in.nWidth = c.width;
        in.nHeight = height;
        in.nBytesPerLine = static_cast<int32_t>(rows.step);
        in.nImageSize = in.nBytesPerLine * height;
        in.nXResolution = in.nYResolution = 200;
        scripted = Answer(0, 0, -1);
        int out[2];
        ASSERT_EQ(ProcessTiltSense(&in, out), 0) << c.width;
        ASSERT_EQ(scripted.stride, c.width);
        ASSERT_EQ(scripted.page.size(), size_t(c.width) * height);
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const unsigned char* p = rows.ptr(y) + 3 * x;
                wrong += scripted.page[size_t(y) * c.width + x] != ((77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8);
            }
        EXPECT_EQ(wrong, 0) << c.width << " + " << c.padding;
    }
}

// A card too small for the colour clustering (nine samples of random
// colours) stays in colour and is refused. With the card median switched on
// the clustering reads the median page, whose zero border gives it a
// cluster: the card is smoothed and detected.
TEST_F(TiltSenseUnit, CardSmoothingWithAndWithoutTheMedian) {
    SetDetectionForTesting(ScriptedDetection);
    cv::Mat card(20, 20, CV_8UC3);
    cv::RNG rng(7);
    rng.fill(card, cv::RNG::UNIFORM, 0, 256);
    struct Case {
        int mode, result, calls;
    };
    for (const Case& c : {Case{1, 1, 0}, Case{2, 0, 1}}) {
        gTD1_Card_mode = c.mode;
        scripted = Scripted{};
        _HX5IMG in = testkit::Hx5ImageOf(card, 300);
        int out[2] = {7, 7};
        EXPECT_EQ(ProcessTiltSense(&in, out), c.result) << c.mode;
        EXPECT_EQ(out[0], c.result == 0 ? 0 : 7) << c.mode;
        EXPECT_EQ(scripted.calls, c.calls) << c.mode;
        if (c.calls) {
            EXPECT_EQ(scripted.stride, 20);
            EXPECT_EQ(scripted.page.size(), 400u);
        }
    }
    gTD1_Card_mode = 1;
}

// The card smoothing logs through the unit log and calls the bound colour
// median; a restart clears and sets them again.
TEST_F(TiltSenseUnit, CardSmoothingHooksFollowTheUnitsLife) {
    auto expectSet = [] {
        const backsoften::DiagnosticHooks& hooks = backsoften::CurrentDiagnosticHooks();
        EXPECT_EQ(hooks.log, &unitsupport::I3Log);
        ASSERT_NE(gColourMedians.medianColor, nullptr);
        EXPECT_EQ(hooks.medianColor, gColourMedians.medianColor);
    };
    expectSet();
    ShutDown();
    EXPECT_EQ(backsoften::CurrentDiagnosticHooks().log, nullptr);
    EXPECT_EQ(backsoften::CurrentDiagnosticHooks().medianColor, nullptr);
    ASSERT_EQ(StartUp(), 0);
    expectSet();
}

TEST_F(TiltSenseUnit, FourThreadsGetTheSerialResults) {
    std::vector<cv::Mat> pages;
    for (int angle : {0, 90, 180, 270}) {
        testkit::PageSpec spec;
        spec.dpi = 200;
        spec.depth = 24;
        spec.orientation = angle;
        spec.canvas_width_mm = spec.width_mm;
        spec.canvas_height_mm = spec.height_mm;
        pages.push_back(testkit::GeneratePage(spec).image);
    }
    auto detect = [](const cv::Mat& page) {
        _HX5IMG in = testkit::Hx5ImageOf(page, 200);
        int out[2] = {7, 7};
        const int r = ProcessTiltSense(&in, out);
        return std::vector<int>{r, out[0], out[1]};
    };
    std::vector<std::vector<int>> serial;
    for (const cv::Mat& page : pages) serial.push_back(detect(page));
    std::vector<std::vector<int>> parallel(pages.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < pages.size(); ++i)
        threads.emplace_back([&, i] { parallel[i] = detect(pages[i]); });
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(parallel[i], serial[i]) << i;
        EXPECT_EQ(serial[i][0], 0) << i;
    }
}

// OpenCV's parallel loops run through this for as long as it lives: each loop
// runs whole on the thread that asks for it, and the loops handed out and the
// thread counts set are counted.
class CountedOpenCvLoops : public cv::parallel::ParallelForAPI {
public:
    static constexpr int kThreads = 4;

    CountedOpenCvLoops() : before_(cv::getNumThreads()) {}
    ~CountedOpenCvLoops() override = default;

    void parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data) override {
        ++loops;
        body(0, tasks, data);
    }
    int getThreadNum() const override { return 0; }
    int getNumThreads() const override { return threads_; }
    int setNumThreads(int n) override {
        ++countChanges;
        const int previous = threads_;
        threads_ = n;
        return previous;
    }
    const char* getName() const override { return "counted"; }

    // Puts it in place with a count that splits every loop worth splitting.
    static std::shared_ptr<CountedOpenCvLoops> Install() {
        auto counted = std::make_shared<CountedOpenCvLoops>();
        cv::parallel::setParallelForBackend(counted, false);
        cv::setNumThreads(kThreads);
        counted->loops = 0;
        counted->countChanges = 0;
        return counted;
    }
    // OpenCV's own loops again, with the count they had.
    void Remove() {
        cv::parallel::setParallelForBackend(std::shared_ptr<cv::parallel::ParallelForAPI>(), false);
        cv::setNumThreads(before_);
    }

    std::atomic<int> loops{0}, countChanges{0};

private:
    int threads_ = kThreads;
    int before_;
};

// A detection shares OpenCV's worker pool with the rest of the process (the
// scan thread, the front-end, other units): it must not resize the pool under
// them, and it keeps to its own thread as it always has, on every path a page
// can take (reduced by 2, 3 and 6, remade, read doubled, read inverted).
TEST_F(TiltSenseUnit, DetectionsNeitherResizeNorUseOpenCvsWorkerPool) {
    struct Kind {
        const char* name;
        testkit::Content content;
        int dpi, lines;
        double widthMm, heightMm;
        bool dark;
    };
    const Kind kinds[] = {
        {"text", testkit::Content::Text, 300, 20, 210, 297, false},
        {"text at 400 dpi", testkit::Content::Text, 400, 20, 210, 297, false},
        {"light print on dark", testkit::Content::Text, 200, 20, 210, 297, true},
        {"three lines", testkit::Content::Text, 200, 3, 105, 148, false},
        {"blank", testkit::Content::Blank, 150, 0, 210, 297, false},
    };
    std::vector<cv::Mat> pages;
    for (const Kind& k : kinds) {
        testkit::PageSpec spec;
        spec.dpi = k.dpi;
        spec.depth = 24;
        spec.content = k.content;
        spec.text_lines = k.lines;
        spec.width_mm = spec.canvas_width_mm = k.widthMm;
        spec.height_mm = spec.canvas_height_mm = k.heightMm;
        spec.noise_sigma = 3.0;
        if (k.dark) spec.document_color = {30, 30, 30}, spec.ink_level = 230;
        pages.push_back(testkit::GeneratePage(spec).image);
    }
    const std::shared_ptr<CountedOpenCvLoops> counted = CountedOpenCvLoops::Install();
    for (size_t i = 0; i < pages.size(); ++i)
        for (int angle : {0, 90}) {
            const cv::Mat turned = Turned(pages[i], angle);
            _HX5IMG in = testkit::Hx5ImageOf(turned, kinds[i].dpi);
            int out[2] = {7, 7};
            EXPECT_EQ(ProcessTiltSense(&in, out), 0) << kinds[i].name << " at " << angle;
        }
    const int loops = counted->loops, countChanges = counted->countChanges;
    counted->Remove();
    EXPECT_EQ(countChanges, 0);
    EXPECT_EQ(loops, 0);
}

// Directions through the entry: 24-bit test-kit pages and colour cards,
// each turned to the four angles. A page the driver leaves undecided comes
// out of the entry as index 0 and counts as wrong here at every angle. (The
// test set's pages through the entry: test_set_slice_test.cpp.)
TEST_F(TiltSenseUnit, TurnedColourPagesAndCardsPerAngle) {
    if (dravo::SanitizerRuntimeLoaded()) {
        GTEST_SKIP() << "too slow under the sanitizers; the entry's cases run there";
    }
    struct Sample {
        std::string name;
        cv::Mat page;  // RGB
        int dpi;
    };
    std::vector<Sample> samples;
    for (testkit::Content content : {testkit::Content::Text, testkit::Content::Table, testkit::Content::Mixed}) {
        testkit::PageSpec spec;
        spec.dpi = 300;
        spec.depth = 24;
        spec.content = content;
        spec.noise_sigma = 4.0;
        spec.document_color = {250, 246, 235};
        spec.background_color = {255, 255, 255};
        samples.push_back({"test kit " + std::to_string(int(content)), testkit::GeneratePage(spec).image, 300});
    }
    const testkit::Rgb cardColours[] = {{225, 238, 255}, {255, 236, 205}, {232, 250, 228}};
    for (int i = 0; i < 3; ++i) {
        testkit::PageSpec card;
        card.width_mm = 85.6;
        card.height_mm = 54.0;
        card.canvas_width_mm = card.width_mm;
        card.canvas_height_mm = card.height_mm;
        card.dpi = 300;
        card.depth = 24;
        card.text_lines = 6;
        card.document_color = cardColours[i];
        card.noise_sigma = 2.0;
        card.noise_seed = uint64_t(i + 1);
        samples.push_back({"card " + std::to_string(i), testkit::GeneratePage(card).image, 300});
    }
    std::map<int, testing_support::Tally> perAngle;
    testing_support::Tally cards;
    for (const Sample& s : samples)
        for (int angle : {0, 90, 180, 270}) {
            const testing_support::Answer a = testing_support::EntryAnswer(s.page, s.dpi, angle);
            ASSERT_EQ(a.result, 0) << s.name << " at " << angle;
            perAngle[angle].Add(a.outcome);
            if (s.name.rfind("card", 0) == 0) cards.Add(a.outcome);
            if (a.outcome != testing_support::Outcome::Right)
                std::printf("[ miss    ] %s at %d: index %d (%s)\n", s.name.c_str(), angle, a.index,
                            a.outcome == testing_support::Outcome::Wrong ? "wrong" : "undecided");
        }
    testing_support::Figures::Line("colour cards", cards);
    for (const auto& [angle, tally] : perAngle) {
        testing_support::Figures::Line("entry at " + std::to_string(angle) + " degrees", tally);
        EXPECT_GE(tally.RightRate(), 0.95) << angle;
    }
}

TEST(TiltSenseIni, GetDeviceParamReadsDefaultsSectionsAndCorrections) {
    bintest::TempFolder folder("tiltsense-ini");
    const std::string missing = (folder.path() / "missing.ini").string();
    int mode = -1, params[32], table[25], expectedTable[25];
    ReadDeviceParam(missing.c_str(), "Scan", &mode, params, table);
    EXPECT_EQ(mode, 7);
    const std::map<int, int> defaults = {{2, 25}, {8, 5}, {9, 4}, {10, 1}, {11, 1}, {13, 10}, {14, 50}, {15, 50},
                                         {21, 50}, {22, 50}, {0, 0}, {19, 0}, {31, 0}};
    for (const auto& [index, value] : defaults) EXPECT_EQ(params[index], value) << index;
    binarization::CreateLogFilter(1 / 1000.0, 5, expectedTable);
    EXPECT_EQ(std::vector<int>(table, table + 25), std::vector<int>(expectedTable, expectedTable + 25));

    const std::string ini = (folder.path() / "unit.ini").string();
    std::ofstream(ini) << "[InitParam]\nGAMMA_CORRECTION=30\nGaussLogFilterM=1500\nEDGE=2\n"
                          "[Mode]\nPRE_PROC=0\nTEXT_LINE_CONNECTION=1\nFunctionPress_Modeb3=1\n"
                          "[FixParameters]\nTextWide=9\n[Scan]\nGAMMA_COR0=5\nEDGE0=-1\n";
    ReadDeviceParam(ini.c_str(), "Scan", &mode, params, table);
    EXPECT_EQ(static_cast<unsigned>(mode), 0x80000000u | 0x8u | 0x4u | 0x1u);
    EXPECT_EQ(params[2], 35);
    EXPECT_EQ(params[3], 1);
    EXPECT_EQ(params[8], 9);
    EXPECT_EQ(params[10], 1500);
    binarization::CreateLogFilter(1.5, 5, expectedTable);
    EXPECT_EQ(std::vector<int>(table, table + 25), std::vector<int>(expectedTable, expectedTable + 25));
}

}  // namespace
}  // namespace unit
}  // namespace tiltsense
