// The codec against answers recorded from OpenCV's own codec (4.6 over
// libjpeg62-turbo 2.1 and libpng 1.6) on the same pictures: the JPEG bytes the
// simulator sends, the pixels the backend decodes and the PNG files tests
// write must stay what they were when OpenCV made them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imagecodec/image_file.h"
#include "imagecodec/jpeg_codec.h"
#include "testkit/cmyk_jpeg.h"

namespace imagecodec {
namespace {

// Hashes bytes one at a time, by exclusive or and then multiplication. Passing an earlier result
// as h continues that hash over another piece. The recorded checksums depend on the starting
// value, the multiplier and the order of the two steps.
uint64_t Fnv(const uint8_t* p, size_t n, uint64_t h = 1469598103934665603ull)
{
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

uint64_t Checksum(const std::vector<uint8_t>& bytes) { return Fnv(bytes.data(), bytes.size()); }

// Rows, columns, type, then every row's samples.
uint64_t Checksum(const cv::Mat& m)
{
    // Hashing the shape first keeps a 37 x 53 picture apart from a 53 x 37 one with the same
    // samples, and one depth or channel count from another.
    const int shape[3] = {m.rows, m.cols, m.type()};
    uint64_t h = Fnv(reinterpret_cast<const uint8_t*>(shape), sizeof shape);
    // Goes row by row because a matrix may have padding between rows, which must not enter the
    // hash.
    for (int y = 0; y < m.rows; ++y)
        h = Fnv(m.ptr(y), m.cols * m.elemSize(), h);
    return h;
}

// Ramps, a checkerboard and a product term: edges and smooth areas in every channel.
cv::Mat Pattern(int rows, int cols, int channels)
{
    // The sum is cut to its low byte, which adds sharp wraps: x = 20, y = 10, c = 2 gives 140 +
    // 130 + 100 + 14 + 0 = 384, stored as 128. The recorded answers rest on this formula, so
    // changing it invalidates them.
    cv::Mat m(rows, cols, CV_8UC(channels));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            for (int c = 0; c < channels; ++c)
                m.ptr<uint8_t>(y)[x * channels + c] =
                    uint8_t((x * 7 + y * 13 + c * 50 + (x * y) % 31 + ((x / 9 + y / 5) % 2) * 90) & 255);
    return m;
}

// The stream with an EXIF block (little-endian) after its start marker.
std::vector<uint8_t> WithOrientation(const std::vector<uint8_t>& stream, int orientation)
{
    const std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                       0x12, 0x01, 3, 0, 1, 0, 0, 0, uint8_t(orientation), 0, 0, 0, 0, 0, 0, 0};
    // The first two bytes are the start marker, so the stream must hold at least those; the block
    // goes between them and the rest.
    std::vector<uint8_t> out(stream.begin(), stream.begin() + 2);
    // The segment length counts its own two bytes, here 32 + 2 = 34. Its high byte is fixed at 0,
    // so the block may not grow beyond 253 bytes.
    out.insert(out.end(), {0xFF, 0xE1, 0, uint8_t(exif.size() + 2)});
    out.insert(out.end(), exif.begin(), exif.end());
    out.insert(out.end(), stream.begin() + 2, stream.end());
    return out;
}

// The arguments for Pattern and EncodeJpeg, with the recorded length and checksum of the stream
// they must give.
struct EncodeCase {
    int rows, cols, channels, quality;
    size_t size;
    uint64_t checksum;
};

TEST(JpegCodec, EncodesTheBytesOpenCvEncoded)
{
    // Sides of 37 and 53 are multiples of neither 8 nor 16, so blocks at the right and bottom
    // edges are only partly covered. The 17 x 3 picture is narrower than one block and one row
    // taller than 16.
    const EncodeCase cases[] = {
        {37, 53, 3, 95, 3341, 0xaa6ac4b6cee680ccull}, {37, 53, 3, 90, 2696, 0xe42710dd0d710e48ull},
        {37, 53, 3, 100, 5152, 0xcfccd6265cc51924ull}, {37, 53, 1, 95, 2234, 0x4495fca771bcb3b8ull},
        {37, 53, 1, 100, 3265, 0xd69185bf6754dbd5ull}, {17, 3, 3, 95, 810, 0x09ba95364a1835c4ull},
        {17, 3, 3, 50, 691, 0x0dc50db9d53252a5ull},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols << "x" << c.channels << " q" << c.quality);
        const std::vector<uint8_t> stream = EncodeJpeg(Pattern(c.rows, c.cols, c.channels), c.quality);
        EXPECT_EQ(stream.size(), c.size);
        EXPECT_EQ(Checksum(stream), c.checksum);
    }
    EXPECT_EQ(EncodeJpeg(Pattern(37, 53, 3)), EncodeJpeg(Pattern(37, 53, 3), 95)) << "95 by default";
    EXPECT_TRUE(EncodeJpeg(cv::Mat()).empty());
    // 16-bit samples are refused with an empty result, not converted.
    EXPECT_TRUE(EncodeJpeg(cv::Mat(4, 4, CV_16UC1, cv::Scalar(1))).empty());
}

// An orientation of 0 means that no EXIF block is added; other values are written into one.
struct DecodeCase {
    int channels, quality, orientation;
    JpegLayout layout;
    uint64_t checksum;
};

TEST(JpegCodec, DecodesThePixelsOpenCvDecoded)
{
    // For colour streams AsStored and Bgr share a checksum, while for gray ones they differ. The
    // checksum covers shape and type, so the rows with orientation 6 also pin the turned size.
    const DecodeCase cases[] = {
        {3, 95, 0, JpegLayout::AsStored, 0xc6a97ba430a7a3d9ull}, {3, 95, 0, JpegLayout::Bgr, 0xc6a97ba430a7a3d9ull},
        {3, 95, 0, JpegLayout::Gray, 0x70d5cc8b9dfc899dull},     {3, 100, 0, JpegLayout::Gray, 0x4de78572f1be4ef0ull},
        {1, 95, 0, JpegLayout::AsStored, 0x179b766fd413b0b5ull}, {1, 95, 0, JpegLayout::Bgr, 0xc9f3e500235d645dull},
        {1, 100, 0, JpegLayout::Bgr, 0x1714cb201c9c6cfeull},     {3, 90, 6, JpegLayout::AsStored, 0x1d0177f914ba60bcull},
        {3, 90, 6, JpegLayout::Gray, 0x83ee6653d7187b3bull},     {1, 90, 6, JpegLayout::Bgr, 0xc38bbedb98001d44ull},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels q" << c.quality << " orientation "
                                        << c.orientation << " layout " << int(c.layout));
        // The input comes from EncodeJpeg, so a change in the encoder can fail this test as well;
        // look at the encoding test first.
        std::vector<uint8_t> stream = EncodeJpeg(Pattern(37, 53, c.channels), c.quality);
        if (c.orientation != 0)
            stream = WithOrientation(stream, c.orientation);
        EXPECT_EQ(Checksum(DecodeJpeg(stream.data(), stream.size(), c.layout)), c.checksum);
    }
}

