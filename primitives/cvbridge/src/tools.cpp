/*
 * Wraps caller memory in cv::Mat headers, cuts views out of them and copies results back,
 * reporting failures as OSErr codes. CreateAndCutImageMat chains the wrap and the cut, and
 * CopyImageMatData builds a source and a destination view before it copies. The wrapping functions
 * take no ownership, so the caller's buffer must outlive the matrix; ReverseKernel instead
 * allocates its own. An output matrix is assigned only on success.
 */
#include "tools.h"

#include <limits>

namespace Tools {

namespace {

bool FitsInt(int64_t v)
{
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

template <typename T>
OSErr ReverseKernel(const T* kernel, const IppiSize& size, int type, cv::Mat& out)
{
    if (kernel == nullptr || size.width < 1 || size.height < 1)
        return kParamErr;
    // An odd size stays as it is (3 gives w2 2, so 3 columns) and an even one grows by one (4
    // gives w2 4, so 5 columns). Source columns 0 to 3 then land in 4 to 1, and column 0 keeps its
    // zero.
    const int h2 = 2 * (size.height / 2);
    const int w2 = 2 * (size.width / 2);
    if (!FitsInt(int64_t(h2) + 1) || !FitsInt(int64_t(w2) + 1))
        return kParamErr;
    cv::Mat reversed = cv::Mat::zeros(h2 + 1, w2 + 1, type);
    if (reversed.data == nullptr)
        return kMemFullErr;
    for (int i = 0; i < size.height; ++i) {
        const T* row = kernel + static_cast<size_t>(i) * static_cast<size_t>(size.width);
        T* target = reversed.ptr<T>(h2 - i);
        for (int j = 0; j < size.width; ++j)
            target[w2 - j] = row[j];
    }
    out = reversed;
    return kNoErr;
}

}  // namespace

OSErr CreateKernelMat(const void* data, const IppiSize& size, int type, cv::Mat& out)
{
    if (data == nullptr || size.width < 1 || size.height < 1)
        return kParamErr;
    cv::Mat kernel(size.height, size.width, type, const_cast<void*>(data));
    if (kernel.data == nullptr)
        return kMemFullErr;
    out = kernel;
    return kNoErr;
}

OSErr CreateKernelMatReverse(const int32_t* kernel, const IppiSize& size, cv::Mat& out)
{
    return ReverseKernel(kernel, size, CV_32SC1, out);
}

OSErr CreateKernelMatReverse(const float* kernel, const IppiSize& size, cv::Mat& out)
{
    return ReverseKernel(kernel, size, CV_32FC1, out);
}

OSErr CreateImageMat(const void* data, int step, int rows, int type, cv::Mat& out)
{
    const int pixelSize = static_cast<int>(CV_ELEM_SIZE(type));
    const int channelSize = static_cast<int>(CV_ELEM_SIZE1(type));
    if (data == nullptr || rows < 1 || step < pixelSize)
        return kParamErr;
    // OpenCV keeps rows a whole number of channel elements apart; a step that
    // is not cannot be wrapped exactly and would make the rows drift.
    if (step % channelSize != 0)
        return kParamErr;
    // Rounds down, so bytes too few for a whole pixel stay outside the matrix: a step of 10 with
    // 3-byte pixels gives 3 columns.
    const int columns = step / pixelSize;
    cv::Mat image(rows, columns, type, const_cast<void*>(data), static_cast<size_t>(step));
    if (image.data == nullptr)
        return kMemFullErr;
    out = image;
    return kNoErr;
}

OSErr CutImageMat(const cv::Mat& src, const cv::Rect& rect, cv::Mat& out)
{
    if (rect.x < 0 || rect.y < 0 || rect.width <= 0 || rect.height <= 0)
        return kParamErr;
    // Summed in 64 bits, because x + width could overflow an int and slip past the check.
    if (int64_t(rect.x) + rect.width > src.cols || int64_t(rect.y) + rect.height > src.rows)
        return kParamErr;
    cv::Mat view = src(rect);
    if (view.empty())
        return kMemFullErr;
    out = view;
    return kNoErr;
}

OSErr CreateAndCutImageMat(const void* data, int step, const cv::Rect& rect, int type, cv::Mat& out)
{
    // The total row count is not known here, so the matrix ends at the rectangle's last row; only
    // the width is really checked against the image, through the step.
    const int64_t rows = int64_t(rect.y) + rect.height;
    if (!FitsInt(rows))
        return kParamErr;
    cv::Mat whole;
    OSErr err = CreateImageMat(data, step, static_cast<int>(rows), type, whole);
    if (err != kNoErr)
        return err;
    return CutImageMat(whole, rect, out);
}

OSErr CopyImageMatData(const cv::Mat& src, const cv::Point& srcPoint, void* dst, int dstStep,
                       const cv::Point& dstPoint, const cv::Size& size)
{
    // Clips to what src holds beyond srcPoint: 10 columns from x 3 leave 7, even if 20 are asked
    // for. A negative srcPoint passes here but is refused by CutImageMat.
    const int64_t width = std::min<int64_t>(size.width, int64_t(src.cols) - srcPoint.x);
    const int64_t height = std::min<int64_t>(size.height, int64_t(src.rows) - srcPoint.y);
    if (width <= 0 || height <= 0)
        return kParamErr;
    const cv::Size clipped(static_cast<int>(width), static_cast<int>(height));

    cv::Mat from;
    OSErr err = CutImageMat(src, cv::Rect(srcPoint, clipped), from);
    if (err != kNoErr)
        return err;
    cv::Mat to;
    err = CreateAndCutImageMat(dst, dstStep, cv::Rect(dstPoint, clipped), src.type(), to);
    if (err != kNoErr)
        return err;
    // Same size and type: copyTo writes straight into the caller's buffer.
    uchar* const before = to.data;
    from.copyTo(to);
    // A changed pointer would mean copyTo had allocated new memory and the caller's buffer had not
    // received the pixels.
    return to.data == before ? kNoErr : kMemFullErr;
}

IppStatus OSErrToIppStatus(OSErr err)
{
    if (err == kMemFullErr)
        return ippStsNoMemErr;
    if (err == kNoErr)
        return ippStsNoErr;
    return ippStsBadArgErr;
}

OSErr IppStatusToOSErr(IppStatus status)
{
    // Indexed by status + 5, so -5 reads the first entry, -4 gives kMemFullErr and 0 gives kNoErr.
    // Positive statuses fall outside the table and count as kParamErr.
    static const OSErr kTable[6] = {kParamErr, kMemFullErr, kParamErr, kParamErr, kParamErr, kNoErr};
    if (status < -5 || status > 0)
        return kParamErr;
    return kTable[status + 5];
}

}  // namespace Tools
