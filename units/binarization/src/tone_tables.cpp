/*
 * Fills 256-entry tables that map an input level to an output level, from a power curve, straight
 * lines or Bezier pieces. The curved brightness and contrast tables describe their shape as one or
 * two Piece values, which WritePiece has BezierFunction evaluate and then stores over the entries
 * they span. The other tables are computed entry by entry. The caller owns the table, and no state
 * is kept between calls.
 */
#include "tone_tables.h"

#include "curve_fitting.h"
#include "work_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace binarization {
namespace {

// Truncates towards zero before clamping: 127.9 gives 127 and -3.2 gives 0.
unsigned char Byte(double v) { return static_cast<unsigned char>(std::clamp(static_cast<int>(v), 0, 255)); }

// One Bezier piece through (x0, y0), two equal inner points and (x3, y3),
// written to the table entries x0 ... x3.
struct Piece {
    int x[4];
    double y[4];
};

void WritePiece(const Piece& p, int* xs, int* ys, unsigned char* table) {
    BezierFunction(p.x, p.y, xs, ys);
    // ys is indexed from the start of the piece, not by level, so both buffers need room for every
    // level from x[0] to x[3].
    for (int v = p.x[0]; v <= p.x[3]; ++v) table[v] = static_cast<unsigned char>(ys[v - p.x[0]]);
}

}  // namespace

void CreateGammaTableF(int gamma, unsigned char* table) {
    const double e = 1.0 / (std::abs(gamma) * 0.02 + 1.0);
    for (int i = 0; i < 256; ++i) {
        const double v = std::pow(i / 255.0, e) * 255.0 + 0.5;
        const unsigned char level = v > 255 ? 255 : v < 0 ? 0 : static_cast<unsigned char>(v);
        // With gamma 50 the exponent is 0.5 and level 64 becomes 128; with -50 the same value is
        // stored as 127 at entry 191.
        if (gamma >= 0) table[i] = level;
        else table[255 - i] = static_cast<unsigned char>(255 - level);
    }
}

void CreateBrightTableF(int b, unsigned char* table) {
    Piece p{};
    if (b >= 0) {
        // For b = 51 this is 0.8 * 20 + 51 = 67. For b = 0 it is 20, which puts the points on the
        // diagonal.
        const int y1 = static_cast<int>((255 - b) / 255.0 * 20 + b);
        p = Piece{{0, 20, 20, 255}, {0.0, double(y1), double(y1), 255.0}};
    } else {
        const int y1 = static_cast<int>((b + 255) / 255.0 * 230);
        p = Piece{{0, 230, 230, 255}, {0.0, double(y1), double(y1), 255.0}};
    }
    int xs[256], ys[256];
    WritePiece(p, xs, ys, table);
}

int CreateContrastLinearTableF(int c, unsigned char pivot, unsigned char* table) {
    const double p = pivot;
    for (int i = 0; i < 256; ++i) {
        double v;
        if (pivot < 127) {
            // With pivot 100 and c = 55 the slope is 155 / 100, so level 200 reaches 255; with c =
            // -55 it is 100 / 155 and level 255 ends at 200.
            const double slope = c >= 0 ? (255 - p) / (255 - c - p) : (255 + c - p) / (255 - p);
            v = slope * (i - p) + p;
        } else if (c >= 0) {
            v = p / (p - c) * (i - c);
        } else {
            v = (c + p) / p * i - c;
        }
        table[i] = Byte(v);
    }
    return 0;
}

void CreateBrightTableLineF(int b, unsigned char* table) {
    for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(std::clamp(i + b, 0, 255));
}

int CreateContrastTableF(int c, unsigned char pivot, unsigned char* table) {
    WorkBuffer<int> lowX = AllocateZeroed<int>(256), lowY = AllocateZeroed<int>(256);
    WorkBuffer<int> highX = AllocateZeroed<int>(256), highY = AllocateZeroed<int>(256);
    // Tested before the table is touched, so -1 leaves it as it was.
    if (!lowX || !lowY || !highX || !highY) return -1;
    const int p = pivot;
    const int a = std::abs(c);
    Piece lower{}, upper{};
    int split;
    if (p <= 127) {
        // Keeps the split at 20 or more, so the lower piece has room for its inner points at low
        // pivots.
        split = p < 20 ? 20 : p;
        double r;
        if (p < 20) r = (c >= 0 ? 255 - c - 20 : c + 255 - 20) / 235.0;
        else if (p == 127) r = double(p - a) / p;
        else r = (c >= 0 ? 255.0 - c - p : c + 255.0 - p) / (255.0 - p);
        // Evaluates the line of slope r through (split, split) at 5. With p = 100 and c = 55, r is
        // 100 / 155 and inner is 38. A positive c uses that as the input level giving 5, a
        // negative one as the level for input 5.
        const int inner = p < 20 ? static_cast<int>(r * -15 + 20) : static_cast<int>(r * (5 - p) + p);
        lower = c >= 1 ? Piece{{0, inner, inner, split - 1}, {0.0, 5.0, 5.0, double(split - 1)}}
                       : Piece{{0, 5, 5, split - 1}, {0.0, double(inner), double(inner), double(split - 1)}};
        upper = c >= 1 ? Piece{{split, 255 - c, 255 - c, 255}, {double(split), 250.0, 250.0, 255.0}}
                       : Piece{{split, 250, 250, 255}, {double(split), double(c + 255), double(c + 255), 255.0}};
    } else {
        split = p > 240 ? 240 : p;
        const double r = double(split - a) / split;
        lower = c >= 1 ? Piece{{0, c, c, split - 1}, {0.0, 5.0, 5.0, double(split - 1)}}
                       : Piece{{0, 5, 5, split - 1}, {0.0, double(-c), double(-c), double(split - 1)}};
        // With split 200 and c = 50, r is 0.75 and the inner point lies at input 237, level 250.
        // For c = -50 the two coordinates change places.
        upper = c >= 1 ? Piece{{split, static_cast<int>(c + r * 250), static_cast<int>(c + r * 250), 255},
                               {double(split), 250.0, 250.0, 255.0}}
                       : Piece{{split, 250, 250, 255},
                               {double(split), double(static_cast<int>(r * 250 - c)),
                                double(static_cast<int>(r * 250 - c)), 255.0}};
    }
    // The pieces cover 0 to split - 1 and split to 255, so together they fill each entry once.
    WritePiece(lower, lowX.get(), lowY.get(), table);
    WritePiece(upper, highX.get(), highY.get(), table);
    return 0;
}

}  // namespace binarization
