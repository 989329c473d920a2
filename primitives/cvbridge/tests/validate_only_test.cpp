// The exports that only check their arguments: success leaves the
// destination byte for byte as it was.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cvbridge/cvbridge_exports.h"

namespace {

// Source and destination are both 12 x 6 = 72 bytes. The three-channel cases use the same rows as
// 4 pixels of 3 bytes, which is why their region is 4 wide.
constexpr int kW = 12;
constexpr int kH = 6;

// One call with its expected status. The pointers are passed in when the case runs, so a case can
// ignore one and send null instead; the text identifies the case in a failure message.
struct Case {
    std::string what;
    IppStatus expected;
    std::function<IppStatus(const Ipp8u* src, Ipp8u* dst)> call;
};

std::vector<Case> Cases()
{
    // The lambdas capture this by value because they run after Cases has returned, when a
    // reference to it would dangle.
    const IppiSize roi{kW, kH};
    // Refused cases sit just past a limit. For 1u8u, 9 pixels from bit 7 take 16 bits and fit a 2
    // byte step, whereas 17 pixels from bit 0 need 3 bytes. For reduce bits, 12 pixels from bit 4
    // end exactly at bit 16, but from bit 5 they need 17 bits. A one byte shorter step plays the
    // same part for the byte images, since a row needs all 12.
    return {
        {"cross 3x3", 0, [=](auto s, auto d) { return IPPShare_ippiFilterMedianCross_8u_C1R(s, kW, d, kW, roi, 33); }},
        {"cross 5x5", 0, [=](auto s, auto d) { return IPPShare_ippiFilterMedianCross_8u_C1R(s, kW, d, kW, roi, 55); }},
        {"cross code 34", -5,
         [=](auto s, auto d) { return IPPShare_ippiFilterMedianCross_8u_C1R(s, kW, d, kW, roi, 34); }},
        {"cross null src", -5,
         [=](auto, auto d) { return IPPShare_ippiFilterMedianCross_8u_C1R(nullptr, kW, d, kW, roi, 33); }},
        {"cross dst step short", -5,
         [=](auto s, auto d) { return IPPShare_ippiFilterMedianCross_8u_C1R(s, kW, d, kW - 1, roi, 33); }},
        {"cross empty region", -5,
         [=](auto s, auto d) { return IPPShare_ippiFilterMedianCross_8u_C1R(s, kW, d, kW, IppiSize{0, 1}, 33); }},
        {"weighted 3", 0,
         [=](auto s, auto d) { return IPPShare_ippiFilterMedianWeightedCenter3x3_8u_C1R(s, kW, d, kW, roi, 3); }},
        {"weighted 5", 0,
         [=](auto s, auto d) { return IPPShare_ippiFilterMedianWeightedCenter3x3_8u_C1R(s, kW, d, kW, roi, 5); }},
        {"weighted 4", -5,
         [=](auto s, auto d) { return IPPShare_ippiFilterMedianWeightedCenter3x3_8u_C1R(s, kW, d, kW, roi, 4); }},
        {"weighted null src", -5,
         [=](auto, auto d) { return IPPShare_ippiFilterMedianWeightedCenter3x3_8u_C1R(nullptr, kW, d, kW, roi, 3); }},
        {"colour 3x3", 0,
         [=](auto s, auto d) { return IPPShare_ippiFilterMedianColor_8u_C3R(s, kW, d, kW, IppiSize{4, kH}, 33); }},
        {"colour 5x5 refused", -5,
         [=](auto s, auto d) { return IPPShare_ippiFilterMedianColor_8u_C3R(s, kW, d, kW, IppiSize{4, kH}, 55); }},
        {"colour dst step short", -5,
         [=](auto s, auto d) { return IPPShare_ippiFilterMedianColor_8u_C3R(s, kW, d, kW - 1, IppiSize{4, kH}, 33); }},
        {"1u8u", 0, [=](auto s, auto d) { return IPPShare_ippiConvert_1u8u_C1R(s, 2, 7, d, kW, IppiSize{9, kH}); }},
        {"1u8u bit offset 8", -5,
         [=](auto s, auto d) { return IPPShare_ippiConvert_1u8u_C1R(s, 2, 8, d, kW, IppiSize{9, kH}); }},
        {"1u8u src step short", -5,
         [=](auto s, auto d) { return IPPShare_ippiConvert_1u8u_C1R(s, 2, 0, d, kW, IppiSize{17, 1}); }},
        {"1u8u dst step short", -5,
         [=](auto s, auto d) { return IPPShare_ippiConvert_1u8u_C1R(s, 2, 0, d, 8, IppiSize{9, kH}); }},
        {"reduce bits", 0,
         [=](auto s, auto d) { return IPPShare_ippiReduceBits_8u1u_C1R(s, kW, d, 2, 4, IppiSize{12, kH}, 0, 0, 0, 128); }},
        {"reduce bits offset -1", -5,
         [=](auto s, auto d) { return IPPShare_ippiReduceBits_8u1u_C1R(s, kW, d, 2, -1, roi, 0, 0, 0, 128); }},
        {"reduce bits dst step short", -5,
         [=](auto s, auto d) { return IPPShare_ippiReduceBits_8u1u_C1R(s, kW, d, 2, 5, roi, 0, 0, 0, 128); }},
        {"reduce bits src step short", -5,
         [=](auto s, auto d) { return IPPShare_ippiReduceBits_8u1u_C1R(s, kW - 1, d, 2, 0, roi, 0, 0, 0, 128); }},
        {"reduce bits null dst", -5,
         [=](auto s, auto) { return IPPShare_ippiReduceBits_8u1u_C1R(s, kW, nullptr, 2, 0, roi, 0, 0, 0, 128); }},
    };
}

}  // namespace

TEST(ValidateOnly, DestinationStaysByteIdentical)
{
    // The fixed seed makes the bytes the same in every run, so a failure can be repeated.
    std::mt19937 rng(77);
    std::uniform_int_distribution<int> dist(0, 255);
    std::vector<uint8_t> src(kW * kH);
    for (auto& b : src)
        b = static_cast<uint8_t>(dist(rng));
    for (const auto& c : Cases()) {
        std::vector<uint8_t> dst(kW * kH);
        // The destination gets fresh random bytes for each case. A uniform fill could hide a write
        // that happened to store the same value.
        for (auto& b : dst)
            b = static_cast<uint8_t>(dist(rng));
        const auto before = dst;
        const auto srcBefore = src;
        // Expectations rather than assertions let the remaining cases run after a failure. Both
        // buffers are compared whether the call succeeded or was refused, so an error return must
        // not leave a partial write either.
        EXPECT_EQ(c.call(src.data(), dst.data()), c.expected) << c.what;
        EXPECT_EQ(dst, before) << c.what;
        EXPECT_EQ(src, srcBefore) << c.what;
    }
}
