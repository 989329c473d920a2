// Argument checks of the crop and punch-hole entries. Each validator runs
// every rule of its record and answers KEZT_C_ERR_PARAMETER when any failed
// (a null record at once); the hole-removal rule on the white-background
// option answers KEZT_C_ERR_UNEXPECTED_ERROR. Nothing is changed.
#pragma once

#include <stdint.h>

#include "records/hx5_records.h"
#include "records/kezt_records.h"

namespace keztcrp {

int checkImageinfoEx(const KEZT_S_IMAGEINFO_EX* image);
bool checkDupImageinfoEx(const KEZT_S_IMAGEINFO_EX* front, const KEZT_S_IMAGEINFO_EX* back);

// The tone-table block: header rules only.
int checkSendData(uint8_t transferType, const uint8_t* block);
int checkOffsetValue(KEZT_CRP_S_OFFSET_VALUE offsets);

int checkInParam(const KEZT_CRP_S_CRPALL* p);
int checkInParam(const KEZT_CRP_S_CRPALL2* p);
int checkInParam(const _KEZT_CRP_S_DUPCRPALL* p);
int checkInParam(const _KEZT_CRP_S_DUPCRPALL2* p);
int checkInParam(const KEZT_CRP_S_PHRMV* p);
int checkInParam(const _KEZT_CRP_S_DUPPHRMV* p);
int checkInParam(const KEZT_CRP_S_AZQK* p);
int checkInParam(const KEZT_CRP_S_SPECIFIEDAREA_CRP* p);
int checkInParamWB(const KEZT_CRPWB_S_CRPALL* p);
int checkInParamWB(const KEZT_CRPWB_S_SPECIFIEDAREA_CRP* p);

// True when front and back agree in the fields a duplex call shares.
bool checkDupInParamCropAll(const KEZT_CRP_S_CRPALL* front, const KEZT_CRP_S_CRPALL* back);
bool checkDupInParamCropAll2(const KEZT_CRP_S_CRPALL2* front, const KEZT_CRP_S_CRPALL2* back);
bool checkDupInParamPhRmv(const KEZT_CRP_S_PHRMV* front, const KEZT_CRP_S_PHRMV* back);

// A layout is a plausible tilted rectangle: skew within 90 degrees, four
// distinct corners, two sides parallel and two perpendicular to the first,
// a positive size.
bool checkPaperLayout(KEZT_CRP_S_PAPER_LAYOUT layout);
int checkDualLayout(const KEZT_CRP_S_DUAL_LAYOUT* layout);

void kezt_s_point2point(KEZT_S_POINT from, tagPOINT* to);

// One combined check per entry: input image(s), parameters, then the output
// record(s), which must arrive all zero. The fourth argument is not examined.
int checkParamCropAll(const KEZT_S_IMAGEINFO_EX* in, const KEZT_CRP_S_CRPALL* p, const KEZT_S_IMAGEINFO_EX* out,
                      const void* unused);
int checkParamCropAll2(const KEZT_S_IMAGEINFO_EX* in, const KEZT_CRP_S_CRPALL2* p,
                       const KEZT_S_IMAGEINFO_EX* out, const void* unused);
int checkParamDupCropAll(const KEZT_S_IMAGEINFO_EX* in, const _KEZT_CRP_S_DUPCRPALL* p,
                         const KEZT_S_IMAGEINFO_EX* out, const void* unused);
int checkParamDupCropAll2(const KEZT_S_IMAGEINFO_EX* in, const _KEZT_CRP_S_DUPCRPALL2* p,
                          const KEZT_S_IMAGEINFO_EX* out, const void* unused);
int checkParamHoleRemove(const KEZT_S_IMAGEINFO_EX* in, const KEZT_CRP_S_PHRMV* p, const KEZT_S_IMAGEINFO_EX* out,
                         const void* unused);
int checkParamDupHoleRemove(const KEZT_S_IMAGEINFO_EX* in, const _KEZT_CRP_S_DUPPHRMV* p,
                            const KEZT_S_IMAGEINFO_EX* out, const void* unused);
int checkParamAZQK(const KEZT_S_IMAGEINFO_EX* in, const KEZT_CRP_S_AZQK* p, const KEZT_S_IMAGEINFO_EX* out,
                   const void* unused);
int checkParamSpecifiedAreaCrop(const KEZT_S_IMAGEINFO_EX* in, const KEZT_CRP_S_SPECIFIEDAREA_CRP* p,
                                const KEZT_S_IMAGEINFO_EX* out, const void* unused);
int checkParamSpecifiedAreaCropWB(const KEZT_S_IMAGEINFO_EX* in, const KEZT_CRPWB_S_SPECIFIEDAREA_CRP* p,
                                  const KEZT_S_IMAGEINFO_EX* out, const void* unused);
int checkParamCropWBAll(const KEZT_S_IMAGEINFO_EX* in, const KEZT_CRPWB_S_CRPALL* p,
                        const KEZT_S_IMAGEINFO_EX* out, const void* unused);
int checkParamCropWBAll2(const KEZT_S_IMAGEINFO_EX* in, const KEZT_CRPWB_S_CRPALL* p,
                         const KEZT_S_IMAGEINFO_EX* out);

}  // namespace keztcrp
