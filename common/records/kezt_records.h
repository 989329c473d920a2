// Records of the image library's control and crop interface.
//
// Every record is packed and little-endian: it crosses library boundaries,
// so its byte offsets are part of the interface (a pointer may sit at an
// offset that is not a multiple of 8). Records that begin with cbSize hold
// their own size there.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Result codes of every control, crop, filter, dropout and tone entry.
enum {
  KEZT_C_ERR_NOERROR = 0,
  KEZT_C_ERR_OUTOFMEMORY = -1,
  KEZT_C_ERR_PARAMETER = -2,
  KEZT_C_ERR_PIXELTYPE = -3,
  KEZT_C_ERR_NOTSUPPORT = -4,
  KEZT_C_ERR_UNEXPECTED_ERROR = -5,
};

// Function flags of KEZT_S_CTL.dwFunction.
enum {
  KEZT_FUNC_CROP = 0x0001,
  KEZT_FUNC_TAB = 0x0002,
  KEZT_FUNC_DUP_CROP = 0x0004,
  KEZT_FUNC_DUP_PUNCH_HOLE = 0x0008,
  KEZT_FUNC_PUNCH_HOLE = 0x0010,
  KEZT_FUNC_BEST_DEPTH = 0x0020,
  KEZT_FUNC_BLANK_PAGE = 0x0040,
  KEZT_FUNC_WB_CROP_OFFSET = 0x0100,
  KEZT_FUNC_WB_CROP_DEVPARAM = 0x0200,
  KEZT_FUNC_WB_CROP_1000 = 0x1000,
  KEZT_FUNC_CROP_OFFSETS = 0x2000,
  KEZT_FUNC_WB_CROP_4000 = 0x4000,
  KEZT_FUNC_WB_CROP_8000 = 0x8000,
};
// Bits that no request may carry.
#define KEZT_FUNC_REFUSED_BITS 0xFFFF0C80u

// Kinds and sub-modes of KEZT_S_IP_MODE.
enum {
  KEZT_IP_KIND_BEST_DEPTH = 1,
  KEZT_IP_KIND_CROP = 2,
  KEZT_IP_KIND_BLANK_PAGE = 3,
  KEZT_IP_KIND_PUNCH_HOLE = 4,
};
#define KEZT_IP_SUBMODE_ENABLE 0xFFFFFFFFu

// Transfer-data types of the crop and punch-hole records.
enum {
  KEZT_TRANSFER_GAMMA = 3,
  KEZT_TRANSFER_LUT = 0x83,
};

// Hole fills (KEZT_S_CTL.dwHoleFill 1 and 2).
#define KEZT_HOLE_REMOVE_WHITE 0x00FFFFFFu
#define KEZT_HOLE_REMOVE_BLACK 0x80000000u

#pragma pack(push, 1)

// One page side handed to kezt_control.
typedef struct keztctl_image {
  uint8_t* data;
  uint32_t resolution;
  uint32_t width;
  uint32_t height;
  uint32_t depth;      // 1, 8 or 24 (R,G,B)
  uint32_t imageSize;  // written on output
  uint32_t result;     // written by the blank-page and best-depth requests
} keztctl_image;

// The control record; kezt_control only reads it.
typedef struct KEZT_S_CTL {
  uint32_t dwFunction;
  uint32_t dwHoleFill;
  uint32_t bADF;
  uint32_t bySide;  // only the low byte is used
  int32_t nDetectLevel;
  int32_t nWLevel;
  int32_t nBLevel;
  char szScanner[32];
  int16_t sCropOffset;
  uint8_t reserved1[2];
  int32_t nWBCropOffset;
  int32_t nHoleOption;
  uint8_t bOVS;
  uint8_t byHoleMode;
  uint8_t reserved2[2];
} KEZT_S_CTL;

typedef struct KEZT_S_RECT {
  int32_t nXOffset;
  int32_t nYOffset;
  int32_t nWidth;
  int32_t nHeight;
} KEZT_S_RECT;

