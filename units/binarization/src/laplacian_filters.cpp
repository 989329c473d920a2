/*
 * Evaluates a 5 x 5 integer kernel and keeps only the sign of each sum, either as one byte a pixel
 * or as 2-bit codes packed into 32-bit words. Both public functions go through Response, which has
 * no bounds check, so their loops keep it two pixels from the edge. Both clear their output first,
 * which is what leaves the skipped rows at 0.
 */
#include "laplacian_filters.h"

#include <cstring>

namespace binarization {
namespace {

// The weights add up to -4, so a flat area of value v responds with -4 v: it counts as negative
// unless v is 0.
const int kLaplacian[25] = {46, 32, 19,  32, 46, 32, -28, -70, -28, 32, 19, -70, -128,
                            -70, 19, 32, -28, -70, -28, 32, 46, 32, 19, 32, 46};

int Response(const unsigned char* src, int width, int y, int x, const int* kernel) {
    int sum = 0;
    for (int j = -2; j <= 2; ++j) {
        const unsigned char* row = src + static_cast<std::size_t>(y + j) * width + x;
        for (int i = -2; i <= 2; ++i) sum += kernel[(j + 2) * 5 + i + 2] * row[i];
    }
    return sum;
}

}  // namespace

int filter_imLaplacian(const unsigned char* src, unsigned char* dst, int height, int width) {
    if (height <= 0 || width <= 0) return 0;
    std::memset(dst, 0, static_cast<std::size_t>(height) * width);
    for (int y = 2; y < height - 2; ++y) {
        for (int x = 2; x < width - 2; ++x) {
            const int r = Response(src, width, y, x, kLaplacian);
            dst[static_cast<std::size_t>(y) * width + x] = r > 0 ? 1 : r < 0 ? 255 : 0;
        }
    }
    return 0;
}

int FilterGaussLaplacianbitspc(const unsigned char* src, const int* kernel25, uint32_t* out, int height, int width,
                               int n, const unsigned char* columnMask) {
    if (n < 1 || n > 16 || width < 3 || height <= 0) return -1;
    // Rounds up: width 9 and n = 4 give 7 codes and (7 + 3) / 4 = 2 words.
    const int wordsPerRow = (width - 2 + n - 1) / n;
    std::memset(out, 0, static_cast<std::size_t>(height) * wordsPerRow * sizeof(uint32_t));
    for (int y = 2; y < height - 2; ++y) {
        uint32_t* row = out + static_cast<std::size_t>(y) * wordsPerRow;
        int stored = 0, filled = 0;
        uint32_t word = 0;
        for (int x = 2; x < width; ++x) {
            uint32_t code = 0;
            // The two last columns still push a 0 code, so a row has width - 2 codes without the
            // kernel reaching past its end.
            if (x < width - 2) {
                const int r = Response(src, width, y, x, kernel25);
                code = r > 0 ? 1u : r < 0 ? 2u : 0u;
            }
            word = (word << 2) | code;
            ++filled;
            // The mask, not n, decides where a word ends; the test on stored keeps a mask with
            // many marks from writing into the next row.
            if (columnMask[x] == 15 && stored < wordsPerRow) {
                row[stored++] = word;
                word = 0;
                filled = 0;
            }
        }
        // With width 9 and n = 4, 7 mod 4 = 3 codes are left and move up by 8 - 6 = 2 bits. For n
        // = 16 the shift can be 32, which C++ does not define for a 32-bit word, hence the test
        // below.
        const int shift = 2 * n - 2 * ((width - 2) % n);
        if (filled > 0 && stored < wordsPerRow) row[stored] = shift < 32 ? word << shift : 0u;
    }
    return 0;
}

}  // namespace binarization
