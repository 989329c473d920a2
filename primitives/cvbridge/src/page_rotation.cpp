// Free-angle rotation (deskew), right-angle rotation and rotation of one page
// onto another's canvas.
#include <cmath>
#include <limits>
#include <memory>

#include <opencv2/imgproc.hpp>

#include "cvbridge/cvbridge_exports.h"
#include "export_guard.h"
#include "page_geometry.h"
#include "numeric/pi.h"

namespace {

using dravo::kPi;

// The region lies inside the image: reading it stays within the caller's buffer.
bool RoiInside(const IppiSize& size, const IppiRect& roi)
{
    // The sums are 64-bit so that an origin near the int limit cannot overflow and seem to lie
    // inside.
    return roi.width <= size.width && roi.height <= size.height && roi.x >= 0 && roi.y >= 0 &&
           int64_t(roi.x) + roi.width <= size.width && int64_t(roi.y) + roi.height <= size.height;
}

OSErr WrapRoi(const void* src, int srcStep, const IppiRect& roi, int type, cv::Mat& out)
{
    return Tools::CreateAndCutImageMat(src, srcStep, cv::Rect(roi.x, roi.y, roi.width, roi.height), type, out);
}

// Half away from zero in single precision; false when it does not fit an int.
bool RoundShift(double shift, int& out)
{
    // Narrowing to float comes before rounding and can change the result: 0.49999999 becomes 0.5
    // as a float and rounds to 1, where double precision would give 0.
    const float f = static_cast<float>(shift);
    // NaN and infinity are refused, because converting them to int is undefined.
    if (!std::isfinite(f) || f < float(std::numeric_limits<int>::min()) || f > float(std::numeric_limits<int>::max()))
        return false;
    out = static_cast<int>(std::round(f));
    return true;
}

// Copies the rotated block at `from` into dst at dstRoi's origin, dstRoi's size clipped.
IppStatus PlaceResult(const cv::Mat& rotated, const cv::Point& from, void* dst, int dstStep, const IppiRect& dstRoi)
{
    // An empty matrix is reported as lack of memory, ahead of any check of the destination.
    if (rotated.empty())
        return ippStsNoMemErr;
    if (dst == nullptr || dstRoi.x < 0 || dstRoi.y < 0 || dstRoi.width < 1 || dstRoi.height < 1)
        return ippStsBadArgErr;
    return Tools::OSErrToIppStatus(Tools::CopyImageMatData(rotated, from, dst, dstStep, cv::Point(dstRoi.x, dstRoi.y),
                                                           cv::Size(dstRoi.width, dstRoi.height)));
}

// The values the page calls work with: size and depth come from the geometry record, not from the
// page, and type is the matching OpenCV type.
struct PageRequest {
    int width, height, depth, type;
};

// The page's size and depth from the geometry record; 0, -50 or -2.
int16_t ReadRequest(const VDLIMG* src, ImageGeometry** geometry, VDLIMG** dst, PageRequest& r)
{
    if (src == nullptr || geometry == nullptr || *geometry == nullptr || dst == nullptr || src->pixels == nullptr)
        return kParamErr;
    // The record may describe less than the page holds; then only the top-left part is used. Its
    // depth also decides the pixel size, so the row step is checked against it: 100 pixels at
    // depth 24 need at least 300 bytes per row.
    const ImageGeometry& g = **geometry;
    r = PageRequest{g.width, g.height, g.depth, PageType(g.depth)};
    if (r.type < 0)
        return kVDLUnsupported;
    // The geometry must describe pixels the page really holds.
    if (r.width < 1 || r.height < 1 || r.width > src->width || r.height > src->height ||
        int64_t(src->rowBytes) < int64_t(r.width) * CV_ELEM_SIZE(r.type))
        return kParamErr;
    return kNoErr;
}

// ReadRequest, and a rectangle to cut.
int16_t ReadRectRequest(const VDLIMG* src, ImageGeometry** geometry, VDLIMG** dst, const VDLRect* rect,
                        PageRequest& r)
{
    // The page checks run first, so an unsupported depth is reported even when the rectangle is
    // null as well.
    const int16_t err = ReadRequest(src, geometry, dst, r);
    if (err != kNoErr)
        return err;
    return rect != nullptr ? kNoErr : kParamErr;
}

// Rotates the whole page into *dst (created here) with ippiRotate: 0, or -2
// with *dst disposed.
int16_t RotateOnto(const VDLIMG* src, const PageRequest& r, VDLIMG** dst, int dstWidth, int dstHeight, double angle,
                   double xShift, double yShift, bool whiteFill)
{
    const OSErr err = CreatePage(dstWidth, dstHeight, r.depth, dst);
    if (err != kNoErr)
        return err;
    // The whole described area is the source, and the new page from its first pixel is the
    // destination. The shifts alone decide which part of the rotated image becomes visible.
    const IppStatus status =
        ippiRotate(src->pixels, IppiSize{r.width, r.height}, src->rowBytes, IppiRect{0, 0, r.width, r.height},
                   (*dst)->pixels, (*dst)->rowBytes, IppiRect{0, 0, dstWidth, dstHeight}, angle, xShift, yShift, 0,
                   r.type, FillColour(r.depth, whiteFill));
    if (status != ippStsNoErr) {
        // The caller must not receive a half-finished page, so any rotation failure disposes it
        // and becomes kVDLUnsupported.
        DisposeInto(dst);
        return kVDLUnsupported;
    }
    return kNoErr;
}

// Keeps the page size and turns about the centre, so corners that swing outside are cut off and
// uncovered areas take the fill colour.
int16_t Deskew(VDLIMG* src, ImageGeometry** geometry, VDLIMG** dst, double angle, int whiteFill)
{
    PageRequest r{};
    int16_t err = ReadRequest(src, geometry, dst, r);
    if (err != kNoErr)
        return err;
    err = CreatePage(r.width, r.height, r.depth, dst);
    if (err != kNoErr)
        return err;
    const IppiRect whole{0, 0, r.width, r.height};
    // The centre lies between the first and last pixel positions, hence (size - 1) / 2: 101 pixels
    // have it at 50, and 100 pixels at 49.5.
    const IppStatus status = ippiRotateCenter(src->pixels, IppiSize{r.width, r.height}, src->rowBytes, whole,
                                              (*dst)->pixels, (*dst)->rowBytes, whole, angle, (r.width - 1) / 2.0,
                                              (r.height - 1) / 2.0, 0, r.type, FillColour(r.depth, whiteFill != 0));
    if (status != ippStsNoErr) {
        DisposeInto(dst);
        return kVDLUnsupported;
    }
    return kNoErr;
}

// Cuts a rectangle out of the page after rotation about its centre. The caller's rectangle is
// changed when it starts above or left of the page.
int16_t DeskewRect(VDLIMG* src, ImageGeometry** geometry, VDLIMG** dst, double angle, int whiteFill, VDLRect* rect)
{
    PageRequest r{};
    const int16_t err = ReadRectRequest(src, geometry, dst, rect, r);
    if (err != kNoErr)
        return err;
    // These must be read before the rectangle moves. With left = -10 and right = 90 the rectangle
    // becomes 0 to 100, still 100 wide, but the shift uses -10, so the rotated content starts 10
    // pixels further right on the new page.
    const int32_t left = rect->left, top = rect->top;  // the shifts use the rectangle as given
    // A rectangle reaching above or left of the page moves in, keeping its size.
    if (rect->top < 0) {
        rect->bottom -= rect->top;
        rect->top = 0;
    }
    if (rect->left < 0) {
        rect->right -= rect->left;
        rect->left = 0;
    }
    double xs = 0, ys = 0;
    // ippiRotate turns about the origin; these shifts make that equal to a turn about the page
    // centre.
    VDLMac_ippiGetRotateShift((r.width - 1) / 2.0, (r.height - 1) / 2.0, angle, &xs, &ys);
    // Subtracting left and top brings that point of the rotated page to the new page's origin.
    return RotateOnto(src, r, dst, rect->right - rect->left, rect->bottom - rect->top, angle, xs - left, ys - top,
                      whiteFill != 0);
}

// Here the rectangle gives only the size of the new page and is not changed; its position plays no
// part.
int16_t DeskewAboutPivot(VDLIMG* src, ImageGeometry** geometry, VDLIMG** dst, double angle, int whiteFill,
                         VDLRect* rect, int64_t pivotX, int64_t pivotY)
{
    PageRequest r{};
    const int16_t err = ReadRectRequest(src, geometry, dst, rect, r);
    if (err != kNoErr)
        return err;
    double xs = 0, ys = 0;
    VDLMac_ippiGetRotateShift(double(pivotX), double(pivotY), angle, &xs, &ys);
    // The shifts from VDLMac_ippiGetRotateShift keep the pivot in place, so taking the pivot away
    // from them puts it at the new page's origin, to the nearest pixel.
    return RotateOnto(src, r, dst, rect->right - rect->left, rect->bottom - rect->top, angle, xs - double(pivotX),
                      ys - double(pivotY), whiteFill != 0);
}

// Turns by quarter steps without interpolation. Positive angles turn clockwise here, while in the
// free-angle calls, which use getRotationMatrix2D, they turn counter-clockwise.
int16_t RightAngle(VDLIMG* src, ImageGeometry** geometry, VDLIMG** dst, double angle)
{
    PageRequest r{};
    const int16_t err = ReadRequest(src, geometry, dst, r);
    if (err != kNoErr)
        return err;
    // Converting NaN or a value beyond the int range is undefined, so such angles are refused
    // before the switch.
    if (!std::isfinite(angle) || std::fabs(angle) >= 1e9)
        return kVDLNotRightAngle;
    int code;
    switch (static_cast<int>(angle)) {  // truncated: 89.9 is 89, 90.7 is 90
        case 90:
        case -270: code = cv::ROTATE_90_CLOCKWISE; break;
        case 180:
        case -180: code = cv::ROTATE_180; break;
        case 270:
        case -90: code = cv::ROTATE_90_COUNTERCLOCKWISE; break;
        // Angles of 0 and 360 end here as well: no unrotated copy is made for them.
        default: return kVDLNotRightAngle;
    }
    cv::Mat page;
    OSErr e = WrapPage(*src, r.width, r.height, r.type, page);
    if (e != kNoErr)
        return e;
    cv::Mat turned;
    cv::rotate(page, turned, code);
    // The page takes its size from the turned matrix, because a quarter turn swaps the sides: 200
    // x 100 becomes 100 x 200. Creating it after the rotation means an earlier failure leaves no
    // page.
    e = CreatePage(turned.cols, turned.rows, r.depth, dst);
    if (e != kNoErr)
        return e;
    e = Tools::CopyImageMatData(turned, cv::Point(0, 0), (*dst)->pixels, (*dst)->rowBytes, cv::Point(0, 0),
                                turned.size());
    if (e != kNoErr) {
        DisposeInto(dst);
        return kVDLUnsupported;
    }
    return kNoErr;
}

// The VDLMac_ rotations: shifts narrowed to float, black fill, the status as an OSErr.
int16_t MacRotate(int type, const Ipp8u* src, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* dst, int dstStep,
                  IppiRect dstRoi, double angle, double xShift, double yShift, int interpolation)
{
    // The guard runs inside the conversion, so an exception becomes a status first and then an
    // OSErr like any other failure.
    return Tools::IppStatusToOSErr(GuardStatus([&] {
        return ippiRotate(src, srcSize, srcStep, srcRoi, dst, dstStep, dstRoi, angle, static_cast<float>(xShift),
                          static_cast<float>(yShift), interpolation, type, cv::Scalar::all(0));
    }));
}

struct CanvasDeleter {
    void operator()(VDLIMG* canvas) const { DisposeVDLIMG(canvas); }
};

// Draws the source, rotated about its centre, in the middle of a new white canvas of the target's
// size. Of the target only the size, step and depth are used; its pixels are not read, and its
// pixel pointer is replaced on success.
int32_t Unite(UniteImage* target, const UniteImage* source, double angle, VDLIMG** out)
{
    if (target == nullptr || source == nullptr || out == nullptr || source->pixels == nullptr)
        return kVDLUniteFailed;
    const int type = PageType(target->depth);
    if (type < 0 || PageType(source->depth) != type)
        return kVDLUniteFailed;
    const int64_t pixelSize = CV_ELEM_SIZE(type);
    // Each step must cover a full row of its image, which also refuses negative steps. The
    // products are 64-bit, so a large width cannot overflow.
    if (source->width < 1 || source->height < 1 || int64_t(source->step) < source->width * pixelSize ||
        target->width < 1 || target->height < 1 || int64_t(target->step) < target->width * pixelSize)
        return kVDLUniteFailed;
    VDLIMG* created = nullptr;
    // The last two values are the height and then the width; swapping them would turn the canvas
    // on its side.
    const VDLRect rect{0, 0, target->height, target->width};
    if (CreateNewVDLIMGPtrForUnite(&created, &rect, target->depth) != kNoErr || created == nullptr)
        return kVDLUniteFailed;
    // From here the canvas has an owner, so each failure return below, and an exception too,
    // disposes it.
    std::unique_ptr<VDLIMG, CanvasDeleter> canvas(created);
    // Drawn with the target's row step, which must stay within the canvas rows.
    if (target->step > canvas->rowBytes)
        return kVDLUniteFailed;
    // Angles above 180 are brought to their negative equivalent, then the sign is turned for
    // ippiRotate: 350 becomes -10 and then 10, and 90 becomes -90.
    if (angle > 180)
        angle -= 360;
    angle = -angle;
    double xs = 0, ys = 0;
    // The halves are integer divisions: a width of 101 has its centre at 50.
    VDLMac_ippiGetRotateShift(source->width / 2, source->height / 2, angle, &xs, &ys);
    // Moves the source's centre onto the target's. A target 200 wide and a source 101 wide add 100
    // - 50 = 50 to the shift.
    xs += target->width / 2 - source->width / 2;
    ys += target->height / 2 - source->height / 2;
    // The target's step is passed with the canvas pixels because target->pixels will name this
    // memory and must be read with the step the target already has.
    const IppStatus status = ippiRotate(source->pixels, IppiSize{source->width, source->height}, source->step,
                                        IppiRect{0, 0, source->width, source->height}, canvas->pixels, target->step,
                                        IppiRect{0, 0, target->width, target->height}, angle, xs, ys, 0, type,
                                        FillColour(target->depth, true));
    if (status != ippStsNoErr)
        return kVDLUniteFailed;
    // The target's pixel field names the canvas only once the canvas is the result.
    target->pixels = canvas->pixels;
    *out = canvas.release();
    // target->pixels and *out now refer to the same pixels, but only *out owns them, so the canvas
    // must outlive any use of the target's pointer.
    return kNoErr;
}

}  // namespace

