// The filter entry: a tone pass, white-level following and/or emphasis on
// the luminance of a gray or colour page, and a second tone pass.
#pragma once

#include "records/kezt_filter_records.h"

namespace keztfilter {

// out null, or with null pixels: in place. Otherwise in is copied into out
// (which holds at least in's image size) and the work happens there.
int ImageFilter(KEZT_S_IMAGEINFO* in, KEZT_S_IMAGEFILTER* filter, KEZT_S_IMAGEINFO* out);
// The same with the emphasis tables of the given scanner type instead of the
// one the record's model name gives (the legacy-binarization unit's filter
// chooses the type by CConv::GetScannerType).
int ImageFilter(KEZT_S_IMAGEINFO* in, KEZT_S_IMAGEFILTER* filter, KEZT_S_IMAGEINFO* out, int scannerType);

// The area-dependent binarization: text areas by a fixed threshold, photo
// areas by dither or error diffusion. image (8-bit gray) is toned and
// emphasised in place; out's pixels, supplied by the caller, receive the
// 1-bit page.
int SelectEmphasize(KEZT_S_IMAGEINFO* image, KEZT_S_SELECTEMPHA* select, KEZT_S_IMAGEINFO* out);

}  // namespace keztfilter
