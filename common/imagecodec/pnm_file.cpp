// Binary PNM (P4 bilevel, P5 gray, P6 colour) as OpenCV's reader gives it:
// bilevel as 0 (black) and 255, colour as B,G,R, maxval above 255 as 16 bits.
#include <cctype>

#include <opencv2/imgproc.hpp>

#include "imagecodec/image_file.h"

namespace imagecodec {
namespace {

// A forward cursor over the header text, starting after the two magic bytes. The caller takes the
// fields with Number in file order, then calls EndOfHeader once, after which At is the offset of
// the first sample. The position may start beyond a very short string, so reads are preceded by a
// bounds test.
class HeaderReader {
public:
    explicit HeaderReader(const std::string& bytes) : bytes_(bytes), at_(2) {}

    // A decimal field after blanks and comments; false when none or too large.
    bool Number(unsigned& value)
    {
        SkipBlanks();
        if (at_ >= bytes_.size() || !std::isdigit(static_cast<unsigned char>(bytes_[at_])))
            return false;
        value = 0;
        while (at_ < bytes_.size() && std::isdigit(static_cast<unsigned char>(bytes_[at_]))) {
            value = value * 10 + unsigned(bytes_[at_++] - '0');
            // Tested after each digit, so value is at most 2^24 before the next multiplication and
            // 167772169 after it, which fits 32 bits.
            if (value > 1u << 24)
                return false;
        }
        return true;
    }
    // The single blank that ends the header.
    bool EndOfHeader()
    {
        if (at_ >= bytes_.size() || !std::isspace(static_cast<unsigned char>(bytes_[at_])))
            return false;
        // Exactly one byte is taken, because a first sample of 10 or 32 looks like white space
        // too.
        ++at_;
        return true;
    }
    size_t At() const { return at_; }

private:
    void SkipBlanks()
    {
        while (at_ < bytes_.size()) {
            if (bytes_[at_] == '#') {
                // Stops on the newline itself, which the next pass skips as a blank.
                while (at_ < bytes_.size() && bytes_[at_] != '\n')
                    ++at_;
            } else if (std::isspace(static_cast<unsigned char>(bytes_[at_]))) {
                ++at_;
            } else {
                return;
            }
        }
    }

    const std::string& bytes_;
    size_t at_;
};

cv::Mat Bilevel(const uint8_t* data, int width, int height)
{
    cv::Mat image(height, width, CV_8UC1);
    // Rows start on a byte boundary: a width of 10 takes (10 + 7) / 8 = 2 bytes, the last 6 bits
    // unused. The leftmost pixel is the highest bit, so x = 9 is byte 1 shifted by 6.
    const size_t row = (size_t(width) + 7) / 8;
    for (int y = 0; y < height; ++y) {
        const uint8_t* bits = data + row * size_t(y);
        uint8_t* out = image.ptr<uint8_t>(y);
        for (int x = 0; x < width; ++x)
            out[x] = (bits[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
    }
    return image;
}

// Copies samples as they are, without scaling them to maxval: with a maxval of 100 they stay
// within the file's own range. The caller has checked that data holds all the rows.
cv::Mat Samples(const uint8_t* data, int width, int height, int channels, bool wide)
{
    cv::Mat image(height, width, CV_MAKETYPE(wide ? CV_16U : CV_8U, channels));
    const size_t count = size_t(width) * size_t(channels);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = data + count * (wide ? 2 : 1) * size_t(y);
        // Wide samples are stored high byte first and are put together by hand, which needs
        // neither alignment nor a given machine byte order: 0x01 0x02 gives 258.
        if (wide) {
            auto* out = image.ptr<uint16_t>(y);
            for (size_t i = 0; i < count; ++i)
                out[i] = uint16_t(in[2 * i] << 8 | in[2 * i + 1]);
        } else {
            std::copy(in, in + count, image.ptr<uint8_t>(y));
        }
    }
    if (channels == 3)
        cv::cvtColor(image, image, cv::COLOR_RGB2BGR);
    return image;
}

// Keeps the upper byte of each sample whatever the maxval was: 65535 gives 255 and 258 gives 1.
cv::Mat HighBytes(const cv::Mat& wide)
{
    cv::Mat narrow(wide.size(), CV_MAKETYPE(CV_8U, wide.channels()));
    const size_t count = size_t(wide.cols) * size_t(wide.channels());
    for (int y = 0; y < wide.rows; ++y) {
        const auto* in = wide.ptr<uint16_t>(y);
        auto* out = narrow.ptr<uint8_t>(y);
        for (size_t i = 0; i < count; ++i)
            out[i] = uint8_t(in[i] >> 8);
    }
    return narrow;
}

}  // namespace

cv::Mat ReadPnm(const std::string& bytes, FileLayout layout)
{
    const char kind = bytes.size() >= 2 ? bytes[1] : 0;
    HeaderReader header(bytes);
    // P4 has no maxval field, so the starting 1 stays, passes the range test and leaves wide
    // false.
    unsigned width = 0, height = 0, maxval = 1;
    // The short-circuit order is the order of the fields in the file; each Number call moves the
    // cursor, so the terms cannot be rearranged.
    if (!header.Number(width) || !header.Number(height) || width == 0 || height == 0 ||
        (kind != '4' && !header.Number(maxval)) || maxval == 0 || maxval > 65535 || !header.EndOfHeader())
        return cv::Mat();
    const int channels = kind == '6' ? 3 : 1;
    const bool wide = maxval > 255;
    const size_t row = kind == '4' ? (size_t(width) + 7) / 8 : size_t(width) * size_t(channels) * (wide ? 2 : 1);
    // Dividing the bytes left by the row size avoids a product that could overflow, and row is at
    // least 1 because width is. A 3 x 2 gray file with 2 sample bytes gives 2 / 3 = 0 rows, less
    // than 2, and is refused; extra bytes at the end are accepted.
    if (double(width) * height > double(1 << 30) || (bytes.size() - header.At()) / row < height)
        return cv::Mat();
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data()) + header.At();
    cv::Mat image = kind == '4' ? Bilevel(data, int(width), int(height))
                                : Samples(data, int(width), int(height), channels, wide);
    // Depth is reduced first and gray widened second, so all kinds end as three 8-bit channels.
    if (layout == FileLayout::Bgr) {
        if (image.depth() == CV_16U)
            image = HighBytes(image);
        if (image.channels() == 1)
            cv::cvtColor(image, image, cv::COLOR_GRAY2BGR);
    }
    return image;
}

}  // namespace imagecodec
