// Every neighbourhood export writes its region and nothing else, whatever the
// anchor: the bytes around the destination region keep their canary values.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cvbridge/cvbridge_exports.h"
#include "filter_workers.h"
#include "padded_image.h"

namespace {

using Call = std::function<IppStatus(void* src, int srcStep, void* dst, int dstStep, IppiSize roi)>;

// pixelBytes is passed to PaddedImage<uint8_t> as its channel count, so a 16-bit pixel is handled
// as two byte channels and one image type serves every export.
struct NeighbourhoodExport {
    std::string name;
    int pixelBytes;
    Call call;
};

// The integer weights are not symmetric and add up to 5; the divisor is supplied by each call. The
// float kernel below adds up to about 1 and is called without one.
const int32_t kKernel3x3[9] = {1, -2, 3, 0, 1, 0, 2, 1, -1};
const int32_t kKernel2x2[4] = {1, 2, 3, 4};
const float kKernel3x3f[9] = {0.1f, 0.2f, 0.1f, 0.0f, 0.2f, 0.0f, 0.1f, 0.2f, 0.1f};
const uint8_t kMask3x3[9] = {1, 0, 1, 0, 1, 0, 1, 0, 1};
const uint8_t kMask2x2[4] = {1, 1, 0, 1};

// Wraps exports of differing signatures into one Call type: eight for each of five anchors plus
// two even shapes, 42 entries in all.
std::vector<NeighbourhoodExport> Exports()
{
    std::vector<NeighbourhoodExport> all;
    // The centre and the four corners of a 3 x 3 shape, so the neighbourhood extends as far as it
    // can to every side.
    const IppiPoint anchors[] = {{0, 0}, {1, 1}, {2, 2}, {2, 0}, {0, 2}};
    for (const IppiPoint a : anchors) {
        const std::string at = " anchor " + std::to_string(a.x) + "," + std::to_string(a.y);
        // The anchor is captured by value because the lambda outlives this loop pass. The kernels
        // and masks have static storage and need no capture.
        all.push_back({"Filter_8u_C1R" + at, 1, [a](void* s, int ss, void* d, int ds, IppiSize r) {
                           return IPPShare_ippiFilter_8u_C1R(static_cast<Ipp8u*>(s), ss, static_cast<Ipp8u*>(d), ds,
                                                             r, kKernel3x3, IppiSize{3, 3}, a, 2);
                       }});
        all.push_back({"Filter_16s_C1R" + at, 2, [a](void* s, int ss, void* d, int ds, IppiSize r) {
                           return IPPShare_ippiFilter_16s_C1R(static_cast<Ipp16s*>(s), ss, static_cast<Ipp16s*>(d),
                                                              ds, r, kKernel3x3, IppiSize{3, 3}, a, 1);
                       }});
        all.push_back({"Filter_8u_C3R" + at, 3, [a](void* s, int ss, void* d, int ds, IppiSize r) {
                           return IPPShare_ippiFilter_8u_C3R(static_cast<Ipp8u*>(s), ss, static_cast<Ipp8u*>(d), ds,
                                                             r, kKernel3x3, IppiSize{3, 3}, a, 3);
                       }});
        all.push_back({"ippiFilter32f" + at, 1, [a](void* s, int ss, void* d, int ds, IppiSize r) {
                           return ippiFilter32f(s, ss, CV_8UC1, d, ds, r, kKernel3x3f, IppiSize{3, 3}, a);
                       }});
        all.push_back({"FilterMedian_8u_C1R" + at, 1, [a](void* s, int ss, void* d, int ds, IppiSize r) {
                           return IPPShare_ippiFilterMedian_8u_C1R(static_cast<Ipp8u*>(s), ss, static_cast<Ipp8u*>(d),
                                                                   ds, r, IppiSize{3, 3}, a);
                       }});
        all.push_back({"FilterMedian_8u_C3R" + at, 3, [a](void* s, int ss, void* d, int ds, IppiSize r) {
                           return IPPShare_ippiFilterMedian_8u_C3R(static_cast<Ipp8u*>(s), ss, static_cast<Ipp8u*>(d),
                                                                   ds, r, IppiSize{3, 3}, a);
                       }});
        all.push_back({"Dilate_8u_C1R" + at, 1, [a](void* s, int ss, void* d, int ds, IppiSize r) {
                           return IPPShare_ippiDilate_8u_C1R(static_cast<Ipp8u*>(s), ss, static_cast<Ipp8u*>(d), ds, r,
                                                             kMask3x3, IppiSize{3, 3}, a);
                       }});
        all.push_back({"Erode_8u_C1R" + at, 1, [a](void* s, int ss, void* d, int ds, IppiSize r) {
                           return IPPShare_ippiErode_8u_C1R(static_cast<Ipp8u*>(s), ss, static_cast<Ipp8u*>(d), ds, r,
                                                            kMask3x3, IppiSize{3, 3}, a);
                       }});
    }
    // Even shapes: the rectangle is grown asymmetrically around the anchor.
    all.push_back({"Filter_8u_C1R even kernel", 1, [](void* s, int ss, void* d, int ds, IppiSize r) {
                       return IPPShare_ippiFilter_8u_C1R(static_cast<Ipp8u*>(s), ss, static_cast<Ipp8u*>(d), ds, r,
                                                         kKernel2x2, IppiSize{2, 2}, IppiPoint{1, 0}, 4);
                   }});
    all.push_back({"Dilate_8u_C1R even mask", 1, [](void* s, int ss, void* d, int ds, IppiSize r) {
                       // With anchor (0, 1) the three members of the mask read (x, y - 1), (x + 1,
                       // y - 1) and (x + 1, y), so the region grows upwards and to the right only.
                       return IPPShare_ippiDilate_8u_C1R(static_cast<Ipp8u*>(s), ss, static_cast<Ipp8u*>(d), ds, r,
                                                         kMask2x2, IppiSize{2, 2}, IppiPoint{0, 1});
                   }});
    return all;
}

}  // namespace

