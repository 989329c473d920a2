/*
 * Finds the text direction of a page by cutting it into tiles and asking the direction engine
 * about them. HX5CMUKI_recog takes a process-wide lock and hands over to Recognise, which checks
 * languages and requests, turns 24-bit colour into gray and calls Hx5GetMojiMuki3. That function
 * cuts one to four tiles, drops gray tiles judged blank and, for the latin group only, passes each
 * kept tile to g_examineTile until one answers 1 to 4. The set-up order check_lang,
 * check_lang_and_mk_list, MUKIS_setting matters, because each step works on what the one before
 * produced.
 */
#include "recog_entry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "chdir_engine.h"
#include "gray2mono.h"
#include "hx5cmuki.h"
#include "muki_alloc.h"

namespace muki {

TileExaminer g_examineTile = katuji_chdir_e2;
int16_t g_languageCount = 0;

namespace {

// Both language checks refuse a larger count, which keeps writes to Recognise's list of this many
// slots within bounds.
constexpr int kMaxLanguages = 14;
constexpr int kWideRegion = 158;  // millimetres, about: wider regions get two tiles or wide margins
constexpr int kMaxTiles = 4;

// Held for a whole recognition: g_languageCount is written and read back within one call, so two
// calls running together could see each other's count.
std::mutex g_recognizerMutex;

// Code 0 is in the table too and passes here; check_lang refuses it only as the first language.
bool IsTableCode(int32_t code) {
    LANG_BOX table[kLanguageTableRows];
    get_lang_info_2(table);
    for (LANG_BOX const& row : table)
        if (row.code == code) return true;
    return false;
}

bool IsCjk(int32_t code) { return code >= 1 && code <= 4; }

// Relies on the tile array coming zeroed from Calloc: slots not filled hold a null pointer, which
// free ignores. The tile makers write a slot only once its pixels exist, so this also works after
// a failure halfway.
void FreeTiles(_HX5IMG* tiles) {
    if (tiles == nullptr) return;
    for (int i = 0; i < kMaxTiles; ++i) free(tiles[i].pData);
    free(tiles);
}

// Rows of a tile in reverse order when the page's colour-order flag says so.
int SourceRow(int i, int rows, uint32_t colourOrder) { return colourOrder == 1 ? rows - 1 - i : i; }

// Bits first..first+count-1 of a 1-bit row into dst (bit 7 first), reading no
// byte past the row's rowBytes; the bits after count in the last byte stay 0.
void CopyBits(uint8_t const* row, int rowBytes, int first, int count, uint8_t* dst) {
    // With first = 10 and count = 12, shift is 2, start is 1 and two bytes are written. The first
    // joins the low six bits of row[1] to the top two bits of row[2].
    const int shift = first % 8;
    const int start = first / 8;
    const int bytes = (count + 7) / 8;
    for (int k = 0; k < bytes; ++k) {
        const int b = start + k;
        unsigned v = b < rowBytes ? row[b] : 0u;
        // Bits pushed above bit 7 belong to pixels before first; the cast to uint8_t below drops
        // them.
        v <<= shift;
        if (shift != 0 && b + 1 < rowBytes) v |= row[b + 1] >> (8 - shift);
        dst[k] = static_cast<uint8_t>(v);
    }
    // For count = 12 the mask is 0xF0, so the four bits after the twelfth pixel are cleared and no
    // pixel of the neighbouring tile shows up there.
    if (count % 8 != 0) dst[bytes - 1] &= static_cast<uint8_t>(0xFF << (8 - count % 8));
}

// Tile (c, r) of an 8-bit page: 0 kept, 1 blank, or -1002.
int MakeGrayTile(_HX5IMG const& page, int c, int r, int tw, int th, _HX5IMG& tile) {
    if (tw < 1 || th < 1) return 1;  // nothing to convert: skipped like a blank tile
    // The view shares the page's pixels and differs only in its region, so nothing is copied
    // before the blank check and the caller's own region stays as it was.
    _HX5IMG view = page;
    view.nRoiLeft = c * tw;
    view.nRoiTop = r * th;
    view.nRoiRight = (c + 1) * tw - 1;
    view.nRoiBottom = (r + 1) * th - 1;
    int32_t level = 0;
    const int blank = Hx5JugWhitePaper_ForMUKI(&view, &level, nullptr, nullptr);
    if (blank < 0) return MUKI_ERR_MEMORY;
    if (blank == 1) return 1;
    const int32_t params[2] = {page.nXResolution >= 500 ? -1 : 0, 0};
    _HX5IMG mono{};
    if (Hx5_gray2mono(&view, params, &mono, nullptr) != 0) return MUKI_ERR_MEMORY;
    const size_t bytes = static_cast<size_t>(mono.nBytesPerLine) * mono.nHeight;
    // The tile gets its own block because FreeTiles releases tiles with free, while the
    // converter's output has to go back through Hx5_gray2mono_free.
    uint8_t* pixels = static_cast<uint8_t*>(Malloc(bytes));
    if (pixels == nullptr) {
        Hx5_gray2mono_free(&view, params, &mono, nullptr);
        return MUKI_ERR_MEMORY;
    }
    for (int i = 0; i < mono.nHeight; ++i)
        std::memcpy(pixels + static_cast<size_t>(i) * mono.nBytesPerLine,
                    mono.pData + static_cast<size_t>(SourceRow(i, mono.nHeight, page.nColorOrder)) * mono.nBytesPerLine,
                    mono.nBytesPerLine);
    Hx5_gray2mono_free(&view, params, &mono, nullptr);
    tile = mono;
    tile.pData = pixels;
    tile.nColorOrder = page.nColorOrder;
    tile.nRoiLeft = 0;
    tile.nRoiTop = 0;
    // The region was in page coordinates for the conversion; the tile's own starts at 0, 0.
    tile.nRoiRight = tw - 1;
    tile.nRoiBottom = th - 1;
    return 0;
}

// Tile (c, r) of a 1-bit page: 0 or -1002. No blank check.
int MakeBitTile(_HX5IMG const& page, int c, int r, int tw, int th, _HX5IMG& tile) {
    if (tw < 1 || th < 1) return 1;
    // Rows are padded to whole 32-bit words: a tile 1241 pixels wide needs 39 words, or 156 bytes.
    const int bpl = ((tw + 31) / 32) * 4;
    uint8_t* pixels = static_cast<uint8_t*>(Calloc(static_cast<size_t>(bpl) * th, 1));
    if (pixels == nullptr) return MUKI_ERR_MEMORY;
    const int rowBytes = (page.nWidth + 7) / 8;
    for (int i = 0; i < th; ++i) {
        // Only the rows inside this tile are reversed. With th = 100, r = 1 and the flag set, tile
        // row 0 comes from page row 199 and tile row 99 from page row 100.
        const int y = r * th + SourceRow(i, th, page.nColorOrder);
        CopyBits(page.pData + static_cast<int64_t>(y) * page.nBytesPerLine, rowBytes, c * tw, tw,
                 pixels + static_cast<size_t>(i) * bpl);
    }
    tile = _HX5IMG{};
    tile.pData = pixels;
    tile.nBitsPerPixel = 1;
    tile.nColorOrder = page.nColorOrder;
    tile.nWidth = tw;
    tile.nHeight = th;
    tile.nBytesPerLine = bpl;
    tile.nImageSize = bpl * th;
    tile.nXResolution = page.nXResolution;
    tile.nYResolution = page.nYResolution;
    tile.nRoiRight = tw - 1;
    tile.nRoiBottom = th - 1;
    return 0;
}

// Borrows the pixels, so the result is valid only while img's buffer lives. Width, height and
// bytes per line are narrowed to 16 bits and must not exceed 65535.
KTJBITMAP AsKtj(_HX5IMG const& img, int bitsPerPixel, int xResolution, int yResolution) {
    KTJBITMAP k{};
    k.width = static_cast<uint16_t>(img.nWidth);
    k.height = static_cast<uint16_t>(img.nHeight);
    k.bytesPerLine = static_cast<uint16_t>(img.nBytesPerLine);
    k.pixels = img.pData;
    k.xResolution = static_cast<uint16_t>(xResolution);
    k.yResolution = static_cast<uint16_t>(yResolution);
    k.imageSize = img.nImageSize;
    k.bitsPerPixel = static_cast<uint8_t>(bitsPerPixel);
    return k;
}

// Returns an error only for bad input or a failed gray conversion. When the tile step fails, the
// call still returns 0 and the direction stays MUKI_DIR_UNKNOWN.
int Recognise(_HX5IMG* image, int32_t* direction, int32_t* languages, int16_t count, uint16_t* requests) {
    *direction = MUKI_DIR_UNKNOWN;
    g_languageCount = count;
    // An unset right or bottom edge is filled in from the image size. This writes to the caller's
    // record, even when a later check refuses the call.
    if (image->nRoiRight <= 0) image->nRoiRight = image->nWidth - 1;
    if (image->nRoiBottom <= 0) image->nRoiBottom = image->nHeight - 1;
    if (image->pData == nullptr) return MUKI_ERR_IMAGE;
    if (languages == nullptr || count < 1 || requests == nullptr) return MUKI_ERR_ARGUMENT;

    int16_t group = 0;
    // A language set that check_lang refuses is not an error for the caller: the answer is 0 with
    // the direction unknown.
    if (check_lang(languages, count, &group) != 0) return 0;
    int16_t list[kMaxLanguages] = {};
    int16_t listCount = 0;
    if (check_lang_and_mk_list(languages, g_languageCount, group, list, &listCount) != 0) return MUKI_ERR_ARGUMENT;
    int32_t mode = 0;
    char name[32] = {};
    const int16_t flags = static_cast<int16_t>(*requests);
    if (MUKIS_setting(&mode, name, list, listCount, nullptr, &flags) != 0) return MUKI_ERR_ARGUMENT;
    // Without a direction bit there is nothing to look for, as for code 16 or when request bit 1
    // is clear for a latin code.
    if ((mode & (kModeDirectionCjk | kModeDirectionLatin)) == 0) return 0;

    int32_t groupArg = group;
    int result = 0;
    if (image->nBitsPerPixel == 24) {
        _HX5IMG gray{};
        const int rc = ConvRGB2GrayN(image, &gray);
        if (rc != 0) return rc;
        result = Hx5GetMojiMuki3(&gray, &groupArg, nullptr, nullptr);
        // ConvRGB2GrayN leaves its buffer to the caller; the recognition above is done with it by
        // now.
        free(gray.pData);
    } else {
        result = Hx5GetMojiMuki3(image, &groupArg, nullptr, nullptr);
    }
    if (result >= 0) *direction = result;
    return 0;
}

}  // namespace

int get_lang_info_2(LANG_BOX* table) {
    static const LANG_BOX kRows[kLanguageTableRows] = {
        {"English", 1},  {"English", 2},  {"English", 3}, {"English", 4},  {"English", 10},
        {"German", 11},  {"French", 12},  {"Italian", 13}, {"Spanish", 14}, {"PortugueseBrazilian", 15},
        {"Russian", 16}, {"Turkish", 17}, {"English", 0}};
    std::memcpy(table, kRows, sizeof(kRows));
    return 0;
}

// The first language alone picks the group: 1 to 4 each form their own, and 10 to 17 share
// kLatinGroup. The others need only be in the table. For example {11, 14} gives group 10, while
// {0, 11} is refused.
int check_lang(int32_t const* languages, int16_t count, int16_t* group) {
    if (count < 1 || count > kMaxLanguages) return MUKI_ERR_ARGUMENT;
    for (int i = 0; i < count; ++i)
        if (!IsTableCode(languages[i])) return MUKI_ERR_ARGUMENT;
    const int32_t first = languages[0];
    if (IsCjk(first))
        *group = static_cast<int16_t>(first);
    else if (first >= 10 && first <= 17)
        *group = kLatinGroup;
    else
        return MUKI_ERR_ARGUMENT;
    return 0;
}

// The latin group keeps the codes that are not CJK, in the caller's order, so {11, 2, 14} becomes
// {11, 14}. A CJK group uses its first code alone and ignores the rest. The list needs room for
// count entries.
int check_lang_and_mk_list(int32_t const* languages, int16_t count, int16_t group, int16_t* list,
                           int16_t* listCount) {
    if (count < 1 || count > kMaxLanguages) return MUKI_ERR_ARGUMENT;
    *listCount = 0;
    if (group == kLatinGroup) {
        for (int i = 0; i < count; ++i)
            if (IsTableCode(languages[i]) && !IsCjk(languages[i])) list[(*listCount)++] = static_cast<int16_t>(languages[i]);
        return *listCount == 0 ? MUKI_ERR_ARGUMENT : 0;
    }
    if (languages[0] != group) return MUKI_ERR_ARGUMENT;
    list[0] = group;
    *listCount = 1;
    return 0;
}

// Only list[0] decides the mode. At least one of the three low request bits must be set, and mode
// and name are written only on success.
int MUKIS_setting(int32_t* mode, char* name, int16_t const* list, int16_t listCount, int32_t* /*reserved*/,
                  int16_t const* requests) {
    if (listCount < 1) return MUKI_ERR_ARGUMENT;
    const int flags = *requests;
    const int code = list[0];
    if ((flags & 7) == 0 || code >= 18) return MUKI_ERR_ARGUMENT;
    int m = 0;
    if ((code >= 10 && code <= 15) || code == 17 || code == 16) {
        // 14 is the latin direction bit plus both request bits, and 12 is the request bits alone.
        // The lines below take away what was not asked for: code 11 with flags 1 gives 14 - 4 - 8
        // = 2, with flags 3 it gives 6. Code 16 with flags 1 ends at 0 and is refused.
        m = (code != 16 && (flags & 1) != 0) ? 14 : 12;
        if ((flags & 2) == 0) m -= kModeRequest1;
        if ((flags & 4) == 0) m -= kModeRequest2;
        if (m == 0) return MUKI_ERR_ARGUMENT;
    } else if (IsCjk(code)) {
        m = kModeDirectionCjk;
    } else {
        return MUKI_ERR_ARGUMENT;
    }
    *mode = m;
    // Eight bytes take in the terminating zero.
    std::memcpy(name, "English", 8);
    return 0;
}

int ConvRGB2GrayN(_HX5IMG const* in, _HX5IMG* out) {
    // Rows shorter than their pixels would be read past the caller's buffer.
    if (in->nWidth <= 0 || in->nHeight <= 0 || int64_t{in->nBytesPerLine} < 3 * int64_t{in->nWidth})
        return MUKI_ERR_IMAGE;
    // The gray rows are packed without padding, so the new line length is the width itself. The
    // caller frees this buffer.
    uint8_t* pixels = static_cast<uint8_t*>(Malloc(static_cast<size_t>(in->nWidth) * in->nHeight));
    if (pixels == nullptr) return MUKI_ERR_MEMORY;
    for (int y = 0; y < in->nHeight; ++y) {
        uint8_t const* src = in->pData + static_cast<int64_t>(y) * in->nBytesPerLine;
        uint8_t* dst = pixels + static_cast<int64_t>(y) * in->nWidth;
        // The weights add up to 256, so the shift by 8 brings the sum back to 0..255: three
        // channels of 255 give 255 again.
        for (int x = 0; x < in->nWidth; ++x, src += 3) dst[x] = static_cast<uint8_t>((77 * src[0] + 150 * src[1] + 29 * src[2]) >> 8);
    }
    *out = *in;
    out->pData = pixels;
    out->nBitsPerPixel = 8;
    out->nBytesPerLine = in->nWidth;
    out->nImageSize = in->nImageSize / 3;
    return 0;
}

int Hx5GetMojiMuki3(_HX5IMG const* image, int32_t* group, void* /*scratch1*/, void* /*scratch2*/) {
    if (image->nBitsPerPixel != 8 && image->nBitsPerPixel != 1) return MUKI_ERR_IMAGE;
    const int64_t rowBytes = image->nBitsPerPixel == 8 ? image->nWidth : (image->nWidth + 7) / 8;
    if (image->nWidth <= 0 || image->nHeight <= 0 || image->nBytesPerLine < rowBytes) return MUKI_ERR_IMAGE;
    // About one millimetre in pixels, 12 at 300 dpi. A resolution under 25 would give 0 and is
    // refused before the divisions below.
    const int px = image->nXResolution / 25;
    const int py = image->nYResolution / 25;
    if (px <= 0 || py <= 0) return MUKI_ERR_IMAGE;
    // At 300 dpi a width of 2480 pixels is 206 units and gets two tiles; 1800 pixels is 150 units
    // and gets one.
    const int nx = image->nWidth / px < kWideRegion ? 1 : 2;
    const int ny = image->nHeight / py < kWideRegion ? 1 : 2;
    // The division rounds down, so with two tiles an odd last column or row falls into neither.
    const int tw = image->nWidth / nx;
    const int th = image->nHeight / ny;

    _HX5IMG* tiles = static_cast<_HX5IMG*>(Calloc(kMaxTiles, sizeof(_HX5IMG)));
    if (tiles == nullptr) return MUKI_ERR_MEMORY;
    int kept = 0;
    for (int c = 0; c < nx; ++c) {
        for (int r = 0; r < ny; ++r) {
            // The slot moves on only when a tile is kept, so a blank tile's slot is used again by
            // the next one.
            _HX5IMG& tile = tiles[kept];
            const int rc = image->nBitsPerPixel == 8 ? MakeGrayTile(*image, c, r, tw, th, tile)
                                                     : MakeBitTile(*image, c, r, tw, th, tile);
            if (rc < 0) {
                FreeTiles(tiles);
                return rc;
            }
            if (rc == 1) continue;  // blank
            ++kept;
            if (*group != kLatinGroup) continue;
            tagKTJPAGE tileRegion{};
            tileRegion.right = tw - 1;
            tileRegion.bottom = th - 1;
            KTJBITMAP tileBits = AsKtj(tile, 1, image->nXResolution, image->nYResolution);
            tagKTJPAGE pageRegion{};
            pageRegion.left = c * tw;
            pageRegion.top = r * th;
            pageRegion.right = (c + 1) * tw - 1;
            pageRegion.bottom = (r + 1) * th - 1;
            KTJBITMAP pageBits =
                AsKtj(*image, static_cast<int>(image->nBitsPerPixel), image->nXResolution, image->nYResolution);
            const int answer = g_examineTile(&tileRegion, &tileBits, &pageRegion, &pageBits);
            // The first tile with a clear answer decides for the page, going down the left column
            // before the right one. Another answer, errors included, just moves on to the next
            // tile.
            if (answer >= 1 && answer <= 4) {
                FreeTiles(tiles);
                return answer;
            }
        }
    }
    FreeTiles(tiles);
    return 0;
}

// Returns 1 for blank, 0 otherwise. It samples a grid inside the margins and counts points that
// are darker than a near neighbour by more than contrastLimit. A region too small to leave
// anything inside its margins counts as not blank, so it is kept.
int _JugWhitePaper_ForMUKI(_HX5IMG const* image, int countFactor, int contrastLimit) {
    const int xres = image->nXResolution;
    const int p = xres / 25;
    if (p <= 0) return 0;
    // The caller's region, kept inside the image.
    const int left = std::max(image->nRoiLeft, 0), top = std::max(image->nRoiTop, 0);
    const int right = std::min(image->nRoiRight, image->nWidth - 1);
    const int bottom = std::min(image->nRoiBottom, image->nHeight - 1);
    const int mx = (right - left + 1) / p < kWideRegion ? 4 * p : 16 * p;
    const int my = (bottom - top + 1) / p < kWideRegion ? 4 * p : 16 * p;
    const int x0 = left + mx, x1 = right - mx, y0 = top + my, y1 = bottom - my;
    if (x0 >= x1 || y0 >= y1) return 0;
    const int step = xres / 50 + 1;
    const int d = xres < 300 ? 2 : (xres < 600 ? 4 : 6);
    // At 300 dpi with factor 24, p is 12 and step is 7, so 288 / 7 allows 41 such points as
    // specks; the 42nd makes the page not blank.
    int allowance = p * countFactor / step;
    const int64_t bpl = image->nBytesPerLine;
    for (int y = y0; y <= y1; y += step) {
        uint8_t const* row = image->pData + y * bpl;
        for (int x = x0; x <= x1; x += step) {
            const int c = row[x];
            // Neighbours off the image are not looked at.
            int contrast = 0;
            if (x - d >= 0) contrast = std::max(contrast, row[x - d] - c);
            if (x + d < image->nWidth) contrast = std::max(contrast, row[x + d] - c);
            if (y - d >= 0) contrast = std::max(contrast, row[x - d * bpl] - c);
            if (y + d < image->nHeight) contrast = std::max(contrast, row[x + d * bpl] - c);
            if (contrast > contrastLimit) {
                if (allowance == 0) return 0;
                --allowance;
            }
        }
    }
    return 1;
}

}  // namespace muki

