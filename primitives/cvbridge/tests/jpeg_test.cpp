// JPEG streams from the compress entries, decoded back with libjpeg, and the readers.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "imagecodec/jpeg_codec.h"
#include "jpeg_compress.h"
#include "testkit/cmyk_jpeg.h"
#include "vdl_pages.h"

namespace {

// Decode copies quantval, which libjpeg keeps in natural row order rather than the zigzag order of
// the stream, and the test compares index by index, so the entries here must stay in that natural
// order.
const unsigned kCustomLuminance[64] = {
    4,  3,  3,  4,  3,  3,  4,  4,  3,  4,  5,  5,  4,  5,  7,  12, 7,  7,  6,  6,  7,  14,
    10, 11, 8,  12, 17, 15, 18, 18, 17, 15, 16, 16, 19, 21, 27, 23, 19, 20, 26, 20, 16, 16,
    24, 32, 24, 26, 28, 29, 30, 31, 30, 18, 23, 33, 36, 33, 30, 36, 27, 30, 30, 29,
};

// Owns the buffer a compress entry hands back and releases it with free, so the entries must
// allocate in a way that matches free. Pass it by reference: a copy would hold the same pointer
// and free it twice.
struct Stream {
    ~Stream() { std::free(data); }
    void* data = nullptr;
    uint32_t size = 0;
};

// What a decoder sees in a stream.
struct Decoded {
    // Set as the last step of Decode, so true means that the header, the rows and the end of the
    // stream passed without a fatal error. Recoverable damage does not clear it and shows in
    // warnings instead.
    bool ok = false;
    int components = 0, width = 0, height = 0;
    bool jfif = false;
    int jfifMajor = 0, jfifMinor = 0, densityUnit = 0, xDensity = 0, yDensity = 0;
    std::string comment;
    int ids[3] = {}, h[3] = {}, v[3] = {};
    unsigned luminance[64] = {};
    long warnings = 0;
    unsigned scanlines = 0;
};

// pub has to stay the first member, because Fail casts the jpeg_error_mgr pointer in cinfo->err
// back to the whole Failure to reach jump.
struct Failure {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// libjpeg requires that error_exit does not return to it. The jump lands in Decode's setjmp with
// the value 1, which selects the cleanup branch.
void Fail(j_common_ptr cinfo) { longjmp(reinterpret_cast<Failure*>(cinfo->err)->jump, 1); }
// Drops the text libjpeg would print to stderr. Warnings are still counted in num_warnings, which
// Decode reads.
void Quiet(j_common_ptr) {}

Decoded Decode(const Stream& s)
{
    Decoded d;
    jpeg_decompress_struct cinfo{};
    Failure err{};
    // jpeg_std_error fills in the whole handler table, so the two replacements below must come
    // after it or they would be overwritten.
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = &Fail;
    err.pub.output_message = &Quiet;
    // Declared ahead of setjmp on purpose: a vector created after it would have its destructor
    // jumped over by a longjmp.
    std::vector<uint8_t> row;
    // Zero on the direct call, one when Fail jumps back. Destroying is valid even if creation
    // itself failed, since cinfo starts zeroed and libjpeg skips the release when it has no memory
    // manager.
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return d;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, static_cast<const unsigned char*>(s.data), s.size);
    // Must precede jpeg_read_header, which otherwise skips comment markers without keeping them.
    // The limit 0xFFFF covers the longest marker, so a comment is not cut short.
    jpeg_save_markers(&cinfo, JPEG_COM, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    d.components = cinfo.num_components;
    d.width = int(cinfo.image_width);
    d.height = int(cinfo.image_height);
    d.jfif = cinfo.saw_JFIF_marker;
    d.jfifMajor = cinfo.JFIF_major_version;
    d.jfifMinor = cinfo.JFIF_minor_version;
    d.densityUnit = cinfo.density_unit;
    d.xDensity = cinfo.X_density;
    d.yDensity = cinfo.Y_density;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next)
        if (m->marker == JPEG_COM) d.comment.assign(reinterpret_cast<char*>(m->data), m->data_length);
    for (int i = 0; i < d.components && i < 3; ++i) {
        d.ids[i] = cinfo.comp_info[i].component_id;
        d.h[i] = cinfo.comp_info[i].h_samp_factor;
        d.v[i] = cinfo.comp_info[i].v_samp_factor;
    }
    // Tables that precede the first scan are loaded once the header is read. Slot 0 is taken
    // directly, so the stream has to define it.
    for (int i = 0; i < 64; ++i) d.luminance[i] = cinfo.quant_tbl_ptrs[0]->quantval[i];
    jpeg_start_decompress(&cinfo);
    // output_width and output_components are settled by jpeg_start_decompress, so the row cannot
    // be sized earlier.
    row.resize(size_t(cinfo.output_width) * cinfo.output_components);
    // jpeg_read_scanlines advances output_scanline. Every row must be taken, because
    // jpeg_finish_decompress treats unread rows as an error.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&cinfo, &r, 1);
    }
    d.scanlines = cinfo.output_scanline;
    d.warnings = err.pub.num_warnings;
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    d.ok = true;
    return d;
}

