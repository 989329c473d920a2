#include "testkit/cmyk_jpeg.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace testkit {

// The pictures are made by the test itself: a libjpeg error is a broken
// test, and libjpeg's default exit ends it loudly.
std::vector<uint8_t> EncodeCmykJpeg(const cv::Mat& cmyk, bool ycck, int quality)
{
    if (cmyk.type() != CV_8UC4 || cmyk.empty())
        return {};
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&cinfo, &buffer, &length);
    cinfo.image_width = JDIMENSION(cmyk.cols);
    cinfo.image_height = JDIMENSION(cmyk.rows);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    if (ycck)
        jpeg_set_colorspace(&cinfo, JCS_YCCK);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(cmyk.ptr<uint8_t>(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> stream(buffer, buffer + length);
    std::free(buffer);
    return stream;
}

}  // namespace testkit