// Four-component streams (CMYK, and YCCK, which libjpeg turns back into
// CMYK) come out as colour, as OpenCV's codec makes them of Adobe CMYK.
TEST(JpegCodec, DecodesCmykStreamsAsOpenCvDecodedThem)
{
    struct CmykCase {
        bool ycck;
        JpegLayout layout;
        uint64_t checksum;
    };
    const CmykCase cases[] = {
        {false, JpegLayout::AsStored, 0xf77853c63add12eaull}, {false, JpegLayout::Bgr, 0xf77853c63add12eaull},
        {false, JpegLayout::Gray, 0x770b6b00e30b7164ull},     {true, JpegLayout::AsStored, 0x26fda575becb07a9ull},
        {true, JpegLayout::Bgr, 0x26fda575becb07a9ull},       {true, JpegLayout::Gray, 0x8787049505f9eb22ull},
    };
    for (const CmykCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.ycck ? "YCCK" : "CMYK") << " layout " << int(c.layout));
        // The four channels of the pattern serve as the four inks, so each ink varies across the
        // picture.
        const std::vector<uint8_t> stream = testkit::EncodeCmykJpeg(Pattern(37, 53, 4), c.ycck, 95);
        EXPECT_EQ(Checksum(DecodeJpeg(stream.data(), stream.size(), c.layout)), c.checksum);
    }
}

