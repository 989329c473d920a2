// The records' sizes and byte offsets are part of the library's interface.
#include <stddef.h>

#include "records/hx5_records.h"
#include "records/kezt_records.h"

// Each use is checked by the compiler, so a moved field stops the build and no test has to run.
// The message is built from the arguments, for example "KEZT_S_CTL.bySide", and the field may be a
// nested path such as Rect.nWidth.
#define AT(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "." #field)

// The 8-byte pointer and six 4-byte fields add up to 8 + 6 * 4 = 32, so there is no padding. The
// sum holds only where pointers take 8 bytes, which ties these numbers to a 64-bit build.
static_assert(sizeof(keztctl_image) == 32, "keztctl_image");
AT(keztctl_image, data, 0);
AT(keztctl_image, resolution, 8);
AT(keztctl_image, width, 12);
AT(keztctl_image, height, 16);
AT(keztctl_image, depth, 20);
AT(keztctl_image, imageSize, 24);
AT(keztctl_image, result, 28);

// szScanner runs from 28 to 60, which leaves it 32 bytes. The last two named fields sit one byte
// apart at 72 and 73, and the record still ends at 76.
static_assert(sizeof(KEZT_S_CTL) == 76, "KEZT_S_CTL");
AT(KEZT_S_CTL, dwFunction, 0);
AT(KEZT_S_CTL, dwHoleFill, 4);
AT(KEZT_S_CTL, bADF, 8);
AT(KEZT_S_CTL, bySide, 12);
AT(KEZT_S_CTL, nDetectLevel, 16);
AT(KEZT_S_CTL, nWLevel, 20);
AT(KEZT_S_CTL, nBLevel, 24);
AT(KEZT_S_CTL, szScanner, 28);
AT(KEZT_S_CTL, sCropOffset, 60);
AT(KEZT_S_CTL, nWBCropOffset, 64);
AT(KEZT_S_CTL, nHoleOption, 68);
AT(KEZT_S_CTL, bOVS, 72);
AT(KEZT_S_CTL, byHoleMode, 73);

// The 8-byte pointer starts at offset 4, straight after cbSize, where natural alignment would move
// it to 8. The record must therefore stay packed, and code should copy pImageData out instead of
// binding a reference to it.
static_assert(sizeof(KEZT_S_IMAGEINFO_EX) == 76, "KEZT_S_IMAGEINFO_EX");
AT(KEZT_S_IMAGEINFO_EX, cbSize, 0);
AT(KEZT_S_IMAGEINFO_EX, pImageData, 4);
AT(KEZT_S_IMAGEINFO_EX, nPixelType, 12);
AT(KEZT_S_IMAGEINFO_EX, nDepth, 16);
AT(KEZT_S_IMAGEINFO_EX, nColorSeq, 20);
AT(KEZT_S_IMAGEINFO_EX, nWidth, 24);
AT(KEZT_S_IMAGEINFO_EX, nHeight, 28);
AT(KEZT_S_IMAGEINFO_EX, nBytesPerLine, 32);
AT(KEZT_S_IMAGEINFO_EX, nImageSize, 36);
AT(KEZT_S_IMAGEINFO_EX, nXResolution, 40);
AT(KEZT_S_IMAGEINFO_EX, nYResolution, 44);
// The nested rectangle fills 48 to 64 as an offset pair followed by a width and a height, 4 bytes
// each.
AT(KEZT_S_IMAGEINFO_EX, Rect.nXOffset, 48);
AT(KEZT_S_IMAGEINFO_EX, Rect.nYOffset, 52);
AT(KEZT_S_IMAGEINFO_EX, Rect.nWidth, 56);
AT(KEZT_S_IMAGEINFO_EX, Rect.nHeight, 60);
AT(KEZT_S_IMAGEINFO_EX, nPixelFlavor, 64);
AT(KEZT_S_IMAGEINFO_EX, reserved, 68);

