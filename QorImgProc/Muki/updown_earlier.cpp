/*
 * Runs the line-by-line up/down vote with the resolution fixed at 300 dpi, by handing each call to
 * its counterpart in the current judgement with that constant filled in.
 */
#include "updown_earlier.h"

namespace muki {
namespace {

int32_t SquaredLength(uint8_t const* pattern) {
    // Stays within 32 bits: at most 25 * 255 * 255 = 1625625.
    int32_t sum = 0;
    for (int i = 0; i < kMeshCells; ++i) sum += pattern[i] * pattern[i];
    return sum;
}

}  // namespace

int clu_dis_ruijido(uint8_t const* a, uint8_t const* b) {
    return clu_dis_ruijido_rec(a, SquaredLength(a), b, SquaredLength(b));
}

void saikin_keiretu(JugState* s) { saikin_keiretu2(s, 1); }

int saikin_bunseki_2(JugState* s) { return saikin_bunseki_22(s, kEarlierJudgementDpi); }

int saikin_bunseki(JugState* s) { return saikin_bunseki2(s, kEarlierJudgementDpi); }

int jug_direct_bunseki(uint8_t const* pixels, int bytesPerLine, JugRect const& line, JugState* s) {
    return jug_direct_bunseki2(pixels, bytesPerLine, kEarlierJudgementDpi, line, s);
}

int tstchdir_e(uint8_t const* pixels, int bytesPerLine, int count, JugRect const* lines) {
    // One state serves all lines, since the votes counted in it line by line are what
    // jug_direct_jug reads after the loop.
    JugState s;
    if (jug_direct_start(&s) != 0) {
        jug_direct_end(&s);
        return 0;
    }
    for (int i = 0; i < count; ++i) jug_direct_bunseki(pixels, bytesPerLine, lines[i], &s);
    const int answer = jug_direct_jug(&s);
    jug_direct_end(&s);
    return answer;
}

}  // namespace muki