using namespace muki;

extern "C" {

int32_t HX5CMUKI_recog(_HX5IMG* image, int32_t* direction, int32_t* languages, int16_t count, uint16_t* requests) {
    if (image == nullptr || direction == nullptr) return MUKI_ERR_ARGUMENT;
    try {
        // Taken inside the try block, since locking can throw as well and no exception may cross
        // the C interface.
        std::lock_guard<std::mutex> lock(g_recognizerMutex);
        return Recognise(image, direction, languages, count, requests);
    } catch (...) {
        return MUKI_ERR_MEMORY;
    }
}

int32_t HX5CMUKI_init(void) { return 0; }
int32_t HX5CMUKI_init_H(void) { return 0; }
int32_t HX5CMUKI_end(void) { return 0; }
int32_t HX5CMUKI_end_H(void) { return 0; }

int32_t Hx5JugWhitePaper_ForMUKI(_HX5IMG* image, int32_t* level, void* /*unused1*/, void* /*unused2*/) {
    if (image == nullptr || image->pData == nullptr || image->nBitsPerPixel != 8 || image->nXResolution < 25 ||
        image->nBytesPerLine < image->nWidth)
        return MUKI_ERR_IMAGE;
    static const int kCountFactor[5] = {20, 20, 24, 24, 30};
    static const int kContrastLimit[5] = {30, 35, 40, 45, 45};
    // Levels -2 to 2 index the two tables, so level 0 means factor 24 and limit 40. A level
    // outside that range gets the same pair.
    const int l = level != nullptr ? *level : 0;
    if (l >= -2 && l <= 2) return _JugWhitePaper_ForMUKI(image, kCountFactor[l + 2], kContrastLimit[l + 2]);
    return _JugWhitePaper_ForMUKI(image, 24, 40);
}

}  // extern "C"