// The centre is measured from the ROI's first pixel, not the image's. The unnamed int is ignored,
// and interpolation is always bilinear.
IppStatus ippiRotateCenter(const void* src, IppiSize srcSize, int srcStep, IppiRect srcRoi, void* dst, int dstStep,
                           IppiRect dstRoi, double angle, double xCenter, double yCenter, int, int type,
                           const cv::Scalar& fill)
{
    if (!RoiInside(srcSize, srcRoi))
        return ippStsBadArgErr;
    cv::Mat view;
    const OSErr err = WrapRoi(src, srcStep, srcRoi, type, view);
    if (err != kNoErr)
        return Tools::OSErrToIppStatus(err);
    const cv::Mat m =
        cv::getRotationMatrix2D(cv::Point2f(static_cast<float>(xCenter), static_cast<float>(yCenter)), angle, 1.0);
    cv::Mat rotated;
    // The output has the ROI's size, so whatever turns beyond it is lost, and pixels with no
    // source take the fill.
    cv::warpAffine(view, rotated, m, view.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, fill);
    return PlaceResult(rotated, cv::Point(0, 0), dst, dstStep, dstRoi);
}

// The shift is made by padding instead of by the matrix: the ROI is padded on the left and top for
// positive shifts, turned about its own first pixel, and copied from further in for negative ones.
// The shifts are therefore whole pixels.
IppStatus ippiRotate(const void* src, IppiSize srcSize, int srcStep, IppiRect srcRoi, void* dst, int dstStep,
                     IppiRect dstRoi, double angle, double xShift, double yShift, int, int type,
                     const cv::Scalar& fill)
{
    if (!RoiInside(srcSize, srcRoi))
        return ippStsBadArgErr;
    int rx = 0, ry = 0;
    if (!RoundShift(xShift, rx) || !RoundShift(yShift, ry))
        return ippStsBadArgErr;
    cv::Mat view;
    const OSErr err = WrapRoi(src, srcStep, srcRoi, type, view);
    if (err != kNoErr)
        return Tools::OSErrToIppStatus(err);
    // A positive shift becomes padding before the ROI. With rx = 30 the ROI's origin sits at
    // padded column 30, and copying from column 0 puts it at destination column 30.
    const int64_t left = std::max(rx, 0), top = std::max(ry, 0);
    // Pads the far side until the destination can be filled. A source 100 wide, a destination 150
    // wide and rx = 30 need 150 - 100 - 30 = 20 more columns; with rx = -30 they need 150 + 30 -
    // 100 = 80, since copying starts at column 30.
    const int64_t right = std::max<int64_t>(0, int64_t(dstRoi.width) + std::max(0, -rx) - srcRoi.width - left);
    const int64_t bottom = std::max<int64_t>(0, int64_t(dstRoi.height) + std::max(0, -ry) - srcRoi.height - top);
    // Padded sides are held to a quarter of the int range, tested in 64 bits before the casts
    // below. Huge shifts thus give ippStsBadArgErr and no enormous allocation.
    const int64_t limit = std::numeric_limits<int>::max() / 4;
    if (left + right + srcRoi.width > limit || top + bottom + srcRoi.height > limit)
        return ippStsBadArgErr;
    cv::Mat padded;
    // Without padding the view is used directly, which saves a copy; warpAffine writes to a
    // separate matrix, so the source stays unchanged.
    if (left || top || right || bottom)
        cv::copyMakeBorder(view, padded, int(top), int(bottom), int(left), int(right), cv::BORDER_CONSTANT, fill);
    else
        padded = view;
    // The turn is about the ROI's first pixel, which the padding has moved to (left, top).
    const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(float(left), float(top)), angle, 1.0);
    cv::Mat rotated;
    cv::warpAffine(padded, rotated, m, padded.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, fill);
    // A negative shift is applied here: rx = -30 starts the copy at column 30, which drops the
    // first 30 columns.
    return PlaceResult(rotated, cv::Point(std::max(0, -rx), std::max(0, -ry)), dst, dstStep, dstRoi);
}