// Up to nYResolution the offsets equal those of KEZT_S_IMAGEINFO_EX, so the first 48 bytes of both
// records read the same way. The larger record then adds the 16-byte Rect and the 4-byte
// nPixelFlavor, which accounts for 76 - 56 = 20.
static_assert(sizeof(KEZT_S_IMAGEINFO) == 56, "KEZT_S_IMAGEINFO");
AT(KEZT_S_IMAGEINFO, cbSize, 0);
AT(KEZT_S_IMAGEINFO, pImageData, 4);
AT(KEZT_S_IMAGEINFO, nPixelType, 12);
AT(KEZT_S_IMAGEINFO, nDepth, 16);
AT(KEZT_S_IMAGEINFO, nColorSeq, 20);
AT(KEZT_S_IMAGEINFO, nWidth, 24);
AT(KEZT_S_IMAGEINFO, nHeight, 28);
AT(KEZT_S_IMAGEINFO, nBytesPerLine, 32);
AT(KEZT_S_IMAGEINFO, nImageSize, 36);
AT(KEZT_S_IMAGEINFO, nXResolution, 40);
AT(KEZT_S_IMAGEINFO, nYResolution, 44);
AT(KEZT_S_IMAGEINFO, reserved, 48);

// The size equals that of KEZT_S_IMAGEINFO, but the order does not: there is no cbSize in front,
// the pointer comes first and nWidth is at 16 instead of 24. Convert between the two field by
// field, never by copying bytes.
static_assert(sizeof(_HX5IMG) == 56, "_HX5IMG");
AT(_HX5IMG, pData, 0);
AT(_HX5IMG, nBitsPerPixel, 8);
AT(_HX5IMG, nColorOrder, 12);
AT(_HX5IMG, nWidth, 16);
AT(_HX5IMG, nHeight, 20);
AT(_HX5IMG, nBytesPerLine, 24);
AT(_HX5IMG, nImageSize, 28);
AT(_HX5IMG, nXResolution, 32);
AT(_HX5IMG, nYResolution, 36);
// The region is held as four edges here, while Rect in KEZT_S_IMAGEINFO_EX holds offsets and
// extents.
AT(_HX5IMG, nRoiLeft, 40);
AT(_HX5IMG, nRoiTop, 44);
AT(_HX5IMG, nRoiRight, 48);
AT(_HX5IMG, nRoiBottom, 52);

static_assert(sizeof(KEZT_S_IP_MODE) == 12, "KEZT_S_IP_MODE");
AT(KEZT_S_IP_MODE, cbSize, 0);
AT(KEZT_S_IP_MODE, nKind, 4);
AT(KEZT_S_IP_MODE, nSubMode, 8);

// The pointer-sized NotifyOutImgInfo takes 60 to 68, which is not a multiple of 8, so this record
// too depends on its packing. pbySendData does land on a multiple of 8, at 72.
static_assert(sizeof(KEZT_CRP_S_CRPALL) == 88, "KEZT_CRP_S_CRPALL");
AT(KEZT_CRP_S_CRPALL, cbSize, 0);
AT(KEZT_CRP_S_CRPALL, dwFuncFlag, 4);
AT(KEZT_CRP_S_CRPALL, wAccCrp, 8);
AT(KEZT_CRP_S_CRPALL, wAccPH, 10);
AT(KEZT_CRP_S_CRPALL, dwHoleRemoveType, 12);
AT(KEZT_CRP_S_CRPALL, bADF, 16);
AT(KEZT_CRP_S_CRPALL, wFBCropSearchWidth, 20);
AT(KEZT_CRP_S_CRPALL, wFBCropIgnoreLength, 22);
AT(KEZT_CRP_S_CRPALL, wBlackBkThreshold, 24);
AT(KEZT_CRP_S_CRPALL, szScanner, 28);
AT(KEZT_CRP_S_CRPALL, NotifyOutImgInfo, 60);
AT(KEZT_CRP_S_CRPALL, byTransferDataType, 68);
AT(KEZT_CRP_S_CRPALL, pbySendData, 72);
AT(KEZT_CRP_S_CRPALL, reserved3, 80);

// Four 2-byte values in the order left, bottom, right, top. Swapping two of them would keep the
// size at 8, so only the offset checks can catch it.
static_assert(sizeof(KEZT_CRP_S_OFFSET_VALUE) == 8, "KEZT_CRP_S_OFFSET_VALUE");
AT(KEZT_CRP_S_OFFSET_VALUE, offsetLeft, 0);
AT(KEZT_CRP_S_OFFSET_VALUE, offsetBottom, 2);
AT(KEZT_CRP_S_OFFSET_VALUE, offsetRight, 4);
AT(KEZT_CRP_S_OFFSET_VALUE, offsetTop, 6);

// The extended record starts with a block of 88 bytes, the size of KEZT_CRP_S_CRPALL, then adds 8
// bytes of offsets and a 4-byte mode: 88 + 8 + 4 = 100.
static_assert(sizeof(KEZT_CRP_S_CRPALL2) == 100, "KEZT_CRP_S_CRPALL2");
AT(KEZT_CRP_S_CRPALL2, base, 0);
AT(KEZT_CRP_S_CRPALL2, offsets, 88);
AT(KEZT_CRP_S_CRPALL2, dwPHMode, 96);

