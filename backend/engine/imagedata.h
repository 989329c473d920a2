// The record of one page on its way from the scan thread through a worker to
// the reader. Allocated zeroed with calloc and released with free; every
// buffer pointer in it owns a malloc block or is null.
#pragma once

#include "options/frame_records.h"

#include <cstdint>
#include <cstdlib>

// The device's automatic colour detection for one page, then the page's
// crop-retry flags (written by image reading).
struct QOR_AUTO_COLOR_DETECT_INFO {
    uint8_t ucFWinID;   // window id of the front page
    uint8_t ucBWinID;   // window id of the back page
    uint8_t ucFResult;  // 3 when the front was read in colour, else 0
    uint8_t ucBResult;  // 3 when the back was read in colour, else 0
    uint32_t bFDetectFailed;
    uint32_t bBDetectFailed;
    uint8_t ucFLevel;
    uint8_t ucBLevel;
    uint32_t bSoftCrpRetry;
    uint32_t bFrontSoftCrpRetry;
    uint32_t bBackSoftCrpRetry;
    // Software black-and-white conversion asked for the front and the back
    // (read by the buffer-pair page entry only).
    uint8_t ucFConvertBW;
    uint8_t ucBConvertBW;
};

constexpr int kQorSides = 2;        // [0] front, [1] back
constexpr int kQorHalves = 2;       // [0] upper, [1] lower
constexpr int kQorMultiImages = 3;  // outputs of the multi-image scan mode
constexpr int kQorSplitOutputs = 4;  // front upper, back upper, front lower, back lower

struct IMAGEDATA {
    unsigned char* FrontImageData;
    uint32_t FrontImageSize;
    unsigned char* BackImageData;
    uint32_t BackImageSize;
    unsigned char* SplitImageData[kQorSplitOutputs];
    unsigned char* MergedImageData;
    QX_IMAGEDATA_PARAMETERS FrontParam;
    QX_IMAGEDATA_PARAMETERS BackParam;
    QX_IMAGEDATA_PARAMETERS SplitParam[kQorSplitOutputs];
    QX_IMAGEDATA_PARAMETERS MergedParam;
    unsigned char* MultiImageData[kQorSides][kQorMultiImages];
    unsigned char* MultiHalfImageData[kQorSides][kQorHalves][kQorMultiImages];
    QX_IMAGEDATA_PARAMETERS MultiParam[kQorSides][kQorMultiImages];
    QX_IMAGEDATA_PARAMETERS MultiHalfParam[kQorSides][kQorHalves][kQorMultiImages];
    // Colour-detection fields and the three crop-retry flags, in that order.
    QOR_AUTO_COLOR_DETECT_INFO AutoColorDetectInfo;
    unsigned char* ExtraImageData[kQorMultiImages];
};

// A page never claims more lines than its buffer holds: the lines are cut to
// the whole lines that `bytes` hold (a sheet shorter than its frame, a
// transfer that ended early). True when they were cut.
inline bool FitLinesToBytes(QX_IMAGEDATA_PARAMETERS& geometry, uint64_t bytes) {
    if (geometry.iBytesPerLine <= 0 || geometry.iLines <= 0) return false;
    const uint64_t whole = bytes / static_cast<uint64_t>(geometry.iBytesPerLine);
    if (whole >= static_cast<uint64_t>(geometry.iLines)) return false;
    geometry.iLines = static_cast<int32_t>(whole);
    return true;
}

// A zeroed record, or null when memory runs out.
inline IMAGEDATA* AllocImageData() { return static_cast<IMAGEDATA*>(std::calloc(1, sizeof(IMAGEDATA))); }

// Frees every buffer the record owns, then the record; null is allowed.
inline void FreeImageData(IMAGEDATA* data) {
    if (!data) return;
    std::free(data->FrontImageData);
    std::free(data->BackImageData);
    for (unsigned char* p : data->SplitImageData) std::free(p);
    std::free(data->MergedImageData);
    for (auto& side : data->MultiImageData)
        for (unsigned char* p : side) std::free(p);
    for (auto& side : data->MultiHalfImageData)
        for (auto& half : side)
            for (unsigned char* p : half) std::free(p);
    for (unsigned char* p : data->ExtraImageData) std::free(p);
    std::free(data);
}