// Flat inks survive quality 100 exactly, so each one's colour and gray are
// known: 255 is no ink, and OpenCV's k >> 8 scaling leaves 1 where a full
// ink should give 0.
TEST(JpegCodec, CmykInksGiveOpenCvsColours)
{
    // The four stored ink values, then the colour in B,G,R order and the gray value they must
    // decode to.
    struct Ink {
        uint8_t c, m, y, k;
        cv::Vec3b bgr;
        uint8_t gray;
    };
    // In the last row c = 200 and k = 180 give red as 180 - ((255 - 200) * 180 >> 8) = 180 - 38 =
    // 142; m and y give 72 and 36 the same way. Gray is the weighted sum 0.114 * 36 + 0.587 * 72 +
    // 0.299 * 142, rounded to 89.
    const Ink inks[] = {
        {255, 255, 255, 255, {255, 255, 255}, 255}, {0, 0, 0, 0, {0, 0, 0}, 0},
        {255, 0, 255, 255, {255, 1, 255}, 106},     {0, 255, 255, 255, {255, 255, 1}, 179},
        {255, 255, 255, 128, {128, 128, 128}, 128}, {200, 100, 50, 180, {36, 72, 142}, 89},
    };
    for (const Ink& ink : inks) {
        SCOPED_TRACE(testing::Message() << int(ink.c) << " " << int(ink.m) << " " << int(ink.y) << " " << int(ink.k));
        const cv::Mat flat(16, 24, CV_8UC4, cv::Scalar(ink.c, ink.m, ink.y, ink.k));
        const std::vector<uint8_t> stream = testkit::EncodeCmykJpeg(flat, false, 100);
        const cv::Mat colour = DecodeJpeg(stream.data(), stream.size(), JpegLayout::AsStored);
        // Type and size are asserted because cv::norm throws on matrices that do not match, which
        // a failed decode's empty one would not.
        ASSERT_EQ(colour.type(), CV_8UC3);
        ASSERT_EQ(colour.size(), cv::Size(24, 16));
        EXPECT_EQ(cv::norm(colour, cv::Mat(16, 24, CV_8UC3, cv::Scalar(ink.bgr)), cv::NORM_INF), 0);
        const cv::Mat gray = DecodeJpeg(stream.data(), stream.size(), JpegLayout::Gray);
        ASSERT_EQ(gray.type(), CV_8UC1);
        EXPECT_EQ(cv::norm(gray, cv::Mat(16, 24, CV_8UC1, cv::Scalar(ink.gray)), cv::NORM_INF), 0);
    }
}

TEST(JpegCodec, OrientationTurnsThePictureUnlessKept)
{
    // Unlike the checksum cases, this compares two decodes of one stream with cv::rotate, so it
    // shows the direction of the turn without a recorded number.
    const std::vector<uint8_t> stream = WithOrientation(EncodeJpeg(Pattern(37, 53, 1), 90), 6);
    const cv::Mat turned = DecodeJpeg(stream.data(), stream.size(), JpegLayout::AsStored);
    const cv::Mat kept = DecodeJpeg(stream.data(), stream.size(), JpegLayout::AsStored, true);
    // cv::Size takes width first: the stored picture is 53 wide and 37 high, and a quarter turn
    // swaps the two.
    ASSERT_EQ(turned.size(), cv::Size(37, 53));
    ASSERT_EQ(kept.size(), cv::Size(53, 37));
    cv::Mat clockwise;
    cv::rotate(kept, clockwise, cv::ROTATE_90_CLOCKWISE);
    EXPECT_EQ(cv::norm(turned, clockwise, cv::NORM_INF), 0);
}

TEST(JpegCodec, AStreamThatEndsEarlyKeepsItsRowsAndABrokenHeaderFails)
{
    // One channel means block rows of 8 lines, so the 16 rows compared below are two of them; it
    // also suits cv::countNonZero, which takes a single channel only.
    const std::vector<uint8_t> whole = EncodeJpeg(Pattern(37, 53, 1), 95);
    const cv::Mat full = DecodeJpeg(whole.data(), whole.size(), JpegLayout::AsStored);
    const std::vector<uint8_t> half(whole.begin(), whole.begin() + whole.size() / 2);
    const cv::Mat cut = DecodeJpeg(half.data(), half.size(), JpegLayout::AsStored);
    // The cut stream must still give the full size, since that comes from the header, which the
    // first half contains.
    ASSERT_EQ(cut.size(), full.size());
    EXPECT_EQ(cv::norm(cut.rowRange(0, 16), full.rowRange(0, 16), cv::NORM_INF), 0) << "two whole block rows";
    EXPECT_EQ(cv::countNonZero(cut.rowRange(16, 37)), 0) << "rows never decoded are zero";

    EXPECT_TRUE(DecodeJpeg(whole.data(), 100, JpegLayout::AsStored).empty()) << "the header is cut";
    const std::vector<uint8_t> garbage(200, 0x5A);
    EXPECT_TRUE(DecodeJpeg(garbage.data(), garbage.size(), JpegLayout::Bgr).empty());
    EXPECT_TRUE(DecodeJpeg(nullptr, 0, JpegLayout::Bgr).empty());
}

