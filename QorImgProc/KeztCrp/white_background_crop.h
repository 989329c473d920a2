// The white-background crops: the document is found and cut by an Hx5
// cropper (the built-in one or the alternate library) into an output the
// caller allocates through the record's callback.
#pragma once

#include "records/hx5_records.h"
#include "records/kezt_records.h"

namespace keztcrp {

using ImageEx = KEZT_S_IMAGEINFO_EX;
using Layout = KEZT_CRP_S_DUAL_LAYOUT;

int WBCropAll(const ImageEx* in, KEZT_CRPWB_S_CRPALL* param, ImageEx* out, Layout* layout, void* user, int adjust);
int WBCropAll2(const ImageEx* in, const KEZT_CRPWB_S_CRPALL* param, ImageEx* out, void* user, int edgeOffset,
               int adjust);
int WBSpecifiedAreaCrop(const ImageEx* in, const KEZT_CRPWB_S_SPECIFIEDAREA_CRP* param, ImageEx* out,
                        Layout* layout, void* user);
int WBOffsetCrop(const ImageEx* in, const KEZT_CRPWB_S_CRPALL* param, ImageEx* out, void* user, int offset);

// The converting mode's record: the shared fields copied, the rest zero. 1.
int dfrmSPCtoALL(const KEZT_CRPWB_S_SPECIFIEDAREA_CRP* src, KEZT_CRPWB_S_CRPALL* dst);

// The cropper choice. Each call through an alternate entry that is not bound
// gives -1 without calling anything.
int JudgeThickPaperByHx5(_HX5IMG* image, _HX5GDPINFO* info, bool* thick);
bool UseHx5CrpprVDL(const _HX5GDPINFO* info, bool alternate, bool thick);
int GetDocumentPositionByHx5(_HX5GDPINFO* info, _HX5IMG* image, _HX5DOCPOS* position, bool alternate,
                             bool useAlternate);
int CalcImageInfoByHx5(_HX5IMG* image, _HX5CRPINFO* request, _HX5IMG* output, bool useAlternate);
int DoCroppingByHx5(_HX5IMG* image, _HX5CRPINFO* request, _HX5IMG* output, bool useAlternate);

}  // namespace keztcrp