extern "C" {

// Gives the shifts that turn a rotation about the origin into one about the given centre: the
// centre minus its rotated position. For centre (50, 50) and 90 degrees they are 0 and 100: the
// point turns to (50, -50), and the shift brings it back to (50, 50). If either output pointer is
// null, neither is written.
void VDLMac_ippiGetRotateShift(double xCenter, double yCenter, double angle, double* xShift, double* yShift)
{
    if (xShift == nullptr || yShift == nullptr)
        return;
    const double a = angle * kPi / 180.0;
    *xShift = xCenter - xCenter * std::cos(a) - yCenter * std::sin(a);
    *yShift = yCenter + xCenter * std::sin(a) - yCenter * std::cos(a);
}

int16_t VDLMac_ippiRotate_8u_C1R(const Ipp8u* src, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* dst,
                                 int dstStep, IppiRect dstRoi, double angle, double xShift, double yShift,
                                 int interpolation)
{
    return MacRotate(CV_8UC1, src, srcSize, srcStep, srcRoi, dst, dstStep, dstRoi, angle, xShift, yShift,
                     interpolation);
}

int16_t VDLMac_ippiRotate_8u_C3R(const Ipp8u* src, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* dst,
                                 int dstStep, IppiRect dstRoi, double angle, double xShift, double yShift,
                                 int interpolation)
{
    return MacRotate(CV_8UC3, src, srcSize, srcStep, srcRoi, dst, dstStep, dstRoi, angle, xShift, yShift,
                     interpolation);
}

// The unnamed int has no effect. The geometry record is only read, so it still describes the page,
// which the result matches in size.
int16_t DeskewImageWithIPP(VDLIMG* src, ImageGeometry** geometry, VDLIMG** dst, double angle, int, int whiteFill)
{
    return GuardOSErr([&] { return Deskew(src, geometry, dst, angle, whiteFill); }, dst);
}

// Passes on DeskewRect's change to rect, so a caller that reuses the rectangle may find it moved
// inside the page.
int16_t DeskewImageWithIPPEx(VDLIMG* src, ImageGeometry** geometry, VDLIMG** dst, double angle, int, int whiteFill,
                             VDLRect* rect)
{
    return GuardOSErr([&] { return DeskewRect(src, geometry, dst, angle, whiteFill, rect); }, dst);
}

int16_t DeskewImageWithIPPExWithShirftPoint(VDLIMG* src, ImageGeometry** geometry, VDLIMG** dst, double angle, int,
                                            int whiteFill, VDLRect* rect, int64_t pivotX, int64_t pivotY)
{
    return GuardOSErr([&] { return DeskewAboutPivot(src, geometry, dst, angle, whiteFill, rect, pivotX, pivotY); },
                      dst);
}

int16_t RotateImageWithIPP(VDLIMG* src, ImageGeometry** geometry, VDLIMG** dst, double angle)
{
    return GuardOSErr([&] { return RightAngle(src, geometry, dst, angle); }, dst);
}

// Needs no GuardOSErr: *out is written only at the very end, and until then the canvas belongs to
// a local owner that disposes it when an exception passes.
int32_t UniteImageIplRotateImage(UniteImage* target, const UniteImage* source, double angle, VDLIMG** out)
{
    try {
        return Unite(target, source, angle, out);
    } catch (...) {
        return kVDLUniteFailed;
    }
}

}  // extern "C"