// Two sides of 88 bytes and a 4-byte selector give 2 * 88 + 4 = 180. Rounding up to 8-byte
// alignment would make it 184, so no tail padding may appear.
static_assert(sizeof(_KEZT_CRP_S_DUPCRPALL) == 180, "_KEZT_CRP_S_DUPCRPALL");
AT(_KEZT_CRP_S_DUPCRPALL, front, 0);
AT(_KEZT_CRP_S_DUPCRPALL, back, 88);
AT(_KEZT_CRP_S_DUPCRPALL, nReqSide, 176);

// The same shape with the 100-byte sides: 2 * 100 + 4 = 204.
static_assert(sizeof(_KEZT_CRP_S_DUPCRPALL2) == 204, "_KEZT_CRP_S_DUPCRPALL2");
AT(_KEZT_CRP_S_DUPCRPALL2, front, 0);
AT(_KEZT_CRP_S_DUPCRPALL2, back, 100);
AT(_KEZT_CRP_S_DUPCRPALL2, nReqSide, 200);

// From dwHoleRemoveType to szScanner the offsets match KEZT_CRP_S_CRPALL. Around that stretch they
// differ: wAccPH is at 4 instead of 10, and byTransferDataType follows the scanner name directly
// at 60.
static_assert(sizeof(KEZT_CRP_S_PHRMV) == 184, "KEZT_CRP_S_PHRMV");
AT(KEZT_CRP_S_PHRMV, cbSize, 0);
AT(KEZT_CRP_S_PHRMV, wAccPH, 4);
AT(KEZT_CRP_S_PHRMV, bOVS, 8);
AT(KEZT_CRP_S_PHRMV, dwHoleRemoveType, 12);
AT(KEZT_CRP_S_PHRMV, bADF, 16);
AT(KEZT_CRP_S_PHRMV, wFBCropSearchWidth, 20);
AT(KEZT_CRP_S_PHRMV, wFBCropIgnoreLength, 22);
AT(KEZT_CRP_S_PHRMV, wBlackBkThreshold, 24);
AT(KEZT_CRP_S_PHRMV, szScanner, 28);
AT(KEZT_CRP_S_PHRMV, byTransferDataType, 60);
AT(KEZT_CRP_S_PHRMV, pbySendData, 64);
AT(KEZT_CRP_S_PHRMV, reserved4, 72);
AT(KEZT_CRP_S_PHRMV, nDetectOption, 80);
AT(KEZT_CRP_S_PHRMV, byDetectMode, 84);
AT(KEZT_CRP_S_PHRMV, byDetectSubMode, 85);
// The nested record starts at an offset that is not a multiple of 4. From 86 to the end there are
// 98 bytes, the size asserted for KEZT_CRPWB_S_CRPALL, and its offsets field at 90 gives 86 + 90 =
// 176.
AT(KEZT_CRP_S_PHRMV, crpWB, 86);
AT(KEZT_CRP_S_PHRMV, crpWB.offsets, 176);

// Two 184-byte sides and the selector: 2 * 184 + 4 = 372.
static_assert(sizeof(_KEZT_CRP_S_DUPPHRMV) == 372, "_KEZT_CRP_S_DUPPHRMV");
AT(_KEZT_CRP_S_DUPPHRMV, front, 0);
AT(_KEZT_CRP_S_DUPPHRMV, back, 184);
AT(_KEZT_CRP_S_DUPPHRMV, nReqSide, 368);

