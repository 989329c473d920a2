// PNG files with the transforms and settings of OpenCV's own PNG codec, so
// that pixels read and files written are the ones it gave.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>

#include "imagecodec/image_file.h"

namespace imagecodec {
namespace {

// A cursor over the caller's string, held by reference, so the string must outlive the read. The
// position never passes bytes.size(), which keeps the subtraction in ReadFromMemory from wrapping.
struct MemoryReader {
    const std::string& bytes;
    size_t at;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // Comparing with what is left avoids a sum that could overflow: with 100 bytes and at 96, a
    // request for 8 finds 4 and fails. png_error does not return; it jumps to the setjmp in
    // Decode.
    if (reader->bytes.size() - reader->at < length)
        png_error(png, "PNG file ends early");
    std::memcpy(out, reader->bytes.data() + reader->at, length);
    reader->at += length;
}

// The image type a file is read into.
int TypeOf(png_structp png, png_infop info, FileLayout layout)
{
    if (layout == FileLayout::Bgr)
        return CV_8UC3;
    // Asked before SetTransforms runs, because png_read_update_info changes what the info struct
    // reports.
    const int colour_type = png_get_color_type(png, info);
    // A tRNS chunk widens RGB and palette pictures to four channels, while plain gray stays at one
    // with or without it. Gray with alpha also becomes four, since no two-channel type is
    // produced.
    int channels = 1;
    if (colour_type == PNG_COLOR_TYPE_RGB || colour_type == PNG_COLOR_TYPE_PALETTE)
        channels = png_get_valid(png, info, PNG_INFO_tRNS) != 0 ? 4 : 3;
    else if (colour_type == PNG_COLOR_TYPE_GRAY_ALPHA || colour_type == PNG_COLOR_TYPE_RGB_ALPHA)
        channels = 4;
    return CV_MAKETYPE(png_get_bit_depth(png, info) == 16 ? CV_16U : CV_8U, channels);
}

// Picks the libpng conversions that turn the stored format into the matrix type chosen by TypeOf.
// The two must change together: libpng writes rows straight into the matrix, so a wider output
// than the type allows would run past them.
void SetTransforms(png_structp png, png_infop info, const cv::Mat& image)
{
    const int colour_type = png_get_color_type(png, info);
    const int bit_depth = png_get_bit_depth(png, info);
    const bool colour = image.channels() > 1;
    if (image.depth() == CV_8U && bit_depth == 16)
        png_set_strip_16(png);
    else
        png_set_swap(png);  // 16-bit samples in this machine's (little-endian) order
    if (image.channels() < 4)
        png_set_strip_alpha(png);
    else
        png_set_tRNS_to_alpha(png);
    if (colour_type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    // Packed gray samples are widened to a byte each over the full range, so a 1-bit sample
    // becomes 0 or 255.
    if ((colour_type & PNG_COLOR_MASK_COLOR) == 0 && bit_depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if ((colour_type & PNG_COLOR_MASK_COLOR) != 0 && colour)
        png_set_bgr(png);
    else if (colour)
        png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    // Puts the requests above into effect, so it has to follow them and precede the first row.
    png_read_update_info(png, info);
}

// Only plain data and the caller's objects live across libpng's error jump.
bool Decode(png_structp png, png_infop info, MemoryReader& reader, FileLayout layout, cv::Mat& image,
            std::vector<png_bytep>& rows)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    // The product is taken in double because 65536 x 65536 would wrap to 0 in 32 bits. The limit
    // of 2^30 pixels also keeps each side within int for the casts below.
    if (width == 0 || height == 0 || double(width) * height > double(1 << 30))
        return false;
    image.create(int(height), int(width), TypeOf(png, info, layout));
    SetTransforms(png, info, image);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = image.ptr<png_byte>(int(y));
    png_read_image(png, rows.data());
    // Reads on to the closing chunk, so a file cut off after its last pixel row still fails.
    png_read_end(png, nullptr);
    return true;
}

// Closes the stream on the early returns of WritePngFile; a null pointer means there is nothing
// left to close.
struct FileCloser {
    std::FILE* file;
    ~FileCloser()
    {
        if (file != nullptr)
            std::fclose(file);
    }
};

// The rows vector must already hold image.rows entries. It belongs to the caller, so libpng's jump
// does not skip its destructor.
bool Encode(png_structp png, png_infop info, std::FILE* file, const cv::Mat& image, std::vector<png_bytep>& rows)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_init_io(png, file);
    // OpenCV's defaults, tuned for speed.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, 3);  // Z_RLE
    const int channels = image.channels();
    png_set_IHDR(png, info, png_uint_32(image.cols), png_uint_32(image.rows), image.depth() == CV_8U ? 8 : 16,
                 channels == 1 ? PNG_COLOR_TYPE_GRAY : channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // These describe the matrix side, B,G,R order and little-endian samples, which libpng converts
    // while writing. They have no effect on gray and on 8-bit data respectively.
    png_set_bgr(png);
    png_set_swap(png);
    for (int y = 0; y < image.rows; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(image.ptr<png_byte>(y));
    png_write_image(png, rows.data());
    png_write_end(png, info);
    return true;
}

}  // namespace

cv::Mat ReadPng(const std::string& bytes, FileLayout layout)
{
    // With null handlers libpng keeps its own: an error is printed to stderr and then jumps to the
    // point set through png_jmpbuf.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return cv::Mat();
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{bytes, 0};
    cv::Mat image;
    std::vector<png_bytep> rows;
    const bool done = info != nullptr && Decode(png, info, reader, layout, image, rows);
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    // A decode that failed midway may have filled part of the image, so an empty matrix is
    // returned instead.
    return done ? image : cv::Mat();
}

bool WritePngFile(const std::string& path, const cv::Mat& image)
{
    if (image.empty() || image.dims != 2 || (image.depth() != CV_8U && image.depth() != CV_16U) ||
        (image.channels() != 1 && image.channels() != 3 && image.channels() != 4))
        return false;
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link. O_TRUNC
    // empties an existing file before anything is encoded, so a later false does not mean the old
    // content is still there.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    FileCloser file{::fdopen(fd, "wb")};
    // When fdopen fails it has not taken over the descriptor, so it is closed here.
    if (file.file == nullptr) {
        ::close(fd);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(size_t(image.rows));
    const bool done = info != nullptr && Encode(png, info, file.file, image, rows);
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    // Buffered bytes may reach the disk only here, so a full disk can first show as a failed
    // fclose; the result counts as much as Encode's.
    const bool closed = std::fclose(file.file) == 0;
    // Cleared so that the FileCloser does not close the stream a second time.
    file.file = nullptr;
    return done && closed;
}

}  // namespace imagecodec
