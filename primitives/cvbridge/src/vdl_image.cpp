// Page images: creation, release and the rectangle setter.
#include <cstdlib>
#include <limits>

#include "cvbridge/cvbridge_exports.h"
#include "page_geometry.h"

namespace {

// Rounds a non-negative v up to the next multiple: 17 with 16 gives 32, and 16 stays 16.
int64_t RoundUp(int64_t v, int64_t multiple) { return (v + multiple - 1) / multiple * multiple; }

// Row bytes of a depth code, or -1 for an unknown depth.
int64_t RowBytes(int64_t width, int depth, bool unite)
{
    switch (depth) {
        // One-bit rows round up to whole bytes first, then to 16: 130 pixels take 17 bytes and get
        // a 32-byte row.
        case 1: return RoundUp((width + 7) / 8, 16);
        case 8:
        case 40: return RoundUp(width, 16);
        // The unite form pads 24-bit rows to four bytes, the plain form packs them: a width of 5
        // gives 16 bytes against 15.
        case 24: return unite ? (24 * width + 31) / 32 * 4 : 3 * width;
        case 32: return RoundUp(4 * width, 16);
        default: return -1;
    }
}

int16_t Create(VDLIMG** out, const VDLRect* rect, int32_t depth, bool unite)
{
    if (out == nullptr || rect == nullptr)
        return kParamErr;
    // Widened before subtracting, so that coordinates at the two ends of the 32-bit range give a
    // true difference instead of overflowing.
    const int64_t width = int64_t(rect->right) - rect->left;
    const int64_t height = int64_t(rect->bottom) - rect->top;
    const int64_t rowBytes = RowBytes(width, depth, unite);
    if (width < 0 || height < 0 || rowBytes < 0)
        return kParamErr;
    const int64_t size = rowBytes * height;
    if (rowBytes > std::numeric_limits<int32_t>::max() || size > std::numeric_limits<int32_t>::max())
        return kMemFullErr;
    // An empty rectangle still gets a one-byte block, because malloc(0) may return null and that
    // would read as out of memory.
    auto* pixels = static_cast<uint8_t*>(std::malloc(size > 0 ? size_t(size) : 1));
    if (pixels == nullptr)
        return kMemFullErr;
    auto* image = static_cast<VDLIMG*>(std::malloc(sizeof(VDLIMG)));
    if (image == nullptr) {
        // No image owns the pixels yet, so they must be freed here or they leak.
        std::free(pixels);
        *out = nullptr;
        return kMemFullErr;
    }
    *image = VDLIMG{pixels, depth, int32_t(width), int32_t(height), int32_t(rowBytes), int32_t(size)};
    *out = image;
    return kNoErr;
}

}  // namespace

// Depths 1 and 40 can be created but have no matrix type here, so they give -1 like unknown
// depths.
int PageType(int depth)
{
    switch (depth) {
        case 8: return CV_8UC1;
        case 24: return CV_8UC3;
        case 32: return CV_8UC4;
        default: return -1;
    }
}

// Depth 8 gives zero even when whiteFill is set; depth 32 keeps its first channel at zero and
// fills the other three.
cv::Scalar FillColour(int depth, bool whiteFill)
{
    if (!whiteFill || depth == 8)
        return cv::Scalar::all(0);
    if (depth == 32)
        return cv::Scalar(0, 255, 255, 255);
    return cv::Scalar(255, 255, 255, 0);
}

OSErr CreatePage(int width, int height, int depth, VDLIMG** out)
{
    // VDLRect lists top, left, bottom, right, so height comes before width.
    const VDLRect rect{0, 0, height, width};
    return Create(out, &rect, depth, false);
}

// Presents the top-left width x height part of a page as a matrix. The row check stops a type
// whose pixels are wider than the page's rows can hold.
OSErr WrapPage(const VDLIMG& page, int width, int height, int type, cv::Mat& out)
{
    if (page.pixels == nullptr || width < 1 || height < 1 || width > page.width || height > page.height ||
        int64_t(page.rowBytes) < int64_t(width) * CV_ELEM_SIZE(type))
        return kParamErr;
    return Tools::CreateAndCutImageMat(page.pixels, page.rowBytes, cv::Rect(0, 0, width, height), type, out);
}

// page itself must not be null, though *page may be. Clearing the pointer makes a second call
// harmless.
void DisposeInto(VDLIMG** page)
{
    DisposeVDLIMG(*page);
    *page = nullptr;
}

extern "C" {

int16_t CreateNewVDLIMGPtr(VDLIMG** out, const VDLRect* rect, int32_t depth)
{
    return Create(out, rect, depth, false);
}

int16_t CreateNewVDLIMGPtrForUnite(VDLIMG** out, const VDLRect* rect, int32_t depth)
{
    return Create(out, rect, depth, true);
}

void DisposeVDLIMG(VDLIMG* image)
{
    if (image == nullptr)
        return;
    // The pixels go first, since their address is lost once the image struct is freed.
    std::free(image->pixels);
    std::free(image);
}

void VDLSetRect(VDLRect* rect, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (rect != nullptr)
        *rect = VDLRect{top, left, bottom, right};
}

}  // extern "C"