// The standard luminance table libjpeg installs at a quality.
std::vector<unsigned> StandardLuminance(int quality)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    cinfo.in_color_space = JCS_GRAYSCALE;
    cinfo.input_components = 1;
    jpeg_set_defaults(&cinfo);
    // libjpeg scales its base table by 5000/quality percent below 50 and by 200 - 2*quality from
    // there up. At 35 that is 142 %, so the first entry, 16, becomes (16*142 + 50)/100 = 23. TRUE
    // caps entries at 255.
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Copied out before the destroy call, because the table lives in memory that cinfo owns. No
    // destination is needed, as compression never starts.
    std::vector<unsigned> table(cinfo.quant_tbl_ptrs[0]->quantval, cinfo.quant_tbl_ptrs[0]->quantval + 64);
    jpeg_destroy_compress(&cinfo);
    return table;
}

TEST(Jpeg, GrayStreamOfCompressJPEG)
{
    const cv::Mat gray = Pattern(64, 40, CV_8UC1);
    Page page = PageOf(gray);
    Stream s;
    ASSERT_EQ(CompressJPEG(page.get(), 300, 286, &s.data, &s.size), 0);
    const Decoded d = Decode(s);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.components, 1);
    EXPECT_EQ(d.width, 64);
    EXPECT_EQ(d.height, 40);
    EXPECT_TRUE(d.jfif);
    EXPECT_EQ(d.jfifMajor, 1);
    EXPECT_EQ(d.jfifMinor, 2);
    // Unit 1 is the JFIF code for dots per inch, so both densities below carry the resolution
    // argument unchanged.
    EXPECT_EQ(d.densityUnit, 1);
    EXPECT_EQ(d.xDensity, 300);
    EXPECT_EQ(d.yDensity, 300);
    EXPECT_EQ(d.comment, "VANDRELL");
    // libjpeg numbers a grey component 1 by default, so 0 shows that the entry sets the id itself.
    EXPECT_EQ(d.ids[0], 0);
    EXPECT_EQ(std::vector<unsigned>(d.luminance, d.luminance + 64), std::vector<unsigned>(kCustomLuminance, kCustomLuminance + 64))
        << "quality 50 scales the custom table by 100 %";
}

TEST(Jpeg, ExFormsUseStandardTablesAndTheRecordsResolutions)
{
    const cv::Mat gray = Pattern(32, 16, CV_8UC1);
    Page page = PageOf(gray);
    ImageGeometry g = GeometryOf(gray);
    // The two resolutions differ so that swapped axes would show up in the densities.
    g.hResolution = 200;
    g.vResolution = 100;
    ImageGeometry* handle = &g;
    Stream s;
    ASSERT_EQ(CompressJPEGEx(page.get(), &handle, 286, &s.data, &s.size), 0);
    const Decoded d = Decode(s);
    ASSERT_TRUE(d.ok);
    // Code 286 means the standard table at quality 35 here, whereas CompressJPEG answers the same
    // code with the custom table.
    EXPECT_EQ(std::vector<unsigned>(d.luminance, d.luminance + 64), StandardLuminance(35));
    EXPECT_EQ(d.xDensity, 200) << "X density from the horizontal resolution";
    EXPECT_EQ(d.yDensity, 100) << "Y density from the first value, the vertical one";
    Stream same;
    ASSERT_EQ(CompressJPEGWithIPPEx(page.get(), &handle, 286, &same.data, &same.size), 0);
    // Equal sizes are asserted first, which keeps memcmp within both buffers.
    ASSERT_EQ(same.size, s.size);
    EXPECT_EQ(std::memcmp(same.data, s.data, s.size), 0);
}

