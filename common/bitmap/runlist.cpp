// Run lists and groove masking of 1-bit rows.
#include "bitmap/runlist.h"

namespace abmp {

void bit2run(unsigned char const* row, int x0, int x1, short* runs)
{
    int n = 0;
    runs[n++] = static_cast<short>(x0);
    bool black = false;
    int x = x0;
    while (x <= x1) {
        // A byte that holds only pixels of the current colour is passed whole.
        if (x % 8 == 0 && x + 7 <= x1 && row[x / 8] == (black ? 0xFF : 0x00)) {
            x += 8;
            continue;
        }
        const bool now = (row[x / 8] & CABitmap::m_on_mask[x % 8]) != 0;
        if (now != black) {
            runs[n++] = static_cast<short>(x);
            black = now;
        }
        ++x;
    }
    runs[n++] = static_cast<short>(x1 + 1);
    runs[n++] = -1;
    runs[n] = -1;
}

void run2bit(unsigned char* row, short const* runs)
{
    for (int i = 1; runs[i + 1] >= 0; i += 2) {
        const int start = runs[i];
        const int end = runs[i + 1];
        for (int x = start; x < end; ++x)
            row[x / 8] |= CABitmap::m_on_mask[x % 8];
    }
}

void mizo_horu(CABitmap const& bmp, int x0, int y0, int x1, int y1, unsigned char* save)
{
    const int n = y1 - y0 + 1;
    const uint8_t left = static_cast<uint8_t>(0xFF >> (x0 % 8));
    const uint8_t right = static_cast<uint8_t>(0xFF << (7 - x1 % 8));
    for (int i = 0; i < n; ++i) {
        uint8_t* p = bmp.row(y0 + i);
        // Save both before masking: x0 and x1 may share a byte.
        save[i] = p[x0 / 8];
        save[n + i] = p[x1 / 8];
        p[x0 / 8] &= left;
        p[x1 / 8] &= right;
    }
}

void mizo_umeru(CABitmap const& bmp, int x0, int y0, int x1, int y1, unsigned char* save)
{
    const int n = y1 - y0 + 1;
    for (int i = 0; i < n; ++i) {
        uint8_t* p = bmp.row(y0 + i);
        p[x1 / 8] = save[n + i];
        p[x0 / 8] = save[i];
    }
}

}  // namespace abmp
