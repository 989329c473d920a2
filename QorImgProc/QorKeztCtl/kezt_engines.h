// The functions the dispatcher runs: the best-depth and blank-page kinds and
// the crop and punch-hole entries. One table, so that the dispatch can be
// tested against recording stand-ins and later modules slot in their entries.
#pragma once

#include "records/kezt_records.h"

namespace keztctl {

using ImageEx = KEZT_S_IMAGEINFO_EX;
using Layout = KEZT_CRP_S_DUAL_LAYOUT;

struct KeztEngines {
  int (*DCMExec)(KEZT_S_IP_MODE* mode, const ImageEx* in, void* param, ImageEx* out, void* result,
                 void* user);
  int (*BPDExec)(KEZT_S_IP_MODE* mode, const ImageEx* in, void* param, ImageEx* out, void* result,
                 void* user);

  int (*KeztCrp_CropAll)(const ImageEx* in, KEZT_CRP_S_CRPALL* param, ImageEx* out, Layout* layout,
                         void* user, int* detail);
  int (*KeztCrp_PunchHoleRemove)(const ImageEx* in, KEZT_CRP_S_PHRMV* param, void* unused1, void* unused2,
                                 void* user, int* detail);
  int (*KeztCrp_SpecifiedAreaCrop)(const ImageEx* in, KEZT_CRP_S_SPECIFIEDAREA_CRP* param, ImageEx* out,
                                   void* unused, void* user);
  int (*KeztCrp_DupCropAll)(const ImageEx* in, _KEZT_CRP_S_DUPCRPALL* param, ImageEx* out, Layout* layout,
                            void* user, int* detail);
  int (*KeztCrp_DupPunchHoleRemove)(const ImageEx* in, _KEZT_CRP_S_DUPPHRMV* param, void* unused1,
                                    void* unused2, void* user);
  int (*KeztCrp_AZQK)(const ImageEx* in, const KEZT_CRP_S_AZQK* param);
  int (*KeztCrp_CropAll2)(const ImageEx* in, KEZT_CRP_S_CRPALL2* param, ImageEx* out, Layout* layout,
                          void* user, int* detail);
  int (*KeztCrp_DupCropAll2)(const ImageEx* in, _KEZT_CRP_S_DUPCRPALL2* param, ImageEx* out,
                             Layout* layout, void* user, int* tabCount, int* holeStatus);
  int (*KeztCrpWB_CropAll)(const ImageEx* in, KEZT_CRPWB_S_CRPALL* param, ImageEx* out, Layout* layout,
                           void* user, void* unused, int adjust);
  int (*KeztCrpWB_SpecifiedAreaCrop)(const ImageEx* in, const KEZT_CRPWB_S_SPECIFIEDAREA_CRP* param,
                                     ImageEx* out, Layout* layout, void* user);
  int (*KeztCrpWB_CropAll2)(const ImageEx* in, const KEZT_CRPWB_S_CRPALL* param, ImageEx* out, void* unused,
                            void* user, int edgeOffset, int adjust);
};

// The table in use.
KeztEngines& Engines();

// The library's own entries.
KeztEngines DefaultEngines();

// Best depth and blank page (Judge/best_depth.cpp, Judge/blank_page.cpp).
int DCMExec(KEZT_S_IP_MODE* mode, const ImageEx* in, void* param, ImageEx* out, void* result, void* user);
int BPDExec(KEZT_S_IP_MODE* mode, const ImageEx* in, void* param, ImageEx* out, void* result, void* user);

// Enable, init and exit functions of the kinds: all return 0.
int DCMEnable();
int CRPEnable();
int BPDEnable();
int DCMInit();
int DCMExit();
int CRPInit();
int CRPExit();
int BPDInit();
int BPDExit();

}  // namespace keztctl
