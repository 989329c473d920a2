// Rotate-and-crop of the built-in Hx5 cropper: cuts the document out of a
// page image given its corners (line frame) and skew.
#pragma once

#include "records/hx5_records.h"
#include "records/kezt_records.h"

namespace hx5crppr {

// Crop kinds in the low bits of nCropMode; any other kind crops like EXPAND.
enum {
  HX5CRPPR_MOD_NORMAL = 0,      // inner rectangle, rotated by the skew
  HX5CRPPR_MOD_EXPAND = 1,      // outer rectangle, rotated by the skew
  HX5CRPPR_MOD_NO_DESKEW = 2,   // outer rectangle, never rotated
  HX5CRPPR_MOD_OVERWRITE = 3,   // in place inside the source, never rotated
};

// Fills `out` with the upright document: 0, -2 (memory), -4 (smaller than
// 10 mm either way; the geometry is already written), -5 (rotation failed).
// The request is edited: the flags cleared, corners in rows and sorted (and,
// without a skew, clamped and replaced by the chosen rectangle). Bit 0x10
// asks for the geometry only; bit 0x20 says `out` carries the caller's
// buffer. With a skew, kind 2 honours 0x10 (nothing allocated) and 0x20 (the
// caller's buffer), and kind 3 honours 0x10 (no row moved), so the two-call
// crop of the classic cropper neither leaks nor moves rows twice.
int CropImg(_HX5IMG* source, _HX5CRPINFO* request, _HX5IMG* out);

}  // namespace hx5crppr
