#include "imagecodec/jpeg_codec.h"

#include <cstring>

#include "imagecodec/exif_orientation.h"
#include "imagecodec/jpeg_error.h"

namespace imagecodec {
namespace {

// A source that never refills: a stream that ends early suspends the
// decoder, so the rows it cannot give stay as they were (zero), as OpenCV's
// own decoder leaves them.
struct MemorySource {
    jpeg_source_mgr pub;
    long skip = 0;
};

void Nothing(j_decompress_ptr) {}
boolean NoMoreData(j_decompress_ptr) { return FALSE; }

void Skip(j_decompress_ptr cinfo, long bytes)
{
    auto* source = reinterpret_cast<MemorySource*>(cinfo->src);
    if (bytes > long(source->pub.bytes_in_buffer)) {
        source->skip = bytes - long(source->pub.bytes_in_buffer);
        source->pub.next_input_byte += source->pub.bytes_in_buffer;
        source->pub.bytes_in_buffer = 0;
    } else {
        source->pub.bytes_in_buffer -= size_t(bytes);
        source->pub.next_input_byte += bytes;
        source->skip = 0;
    }
}

void UseMemory(j_decompress_ptr cinfo, MemorySource& source, const uint8_t* bytes, size_t length)
{
    source.pub.init_source = Nothing;
    source.pub.fill_input_buffer = NoMoreData;
    source.pub.skip_input_data = Skip;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = Nothing;
    source.pub.next_input_byte = bytes;
    source.pub.bytes_in_buffer = length;
    cinfo->src = &source.pub;
}

// OpenCV refuses images above 2^30 pixels.
constexpr double kMaxPixels = double(1 << 30);

// Four-component (CMYK, YCCK) streams come out of libjpeg as CMYK and are
// turned into B,G,R or gray with OpenCV's own integer formula, which reads
// the samples the Adobe way (255 = no ink) and scales by k >> 8.
inline int InkToLevel(int ink, int k) { return k - (((255 - ink) * k) >> 8); }

void CmykToBgr(const uint8_t* cmyk, uint8_t* bgr, int cols)
{
    for (int x = 0; x < cols; ++x, cmyk += 4, bgr += 3) {
        const int k = cmyk[3];
        bgr[0] = uint8_t(InkToLevel(cmyk[2], k));
        bgr[1] = uint8_t(InkToLevel(cmyk[1], k));
        bgr[2] = uint8_t(InkToLevel(cmyk[0], k));
    }
}

void CmykToGray(const uint8_t* cmyk, uint8_t* gray, int cols)
{
    // BT.601 weights in 14-bit fixed point, rounded.
    constexpr int kShift = 14, kBlue = 1868, kGreen = 9617, kRed = 4899;
    for (int x = 0; x < cols; ++x, cmyk += 4) {
        const int k = cmyk[3];
        const int sum = InkToLevel(cmyk[2], k) * kBlue + InkToLevel(cmyk[1], k) * kGreen +
                        InkToLevel(cmyk[0], k) * kRed;
        gray[x] = uint8_t((sum + (1 << (kShift - 1))) >> kShift);
    }
}

// Everything that talks to libjpeg. Only plain data and the caller's image
// live across the jump libjpeg takes on a fatal error.
bool Decompress(const uint8_t* bytes, size_t length, JpegLayout layout, cv::Mat& image, ExifOrientation& orientation)
{
    jpeg_decompress_struct cinfo;
    JpegError error;
    MemorySource source;
    // Set once every row was asked for: a stream that ended early fails only
    // at the finish, and keeps the rows it gave.
    volatile bool rows_read = false;
    cinfo.err = InitJpegError(error);
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return rows_read;
    }
    jpeg_create_decompress(&cinfo);
    UseMemory(&cinfo, source, bytes, length);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xffff);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_calc_output_dimensions(&cinfo);  // refuses a header the stream ended in
    const int cols = int(cinfo.output_width), rows = int(cinfo.output_height);
    const bool stored_colour = cinfo.num_components > 1;
    if (cols <= 0 || rows <= 0 || double(cols) * rows > kMaxPixels) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const bool colour = layout == JpegLayout::Bgr || (layout == JpegLayout::AsStored && stored_colour);
    const bool cmyk = cinfo.num_components == 4;
    cinfo.out_color_space = cmyk ? JCS_CMYK : colour ? JCS_EXT_BGR : JCS_GRAYSCALE;
    cinfo.out_color_components = cmyk ? 4 : colour ? 3 : 1;
    orientation = ReadExifOrientation(cinfo.marker_list);
    image = cv::Mat::zeros(rows, cols, colour ? CV_8UC3 : CV_8UC1);
    jpeg_start_decompress(&cinfo);
    // CMYK rows go through a row of libjpeg's own pool, freed with the decoder.
    JSAMPARRAY inks = cmyk ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                         JDIMENSION(cols) * 4, 1)
                           : nullptr;
    for (int y = 0; y < rows; ++y) {
        JSAMPROW row = image.ptr<uint8_t>(y);
        if (!cmyk) {
            jpeg_read_scanlines(&cinfo, &row, 1);
        } else if (jpeg_read_scanlines(&cinfo, inks, 1) == 1) {
            if (colour)
                CmykToBgr(inks[0], row, cols);
            else
                CmykToGray(inks[0], row, cols);
        }
    }
    rows_read = true;
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

cv::Mat DecodeJpeg(const uint8_t* bytes, size_t length, JpegLayout layout, bool keep_orientation)
{
    if (bytes == nullptr || length == 0)
        return cv::Mat();
    cv::Mat image;
    ExifOrientation orientation = ExifOrientation::Upright;
    if (!Decompress(bytes, length, layout, image, orientation))
        return cv::Mat();
    if (!keep_orientation)
        TurnUpright(image, orientation);
    return image;
}

}  // namespace imagecodec