// The offsets follow KEZT_CRP_S_CRPALL up to byTransferDataType at 68 and part from it after that.
// Here bySide, sOVS and sCenterOffset push pbySendData to 74, and the total of 98 is not even a
// multiple of 4.
static_assert(sizeof(KEZT_CRPWB_S_CRPALL) == 98, "KEZT_CRPWB_S_CRPALL");
AT(KEZT_CRPWB_S_CRPALL, cbSize, 0);
AT(KEZT_CRPWB_S_CRPALL, dwFuncFlag, 4);
AT(KEZT_CRPWB_S_CRPALL, wAccCrp, 8);
AT(KEZT_CRPWB_S_CRPALL, wAccPH, 10);
AT(KEZT_CRPWB_S_CRPALL, dwHoleRemoveType, 12);
AT(KEZT_CRPWB_S_CRPALL, bADF, 16);
AT(KEZT_CRPWB_S_CRPALL, wFBCropSearchWidth, 20);
AT(KEZT_CRPWB_S_CRPALL, wFBCropIgnoreLength, 22);
AT(KEZT_CRPWB_S_CRPALL, wBlackBkThreshold, 24);
AT(KEZT_CRPWB_S_CRPALL, szScanner, 28);
AT(KEZT_CRPWB_S_CRPALL, NotifyOutImgInfo, 60);
AT(KEZT_CRPWB_S_CRPALL, byTransferDataType, 68);
AT(KEZT_CRPWB_S_CRPALL, bySide, 69);
AT(KEZT_CRPWB_S_CRPALL, sOVS, 70);
AT(KEZT_CRPWB_S_CRPALL, sCenterOffset, 72);
AT(KEZT_CRPWB_S_CRPALL, pbySendData, 74);
AT(KEZT_CRPWB_S_CRPALL, byGdpOption, 82);
AT(KEZT_CRPWB_S_CRPALL, reserved2, 83);
AT(KEZT_CRPWB_S_CRPALL, offsets, 90);

// The three search and threshold fields lie 8 bytes lower than in KEZT_CRP_S_CRPALL, at 12, 14 and
// 16 instead of 20, 22 and 24.
static_assert(sizeof(KEZT_CRP_S_AZQK) == 64, "KEZT_CRP_S_AZQK");
AT(KEZT_CRP_S_AZQK, cbSize, 0);
AT(KEZT_CRP_S_AZQK, wFBCropSearchWidth, 12);
AT(KEZT_CRP_S_AZQK, wFBCropIgnoreLength, 14);
AT(KEZT_CRP_S_AZQK, wBlackBkThreshold, 16);
AT(KEZT_CRP_S_AZQK, byTransferDataType, 52);
AT(KEZT_CRP_S_AZQK, pbySendData, 56);

// Three positions and the total are pinned; dwCropImg at 36 is the last 4 bytes of the 40.
static_assert(sizeof(_PRFMDATA) == 40, "_PRFMDATA");
AT(_PRFMDATA, dwConv2BW, 0);
AT(_PRFMDATA, dwGetEdges, 8);
AT(_PRFMDATA, dwCropImg, 36);



// Each coordinate takes 8 bytes, unlike sizeRectangle in the layout record below, whose x and y
// take 4 each.
static_assert(sizeof(KEZT_S_POINT) == 16, "KEZT_S_POINT");
AT(KEZT_S_POINT, x, 0);
AT(KEZT_S_POINT, y, 8);

// The corners go left-top, right-top, left-bottom, right-bottom, row by row and not around the
// outline. They fill 8 + 4 * 16 = 72 bytes, and the 8-byte size closes the record at 80.
static_assert(sizeof(KEZT_CRP_S_PAPER_LAYOUT) == 80, "KEZT_CRP_S_PAPER_LAYOUT");
AT(KEZT_CRP_S_PAPER_LAYOUT, dSkew, 0);
AT(KEZT_CRP_S_PAPER_LAYOUT, cornerPts.ptLT, 8);
AT(KEZT_CRP_S_PAPER_LAYOUT, cornerPts.ptRT, 24);
AT(KEZT_CRP_S_PAPER_LAYOUT, cornerPts.ptLB, 40);
AT(KEZT_CRP_S_PAPER_LAYOUT, cornerPts.ptRB, 56);
AT(KEZT_CRP_S_PAPER_LAYOUT, sizeRectangle.x, 72);
AT(KEZT_CRP_S_PAPER_LAYOUT, sizeRectangle.y, 76);

// Two 80-byte layouts, the one for hole removal first.
static_assert(sizeof(KEZT_CRP_S_DUAL_LAYOUT) == 160, "KEZT_CRP_S_DUAL_LAYOUT");
AT(KEZT_CRP_S_DUAL_LAYOUT, layoutHoleRemove, 0);
AT(KEZT_CRP_S_DUAL_LAYOUT, layoutCrop, 80);

