// Entries of the classic and white-background croppers. Until the croppers
// are built, each checks its arguments as the cropper will and then answers
// KEZT_C_ERR_NOTSUPPORT, so callers already see bad requests refused.
#pragma once

#include "records/kezt_records.h"

namespace keztcrp {

using ImageEx = KEZT_S_IMAGEINFO_EX;
using Layout = KEZT_CRP_S_DUAL_LAYOUT;

int KeztCrp_CropAll(const ImageEx* in, KEZT_CRP_S_CRPALL* param, ImageEx* out, Layout* layout, void* user,
                    int* detail);
int KeztCrp_CropAll2(const ImageEx* in, KEZT_CRP_S_CRPALL2* param, ImageEx* out, Layout* layout, void* user,
                     int* detail);
int KeztCrp_DupCropAll(const ImageEx* in, _KEZT_CRP_S_DUPCRPALL* param, ImageEx* out, Layout* layout,
                       void* user, int* detail);
int KeztCrp_DupCropAll2(const ImageEx* in, _KEZT_CRP_S_DUPCRPALL2* param, ImageEx* out, Layout* layout,
                        void* user, int* detail, int further);
int KeztCrp_PunchHoleRemove(const ImageEx* in, KEZT_CRP_S_PHRMV* param, void* unused1, void* unused2, void* user,
                            int* detail);
int KeztCrp_DupPunchHoleRemove(const ImageEx* in, _KEZT_CRP_S_DUPPHRMV* param, void* unused1, void* unused2,
                               void* user);
int KeztCrp_SpecifiedAreaCrop(const ImageEx* in, KEZT_CRP_S_SPECIFIEDAREA_CRP* param, ImageEx* out,
                              void* unused, void* user);
int KeztCrp_AZQK(const ImageEx* in, void* param);
int KeztCrpWB_CropAll(const ImageEx* in, KEZT_CRPWB_S_CRPALL* param, ImageEx* out, Layout* layout, void* user,
                      void* unused, int adjust);
int KeztCrpWB_CropAll2(const ImageEx* in, KEZT_CRPWB_S_CRPALL* param, ImageEx* out, Layout* layout, void* user,
                       void* unused, int adjust);
int KeztCrpWB_SpecifiedAreaCrop(const ImageEx* in, KEZT_CRPWB_S_SPECIFIEDAREA_CRP* param, ImageEx* out,
                                void* unused, void* user);

}  // namespace keztcrp
