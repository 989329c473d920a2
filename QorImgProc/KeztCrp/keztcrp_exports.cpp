// The exported entries: C names over the croppers, with nothing thrown across.
#include "keztcrp_exports.h"

#include <new>

#include "alt_cropper_binding.h"
#include "classic_crop.h"
#include "crop_state.h"
#include "dev_param_table.h"
#include "duplex_crop.h"
#include "punch_hole_removal.h"
#include "quality_check.h"
#include "specified_area_crop.h"
#include "white_background_crop.h"

namespace {

// Runs the callable at once and hands its result through unchanged, so the lambdas below can
// capture their arguments by reference. The bad_alloc handler has to precede the catch-all, which
// the language requires to be last; without it a failed allocation would be reported as the
// unexpected error.
template <typename Call>
int Guarded(Call call) {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return KEZT_C_ERR_OUTOFMEMORY;
  } catch (...) {
    return KEZT_C_ERR_UNEXPECTED_ERROR;
  }
}

}  // namespace

int KeztCrp_CropAll(const KEZT_S_IMAGEINFO_EX* in, KEZT_CRP_S_CRPALL* param, KEZT_S_IMAGEINFO_EX* out,
                    KEZT_CRP_S_DUAL_LAYOUT* layout, void* user, int* tabResult) {
  return Guarded([&] { return keztcrp::CropAll(in, param, out, layout, user, tabResult); });
}

int KeztCrp_CropAll2(const KEZT_S_IMAGEINFO_EX* in, KEZT_CRP_S_CRPALL2* param, KEZT_S_IMAGEINFO_EX* out,
                     KEZT_CRP_S_DUAL_LAYOUT* layout, void* user, int* tabResult) {
  return Guarded([&] { return keztcrp::CropAll2(in, param, out, layout, user, tabResult); });
}

int KeztCrp_DupCropAll(const KEZT_S_IMAGEINFO_EX* in, _KEZT_CRP_S_DUPCRPALL* param, KEZT_S_IMAGEINFO_EX* out,
                       KEZT_CRP_S_DUAL_LAYOUT* layout, void* user, int* tabCount) {
  return Guarded([&] { return keztcrp::DupCropAll(in, param, out, layout, user, tabCount); });
}

int KeztCrp_DupCropAll2(const KEZT_S_IMAGEINFO_EX* in, _KEZT_CRP_S_DUPCRPALL2* param, KEZT_S_IMAGEINFO_EX* out,
                        KEZT_CRP_S_DUAL_LAYOUT* layout, void* user, int* tabCount, int* holeStatus) {
  return Guarded([&] { return keztcrp::DupCropAll2(in, param, out, layout, user, tabCount, holeStatus); });
}

// The three unnamed pointers, the header's user among them, are accepted but not passed on. Only
// the image, the parameters and status reach the remover.
int KeztCrp_PunchHoleRemove(const KEZT_S_IMAGEINFO_EX* in, KEZT_CRP_S_PHRMV* param, void*, void*, void*,
                            int* status) {
  return Guarded([&] { return keztcrp::PunchHoleRemove(in, param, status); });
}

// Unlike the single-page entry this one has no status argument, so the return code is its only
// report. The three unnamed pointers are ignored here too.
int KeztCrp_DupPunchHoleRemove(const KEZT_S_IMAGEINFO_EX* in, _KEZT_CRP_S_DUPPHRMV* param, void*, void*, void*) {
  return Guarded([&] { return keztcrp::DupPunchHoleRemove(in, param); });
}

int KeztCrp_SpecifiedAreaCrop(const KEZT_S_IMAGEINFO_EX* in, KEZT_CRP_S_SPECIFIEDAREA_CRP* param,
                              KEZT_S_IMAGEINFO_EX* out, void*, void* user) {
  return Guarded([&] { return keztcrp::SpecifiedAreaCrop(in, param, out, user); });
}