TEST(NeighbourhoodCanary, OnlyTheRegionIsWritten)
{
    std::mt19937 rng(2024);
    for (const auto& e : Exports()) {
        SCOPED_TRACE(e.name);
        // The source margin covers every neighbourhood read; the destination
        // has canaries on all sides and spare bytes at each row end.
        PaddedImage<uint8_t> src(17, 11, e.pixelBytes, 5);
        src.FillRandom(rng, 0, 255);
        // A full copy, margin included, to show later that the export left its source alone.
        const PaddedImage<uint8_t> srcBefore = src;
        // 16-bit rows must stay a whole number of elements apart.
        PaddedImage<uint8_t> dst(17, 11, e.pixelBytes, 3, e.pixelBytes == 2 ? 6 : 5);
        ASSERT_EQ(e.call(src.roi(), src.step(), dst.roi(), dst.step(), IppiSize{17, 11}), 0);
        ExpectOnlyRoiWritten(dst);
        EXPECT_EQ(src.bytes(), srcBefore.bytes()) << "source changed";
        // Counts region bytes that no longer hold the canary. A result may happen to equal the
        // canary value, so the test asks for at least one changed byte, not for all of them.
        size_t changed = 0;
        for (size_t i = 0; i < dst.bytes().size(); ++i)
            changed += dst.InRoi(i) && dst.bytes()[i] != kCanary;
        EXPECT_GT(changed, 0u) << "region not written";
    }
}

TEST(NeighbourhoodCanary, FailedCallsWriteNothing)
{
    for (const auto& e : Exports()) {
        SCOPED_TRACE(e.name);
        // The source is not filled, since its values do not matter to a call that must be refused.
        // The region is 9 pixels wide, but a 3 x 3 neighbourhood needs 11 per row and a 2 x 2 one
        // needs 10, so a source step of 9 pixels is too short.
        PaddedImage<uint8_t> src(9, 5, e.pixelBytes, 5);
        PaddedImage<uint8_t> dst(9, 5, e.pixelBytes, 3);
        // Destination step one pixel short of the region.
        EXPECT_EQ(e.call(src.roi(), src.step(), dst.roi(), 8 * e.pixelBytes, IppiSize{9, 5}), -5);
        // Source step too short for the grown rectangle.
        EXPECT_EQ(e.call(src.roi(), 9 * e.pixelBytes, dst.roi(), dst.step(), IppiSize{9, 5}), -5);
        EXPECT_EQ(e.call(src.roi(), src.step(), nullptr, dst.step(), IppiSize{9, 5}), -5);
        // An empty region is an error here and not a call that succeeds without doing anything.
        EXPECT_EQ(e.call(src.roi(), src.step(), dst.roi(), dst.step(), IppiSize{0, 5}), -5);
        // Runs after all four refused calls and covers the region as well as its surroundings,
        // unlike ExpectOnlyRoiWritten, which allows the region to change.
        for (uint8_t b : dst.bytes())
            ASSERT_EQ(b, kCanary);
    }
}
