// The classic and white-background croppers' exported entries (plain C
// names). Each catches everything at the boundary: std::bad_alloc gives
// KEZT_C_ERR_OUTOFMEMORY, anything else KEZT_C_ERR_UNEXPECTED_ERROR.
#pragma once

#include <stdint.h>

#include <list>

#include "records/hx5_records.h"
#include "records/kezt_records.h"

#define KEZTCRP_EXPORT extern "C" __attribute__((visibility("default")))

KEZTCRP_EXPORT int KeztCrp_CropAll(const KEZT_S_IMAGEINFO_EX* in, KEZT_CRP_S_CRPALL* param,
                                   KEZT_S_IMAGEINFO_EX* out, KEZT_CRP_S_DUAL_LAYOUT* layout, void* user,
                                   int* tabResult);
KEZTCRP_EXPORT int KeztCrp_CropAll2(const KEZT_S_IMAGEINFO_EX* in, KEZT_CRP_S_CRPALL2* param,
                                    KEZT_S_IMAGEINFO_EX* out, KEZT_CRP_S_DUAL_LAYOUT* layout, void* user,
                                    int* tabResult);
KEZTCRP_EXPORT int KeztCrp_DupCropAll(const KEZT_S_IMAGEINFO_EX* in, _KEZT_CRP_S_DUPCRPALL* param,
                                      KEZT_S_IMAGEINFO_EX* out, KEZT_CRP_S_DUAL_LAYOUT* layout, void* user,
                                      int* tabCount);
KEZTCRP_EXPORT int KeztCrp_DupCropAll2(const KEZT_S_IMAGEINFO_EX* in, _KEZT_CRP_S_DUPCRPALL2* param,
                                       KEZT_S_IMAGEINFO_EX* out, KEZT_CRP_S_DUAL_LAYOUT* layout, void* user,
                                       int* tabCount, int* holeStatus);
KEZTCRP_EXPORT int KeztCrp_PunchHoleRemove(const KEZT_S_IMAGEINFO_EX* in, KEZT_CRP_S_PHRMV* param, void* unused1,
                                           void* unused2, void* user, int* status);
KEZTCRP_EXPORT int KeztCrp_DupPunchHoleRemove(const KEZT_S_IMAGEINFO_EX* in, _KEZT_CRP_S_DUPPHRMV* param,
                                              void* unused1, void* unused2, void* user);
KEZTCRP_EXPORT int KeztCrp_SpecifiedAreaCrop(const KEZT_S_IMAGEINFO_EX* in, KEZT_CRP_S_SPECIFIEDAREA_CRP* param,
                                             KEZT_S_IMAGEINFO_EX* out, void* unused, void* user);
KEZTCRP_EXPORT int KeztCrp_AZQK(const KEZT_S_IMAGEINFO_EX* in, const KEZT_CRP_S_AZQK* param);
KEZTCRP_EXPORT int KeztCrpWB_CropAll(const KEZT_S_IMAGEINFO_EX* in, KEZT_CRPWB_S_CRPALL* param,
                                     KEZT_S_IMAGEINFO_EX* out, KEZT_CRP_S_DUAL_LAYOUT* layout, void* user,
                                     void* unused, int adjust);
KEZTCRP_EXPORT int KeztCrpWB_CropAll2(const KEZT_S_IMAGEINFO_EX* in, const KEZT_CRPWB_S_CRPALL* param,
                                      KEZT_S_IMAGEINFO_EX* out, void* unused, void* user, int edgeOffset,
                                      int adjust);
KEZTCRP_EXPORT int KeztCrpWB_SpecifiedAreaCrop(const KEZT_S_IMAGEINFO_EX* in,
                                               const KEZT_CRPWB_S_SPECIFIEDAREA_CRP* param,
                                               KEZT_S_IMAGEINFO_EX* out, KEZT_CRP_S_DUAL_LAYOUT* layout,
                                               void* user);
KEZTCRP_EXPORT int KeztCrpWB_OffsetCrop(const KEZT_S_IMAGEINFO_EX* in, const KEZT_CRPWB_S_CRPALL* param,
                                        KEZT_S_IMAGEINFO_EX* out, void* unused, void* user, int offset);
KEZTCRP_EXPORT void KeztCrp_GetPrfmData(_PRFMDATA* data);

// Per-model constants of the white-background croppers.
KEZTCRP_EXPORT int I3ipCommonGetDevParam(const char* name, int index, int* value);
KEZTCRP_EXPORT void GetScannerSeries(const char* name, int* series, bool* alternate);
KEZTCRP_EXPORT void SetGDPInfo(_HX5GDPINFO* info, const char* name, int series, int adjust,
                               const KEZT_S_IMAGEINFO_EX* image, const KEZT_CRPWB_S_CRPALL* param);
// True when a side of the document is tilted 1.5 degrees or more or lies over
// 5 mm inside the image border (reads the pixels per mm of the last crop call).
KEZTCRP_EXPORT bool IsPoorCrop(_HX5IMG* image, _STRTLINE* lines);
// True when the edge points run noticeably inside the four side lines (a
// folded corner or edge); reads gd1mm, which the caller sets. The points are
// the library's own C++ list.
KEZTCRP_EXPORT bool IsFoldedDoc(const _STRTLINE* lines, const std::list<tagPOINT>* points, int xResolution);
// Exported for the alternate library's callers; does nothing.
KEZTCRP_EXPORT void Hx5FuncSetCallback(void);

// Tunables of the white-background crops (see white_background_crop.h).
KEZTCRP_EXPORT double gdblWBCropAngleCheck;    // fails when 45 - |skew| is below it
KEZTCRP_EXPORT double gdblMinCrpSizeWidth;     // mm; 47.0 becomes 24.1 on the first crop
KEZTCRP_EXPORT double gdblMinCrpSizeHeight;    // mm; used while gdblCrpRatio < 0
KEZTCRP_EXPORT double gdblCrpRatio;            // >= 0: least output/input height
KEZTCRP_EXPORT int gbWBSpecifiedAreaCropMode;  // 0: convert and crop as detected
KEZTCRP_EXPORT int gnWBCropMod;                // crop mode of the direct area crop