TEST(Jpeg, ColourStreamOfTheIppFormIsSubsampled)
{
    const cv::Mat rgb = Pattern(48, 32, CV_8UC3);
    Page page = PageOf(rgb);
    ImageGeometry g = GeometryOf(rgb);
    ImageGeometry* handle = &g;
    Stream s;
    ASSERT_EQ(CompressJPEGWithIPP(page.get(), &handle, 450, &s.data, &s.size), 0);
    const Decoded d = Decode(s);
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.components, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d.ids[i], i);
    // Factors of 2x2 for the first component against 1x1 for the others mean one chroma sample per
    // four pixels: 48 x 32 luminance samples go with 24 x 16 of each chroma.
    EXPECT_EQ(d.h[0], 2);
    EXPECT_EQ(d.v[0], 2);
    EXPECT_EQ(d.h[1], 1);
    EXPECT_EQ(d.v[2], 1);
    Stream full;
    ASSERT_EQ(CompressJPEG(page.get(), 300, 450, &full.data, &full.size), 0);
    const Decoded f = Decode(full);
    EXPECT_EQ(f.h[0], 1) << "CompressJPEG keeps 4:4:4";
}

TEST(Jpeg, CodeTableOfEveryEntry)
{
    const cv::Mat gray = Pattern(16, 16, CV_8UC1);
    Page page = PageOf(gray);
    ImageGeometry g = GeometryOf(gray);
    ImageGeometry* handle = &g;
    using Entry = int16_t (*)(VDLIMG*, ImageGeometry**, int, void**, uint32_t*);
    const Entry withRecord[] = {&CompressJPEGWithIPP, &CompressJPEGEx, &CompressJPEGWithIPPEx};
    // 0 is an accepted code like the four larger ones. 1 and 287 stand for unknown codes, which
    // must give -50 and leave the data pointer null.
    for (int code : {0, 286, 389, 450, 788, 1, 287}) {
        const bool known = code != 1 && code != 287;
        Stream s;
        EXPECT_EQ(CompressJPEG(page.get(), 300, code, &s.data, &s.size), known ? 0 : -50) << code;
        EXPECT_EQ(s.data != nullptr, known);
        for (Entry e : withRecord) {
            Stream t;
            EXPECT_EQ(e(page.get(), &handle, code, &t.data, &t.size), known ? 0 : -50) << code;
        }
    }
    // Standard-table quality per code for the grey Ex form: the table tells the quality.
    const std::pair<int, int> exQualities[] = {{0, 14}, {389, 55}, {450, 70}, {788, 95}};
    // The chosen qualities scale the base table by 357, 90, 60 and 10 %, so a wrong mapping
    // between codes gives a visibly different table.
    for (auto [code, quality] : exQualities) {
        Stream s;
        ASSERT_EQ(CompressJPEGEx(page.get(), &handle, code, &s.data, &s.size), 0);
        const Decoded d = Decode(s);
        EXPECT_EQ(std::vector<unsigned>(d.luminance, d.luminance + 64), StandardLuminance(quality)) << code;
    }
    // Changes just the header field, the pixels remain those of an 8-bit page. The page keeps this
    // depth for the rest of the test.
    page->depth = 16;
    Stream s;
    EXPECT_EQ(CompressJPEG(page.get(), 300, 286, &s.data, &s.size), -50);
    EXPECT_EQ(CompressJPEG(nullptr, 300, 286, &s.data, &s.size), -50);
    EXPECT_EQ(CompressJPEGEx(page.get(), nullptr, 286, &s.data, &s.size), -50);
    EXPECT_EQ(s.data, nullptr);
}

TEST(Jpeg, LargeStreamComesOutComplete)
{
    const cv::Mat noise = Pattern(900, 700, CV_8UC3, 42);
    Page page = PageOf(noise);
    Stream s;
    ASSERT_EQ(CompressJPEG(page.get(), 300, 788, &s.data, &s.size), 0);
    // Guards the premise of the test: if the pattern ever compressed below 524288 bytes, the
    // checks after it would no longer cover a stream of this size.
    EXPECT_GT(s.size, 512u * 1024) << "more than one working buffer";
    const Decoded d = Decode(s);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.scanlines, 700u);
    // libjpeg answers a cut stream with a warning and an invented end marker and still delivers
    // every row, so ok and scanlines alone would not reveal a lost tail.
    EXPECT_EQ(d.warnings, 0) << "no premature end";
}

