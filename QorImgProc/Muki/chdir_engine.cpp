/*
 * Finds which way the text of a 1-bit tile reads. Examine is the common path behind the three
 * exported engine variants, which just choose a line gatherer, an up/down judgement and whether
 * the line direction is asked for. A tile of vertical lines is turned together with its region, so
 * that the gatherer and the judgement get horizontal lines there too. The gathered list hangs on a
 * block local to Examine and is freed by UpDown right after the judgement.
 */
#include "chdir_engine.h"

#include <cstdlib>
#include <cstring>
#include <functional>

#include "line_direction.h"
#include "muki_alloc.h"
#include "page_setup.h"
#include "updown.h"
#include "updown_earlier.h"

namespace muki {
namespace {

constexpr int kLowestResolution = 141;
// Stored in all four coordinates of a gathered list, whose lines have rectangles while the list
// has none of its own.
constexpr uint16_t kNoRect = 65535;
constexpr int kSpareLines = 8;

using LineGatherer = int (*)(KTJBITMAP*, abmp::ARECT const*, uint8_t, tagKTJBLOCK*);
using UpDownJudge = int (*)(uint8_t const*, int, tagKTJBLOCK const*, _HX5IMG const*);

// Hands the judgement a page record in which just the resolutions are filled, then frees the line
// list whatever the answer, so lines.children is gone once this returns.
int UpDown(UpDownJudge judge, uint8_t const* pixels, int bpl, tagKTJBLOCK& lines, int xResolution,
           int yResolution) {
    _HX5IMG page{};
    page.nXResolution = xResolution;
    page.nYResolution = yResolution;
    const int u = judge(pixels, bpl, &lines, &page);
    free(lines.children);
    lines.children = nullptr;
    return u;
}

// The engine with a given line gathering and up/down judgement; without the
// line-direction step every tile is taken for horizontal lines.
int Examine(tagKTJPAGE* tileRegion, KTJBITMAP* tile, KTJBITMAP* page, LineGatherer gather, UpDownJudge judge,
            bool askLineDirection) {
    if (tile->yResolution < kLowestResolution || tile->xResolution < kLowestResolution) return kChdirFailure;
    // The region's corners are inclusive: columns 10 to 19 make a width of 10.
    const abmp::ARECT region{tileRegion->left, tileRegion->top, tileRegion->right - tileRegion->left + 1,
                             tileRegion->bottom - tileRegion->top + 1};
    const int d = askLineDirection ? jdge_linedir(tile, &region) : kLinesHorizontal;
    if (d < 0) return kChdirFailure;
    // An unclear line direction has its own answer, 9, apart from the 0 for an unclear up/down.
    if (d == kLinesUndetermined) return kChdirNoLineDirection;

    tagKTJBLOCK lines{};
    if (d == kLinesVertical) {
        abmp::ABITMAP in{};
        copystruct_ktjbmp2abmp(tile, &in);
        abmp::ABITMAP turned{};
        // The turned pixels are a separate buffer, which this branch must free on each way out,
        // but not before the judgement has read them.
        uint8_t* pixels = abmp::abmp_rotate90(&turned, &in);
        if (pixels == nullptr) return kChdirFailure;
        KTJBITMAP turnedTile{};
        copystruct_abmp2ktjbmp(&turned, &turnedTile);
        // The record conversion carries no resolution, and the gatherers turn down a bitmap with
        // less than 141, so it has to be set here.
        turnedTile.xResolution = turnedTile.yResolution = tile->xResolution;
        uint16_t r[4] = {static_cast<uint16_t>(tileRegion->left), static_cast<uint16_t>(tileRegion->top),
                         static_cast<uint16_t>(tileRegion->right), static_cast<uint16_t>(tileRegion->bottom)};
        pv_rect_rot90(r, tile->width, tile->height);
        const abmp::ARECT turnedRegion{r[0], r[1], r[2] - r[0] + 1, r[3] - r[1] + 1};
        // A failed gathering leaves no line list behind, so just the turned pixels need freeing.
        if (gather(&turnedTile, &turnedRegion, 1, &lines) < 0) {
            free(pixels);
            return kChdirFailure;
        }
        const int u = UpDown(judge, pixels, turned.bpl, lines, tile->xResolution, tile->xResolution);
        free(pixels);
        if (u < 0) return kChdirFailure;
        if (u == 3) return kChdirUndetermined;
        return u == 1 ? kChdirTurnedCw : kChdirTurnedCcw;
    }
    if (gather(tile, &region, 1, &lines) < 0) return kChdirFailure;
    const int u = UpDown(judge, tile->pixels, tile->bytesPerLine, lines, page->xResolution, page->yResolution);
    if (u < 0) return kChdirFailure;
    if (u == 3) return kChdirUndetermined;
    return u == 1 ? kChdirUpright : kChdirUpsideDown;
}

// The text lines of a region, as one list; with or without the ruled-table
// analysis.
int GatherLines(KTJBITMAP* bitmap, abmp::ARECT const* region, uint8_t kind, bool tables, tagKTJBLOCK* lines) {
    if (bitmap->yResolution < kLowestResolution || bitmap->xResolution < kLowestResolution) return kChdirFailure;
    *lines = tagKTJBLOCK{};
    // ktj_pginit builds a tree of blocks and lines under this record. The tree is walked twice,
    // first to count the lines and then to copy them, and is freed before the list is returned.
    tagKTJPAGE page{};
    page.tableAnalysis = tables ? 1 : 0;
    page.left = region->x;
    page.top = region->y;
    page.right = region->x + region->width - 1;
    page.bottom = region->y + region->height - 1;
    const int rc = ktj_pginit(&page, bitmap, nullptr);
    if (rc != 0) return rc;
    // A text block holds its lines directly. Other blocks hold them in the cells below their first
    // child, and one without cells adds nothing. The copying loop must apply the same tests, or k
    // could run past the space counted here.
    int count = 0;
    for (int b = 0; b < page.count; ++b) {
        tagKTJBLOCK const& block = page.blocks[b];
        if (block.type == kTextBlock)
            count += block.count;
        else if (block.children != nullptr && block.children->children != nullptr)
            for (int c = 0; c < block.count; ++c) count += block.children->children[c].count;
    }
    tagKTJLINE* out = static_cast<tagKTJLINE*>(Calloc(count + kSpareLines, sizeof(tagKTJLINE)));
    if (out == nullptr) {
        ktj_pgfree(&page);
        return kChdirFailure;
    }
    int k = 0;
    // Takes just the coordinates and the given kind, so the list keeps no pointer into the page
    // tree freed below.
    auto copy = [&](tagKTJLINE const& line) {
        out[k].x1 = line.x1;
        out[k].y1 = line.y1;
        out[k].x2 = line.x2;
        out[k].y2 = line.y2;
        out[k].kind = kind;
        ++k;
    };
    for (int b = 0; b < page.count; ++b) {
        tagKTJBLOCK const& block = page.blocks[b];
        if (block.type == kTextBlock) {
            for (int i = 0; i < block.count; ++i) copy(block.children[i]);
        } else if (block.children != nullptr && block.children->children != nullptr) {
            for (int c = 0; c < block.count; ++c) {
                tagKTJLINE const& cell = block.children->children[c];
                for (int i = 0; i < cell.count; ++i) copy(cell.children[i]);
            }
        }
    }
    lines->type = kind;
    lines->count = static_cast<uint16_t>(count);
    // room counts the spare entries too, so 5 lines give a room of 13.
    lines->room = static_cast<uint16_t>(count + kSpareLines);
    lines->children = out;
    lines->x1 = lines->y1 = lines->x2 = lines->y2 = kNoRect;
    ktj_pgfree(&page);
    return 0;
}

// The line list as the judgement's rectangle records, ended by a record of
// -1; then the answer of `judge` mapped to 1, 2, 3 or -2.
int JudgeLines(tagKTJBLOCK const* lines, const std::function<int(JugRect const*)>& judge) {
    // Without lines there is nothing to judge, and the answer is undetermined.
    if (lines->count == 0) return 3;
    JugRect* rects = static_cast<JugRect*>(Calloc(lines->count + 2, sizeof(JugRect)));
    if (rects == nullptr) return kChdirFailure;
    for (int i = 0; i < lines->count; ++i)
        rects[i] = JugRect{lines->children[i].x1, lines->children[i].y1, lines->children[i].x2, lines->children[i].y2,
                           {}};
    rects[lines->count] = JugRect{-1, -1, -1, -1, {}};
    const int t = judge(rects);
    free(rects);
    if (t < 0) return kChdirFailure;
    // A judgement of 0 becomes 3, 1 stays 1 and a larger value becomes 2.
    if (t == 0) return 3;
    return t == 1 ? 1 : 2;
}

}  // namespace

// Both records point to the same pixels afterwards, so the buffer must stay alive as long as
// either is used.
void copystruct_ktjbmp2abmp(KTJBITMAP const* in, abmp::ABITMAP* out) {
    *out = abmp::ABITMAP{};
    out->pixels = in->pixels;
    out->width = in->width;
    out->height = in->height;
    out->bpl = in->bytesPerLine;
    out->bpp = in->bitsPerPixel;
    // Widened before the multiplication, so the product is formed in 64 bits.
    out->size = static_cast<int64_t>(in->height) * in->bytesPerLine;
}

void copystruct_abmp2ktjbmp(abmp::ABITMAP const* in, KTJBITMAP* out) {
    out->width = static_cast<uint16_t>(in->width);
    out->height = static_cast<uint16_t>(in->height);
    out->bytesPerLine = static_cast<uint16_t>(in->bpl);
    out->pixels = in->pixels;
    out->bitsPerPixel = in->bpp;
    out->imageSize = in->size;
}

void pv_rect_rot90(uint16_t* rect, int /*width*/, int height) {
    // Read out first, as the slots are overwritten while their old values are still needed. Pixel
    // (x, y) moves to (height - 1 - y, x), so y2 gives the new left edge: with height 100, (10,
    // 20, 30, 40) becomes (59, 10, 79, 30).
    const uint16_t x1 = rect[0], y1 = rect[1], x2 = rect[2], y2 = rect[3];
    rect[0] = static_cast<uint16_t>(height - y2 - 1);
    rect[1] = x1;
    rect[2] = static_cast<uint16_t>(height - y1 - 1);
    rect[3] = x2;
}

int jdge_linedir(KTJBITMAP* tile, abmp::ARECT const* region) {
    if (tile->yResolution < kLowestResolution || tile->xResolution < kLowestResolution) return kChdirFailure;
    abmp::ABITMAP bmp{};
    copystruct_ktjbmp2abmp(tile, &bmp);
    const int d = mojiretu_no_muki(&bmp, region, tile->xResolution);
    if (d < 0) return kChdirFailure;
    // 0 stands for no decision and becomes 3; positive answers pass through.
    return d == 0 ? kLinesUndetermined : d;
}

int get_mojilines(KTJBITMAP* bitmap, abmp::ARECT const* region, uint8_t kind, tagKTJBLOCK* lines) {
    return GatherLines(bitmap, region, kind, true, lines);
}

int get_mojilines_g(KTJBITMAP* bitmap, abmp::ARECT const* region, uint8_t kind, tagKTJBLOCK* lines) {
    return GatherLines(bitmap, region, kind, false, lines);
}

int is_updown_e3(uint8_t const* pixels, int bpl, tagKTJBLOCK const* lines, _HX5IMG const* page) {
    return JudgeLines(lines, [&](JugRect const* rects) { return tstchdir_e2(pixels, bpl, lines->count, rects, page); });
}

int is_updown_e2(uint8_t const* pixels, int bpl, tagKTJBLOCK const* lines, _HX5IMG const* /*page*/) {
    return JudgeLines(lines, [&](JugRect const* rects) { return tstchdir_e(pixels, bpl, lines->count, rects); });
}

// The numbers in the names don't pair up: this variant uses is_updown_e3, while katuji_chdir_e3
// uses is_updown_e2.
int katuji_chdir_e2(tagKTJPAGE* tileRegion, KTJBITMAP* tile, tagKTJPAGE* /*pageRegion*/, KTJBITMAP* page) {
    return Examine(tileRegion, tile, page, get_mojilines, is_updown_e3, true);
}

int katuji_chdir_e3(tagKTJPAGE* tileRegion, KTJBITMAP* tile, tagKTJPAGE* /*pageRegion*/, KTJBITMAP* page) {
    return Examine(tileRegion, tile, page, get_mojilines_g, is_updown_e2, true);
}

// With the direction fixed as horizontal, Examine can't reach the branch that turns the tile.
int katuji_chdir_e(tagKTJPAGE* tileRegion, KTJBITMAP* tile, tagKTJPAGE* /*pageRegion*/, KTJBITMAP* page) {
    return Examine(tileRegion, tile, page, get_mojilines_g, is_updown_e2, false);
}

}  // namespace muki