// The fields listed here keep their KEZT_CRP_S_CRPALL offsets. The layout then takes the place
// after byte 88, and 88 + 160 = 248 leaves room for exactly one KEZT_CRP_S_DUAL_LAYOUT.
static_assert(sizeof(KEZT_CRP_S_SPECIFIEDAREA_CRP) == 248, "KEZT_CRP_S_SPECIFIEDAREA_CRP");
AT(KEZT_CRP_S_SPECIFIEDAREA_CRP, cbSize, 0);
AT(KEZT_CRP_S_SPECIFIEDAREA_CRP, dwFuncFlag, 4);
AT(KEZT_CRP_S_SPECIFIEDAREA_CRP, wAccPH, 10);
AT(KEZT_CRP_S_SPECIFIEDAREA_CRP, dwHoleRemoveType, 12);
AT(KEZT_CRP_S_SPECIFIEDAREA_CRP, bADF, 16);
AT(KEZT_CRP_S_SPECIFIEDAREA_CRP, wBlackBkThreshold, 24);
AT(KEZT_CRP_S_SPECIFIEDAREA_CRP, szScanner, 28);
AT(KEZT_CRP_S_SPECIFIEDAREA_CRP, NotifyOutImgInfo, 60);
AT(KEZT_CRP_S_SPECIFIEDAREA_CRP, byTransferDataType, 68);
AT(KEZT_CRP_S_SPECIFIEDAREA_CRP, pbySendData, 72);
AT(KEZT_CRP_S_SPECIFIEDAREA_CRP, layout, 88);

// bySide and sOVS fit between byTransferDataType and the pointer, so pbySendData stays at 72. In
// KEZT_CRPWB_S_CRPALL it is at 74, so the two records must not be read through each other.
static_assert(sizeof(KEZT_CRPWB_S_SPECIFIEDAREA_CRP) == 248, "KEZT_CRPWB_S_SPECIFIEDAREA_CRP");
AT(KEZT_CRPWB_S_SPECIFIEDAREA_CRP, cbSize, 0);
AT(KEZT_CRPWB_S_SPECIFIEDAREA_CRP, dwFuncFlag, 4);
AT(KEZT_CRPWB_S_SPECIFIEDAREA_CRP, wAccPH, 10);
AT(KEZT_CRPWB_S_SPECIFIEDAREA_CRP, dwHoleRemoveType, 12);
AT(KEZT_CRPWB_S_SPECIFIEDAREA_CRP, bADF, 16);
AT(KEZT_CRPWB_S_SPECIFIEDAREA_CRP, wBlackBkThreshold, 24);
AT(KEZT_CRPWB_S_SPECIFIEDAREA_CRP, szScanner, 28);
AT(KEZT_CRPWB_S_SPECIFIEDAREA_CRP, NotifyOutImgInfo, 60);
AT(KEZT_CRPWB_S_SPECIFIEDAREA_CRP, byTransferDataType, 68);
AT(KEZT_CRPWB_S_SPECIFIEDAREA_CRP, bySide, 69);
AT(KEZT_CRPWB_S_SPECIFIEDAREA_CRP, sOVS, 70);
AT(KEZT_CRPWB_S_SPECIFIEDAREA_CRP, pbySendData, 72);
AT(KEZT_CRPWB_S_SPECIFIEDAREA_CRP, layout, 88);

// The levels run white, black, detect here, while KEZT_S_CTL has detect first, so they cannot be
// copied as one block.
static_assert(sizeof(KEZT_BPD_S_INPARAM) == 80, "KEZT_BPD_S_INPARAM");
AT(KEZT_BPD_S_INPARAM, cbSize, 0);
AT(KEZT_BPD_S_INPARAM, nWLevel, 4);
AT(KEZT_BPD_S_INPARAM, nBLevel, 8);
AT(KEZT_BPD_S_INPARAM, nDetectLevel, 12);
AT(KEZT_BPD_S_INPARAM, bADF, 16);
AT(KEZT_BPD_S_INPARAM, nOVS, 20);
AT(KEZT_BPD_S_INPARAM, szScanner, 24);
AT(KEZT_BPD_S_INPARAM, byTransferDataType, 56);
AT(KEZT_BPD_S_INPARAM, pbySendData, 60);
AT(KEZT_BPD_S_INPARAM, reserved2, 68);

static_assert(sizeof(KEZT_BPD_S_OUTPARAM) == 8, "KEZT_BPD_S_OUTPARAM");
AT(KEZT_BPD_S_OUTPARAM, cbSize, 0);
AT(KEZT_BPD_S_OUTPARAM, nResult, 4);
static_assert(sizeof(KEZT_DCM_S_OUTPARAM) == 8, "KEZT_DCM_S_OUTPARAM");
AT(KEZT_DCM_S_OUTPARAM, cbSize, 0);
AT(KEZT_DCM_S_OUTPARAM, nResult, 4);
static_assert(sizeof(KEZT_DCM_S_INPARAM) == 72, "KEZT_DCM_S_INPARAM");

#undef AT
