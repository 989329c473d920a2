// Pages for the recognizer's tests: test-kit pages as _HX5IMG records, and a
// watcher of the tiles that reach the character-direction engine.
#pragma once

#include <cstdint>
#include <vector>

#include "Muki/recog_entry.h"
#include "bitmap/abitmap.h"
#include "records/kezt_records.h"
#include "testkit/page_generator.h"

namespace mukitest {

// A page image with its own pixel bytes.
struct HxPage {
    std::vector<uint8_t> bytes;
    _HX5IMG img{};
    HxPage() = default;
    HxPage(HxPage const& o) : bytes(o.bytes), img(o.img) { img.pData = bytes.data(); }
    HxPage& operator=(HxPage const&) = delete;
};

// 8-bit rows of exactly width bytes, 24-bit rows of 3 x width, 1-bit rows
// padded to four bytes; region (0, 0, width - 1, height - 1).
HxPage FromTestkit(testkit::Page const& page);

// A white-paper spec whose canvas is the sheet itself.
testkit::PageSpec PaperSpec(double width_mm, double height_mm, int dpi, int depth);

// A blank page of any depth and size, all bytes `fill`.
HxPage Filled(int width, int height, int bpp, int dpi, uint8_t fill, int bpl = 0);

// One tile seen by the engine stand-in, copied.
struct SeenTile {
    muki::tagKTJPAGE tileRegion;
    muki::tagKTJPAGE pageRegion;
    muki::KTJBITMAP tile;
    muki::KTJBITMAP page;
    std::vector<uint8_t> pixels;
};

// Installs a recording engine answering `answer` for the life of the object.
class TileRecorder {
public:
    explicit TileRecorder(int answer = 9);
    ~TileRecorder();
    std::vector<SeenTile> const& tiles() const;

private:
    muki::TileExaminer previous_;
};


// A 1-bit page of its own: rows padded to four bytes, 1 = black.
struct BitPage {
    int width = 0;
    int height = 0;
    int bpl = 0;
    std::vector<uint8_t> bits;
    BitPage(int w, int h);
    void set(int x, int y);
    void clear(int x, int y);
    bool get(int x, int y) const;
    void fill(int x0, int y0, int x1, int y1);
    void frame(int x0, int y0, int x1, int y1, int thickness);
    // A character-like ring of w x h with strokes 3 pixels thick.
    void glyph(int x, int y, int w, int h);
    // n glyphs in a row from (x, y).
    void textLine(int x, int y, int n, int w = 24, int h = 32, int gap = 8);
    void paste(BitPage const& other, int ox, int oy);
    abmp::ABITMAP record();
};

// A test-kit page of depth 1 as a BitPage.
BitPage BitPageOf(testkit::Page const& page);

// The page as the engine's tile at a resolution (both axes).
muki::KTJBITMAP Ktj(BitPage& page, int dpi);

// Black pixels of a 1-bit image.
int64_t CountBlack(uint8_t const* bits, int width, int height, int bpl);

}  // namespace mukitest
