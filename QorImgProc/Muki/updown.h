// Up/down judgement of horizontal text lines: each line votes, by the spread
// of its letters' upper and lower outlines (mixed heights) or by matching its
// letters' 5 x 5 density patterns, straight and turned half a turn, against
// the character dictionary (letters of full height).
#pragma once

#include <cstdint>

#include "records/kezt_records.h"

namespace muki {

constexpr int kJugColumns = 2000;
constexpr int kJugBands = 200;
constexpr int kMeshCells = 25;

// A line rectangle as the judgement reads it: x1, y1, x2, y2 and four words
// that are not read.
struct JugRect {
    int32_t x1, y1, x2, y2;
    int32_t unused[4];
};

struct MESH_WORK {
    int32_t count[kMeshCells];
};

struct JugState {
    uint8_t const* pixels = nullptr;
    int bytesPerLine = 0;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // the current line's box of effective pixels
    int width = 0;
    int height = 0;
    uint16_t* projection = nullptr;
    uint16_t* runLength = nullptr;
    uint16_t* topProfile = nullptr;
    uint16_t* bottomProfile = nullptr;
    uint16_t* segmentEnd = nullptr;
    uint16_t* segmentTop = nullptr;
    uint16_t* segmentBottom = nullptr;
    int32_t* rowBandEnd = nullptr;
    int32_t* columnBandEnd = nullptr;
    int32_t* rowBand = nullptr;
    int32_t* columnBand = nullptr;
    int segments = 0;
    int topCount = 0, topSum = 0, bottomCount = 0, bottomSum = 0;
    int topMean = 0, bottomMean = 0, topSpread = 0, bottomSpread = 0;
    MESH_WORK mesh{};
    uint8_t pattern[kMeshCells] = {};
    uint8_t turned[kMeshCells] = {};
    int32_t patternLength = 0;
    int rejected = 0;
    int upright = 0;
    int upsideDown = 0;
};

enum : int { kLineRejected = 0, kLineUpright = 1, kLineUpsideDown = 2 };

// 1 upright, 2 upside down, 0 undetermined (also when memory runs out).
int tstchdir_e2(uint8_t const* pixels, int bytesPerLine, int count, JugRect const* lines, _HX5IMG const* page);

int jug_direct_start(JugState* s);
void jug_direct_end(JugState* s);
// Judges one line; returns its vote (0 rejected, 1, 2) and counts it.
int jug_direct_bunseki2(uint8_t const* pixels, int bytesPerLine, int xResolution, JugRect const& line, JugState* s);
int jug_direct_jug(JugState const* s);

// Box of the effective black pixels (black with a black 4-neighbour inside
// the rectangle): 0, or -1 when the rectangle is empty or holds none.
int yuko_ara(uint8_t const* pixels, int bytesPerLine, JugRect const& rect, int* left, int* top, int* right,
             int* bottom);
bool ok_kuro(uint8_t const* pixels, int bytesPerLine, JugRect const& rect, int x, int y);

void make_hist(JugState* s);
void saikin_keiretu2(JugState* s, int scale);
int saikin_bunseki2(JugState* s, int xResolution);
int saikin_bunseki_1(JugState const* s);
int saikin_bunseki_22(JugState* s, int xResolution);
// Counts the effective black pixels of the 25 cells of the box x1..x2 x y1..y2.
void make_hist_1(JugState* s, int x1, int y1, int x2, int y2);
void crt_rank(int32_t const* bandEnd, int bands, int32_t* rank, int length);
void make_pat_mesh(JugState* s, int width, int height);
int jug_one_yama(JugState const* s);
int clu_dis_ruijido_rec(uint8_t const* a, int32_t lengthA, uint8_t const* b, int32_t lengthB);

// Line votes to the answer: 0, 1 or 2.
int UpDownFromVotes(int upright, int upsideDown);
// Spreads of the tops and bottoms of one line's letters to its vote.
int OutlineVote(int topSpread, int bottomSpread);
// Letter votes of one line to its vote.
int LetterVote(int upright, int upsideDown);

}  // namespace muki