// The buffer destination on its own: a grey page compressed to memory through
// working buffers of any size gives the same complete stream, which decodes
// back to the page.
TEST(Jpeg, BufferDestinationCompressesToMemory)
{
    const int width = 64, height = 48;
    cv::Mat page(height, width, CV_8UC1);
    // The value wraps past 255 near the right edge: x = 63, y = 4 gives 256, stored as 0. The page
    // thus holds a smooth ramp and a few hard edges.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) page.at<uint8_t>(y, x) = uint8_t(x * 4 + y);
    auto compress = [&](size_t workingSize) {
        jpeg_compress_struct cinfo{};
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        VDLCompress::JpegDestination destination{};
        std::vector<uint8_t> working(workingSize), output;
        // cinfo keeps pointers into these locals, so they must outlive jpeg_finish_compress. The
        // next two checks show that the working buffer is attached here, before
        // jpeg_start_compress.
        VDLCompress::jpeg_buffer_dest(&cinfo, &destination, &working, &output);
        EXPECT_EQ(destination.pub.next_output_byte, working.data());
        EXPECT_EQ(destination.pub.free_in_buffer, workingSize);
        cinfo.image_width = width;
        cinfo.image_height = height;
        cinfo.input_components = 1;
        cinfo.in_color_space = JCS_GRAYSCALE;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 95, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = page.ptr<uint8_t>(int(cinfo.next_scanline));
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        // Ends the entropy data, writes the end marker and lets the destination flush a partly
        // filled working buffer; output is complete only after this call.
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        EXPECT_FALSE(destination.failed);
        return output;
    };
    const std::vector<uint8_t> whole = compress(1 << 20);
    ASSERT_GT(whole.size(), 4u);
    // FF D8 opens and FF D9 closes a JPEG stream, so these four bytes show that neither end was
    // lost.
    EXPECT_EQ(whole[0], 0xFF);
    EXPECT_EQ(whole[1], 0xD8);
    EXPECT_EQ(whole[whole.size() - 2], 0xFF);
    EXPECT_EQ(whole[whole.size() - 1], 0xD9);
    EXPECT_EQ(compress(1), whole) << "flushed at every byte";
    EXPECT_EQ(compress(100), whole);
    // libjpeg empties the destination as soon as its free count reaches zero, here on the very
    // last byte, so the final flush must neither repeat the buffer nor lose it.
    EXPECT_EQ(compress(whole.size()), whole) << "a buffer filled exactly";

    const cv::Mat decoded = imagecodec::DecodeJpeg(whole.data(), whole.size(), imagecodec::JpegLayout::AsStored);
    ASSERT_EQ(decoded.type(), CV_8UC1);
    ASSERT_EQ(decoded.size(), page.size());
    EXPECT_LE(cv::norm(decoded, page, cv::NORM_INF), 4.0);
}

TEST(Jpeg, TooWideForLibjpegIsAMemoryFailure)
{
    VDLIMG* raw = nullptr;
    // libjpeg limits either dimension to 65500, so 70000 is refused, while two lines of that
    // length need only about 140000 bytes.
    const VDLRect rect{0, 0, 2, 70000};
    ASSERT_EQ(CreateNewVDLIMGPtr(&raw, &rect, 8), 0);
    Page page(raw);
    std::memset(page->pixels, 0x80, size_t(page->size));
    Stream s;
    EXPECT_EQ(CompressJPEG(page.get(), 300, 286, &s.data, &s.size), -108);
    EXPECT_EQ(s.data, nullptr);
}

