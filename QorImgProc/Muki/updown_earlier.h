// The earlier form of the up/down judgement. It takes no page record: it
// judges every line as the current judgement does from 240 dpi on (lines
// and letters higher than 12 pixels, outlines unscaled), by the same outline
// and pattern paths and the same vote.
#pragma once

#include <cstdint>

#include "updown.h"

namespace muki {

// The resolution class the earlier judgement assumes.
constexpr int kEarlierJudgementDpi = 300;

// 1 upright, 2 upside down, 0 undetermined (also when memory runs out).
int tstchdir_e(uint8_t const* pixels, int bytesPerLine, int count, JugRect const* lines);

// One line: its vote (0 rejected, 1, 2), counted in the state.
int jug_direct_bunseki(uint8_t const* pixels, int bytesPerLine, JugRect const& line, JugState* s);
// Letter segments with unscaled tops and bottoms.
void saikin_keiretu(JugState* s);
// The outline path, or the pattern path when the letters are of full height.
int saikin_bunseki(JugState* s);
int saikin_bunseki_2(JugState* s);

// Similarity of two 5 x 5 patterns, their squared lengths taken from the
// patterns: trunc(d / a * d / b * 10000), 0 when either is all zero.
int clu_dis_ruijido(uint8_t const* a, uint8_t const* b);

}  // namespace muki
