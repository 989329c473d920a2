/*
 * Builds the pages that the recognizer tests run on and can stand in for the engine that examines
 * tiles. Pages come in two forms, an _HX5IMG header with its own bytes and a one-bit BitPage that
 * tests draw on; Ktj and record describe a BitPage to the code under test without copying it, so
 * the page has to outlive the description. TileRecorder swaps the engine hook for a function that
 * stores each tile and gives a fixed answer. That function keeps its state in file-wide variables,
 * so recorders share one list and only one should be in use at a time.
 */
#include "muki_test_support.h"

#include <cstring>

#include "testkit/bit_packing.h"

namespace mukitest {
namespace {

// Record is a plain function and has no object to keep its results in, so they live here. The list
// stays filled after a recorder ends and is cleared when the next one starts.
std::vector<SeenTile> g_seen;
int g_answer = 9;

int Record(muki::tagKTJPAGE* tileRegion, muki::KTJBITMAP* tile, muki::tagKTJPAGE* pageRegion,
           muki::KTJBITMAP* page) {
    SeenTile s{*tileRegion, *pageRegion, *tile, *page, {}};
    // The copied bitmap headers still point at the caller's pixels. The tile's bytes are copied as
    // well, so a test can inspect them after the caller has released or reused its buffer.
    s.pixels.assign(tile->pixels, tile->pixels + static_cast<size_t>(tile->bytesPerLine) * tile->height);
    g_seen.push_back(s);
    return g_answer;
}

}  // namespace

HxPage FromTestkit(testkit::Page const& page) {
    HxPage out;
    const cv::Mat& m = page.image;
    _HX5IMG& img = out.img;
    img.nWidth = m.cols;
    img.nHeight = m.rows;
    img.nXResolution = img.nYResolution = page.dpi;
    img.nBitsPerPixel = static_cast<uint32_t>(page.depth);
    if (page.depth == 1) {
        // One-bit rows are padded to 32 bits: 1240 pixels take (1271 / 32) * 4 = 156 bytes. The
        // other depths are stored without padding.
        img.nBytesPerLine = ((m.cols + 31) / 32) * 4;
        out.bytes = testkit::PackOneBit(m, static_cast<size_t>(img.nBytesPerLine));
    } else {
        const int channels = page.depth == 24 ? 3 : 1;
        img.nBytesPerLine = m.cols * channels;
        out.bytes.resize(static_cast<size_t>(img.nBytesPerLine) * m.rows);
        // Copied row by row because the rows of a cv::Mat may lie further apart than their pixels
        // need.
        for (int y = 0; y < m.rows; ++y)
            std::memcpy(out.bytes.data() + static_cast<size_t>(y) * img.nBytesPerLine, m.ptr(y), img.nBytesPerLine);
    }
    img.nImageSize = static_cast<int32_t>(out.bytes.size());
    // Taken only once the bytes have their final size, since resizing the buffer later could move
    // it and leave pData dangling.
    img.pData = out.bytes.data();
    img.nRoiRight = m.cols - 1;
    img.nRoiBottom = m.rows - 1;
    return out;
}

testkit::PageSpec PaperSpec(double width_mm, double height_mm, int dpi, int depth) {
    testkit::PageSpec s;
    // Canvas and paper have the same size, so no background shows around the page.
    s.width_mm = s.canvas_width_mm = width_mm;
    s.height_mm = s.canvas_height_mm = height_mm;
    s.dpi = dpi;
    s.depth = depth;
    s.background_color = {255, 255, 255};
    // Without smoothing, the edges of the drawing get no grey levels in between.
    s.antialias = false;
    return s;
}

HxPage Filled(int width, int height, int bpp, int dpi, uint8_t fill, int bpl) {
    HxPage out;
    _HX5IMG& img = out.img;
    img.nWidth = width;
    img.nHeight = height;
    img.nBitsPerPixel = static_cast<uint32_t>(bpp);
    // A bpl of 0 means the row length is worked out: 64 pixels at 1 bit give 8 bytes, 200 pixels
    // at 8 bits give 200. The fill value is a byte, not a pixel, so at 1 bit it sets eight pixels
    // at once.
    img.nBytesPerLine = bpl != 0 ? bpl : (bpp == 1 ? ((width + 31) / 32) * 4 : width * ((bpp + 7) / 8));
    out.bytes.assign(static_cast<size_t>(img.nBytesPerLine) * height, fill);
    img.pData = out.bytes.data();
    img.nImageSize = static_cast<int32_t>(out.bytes.size());
    img.nXResolution = img.nYResolution = dpi;
    img.nRoiRight = width - 1;
    img.nRoiBottom = height - 1;
    return out;
}

TileRecorder::TileRecorder(int answer) : previous_(muki::g_examineTile) {
    g_seen.clear();
    g_answer = answer;
    muki::g_examineTile = Record;
}

// Puts back the engine found at construction, so a test that ends early through an assertion does
// not leave the recorder installed.
TileRecorder::~TileRecorder() { muki::g_examineTile = previous_; }

std::vector<SeenTile> const& TileRecorder::tiles() const { return g_seen; }

// The buffer is sized from the bpl member, so the class has to declare bpl before bits. All bits
// start at 0, which is white.
BitPage::BitPage(int w, int h) : width(w), height(h), bpl(((w + 31) / 32) * 4), bits(static_cast<size_t>(bpl) * h, 0) {}

// The leftmost pixel is the highest bit of its byte: x = 10 is mask 0x20 in byte 1. The point must
// lie inside the page.
void BitPage::set(int x, int y) { bits[static_cast<size_t>(y) * bpl + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); }

void BitPage::clear(int x, int y) {
    bits[static_cast<size_t>(y) * bpl + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
}

bool BitPage::get(int x, int y) const { return (bits[static_cast<size_t>(y) * bpl + x / 8] >> (7 - x % 8)) & 1; }

// Both corners are inclusive, so equal corners fill one pixel and a reversed pair fills nothing.
void BitPage::fill(int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) set(x, y);
}

// The border grows inward from the given corners. The four bars overlap at the corners, which does
// no harm because setting a bit twice changes nothing.
void BitPage::frame(int x0, int y0, int x1, int y1, int t) {
    fill(x0, y0, x1, y0 + t - 1);
    fill(x0, y1 - t + 1, x1, y1);
    fill(x0, y0, x0 + t - 1, y1);
    fill(x1 - t + 1, y0, x1, y1);
}

void BitPage::glyph(int x, int y, int w, int h) { frame(x, y, x + w - 1, y + h - 1, 3); }

// Glyphs start every w + gap pixels, so the line is n * (w + gap) - gap wide.
void BitPage::textLine(int x, int y, int n, int w, int h, int gap) {
    for (int i = 0; i < n; ++i) glyph(x + i * (w + gap), y, w, h);
}

// Only black pixels are carried over, so white in the pasted page leaves what lies beneath it. The
// pasted page has to fit at the offset.
void BitPage::paste(BitPage const& other, int ox, int oy) {
    for (int y = 0; y < other.height; ++y)
        for (int x = 0; x < other.width; ++x)
            if (other.get(x, y)) set(ox + x, oy + y);
}

abmp::ABITMAP BitPage::record() {
    return abmp::ABITMAP{bits.data(), static_cast<int64_t>(bits.size()), 1, width, height, bpl};
}

muki::KTJBITMAP Ktj(BitPage& page, int dpi) {
    muki::KTJBITMAP k{};
    // The header holds 16-bit sizes, so width, height and row length must each stay within 65535.
    k.width = static_cast<uint16_t>(page.width);
    k.height = static_cast<uint16_t>(page.height);
    k.bytesPerLine = static_cast<uint16_t>(page.bpl);
    k.pixels = page.bits.data();
    k.xResolution = k.yResolution = static_cast<uint16_t>(dpi);
    k.imageSize = static_cast<int64_t>(page.bits.size());
    k.bitsPerPixel = 1;
    return k;
}

BitPage BitPageOf(testkit::Page const& page) {
    BitPage out(page.image.cols, page.image.rows);
    // Packed with the row length the constructor worked out, so get and set find the same pixels.
    out.bits = testkit::PackOneBit(page.image, static_cast<size_t>(out.bpl));
    return out;
}

int64_t CountBlack(uint8_t const* bits, int width, int height, int bpl) {
    int64_t n = 0;
    // Stops at the width, so padding bits at the end of a row are not counted.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) n += (bits[static_cast<int64_t>(y) * bpl + x / 8] >> (7 - x % 8)) & 1;
    return n;
}

}  // namespace mukitest