TEST(Jpeg, ReadersDepthOrderAndRefusals)
{
    cv::Mat gray(20, 30, CV_8UC1, cv::Scalar(90));
    const std::vector<uint8_t> grayStream = imagecodec::EncodeJpeg(gray);
    ImageGeometry g{};
    ImageGeometry* handle = &g;
    // ReadJPEG and ReadJPEGWithIPP take one more level of indirection than ReadSplitJPEG, which
    // gets the handle's address directly.
    ImageGeometry** pointer = &handle;
    VDLIMG* out = nullptr;
    ASSERT_EQ(ReadJPEG(grayStream.data(), uint32_t(grayStream.size()), &pointer, &out), 0);
    Page grayPage(out);
    EXPECT_EQ(g.depth, 8);
    EXPECT_EQ(grayPage->depth, 8);
    EXPECT_EQ(g.width, 30);
    EXPECT_EQ(g.height, 20);

    // The encoder takes B, G, R; the page holds R, G, B.
    cv::Mat bgr(50, 100, CV_8UC3, cv::Scalar(30, 120, 220));
    const std::vector<uint8_t> colour = imagecodec::EncodeJpeg(bgr, 100);
    out = nullptr;
    ASSERT_EQ(ReadJPEGWithIPP(colour.data(), uint32_t(colour.size()), &pointer, &out), 0);
    Page colourPage(out);
    EXPECT_EQ(g.depth, 24);
    EXPECT_NEAR(colourPage->pixels[0], 220, 2);
    EXPECT_NEAR(colourPage->pixels[2], 30, 2);

    // Twenty genuine bytes keep the start of the stream valid, so a look at the signature alone
    // would not refuse it; the remaining 380 are filler.
    std::vector<uint8_t> damaged(colour.begin(), colour.begin() + 20);
    damaged.resize(400, 0x17);
    out = nullptr;
    EXPECT_EQ(ReadJPEG(damaged.data(), uint32_t(damaged.size()), &pointer, &out), -50);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(ReadJPEG(colour.data(), 0, &pointer, &out), -50);

    // For ReadSplitJPEG the record's width and height are input that the stream must match. The
    // depth is output, and goes from 0 to 24 below.
    ImageGeometry record{};
    record.width = 100;
    record.height = 60;
    ImageGeometry* split = &record;
    EXPECT_EQ(ReadSplitJPEG(colour.data(), uint32_t(colour.size()), &split, &out), -50) << "100 x 50 against 100 x 60";
    record.height = 50;
    ASSERT_EQ(ReadSplitJPEG(colour.data(), uint32_t(colour.size()), &split, &out), 0);
    Page splitPage(out);
    EXPECT_EQ(record.depth, 24);
    EXPECT_NEAR(splitPage->pixels[0], 220, 2);
    out = nullptr;
    ASSERT_EQ(ReadSplitJPEG(grayStream.data(), uint32_t(grayStream.size()), &split, &out), -50) << "30 x 20";
}

// A CMYK file (as print workflows write them) is read as a colour page, its
// inks turned into red, green and blue as OpenCV's decoder turns them.
TEST(Jpeg, ReadersTakeCmykFilesAsColourPages)
{
    // Left half no ink but some black, right half cyan, magenta, yellow and
    // black (Adobe samples: 255 is no ink); flat blocks survive quality 100.
    cv::Mat cmyk(16, 32, CV_8UC4, cv::Scalar(255, 255, 255, 128));
    cmyk.colRange(16, 32).setTo(cv::Scalar(200, 100, 50, 180));
    // Each value follows k - ((255 - ink)*k >> 8). For ink 200 and k 180: 55*180 = 9900, shifted
    // 38, leaving 142. Inks 100 and 50 give 72 and 36, and on the left 255 leaves k itself, 128.
    const uint8_t left[3] = {128, 128, 128}, right[3] = {142, 72, 36};
    for (bool ycck : {false, true}) {
        SCOPED_TRACE(ycck ? "YCCK" : "CMYK");
        const std::vector<uint8_t> stream = testkit::EncodeCmykJpeg(cmyk, ycck, 100);
        ImageGeometry g{};
        ImageGeometry* handle = &g;
        ImageGeometry** pointer = &handle;
        VDLIMG* out = nullptr;
        ASSERT_EQ(ReadJPEG(stream.data(), uint32_t(stream.size()), &pointer, &out), 0);
        Page page(out);
        EXPECT_EQ(g.depth, 24);
        EXPECT_EQ(page->depth, 24);
        EXPECT_EQ(g.width, 32);
        EXPECT_EQ(g.height, 16);
        ASSERT_GE(page->rowBytes, 32 * 3);
        // YCCK passes the inks through a colour transform and rounds.
        const int tolerance = ycck ? 2 : 0;
        // Samples the first and last pixel of the top and bottom rows, one in each half. Rows are
        // addressed through rowBytes, which may be larger than the 96 bytes of pixels.
        for (int y : {0, 15})
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(page->pixels[y * page->rowBytes + c], left[c], tolerance) << "row " << y;
                EXPECT_NEAR(page->pixels[y * page->rowBytes + 31 * 3 + c], right[c], tolerance) << "row " << y;
            }

        ImageGeometry record{};
        record.width = 32;
        record.height = 16;
        ImageGeometry* split = &record;
        out = nullptr;
        ASSERT_EQ(ReadSplitJPEG(stream.data(), uint32_t(stream.size()), &split, &out), 0);
        Page splitPage(out);
        EXPECT_EQ(record.depth, 24);
        EXPECT_EQ(std::memcmp(splitPage->pixels, page->pixels, size_t(page->size)), 0);
    }
}

}  // namespace