int KeztCrp_AZQK(const KEZT_S_IMAGEINFO_EX* in, const KEZT_CRP_S_AZQK* param) {
  return Guarded([&] { return keztcrp::AZQK(in, param); });
}

int KeztCrpWB_CropAll(const KEZT_S_IMAGEINFO_EX* in, KEZT_CRPWB_S_CRPALL* param, KEZT_S_IMAGEINFO_EX* out,
                      KEZT_CRP_S_DUAL_LAYOUT* layout, void* user, void*, int adjust) {
  return Guarded([&] { return keztcrp::WBCropAll(in, param, out, layout, user, adjust); });
}

// The fourth argument, which carries the layout in KeztCrpWB_CropAll, is ignored here, so no
// layout comes back through it.
int KeztCrpWB_CropAll2(const KEZT_S_IMAGEINFO_EX* in, const KEZT_CRPWB_S_CRPALL* param, KEZT_S_IMAGEINFO_EX* out,
                       void*, void* user, int edgeOffset, int adjust) {
  return Guarded([&] { return keztcrp::WBCropAll2(in, param, out, user, edgeOffset, adjust); });
}

int KeztCrpWB_SpecifiedAreaCrop(const KEZT_S_IMAGEINFO_EX* in, const KEZT_CRPWB_S_SPECIFIEDAREA_CRP* param,
                                KEZT_S_IMAGEINFO_EX* out, KEZT_CRP_S_DUAL_LAYOUT* layout, void* user) {
  return Guarded([&] { return keztcrp::WBSpecifiedAreaCrop(in, param, out, layout, user); });
}

int KeztCrpWB_OffsetCrop(const KEZT_S_IMAGEINFO_EX* in, const KEZT_CRPWB_S_CRPALL* param, KEZT_S_IMAGEINFO_EX* out,
                         void*, void* user, int offset) {
  return Guarded([&] { return keztcrp::WBOffsetCrop(in, param, out, user, offset); });
}

int I3ipCommonGetDevParam(const char* name, int index, int* value) {
  return keztcrp::I3ipCommonGetDevParam(name, index, value);
}

// The lookup writes into locals, so a caller may pass null for either result it does not want. A
// wanted result reads 0 or false if the lookup leaves it untouched.
void GetScannerSeries(const char* name, int* series, bool* alternate) {
  int s = 0;
  bool a = false;
  keztcrp::GetScannerSeries(name, &s, &a);
  if (series != nullptr) *series = s;
  if (alternate != nullptr) *alternate = a;
}

// With any of the three records null the call returns without writing to info. Nothing tells the
// caller so, hence info should hold sensible values beforehand.
void SetGDPInfo(_HX5GDPINFO* info, const char* name, int series, int adjust, const KEZT_S_IMAGEINFO_EX* image,
                const KEZT_CRPWB_S_CRPALL* param) {
  if (info == nullptr || image == nullptr || param == nullptr) return;
  keztcrp::SetGDPInfo(info, name, series, adjust, image, param);
}

void Hx5FuncSetCallback() {}

// A null argument answers false, which a caller cannot tell from a crop that was examined and
// found good.
bool IsPoorCrop(_HX5IMG* image, _STRTLINE* lines) {
  if (image == nullptr || lines == nullptr) return false;
  return keztcrp::IsPoorCrop(image, lines);
}

// A bool has no room for an error code, so this has its own handler instead of Guarded: a null
// argument or any exception reads as not folded. The list is passed by reference, not copied.
bool IsFoldedDoc(const _STRTLINE* lines, const std::list<tagPOINT>* points, int xResolution) {
  if (lines == nullptr || points == nullptr) return false;
  try {
    return keztcrp::IsFoldedDoc(lines, *points, xResolution);
  } catch (...) {
    return false;
  }
}

// Copies the whole shared record by value, so later calls that change gstPrfmData do not alter
// what the caller holds. A null pointer is ignored.
void KeztCrp_GetPrfmData(_PRFMDATA* data) {
  if (data != nullptr) *data = keztcrp::gstPrfmData;
}
