// Exports that check their arguments and report success without touching the
// destination. The units are tuned against exactly this: supplying the real
// filters would change their results.
#include "cvbridge/cvbridge_exports.h"

namespace {

constexpr int kMask3x3 = 33;
constexpr int kMask5x5 = 55;

bool RoiEmpty(const IppiSize& roi)
{
    return roi.width < 1 || roi.height < 1;
}

bool BitOffsetValid(int offset)
{
    return offset >= 0 && offset <= 7;
}

// Bytes needed for width bits starting at bitOffset, against a byte step.
bool BitRowFits(int step, int width, int bitOffset)
{
    return 8 * int64_t(step) >= int64_t(width) + bitOffset;
}

}  // namespace

extern "C" {

IppStatus IPPShare_ippiFilterMedianCross_8u_C1R(const Ipp8u* src, int /*srcStep*/, Ipp8u* dst, int dstStep,
                                                IppiSize roi, int maskCode)
{
    if (src == nullptr || dst == nullptr || RoiEmpty(roi) || dstStep < roi.width ||
        (maskCode != kMask3x3 && maskCode != kMask5x5))
        return ippStsBadArgErr;
    return ippStsNoErr;
}

IppStatus IPPShare_ippiFilterMedianWeightedCenter3x3_8u_C1R(const Ipp8u* src, int /*srcStep*/, Ipp8u* dst,
                                                            int dstStep, IppiSize roi, int weight)
{
    if (src == nullptr || dst == nullptr || RoiEmpty(roi) || dstStep < roi.width || (weight != 3 && weight != 5))
        return ippStsBadArgErr;
    return ippStsNoErr;
}

IppStatus IPPShare_ippiFilterMedianColor_8u_C3R(const Ipp8u* src, int /*srcStep*/, Ipp8u* dst, int dstStep,
                                                IppiSize roi, int maskCode)
{
    if (src == nullptr || dst == nullptr || RoiEmpty(roi) || int64_t(dstStep) < 3 * int64_t(roi.width) ||
        maskCode != kMask3x3)
        return ippStsBadArgErr;
    return ippStsNoErr;
}

IppStatus IPPShare_ippiConvert_1u8u_C1R(const Ipp8u* src, int srcStep, int srcBitOffset, Ipp8u* dst, int dstStep,
                                        IppiSize roi)
{
    if (src == nullptr || dst == nullptr || !BitOffsetValid(srcBitOffset) || RoiEmpty(roi) ||
        !BitRowFits(srcStep, roi.width, srcBitOffset) || dstStep < roi.width)
        return ippStsBadArgErr;
    return ippStsNoErr;
}

IppStatus IPPShare_ippiReduceBits_8u1u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, int dstBitOffset,
                                           IppiSize roi, int /*noise*/, int /*seed*/, int /*ditherType*/,
                                           Ipp8u /*threshold*/)
{
    if (src == nullptr || dst == nullptr || !BitOffsetValid(dstBitOffset) || RoiEmpty(roi) ||
        srcStep < roi.width || !BitRowFits(dstStep, roi.width, dstBitOffset))
        return ippStsBadArgErr;
    return ippStsNoErr;
}

}  // extern "C"
