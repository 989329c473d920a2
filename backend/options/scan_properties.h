// The scan-property block: the option values converted into the fixed record
// that the controllers read (each controller keeps a copy as m_PropInfo),
// and the frame geometry reported to the front-end.
//
// Lengths are doubles in units of 1387/65536 mm (the SANE fixed millimetre
// value divided by 1387, about 1/1200 inch); resolutions are dots per inch.
#pragma once

#include <sane/sane.h>

#include <cstdint>

#include "frame_records.h"

struct QOR_PROP_INFO {
    uint8_t ucSource;            // 0 flatbed, 1 ADF front, 2 ADF back, 3 ADF duplex
    uint16_t SCAN_RES_X;         // dpi
    uint16_t SCAN_RES_Y;         // dpi
    int32_t iPaperSize;          // paper-size id, 15 automatic
    double dTopLeftX;
    double dTopLeftY;
    double dBottomRightX;
    double dBottomRightY;
    double CUST_PAGE_WIDTH;
    double CUST_PAGE_LENGTH;
    uint8_t ucScanMode;          // 0 lineart, 2 gray, 3 colour, 4 auto colour, 5 multi-image
    uint8_t ucThreshold;
    char szRevision[5];          // firmware revision, stored by the family controllers
    uint8_t ucDropoutColor;
    uint8_t ucCleanupSharpness;  // edge-processing or emphasis code
    int16_t sBrightness;
    int16_t sContrast;
    uint8_t ucShadow;
    uint8_t ucHighlight;
    uint16_t usGamma;            // thousandths
    uint8_t ucRIF;
    uint8_t ucReserved1;
    uint8_t ucJpegTransfer;
    uint8_t ucJpegType;          // 129, 130, 131
    uint8_t ucJpegQuality;
    uint8_t ucReserved2[2];
    uint8_t ucMultifeedDetection;
    uint8_t ucMfOverlapping;
    uint8_t ucMfLength;
    uint8_t ucBackground;        // 0 white, 1 black, 255 no background option
    uint16_t usPowerOffMinutes;  // 65535 never
    uint8_t ucPrepick;
    uint8_t ucSleepMinutes;      // 255 no sleep timer
    uint8_t HW_PROCESSING;       // 1: no image library, the scanner processes the image
    uint8_t ucAutofeed;
    uint8_t ucPaperProtection;
    uint8_t ucStapledDetection;
    uint8_t ucSkewCorrection;
    uint16_t usCroppingMargin;
    uint8_t ucPageAutoPriority;
    uint8_t ucCropping;          // 0 old specification, 2 automatic size, 3 overscan
    uint8_t ucEdgeRepair;        // edge repair in effect
    uint8_t ucImageIndexTab;
    uint8_t ucHwColorDetect;
    uint8_t ucBlankPageSkip;
    int8_t cBlankPageSensitivity;  // -2..2
    uint8_t ucBlackDotsRatio;
    uint8_t ucWhiteDotsRatio;
    uint8_t ucSRGB;
    uint8_t ucBwMode;
    uint8_t ucSqvrVariance;
    int8_t cIqvrSensitivity;
    int8_t cIqvrBackgroundThreshold;
    uint8_t ucEdgeFillerColor;
    double dEdgeFillerTop;
    double dEdgeFillerBottom;
    double dEdgeFillerLeft;
    double dEdgeFillerRight;
    uint16_t usRotation;
    uint8_t ucImprinter;         // 0 off, 1 front side, 2 back side
    double dImprinterOffset;     // raw SANE fixed value
    char szImprinterString[251];
    uint32_t ulInitialCounter;
    int8_t cCounterStep;
    uint8_t ucFontType;
    uint8_t ucFontDirection;
    uint8_t ucReserved3[22];
    uint8_t ucToneAdjustment;
    uint8_t ucColorCleanup;
    int16_t sColorCleanupCleanness;
    uint8_t ucSplitImage;
    uint8_t ucFrontBackMerging;
    uint8_t ucBackSideLocation;
    uint8_t ucBackSideRotation;
    uint8_t ucHolePunchRemoval;
    uint8_t ucHolePunchFillColor;
    uint8_t ucHolePunchMode;
    uint8_t ucMultiImageOutputList;
};

// SANE fixed millimetres per length unit of the block.
constexpr double QOR_LENGTH_UNIT = 1387.0;

extern QOR_PROP_INFO g_PropInfo;
// Front and back frame geometry as the options give it (what GetParameters
// reports until a page waits to be served), and a copy of both that a batch
// takes when it starts.
extern QX_IMAGEDATA_PARAMETERS g_ImgDataInfo[2];
extern QX_IMAGEDATA_PARAMETERS g_BaseImgDataInfo[2];

void GetSelectedInfo();
SANE_Status GetParameters(SANE_Parameters* params);