// Image record of the control and crop layer.
typedef struct KEZT_S_IMAGEINFO_EX {
  uint32_t cbSize;  // 76
  uint8_t* pImageData;
  uint32_t nPixelType;  // 0 black and white, 1 gray, 2 colour
  uint32_t nDepth;
  uint32_t nColorSeq;  // 1 R,G,B; 6 B,G,R; 0 for types 0 and 1
  int32_t nWidth;
  int32_t nHeight;
  int32_t nBytesPerLine;
  int32_t nImageSize;
  int32_t nXResolution;
  int32_t nYResolution;
  KEZT_S_RECT Rect;
  uint32_t nPixelFlavor;
  uint8_t reserved[8];
} KEZT_S_IMAGEINFO_EX;

// Image record of the filter and dropout entries and the legacy binarization.
typedef struct KEZT_S_IMAGEINFO {
  uint32_t cbSize;  // 56
  uint8_t* pImageData;
  uint32_t nPixelType;
  uint32_t nDepth;
  uint32_t nColorSeq;
  int32_t nWidth;
  int32_t nHeight;
  int32_t nBytesPerLine;
  int32_t nImageSize;
  int32_t nXResolution;
  int32_t nYResolution;
  uint8_t reserved[8];
} KEZT_S_IMAGEINFO;

// Image of the analysis modules, the alternate cropper and the units.
typedef struct _HX5IMG {
  uint8_t* pData;
  uint32_t nBitsPerPixel;  // 1, 8 or 24
  uint32_t nColorOrder;    // 0 R,G,B; 1 B,G,R
  int32_t nWidth;
  int32_t nHeight;
  int32_t nBytesPerLine;
  int32_t nImageSize;
  int32_t nXResolution;
  int32_t nYResolution;
  int32_t nRoiLeft;  // inclusive region of interest
  int32_t nRoiTop;
  int32_t nRoiRight;
  int32_t nRoiBottom;
} _HX5IMG;

typedef struct KEZT_S_IP_MODE {
  uint32_t cbSize;  // 12
  uint32_t nKind;
  uint32_t nSubMode;
} KEZT_S_IP_MODE;

// Allocation callback of the crop records: fills pImageData for an output
// record; the second argument is the crop entry's user value.
typedef int (*KEZT_NOTIFY_OUTIMGINFO)(KEZT_S_IMAGEINFO_EX* out, void* alignMode);

typedef struct KEZT_CRP_S_CRPALL {
  uint32_t cbSize;  // 88
  uint32_t dwFuncFlag;
  uint16_t wAccCrp;
  uint16_t wAccPH;
  uint32_t dwHoleRemoveType;
  uint32_t bADF;
  uint16_t wFBCropSearchWidth;
  uint16_t wFBCropIgnoreLength;
  uint16_t wBlackBkThreshold;
  uint8_t reserved1[2];
  char szScanner[32];
  KEZT_NOTIFY_OUTIMGINFO NotifyOutImgInfo;
  uint8_t byTransferDataType;
  uint8_t reserved2[3];
  uint8_t* pbySendData;
  uint8_t reserved3[8];
} KEZT_CRP_S_CRPALL;

typedef struct KEZT_CRP_S_OFFSET_VALUE {
  int16_t offsetLeft;
  int16_t offsetBottom;
  int16_t offsetRight;
  int16_t offsetTop;
} KEZT_CRP_S_OFFSET_VALUE;

typedef struct KEZT_CRP_S_CRPALL2 {
  KEZT_CRP_S_CRPALL base;  // cbSize 100
  KEZT_CRP_S_OFFSET_VALUE offsets;
  uint32_t dwPHMode;  // hole mode word, read by the duplex crop only
} KEZT_CRP_S_CRPALL2;