// Gives each test its own temporary directory and removes it afterwards, so tests running side by
// side do not share files.
class ImageFiles : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/imagecodec-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override
    {
        // rmdir removes only an empty directory, so a test that writes a file under a new name
        // must add it here. Unlinking a name that was not created just fails, and the result is
        // ignored.
        for (const char* file : {"/p.png", "/p.pgm"})
            unlink((dir_ + file).c_str());
        rmdir(dir_.c_str());
    }
    // Joins without adding a separator, so the name must begin with a slash.
    std::string Path(const char* file) const { return dir_ + file; }
    // A file that cannot be opened gives an empty vector, which then fails the size check of the
    // caller.
    static std::vector<uint8_t> Bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string dir_;
};

TEST_F(ImageFiles, PngFilesAreOpenCvsAndReadBackTheSamePixels)
{
    const struct {
        int channels;
        size_t size;
        uint64_t checksum;
    } cases[] = {{1, 1420, 0x8f6b0c52b161cb5cull}, {3, 2863, 0x443f2ffac694fba4ull}, {4, 1936, 0x066262afbb64a6dcull}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels");
        const cv::Mat picture = Pattern(37, 53, c.channels);
        ASSERT_TRUE(WritePngFile(Path("/p.png"), picture));
        const std::vector<uint8_t> file = Bytes(Path("/p.png"));
        EXPECT_EQ(file.size(), c.size);
        EXPECT_EQ(Checksum(file), c.checksum);
        // The type is part of the checksum, so this also shows that AsStored keeps the channel
        // count, alpha included.
        EXPECT_EQ(Checksum(ReadImageFile(Path("/p.png"), FileLayout::AsStored)), Checksum(picture));
        const cv::Mat bgr = ReadImageFile(Path("/p.png"), FileLayout::Bgr);
        ASSERT_EQ(bgr.type(), CV_8UC3);
        cv::Mat first(bgr.size(), CV_8UC1);
        // Channel 0 is blue, or the gray value itself, so swapped red and blue would show here.
        // For four channels it also shows that alpha is dropped without altering the colour.
        cv::extractChannel(bgr, first, 0);
        cv::Mat expected(picture.size(), CV_8UC1);
        cv::extractChannel(picture, expected, 0);
        EXPECT_EQ(cv::norm(first, expected, cv::NORM_INF), 0);
    }
    cv::Mat wide;
    // A factor of exactly 257 would make both bytes of a sample equal and hide a byte swap on one
    // side. With 257.3 a value of 100 becomes 25730, or 0x6482, whose bytes differ; the largest
    // values saturate at 65535.
    Pattern(9, 11, 3).convertTo(wide, CV_16U, 257.3);
    ASSERT_TRUE(WritePngFile(Path("/p.png"), wide));
    EXPECT_EQ(Checksum(ReadImageFile(Path("/p.png"), FileLayout::AsStored)), Checksum(wide)) << "16 bits";
    EXPECT_FALSE(WritePngFile(Path("/p.png"), cv::Mat()));
    // The directory does not exist, so the open itself fails.
    EXPECT_FALSE(WritePngFile(dir_ + "/none/p.png", Pattern(4, 4, 1)));
}

TEST_F(ImageFiles, PnmWithCommentsAndUnknownFilesAreTold)
{
    {
        // The inner scope closes the stream, so the bytes are on file before they are read back.
        std::ofstream out(Path("/p.pgm"), std::ios::binary);
        out << "P5\n# a comment\n3 2\n255\n" << std::string("\x01\x02\x03\x04\x05\x06", 6);
    }
    const cv::Mat gray = ReadImageFile(Path("/p.pgm"), FileLayout::AsStored);
    ASSERT_EQ(gray.type(), CV_8UC1);
    // Row 1, column 2 is sample 1 * 3 + 2 = 5 counted from 0, the last of the six.
    EXPECT_EQ(gray.at<uint8_t>(1, 2), 6);
    EXPECT_EQ(ReadImageFile(Path("/p.pgm"), FileLayout::Bgr).type(), CV_8UC3);
    {
        std::ofstream out(Path("/p.pgm"), std::ios::binary);
        // The header promises 3 x 2 = 6 samples and only two follow.
        out << "P5\n3 2\n255\n\x01\x02";
    }
    EXPECT_TRUE(ReadImageFile(Path("/p.pgm"), FileLayout::AsStored).empty()) << "too few samples";
    EXPECT_TRUE(ReadImageFile(Path("/none.png"), FileLayout::AsStored).empty());
}

}  // namespace
}  // namespace imagecodec
