// The blocks the stages of the black-and-white unit pass each other: the
// binarization parameter block (32 ints), the mode word and the result block
// (16 ints), with the indices and bits the stages read.
#pragma once

#include <cstddef>

namespace binarization {

constexpr std::size_t kParamCount = 32;
constexpr std::size_t kResultCount = 16;
constexpr std::size_t kKernelSize = 5;
constexpr std::size_t kKernelCount = kKernelSize * kKernelSize;

// Parameter block indices.
enum Param : int {
    kParamCont = 0,          // contrast of the tone pre-processing
    kParamBright = 1,        // brightness of the tone pre-processing
    kParamGam = 2,           // gamma of the tone pre-processing
    kParamSens = 3,          // sensitivity: threshold base
    kParamBkg = 4,           // background level of the gray-to-binary stage
    kParamTxt = 5,           // text level: coupling post-filter size
    kParamConnect = 6,       // connect level: line post-filter value
    kParamNoise = 7,         // noise level: stain post-filter size
    kParamEdge = 8,          // centre weight of the edge threshold
    kParamHistWeight = 9,    // weight of the two threshold histograms
    kParamSigma = 10,        // sigma x 1000 of the default kernel
    kParamThreadLimit = 11,  // band threads of the post-filters
    kParamLineAdd = 12,      // added to the line value with mode bit 0x40
    kParamBgAnalysis = 13,   // read by the background analysis
    kParamPeakDistance = 14, // quality check: peak-distance limit
    kParamBlackPercent = 15, // quality check: percentage
    kParamResolution = 16,
    kParamCopyMark = 17,     // copy mark on
    kParamInputKind = 18,    // 0: a gray image
    kParamCopyMarkCorner = 20,
    kParamCopyMarkOffsetX = 21,
    kParamCopyMarkOffsetY = 22,
    kParamOrientation = 23,
    kParamMarginSwitch = 26,
    kParamMarginTop = 27,
    kParamMarginBottom = 28,
    kParamMarginLeft = 29,
    kParamMarginRight = 30,
};

// Mode word bits.
enum ModeBit : unsigned {
    kModeAutoTone = 0x1,          // gamma and contrast from the histogram analysis
    kModePreFlag2 = 0x2,
    kModeBackground = 0x4,        // background analysis
    kModeText = 0x8,              // coupling post-filter
    kModeConnect = 0x10,          // line post-filter
    kModeIgnoreThreadLimit = 0x20,
    kModeLineAdd = 0x40,
    kModeBgFlag1 = 0x80,
    kModeBgFlag2 = 0x100,
    kModeBgFlag4 = 0x200,
    kModeNoiseAnalysis = 0x2000,  // with kModeBackground
    kModeToneFlag = 0x4000,       // passed to the pre-processing as bit 30
    kModeStoredThreshold = 0xF0000000u,  // bits 28 to 31: reuse result word 10
};
constexpr int kModePreFilterShift = 10;
constexpr unsigned kModePreFilterMask = 0x7u << kModePreFilterShift;

// Result block indices.
enum ResultWord : int {
    kResContX = 0,
    kResContrast = 1,
    kResBgAdjust = 2,
    kResFlags = 3,
    kResGamma = 4,
    kResPreFilter = 9,
    kResThreshold = 10,
    kResHistClass = 12,
    kResNoiseClass = 13,
    kResKind2Threshold = 14,
    kResKind2ThresholdLow = 15,
};

// Noise-analysis record words the pipeline reads.
enum NoiseWord : int {
    kNoiseClass = 0,
    kNoiseAdjust = 1,
    kNoiseLevel = 2,
    kNoiseBlockX = 4,
    kNoiseBlockY = 5,
};

// Sampling divisor the pipeline hands to the tone and background analyses.
constexpr int kSamplingDivisor = 320;

// Log levels of the unit.
enum LogLevel : int {
    kLogError = 1,
    kLogInfo = 4,
    kLogDetail = 64,
    kLogHistogram = 16384,
};

}  // namespace binarization
