/*
 * Turns an 8-bit gray or B,G,R matrix into JPEG bytes in memory. EncodeJpeg answers other input
 * with an empty vector, clamps the quality and hands plain pointers to Compress, which drives
 * libjpeg. A libjpeg error jumps back into Compress and comes out as false, so the vector and the
 * owning pointer live in EncodeJpeg's frame, which the jump does not cross.
 */
#include "imagecodec/jpeg_codec.h"

#include <cstdlib>
#include <memory>

#include "imagecodec/jpeg_error.h"

namespace imagecodec {
namespace {

// Compresses into a block libjpeg allocates (*out, freed by the caller).
// Only plain data lives in this frame: libjpeg leaves it by longjmp.
bool Compress(const cv::Mat& image, int quality, bool progressive, unsigned char** out, unsigned long* size)
{
    jpeg_compress_struct cinfo;
    JpegError error;
    cinfo.err = InitJpegError(error);
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, size);
    cinfo.image_width = JDIMENSION(image.cols);
    cinfo.image_height = JDIMENSION(image.rows);
    const bool colour = image.channels() == 3;
    cinfo.input_components = colour ? 3 : 1;
    cinfo.in_color_space = colour ? JCS_EXT_BGR : JCS_GRAYSCALE;
    // The defaults depend on in_color_space, so the input fields are set first; quality and
    // progression then override them.
    jpeg_set_defaults(&cinfo);
    cinfo.restart_interval = 0;
    // TRUE holds quantizer steps to the baseline limit of 255: at quality 1 a base step of 16
    // scales by 50 to 800 and is cut to 255.
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < image.rows; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(image.ptr<uint8_t>(y));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(const cv::Mat& image, int quality, bool progressive)
{
    if (image.empty() || (image.type() != CV_8UC1 && image.type() != CV_8UC3))
        return {};
    unsigned char* block = nullptr;
    unsigned long size = 0;
    const bool done = Compress(image, quality < 1 ? 1 : quality > 100 ? 100 : quality, progressive, &block, &size);
    const std::unique_ptr<unsigned char, void (*)(void*)> owned(block, std::free);
    if (!done || block == nullptr)
        return {};
    return std::vector<uint8_t>(block, block + size);
}

}  // namespace imagecodec
