// The committed networks: they load, reproduce the generator's golden
// outputs, the rotated description equals the plain one on turned windows,
// and they tell the direction of test-kit text lines (a face never seen in
// training) and recognise blank and noisy areas as background.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "committed_engines.h"
#include "network_orientation.h"
#include "page_lines.h"
#include "sgemm_binding.h"

namespace tiltsense {
namespace {

::testing::Environment* const kSgemm = ::testing::AddGlobalTestEnvironment(new cnn::testing_support::SgemmBinding);

using testing_support::Engines;

// Checks the two committed networks, each loaded as a plain and a rotated engine. The first two
// tests feed windows straight to the classifiers and compare class scores, with golden files or
// between the two engines. The last two go through MOLBCNN_script_orientation on image areas and
// count right directions or background labels. An Engines object owns both handles for one pass of
// a loop. The order of the names matters: in the last two tests the second network gets black and
// white images, the first one gray.
const char* const kEngines[] = {"engine2", "engine2_2"};

std::string EngineDir(const char* name) { return std::string(TILTSENSE_DIC_DIR) + "/" + name; }

// Classify returns pairs of class and score, so the scores are placed by class number to be
// compared index by index. A class without a pair keeps 0.
std::vector<float> Scores(cnn::Classifier& c, const molb::CMat<float>& window) {
    std::vector<float> byClass(c.ClassCount());
    for (const cnn::ClassScore& p : c.Classify(window)) byClass[p.first] = p.second;
    return byClass;
}

TEST(CommittedNetworks, LoadAndMatchTheGoldenOutputs) {
    for (const char* name : kEngines) {
        Engines e(EngineDir(name));
        // The window size is each network's own (its description); both
        // descriptions of one network read the same windows.
        const int h = e.Plain()->height, w = e.Plain()->width;
        // The tests below use fixed arrays of 25 classes and feed one window to both engines, so
        // class count and window size have to agree.
        for (CnnEngine* engine : {e.Plain(), e.Rotated()}) {
            EXPECT_EQ(25, engine->classifier->ClassCount()) << name;
            EXPECT_EQ(21, engine->height) << name;
            EXPECT_EQ(w, engine->width) << name;
        }
        std::ifstream golden(std::string(TILTSENSE_TEST_DATA) + "/net/" + name + "_golden.txt");
        ASSERT_TRUE(golden) << name;
        std::string comment;
        // The reads must follow the file's order: a comment line, the window count, then for each
        // window h * w values, 25 plain scores and 25 rotated ones. A different window size would
        // shift all the numbers after it.
        std::getline(golden, comment);
        int count = 0;
        golden >> count;
        ASSERT_GT(count, 0);
        for (int k = 0; k < count; ++k) {
            molb::CMat<float> window;
            window.Init(h, w, 1);
            for (int i = 0; i < h * w; ++i) golden >> window.data[i];
            std::vector<float> plain(25), turned(25);
            for (float& v : plain) golden >> v;
            for (float& v : turned) golden >> v;
            std::vector<float> got = Scores(*e.Plain()->classifier, window);
            // The rotated engine gets the same window, not a turned one; its description accounts
            // for the turn.
            std::vector<float> gotTurned = Scores(*e.Rotated()->classifier, window);
            for (int c = 0; c < 25; ++c) {
                EXPECT_NEAR(plain[c], got[c], 1e-4) << name << " window " << k << " class " << c;
                EXPECT_NEAR(turned[c], gotTurned[c], 1e-4) << name << " window " << k << " class " << c;
            }
        }
    }
}

TEST(CommittedNetworks, RotatedDescriptionEqualsTurnedWindow) {
    std::mt19937 rng(64);
    std::uniform_real_distribution<float> v(-100.0f, 100.0f);
    for (const char* name : kEngines) {
        Engines e(EngineDir(name));
        const int h = e.Plain()->height, w = e.Plain()->width, size = h * w;
        molb::CMat<float> window, turned;
        window.Init(h, w, 1);
        turned.Init(h, w, 1);
        for (int i = 0; i < size; ++i) window.data[i] = v(rng);
        // Reversing the flat array turns the window by 180 degrees. With 2 rows of 3, index 1 (row
        // 0, column 1) goes to index 4 (row 1, column 1).
        for (int i = 0; i < size; ++i) turned.data[size - 1 - i] = window.data[i];
        std::vector<float> a = Scores(*e.Rotated()->classifier, window), b = Scores(*e.Plain()->classifier, turned);
        for (int c = 0; c < 25; ++c) EXPECT_NEAR(b[c], a[c], 1e-6) << name << " class " << c;
    }
}

struct Rate {
    int total = 0, right = 0;
    double Value() const { return total ? double(right) / total : 0.0; }
};

TEST(CommittedNetworks, TestKitLinesAtZeroAndHalfTurn) {
    Rate rates[2][2];  // engine, turn
    for (int i = 0; i < 2; ++i) {
        Engines e(EngineDir(kEngines[i]));
        for (int dpi : {200, 300}) {
            testkit::Page page = testing_support::UprightTextPage(dpi, 20, static_cast<uint64_t>(dpi));
            cv::Mat gray = page.image;
            // The matrix gray shares its pixels with page.image, so the threshold also changes the
            // page, and the line boxes below are found on the black and white image.
            if (i == 1) cv::threshold(page.image, gray, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
            cv::Mat turned;
            cv::rotate(gray, turned, cv::ROTATE_180);
            for (const cv::Rect& b : testing_support::InkLineBoxes(page.image)) {
                for (int t = 0; t < 2; ++t) {
                    const cv::Mat& img = t ? turned : gray;
                    tagRECT r{b.x, b.y, b.x + b.width - 1, b.y + b.height - 1};
                    // The corners are inclusive, and a half turn swaps left with right and top
                    // with bottom. In an image 100 wide, columns 10 to 29 become 70 to 89.
                    if (t) r = tagRECT{img.cols - 1 - r.right, img.rows - 1 - r.bottom, img.cols - 1 - r.left,
                                       img.rows - 1 - r.top};
                    int label, direction;
                    float confidence;
                    MOLBCNN_script_orientation(e.plain, e.rotated, img.data, img.cols, img.rows, r, label, direction,
                                               confidence, 0, 3);
                    ++rates[i][t].total;
                    // An upright line must give direction 0, a turned one 2.
                    if (direction == (t ? 2 : 0)) ++rates[i][t].right;
                }
            }
        }
    }
    for (int i = 0; i < 2; ++i)
        std::cout << "[ figures ] " << kEngines[i] << " test-kit lines right: 0 deg " << rates[i][0].Value() << " of "
                  << rates[i][0].total << ", 180 deg " << rates[i][1].Value() << " of " << rates[i][1].total << "\n";
    for (int i = 0; i < 2; ++i)
        for (int t = 0; t < 2; ++t) {
            // Two pages of 20 lines each give 40 boxes, so the floor leaves no room for a lost
            // line.
            EXPECT_GE(rates[i][t].total, 40);
            EXPECT_GE(rates[i][t].Value(), 0.95) << kEngines[i] << " turn " << t * 180;
        }
}

// Crops grow from 20 by 300 to 79 by 713 pixels. Even steps are nearly even paper, odd ones noise
// whose spread rises from 11 to 69.
TEST(CommittedNetworks, BlankAndNoiseAreBackground) {
    std::mt19937 rng(24);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (int i = 0; i < 2; ++i) {
        Engines e(EngineDir(kEngines[i]));
        Rate background;
        for (int k = 0; k < 60; ++k) {
            const int h = 20 + k, w = 300 + 7 * k;
            cv::Mat crop(h, w, CV_8U);
            const bool blank = k % 2 == 0;
            for (int p = 0; p < h * w; ++p)
                crop.data[p] = cv::saturate_cast<uchar>(blank ? 235 + 3 * noise(rng) : 128 + (10 + k) * noise(rng));
            // Otsu's threshold splits even faint paper noise into black and white, so the second
            // network sees speckle where the first sees almost plain gray.
            if (i == 1) cv::threshold(crop, crop, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
            int label, direction;
            float confidence;
            MOLBCNN_script_orientation(e.plain, e.rotated, crop.data, w, h, tagRECT{0, 0, w - 1, h - 1}, label,
                                       direction, confidence, 0, 3);
            ++background.total;
            // Only the label counts here; the direction of a background crop is not checked.
            if (label == kBackgroundClass) ++background.right;
        }
        std::cout << "[ figures ] " << kEngines[i] << " blank and noise crops as background: " << background.Value()
                  << " of " << background.total << "\n";
        // At least 54 of the 60 crops must be background.
        EXPECT_GE(background.Value(), 0.90) << kEngines[i];
    }
}

}  // namespace
}  // namespace tiltsense
