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
    if (cols <= 0 || rows <= 0 || double(cols) * rows > kMaxPixels || cinfo.num_components == 4) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const bool colour = layout == JpegLayout::Bgr || (layout == JpegLayout::AsStored && stored_colour);
    cinfo.out_color_space = colour ? JCS_EXT_BGR : JCS_GRAYSCALE;
    cinfo.out_color_components = colour ? 3 : 1;
    orientation = ReadExifOrientation(cinfo.marker_list);
    image = cv::Mat::zeros(rows, cols, colour ? CV_8UC3 : CV_8UC1);
    jpeg_start_decompress(&cinfo);
    for (int y = 0; y < rows; ++y) {
        JSAMPROW row = image.ptr<uint8_t>(y);
        jpeg_read_scanlines(&cinfo, &row, 1);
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
