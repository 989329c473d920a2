// The front and back of a duplex sheet cropped together: each side's lines
// checked against the other's mirrored lines, holes confirmed across the
// sheet, and every requested side deskewed and cut into its own output.
#pragma once

#include "records/kezt_records.h"
#include "side_lines.h"

namespace keztcrp {

int DupCropAll(const KEZT_S_IMAGEINFO_EX* in, _KEZT_CRP_S_DUPCRPALL* param, KEZT_S_IMAGEINFO_EX* out, void* reserved,
               void* user, int* tabCount);
int DupCropAll2(const KEZT_S_IMAGEINFO_EX* in, _KEZT_CRP_S_DUPCRPALL2* param, KEZT_S_IMAGEINFO_EX* out,
                void* reserved, void* user, int* tabCount, int* holeStatus);

// Longer than 14 inches (17 on A3 devices) plus 3 % between opposite sides.
bool IsLongPage(const _STRTLINE* lines, int resolution, bool bA3);
// The name holds one of the A3 models' keys (lower case, anywhere).
bool IsA3Scanner(const char* name);
// The background-subtracted analysis image of `src` into `dst`, whose new
// pixels the caller frees: 0, -1 out of memory, -5 otherwise.
int ModifyImageForAnalysisKezt(const _HX5IMG* src, _HX5IMG* dst);

}  // namespace keztcrp