typedef struct _KEZT_CRP_S_DUPCRPALL {
  KEZT_CRP_S_CRPALL front;  // cbSize 180 in both halves
  KEZT_CRP_S_CRPALL back;
  uint32_t nReqSide;
} _KEZT_CRP_S_DUPCRPALL;

typedef struct _KEZT_CRP_S_DUPCRPALL2 {
  KEZT_CRP_S_CRPALL2 front;
  KEZT_CRP_S_CRPALL2 back;
  uint32_t nReqSide;
} _KEZT_CRP_S_DUPCRPALL2;

// White-background crop.
typedef struct KEZT_CRPWB_S_CRPALL {
  uint32_t cbSize;  // 98
  uint32_t dwFuncFlag;
  uint16_t wAccCrp;
  uint16_t wAccPH;
  uint32_t dwHoleRemoveType;
  uint32_t bADF;
  uint16_t wFBCropSearchWidth;
  uint16_t wFBCropIgnoreLength;
  uint16_t wBlackBkThreshold;
  uint8_t reserved1[2];
  char szScanner[32];
  KEZT_NOTIFY_OUTIMGINFO NotifyOutImgInfo;
  uint8_t byTransferDataType;
  uint8_t bySide;
  int16_t sOVS;
  int16_t sCenterOffset;
  uint8_t* pbySendData;
  uint8_t byGdpOption;  // copied into the position request's detector option
  uint8_t reserved2[7];
  KEZT_CRP_S_OFFSET_VALUE offsets;
} KEZT_CRPWB_S_CRPALL;

typedef struct KEZT_CRP_S_PHRMV {
  uint32_t cbSize;  // 184
  uint16_t wAccPH;
  uint8_t reserved1[2];
  uint32_t bOVS;
  uint32_t dwHoleRemoveType;
  uint32_t bADF;
  uint16_t wFBCropSearchWidth;
  uint16_t wFBCropIgnoreLength;
  uint16_t wBlackBkThreshold;
  uint8_t reserved2[2];
  char szScanner[32];
  uint8_t byTransferDataType;
  uint8_t reserved3[3];
  uint8_t* pbySendData;
  uint8_t reserved4[8];
  int32_t nDetectOption;    // hole mode word (bits 0-3: the hole kind)
  uint8_t byDetectMode;     // 1: white-background road
  uint8_t byDetectSubMode;  // must be 0 on the white-background road
  KEZT_CRPWB_S_CRPALL crpWB;  // document search of the white-background road
} KEZT_CRP_S_PHRMV;

typedef struct _KEZT_CRP_S_DUPPHRMV {
  KEZT_CRP_S_PHRMV front;  // cbSize 372 in both halves
  KEZT_CRP_S_PHRMV back;
  uint32_t nReqSide;
} _KEZT_CRP_S_DUPPHRMV;


typedef struct KEZT_S_POINT {
  int64_t x;
  int64_t y;
} KEZT_S_POINT;

typedef struct KEZT_S_CORNER_POINTS {
  KEZT_S_POINT ptLT;
  KEZT_S_POINT ptRT;
  KEZT_S_POINT ptLB;
  KEZT_S_POINT ptRB;
} KEZT_S_CORNER_POINTS;

typedef struct KEZT_S_SIZE {
  int32_t x;
  int32_t y;
} KEZT_S_SIZE;

typedef struct KEZT_CRP_S_PAPER_LAYOUT {
  double dSkew;  // degrees
  KEZT_S_CORNER_POINTS cornerPts;
  KEZT_S_SIZE sizeRectangle;
} KEZT_CRP_S_PAPER_LAYOUT;

typedef struct KEZT_CRP_S_DUAL_LAYOUT {
  KEZT_CRP_S_PAPER_LAYOUT layoutHoleRemove;
  KEZT_CRP_S_PAPER_LAYOUT layoutCrop;
} KEZT_CRP_S_DUAL_LAYOUT;

