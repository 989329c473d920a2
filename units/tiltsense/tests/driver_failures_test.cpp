// The page-direction driver's ways out when its working tables cannot be had
// or a step throws: memory shortage is reported, never a page judged from
// unwritten bytes, and OpenCV's process-wide thread count is never touched.
//
// This binary replaces the non-throwing array allocation, which the local
// threshold and the labelling use for their tables, so that a chosen one of
// them fails.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <stdexcept>
#include <vector>

#include <opencv2/core.hpp>

#include "driver_steps.h"
#include "engine_bundle.h"
#include "labelling.h"
#include "page_direction.h"

namespace {

int g_nothrowArraysBeforeFailure = -1;  // -1: none fails
int g_nothrowArraysMade = 0;

}  // namespace

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    ++g_nothrowArraysMade;
    if (g_nothrowArraysBeforeFailure >= 0 && g_nothrowArraysBeforeFailure-- == 0) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace tiltsense {
namespace {

// The n-th non-throwing array allocation from now on fails (0 = the next).
// The arrays kept from earlier pages go first, so that they are allocated
// anew.
class FailingNothrowArray {
public:
    explicit FailingNothrowArray(int n) {
        release_kept_arrays();
        g_nothrowArraysBeforeFailure = n;
    }
    ~FailingNothrowArray() { g_nothrowArraysBeforeFailure = -1; }
};

// A white 300 x 400 page at 150 dpi: reduced by 1, nothing on it.
std::vector<unsigned char> WhitePage() { return std::vector<unsigned char>(300 * 400, 255); }

TEST(DriverFailures, LabellingWithoutItsTableReportsNoMemory) {
    std::vector<unsigned char> page(40 * 30, 255);
    page[15 * 40 + 20] = 0;  // one component
    std::vector<int> labels(page.size()), sizes(page.size() + 1);
    CLbl lbl;
    {
        FailingNothrowArray fail(0);
        EXPECT_EQ(lbl.LabelingScan8(40, 30, page.data(), labels.data(), sizes.data()), kLabellingNoMemory);
    }
    EXPECT_EQ(lbl.LabelingScan8(40, 30, page.data(), labels.data(), sizes.data()), 1);

    std::vector<int> area(page.size() + 1), status(page.size() + 1);
    std::vector<rect> bounds(page.size() + 1);
    CC_IMG cc{area.data(), bounds.data(), labels.data(), status.data(), 7, 40, 30};
    FailingNothrowArray fail(0);
    EXPECT_EQ(labeling_and_get_bound(page.data(), 40, 30, cc), kSizeUnrepresentable);
    EXPECT_EQ(cc.count, 0);
}

// The reduction binarizes with the local threshold, whose two tables are the
// first two non-throwing allocations.
TEST(DriverFailures, ReductionWithoutThresholdTablesReportsNoMemory) {
    for (int failing : {0, 1}) {
        SCOPED_TRACE(failing);
        std::vector<unsigned char> page = WhitePage(), copy(page.size());
        bool textured = true;
        int rate = 0;
        unsigned char* gray = nullptr;
        unsigned char* binary = nullptr;
        FailingNothrowArray fail(failing);
        EXPECT_EQ(texture_background_detection(page.data(), copy.data(), 300, 400, 150, 300, textured, rate, gray,
                                               binary, nullptr, nullptr),
                  kSizeUnrepresentable);
        EXPECT_EQ(gray, nullptr);
        EXPECT_EQ(binary, nullptr);
    }
}

// The third non-throwing allocation is the first pass's labelling table.
TEST(DriverFailures, DriverReportsALabellingWithoutMemory) {
    std::vector<unsigned char> page = WhitePage();
    AD_OUTPUT out{};
    FailingNothrowArray fail(2);
    EXPECT_EQ(auto_orientation_iPrax_v2(nullptr, nullptr, nullptr, nullptr, nullptr, page.data(), 300, 400, 300, 150,
                                        out, nullptr, nullptr, 0, 8),
              kSizeUnrepresentable);
    EXPECT_EQ(out.direction, -1);
}

// Each table in turn, the inverted second pass's threshold tables among them:
// the shortage comes out as such, which the entry answers as out of memory,
// never as a page read without finding a direction.
TEST(DriverFailures, EveryTableWithoutMemoryIsReportedAsAShortage) {
    const std::vector<unsigned char> page = WhitePage();
    AD_OUTPUT out{};
    auto detect = [&] {
        std::vector<unsigned char> copy = page;
        out = AD_OUTPUT{};
        return auto_orientation_iPrax_v2(nullptr, nullptr, nullptr, nullptr, nullptr, copy.data(), 300, 400, 300, 150,
                                         out, nullptr, nullptr, 0, 8);
    };
    release_kept_arrays();
    g_nothrowArraysMade = 0;
    ASSERT_EQ(detect(), 0);
    const int tables = g_nothrowArraysMade;
    // The reduction's two threshold tables, then the labelling's tables
    // (kept for the second pass) and each pass's noise tables; the second
    // pass thresholds the inverted page anew.
    ASSERT_GE(tables, 7);
    for (int n = 0; n < tables; ++n) {
        FailingNothrowArray fail(n);
        EXPECT_EQ(detect(), kSizeUnrepresentable) << "table " << n + 1 << " of " << tables;
        EXPECT_EQ(out.direction, -1) << "table " << n + 1 << " of " << tables;
    }
}

// OpenCV's thread count as the detection's last step finds it.
int g_countInsideDetection = 0;

int ThrowingVote(int, int, PassResult&, int*) {
    g_countInsideDetection = cv::getNumThreads();
    throw std::runtime_error("vote failed");
}

int EmptyVote(int, int, PassResult&, int*) {
    g_countInsideDetection = cv::getNumThreads();
    return 0;
}

// Other threads of the process (the scan thread, the front-end) may be inside
// OpenCV's parallel loops at any time: the count is theirs too, whether the
// detection ends normally or throws.
TEST(DriverFailures, DetectionLeavesOpenCvsThreadCountAlone) {
    const int before = cv::getNumThreads();
    cv::setNumThreads(3);
    const int chosen = cv::getNumThreads();
    std::vector<unsigned char> page = WhitePage();
    ENGINE_BUNDLE engines{};
    int direction = 0, confidence = 0, category = 0;
    long clock = 0;
    auto detect = [&] {
        return auto_page_direction_detection_iPrax3(&engines, nullptr, page.data(), nullptr, 300, 400, 300, 150, 0.0f,
                                                    nullptr, &direction, &confidence, nullptr, clock, nullptr, nullptr,
                                                    0, &category);
    };
    g_countInsideDetection = 0;
    set_pass_vote_seam(EmptyVote);
    EXPECT_EQ(detect(), 0);
    EXPECT_EQ(g_countInsideDetection, chosen);
    EXPECT_EQ(cv::getNumThreads(), chosen);

    g_countInsideDetection = 0;
    set_pass_vote_seam(ThrowingVote);
    EXPECT_THROW(detect(), std::runtime_error);
    EXPECT_EQ(g_countInsideDetection, chosen);
    EXPECT_EQ(cv::getNumThreads(), chosen);
    set_pass_vote_seam(nullptr);
    cv::setNumThreads(before);
}

}  // namespace
}  // namespace tiltsense
