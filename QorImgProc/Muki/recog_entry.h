// The recognizer entry: language and request checks, colour to gray, the
// page's tiles and their blank check, and the engine's answer per tile.
#pragma once

#include <cstdint>

#include "muki_records.h"
#include "records/kezt_records.h"

namespace muki {

// Language group of the latin-script codes 10..17.
constexpr int16_t kLatinGroup = 10;

// Recognition mode bits.
enum : int32_t {
    kModeDirectionCjk = 1,
    kModeDirectionLatin = 2,
    kModeRequest1 = 4,
    kModeRequest2 = 8,
};

int get_lang_info_2(LANG_BOX* table);
int check_lang(int32_t const* languages, int16_t count, int16_t* group);
int check_lang_and_mk_list(int32_t const* languages, int16_t count, int16_t group, int16_t* list,
                           int16_t* listCount);
int MUKIS_setting(int32_t* mode, char* name, int16_t const* list, int16_t listCount, int32_t* reserved,
                  int16_t const* requests);

int ConvRGB2GrayN(_HX5IMG const* in, _HX5IMG* out);
int Hx5GetMojiMuki3(_HX5IMG const* image, int32_t* group, void* scratch1, void* scratch2);
int _JugWhitePaper_ForMUKI(_HX5IMG const* image, int countFactor, int contrastLimit);

// The character-direction engine's signature; the tiles reach it through
// g_examineTile so that tests can watch them.
using TileExaminer = int (*)(tagKTJPAGE* tileRegion, KTJBITMAP* tile, tagKTJPAGE* pageRegion, KTJBITMAP* page);
extern TileExaminer g_examineTile;

// The language count of the latest call, kept process-wide.
extern int16_t g_languageCount;

}  // namespace muki