typedef struct KEZT_CRP_S_SPECIFIEDAREA_CRP {
  int32_t cbSize;
  uint32_t dwFuncFlag;
  uint8_t reserved1[2];
  uint16_t wAccPH;
  uint32_t dwHoleRemoveType;
  int32_t bADF;
  uint8_t reserved2[4];
  uint16_t wBlackBkThreshold;
  uint8_t reserved3[2];
  char szScanner[32];
  KEZT_NOTIFY_OUTIMGINFO NotifyOutImgInfo;
  uint8_t byTransferDataType;
  uint8_t reserved4[3];
  uint8_t* pbySendData;
  uint8_t reserved5[8];
  KEZT_CRP_S_DUAL_LAYOUT layout;
} KEZT_CRP_S_SPECIFIEDAREA_CRP;

typedef struct KEZT_CRPWB_S_SPECIFIEDAREA_CRP {
  int32_t cbSize;
  uint32_t dwFuncFlag;
  uint8_t reserved1[2];
  uint16_t wAccPH;
  uint32_t dwHoleRemoveType;
  int32_t bADF;
  uint8_t reserved2[4];
  uint16_t wBlackBkThreshold;
  uint8_t reserved3[2];
  char szScanner[32];
  KEZT_NOTIFY_OUTIMGINFO NotifyOutImgInfo;
  uint8_t byTransferDataType;
  uint8_t bySide;
  int16_t sOVS;
  uint8_t* pbySendData;
  uint8_t reserved4[8];
  KEZT_CRP_S_DUAL_LAYOUT layout;
} KEZT_CRPWB_S_SPECIFIEDAREA_CRP;

// Image-quality check (folded or torn sheets).
typedef struct KEZT_CRP_S_AZQK {
  int32_t cbSize;
  uint8_t reserved1[8];
  uint16_t wFBCropSearchWidth;
  uint16_t wFBCropIgnoreLength;
  uint16_t wBlackBkThreshold;
  uint8_t reserved2[34];
  uint8_t byTransferDataType;
  uint8_t reserved3[3];
  uint8_t* pbySendData;
} KEZT_CRP_S_AZQK;

// Step durations of the last crop, in milliseconds.
typedef struct _PRFMDATA {
  uint32_t dwConv2BW;
  uint32_t dwGetWorkImg;
  uint32_t dwGetEdges;
  uint32_t dwGetSLs;
  uint32_t dwSetVrtlSLs;
  uint32_t dwCheckTabs;
  uint32_t dwDetectPHs;
  uint32_t dwClipOuterFrame;
  uint32_t dwCoverPHs;
  uint32_t dwCropImg;
} _PRFMDATA;

// Blank-page request and result.
typedef struct KEZT_BPD_S_INPARAM {
  uint32_t cbSize;  // 80
  int32_t nWLevel;
  int32_t nBLevel;
  int32_t nDetectLevel;
  uint32_t bADF;
  int32_t nOVS;
  char szScanner[32];
  uint8_t byTransferDataType;
  uint8_t reserved1[3];
  uint8_t* pbySendData;
  uint8_t reserved2[12];
} KEZT_BPD_S_INPARAM;

typedef struct KEZT_BPD_S_OUTPARAM {
  uint32_t cbSize;
  int32_t nResult;  // 1 blank page, 0 not blank
} KEZT_BPD_S_OUTPARAM;

// Best-depth request (only its presence is required) and result.
typedef struct KEZT_DCM_S_INPARAM {
  uint8_t reserved[72];
} KEZT_DCM_S_INPARAM;

typedef struct KEZT_DCM_S_OUTPARAM {
  uint32_t cbSize;
  int32_t nResult;  // 0 colour, 1 monochrome
} KEZT_DCM_S_OUTPARAM;

#pragma pack(pop)

// Transfer tables: a 10-byte header, then the tables.
#define KEZT_LUT_HEADER_SIZE 10
#define KEZT_LUT_DATA_SIZE 266
#define KEZT_GAMMA_PATTERN_SIZE 1034

#ifdef __cplusplus
}
#endif
