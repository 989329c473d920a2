// The building blocks of the page pipelines: crop, rotation, edge filling and
// the calls into the image units and MergeImage. Each step works on one side
// of a page record (or a bare buffer), replaces or rewrites that side's buffer
// and updates its geometry. On every failure the buffer and geometry stay as
// they were, except after a failed automatic binarization (the unit releases
// its input).
//
// `images` points to the two buffer pointers (front, back) of the page record
// or of one of its output groups; `side` is 0 for the front, 1 for the back.
#pragma once

#include "engine/imagedata.h"
#include "pagepool/page_buffer_pool.h"
#include "options/scan_properties.h"
#include "records/i3ip_image_info.h"
#include "records/kezt_records.h"

#include <cstdint>

enum QOR_SCAN_ROTATION {
    QOR_ROTATION_NONE = 0,
    QOR_ROTATION_CLOCKWISE = 1,  // a quarter turn clockwise
    QOR_ROTATION_HALF = 2,
    QOR_ROTATION_COUNTER = 3,    // a quarter turn counter-clockwise
};

// Outputs of the multi-image scan mode.
enum _MULTI_IMAGE { MULTI_IMAGE_COLOR = 0, MULTI_IMAGE_GRAY = 1, MULTI_IMAGE_BW = 2 };

// Margins in pixels.
struct EDGEFILLERINFO {
    int32_t iTop;
    int32_t iBottom;
    int32_t iLeft;
    int32_t iRight;
};

// Quarter-turn rotation into a new malloc'd buffer described by `out` (from
// `pool` when given); the input is untouched. 0, -1 (no memory) or -2 (a
// depth other than 1, 8, 24 or rows shorter than the width).
int Hx5Rotate(const _HX5IMG* in, int rotation, _HX5IMG* out, PageBufferPool* pool = nullptr);

// The sizes of a turn, in 64 bits: a page of more than 2 or 4 GiB is never
// given a wrapped, short buffer. Bytes of one row (1-bit rows padded to
// whole bytes):
int64_t Hx5RowBytes(uint32_t bits, int32_t width);
// The record's image size of `rows` rows, held at INT32_MAX when larger
// (readers of a larger page go by its rows and row length).
int32_t Hx5RecordSize(int64_t rowBytes, int32_t rows);
// The geometry of `in` turned by `rotation` written to `out` (another code
// keeps out's own width and height), and the bytes of its buffer: 0, or -2
// as Hx5Rotate, also when a turned row is longer than the record holds.
int Hx5RotatedFrame(const _HX5IMG* in, int rotation, _HX5IMG* out, size_t* bytes);

// Paints the margins with white (white = 1) or black; the size is kept.
// Margins that do not fit the page leave it unchanged. 0, -1 or -2.
int EdgeFiller(char** image, QX_IMAGEDATA_PARAMETERS param, EDGEFILLERINFO margins, int white);

// The descriptor the backend hands to the units for one buffer: bit depth
// from bytes per line, resolution the X resolution.
I3ipImageInfo MakeI3ipImageInfo(unsigned char* data, const QX_IMAGEDATA_PARAMETERS& geometry,
                                uint16_t resolution);

// The steps that read the scan properties. The generic controller and the
// family controllers construct it on their own property block.
class QxPageSteps {
public:
    // Buffers a step replaces go back to `pool` when one is given.
    explicit QxPageSteps(const QOR_PROP_INFO& props, PageBufferPool* pool = nullptr)
        : m_stepProps(props), m_pool(pool) {}

    // Cuts a page to the smaller frame `out` in place (mode 3 centres it
    // horizontally on 3-byte pixels). 0, -1 or -2.
    int ImageCrop(char* image, QX_IMAGEDATA_PARAMETERS* in, QX_IMAGEDATA_PARAMETERS* out, int mode) const;
    // The requested area out of an overscanned page, into a new buffer filled
    // with `fill` where the page does not reach. 0, -1 or -2.
    int ImageCropOfOverscan(char** image, QX_IMAGEDATA_PARAMETERS* in, QX_IMAGEDATA_PARAMETERS* out,
                            unsigned char fill) const;
    // Deskew and crop of one side by the deskew-and-crop engine. 0, -1, -2, -5.
    int CropPageNew(char*** images, int side, IMAGEDATA* page);
    int DoRotate(QOR_SCAN_ROTATION rotation, int side, char*** images, bool upperHalf, IMAGEDATA* page,
                 bool wholePage, bool processed, _MULTI_IMAGE index);
    // 0, QX_ERR_CTL_ILLEGAL_PARAM or QX_ERR_CTL_NO_MEM.
    uint32_t DoEdgeFiller(int side, char*** images, IMAGEDATA* page);
    // The same on one image of the given geometry (a half of a split side).
    uint32_t FillEdges(char** image, const QX_IMAGEDATA_PARAMETERS& geometry) const;

    // Background smoothing. 0, -1, -2 or -5.
    int ColorCleanup(char*** images, int side, bool upperHalf, IMAGEDATA* page);
    uint32_t DoColorCleanup(char*** images, int side, IMAGEDATA* page);
    // Page split into the side's upper and lower halves. 0, -1, -2 or -5.
    int SplitImage(char*** images, int side, IMAGEDATA* page);
    // Front and back into the merged image. 0, -1, -2 or -5.
    int MergeImage(char*** images, IMAGEDATA* page);
    // Automatic binarization. 0, -1, -2 or -5.
    int iQVRProcess(unsigned char*** images, int side, QX_IMAGEDATA_PARAMETERS* geometry, int flag);
    int DoiQVR(IMAGEDATA* page, int side, int* flags);
    // Colour detection: *result 2 colour, 3 gray, 4 black and white.
    uint32_t DoHueSense(char* image, QX_IMAGEDATA_PARAMETERS* geometry, int* result);

private:
    QX_IMAGEDATA_PARAMETERS& SideGeometry(IMAGEDATA* page, int side) const;
    QX_IMAGEDATA_PARAMETERS& HalfGeometry(IMAGEDATA* page, int side, bool upperHalf) const;
    bool AutoColor() const;

    const QOR_PROP_INFO& m_stepProps;
    PageBufferPool* m_pool;
};

// Index of a side's half in the page record's split arrays (front upper,
// back upper, front lower, back lower).
inline int SplitIndex(int side, bool upperHalf) { return side + (upperHalf ? 0 : 2); }
