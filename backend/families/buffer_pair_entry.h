// The families' second page entry (slot 31): one front and one back buffer
// processed in the calling thread, each side's geometry kept in the
// controller's frame pair (m_pFrameParam) instead of a page record. Nothing
// in the backend calls it (the engine dispatches slot 32); it is part of each
// family's interface. One algorithm in three passes (first side pass, page
// step, second side pass); what differs between families is a row in each
// class file.
#pragma once

#include <cstdint>

class QorDevCtlQxzavrin;

namespace bufferpair {

// The raw-data fix of a side received without JPEG.
enum class RawFix : uint8_t {
    SwapAndInvert,  // bytes 0 and 2 of every pixel exchanged, then every byte inverted
    ColourSwap,     // exchanged only for a colour page, then inverted
    InvertOnly,
};

// How an automatic-size page is cropped once both sides are decoded.
enum class PageStep : uint8_t {
    Gorvane,           // priority: white crop (white) or deskew-and-crop; retry: deskew-and-crop
    Ostrel,            // as Gorvane, its retry on white asking the white crop
    Qxzavrin5,         // crop, index tabs and punch holes in one request
    QxZavrin6,         // white crop, the library's flatbed crop on black, deskew-and-crop on the feeder
    Fendri,            // deskew-and-crop, also for CROPPING 2
    WhiteCrop,         // the white crop by source, asked on every automatic-size page
    TolvekME3,         // as QxZavrin6, the front only
    TolvekME3Quorvel,  // the library's crop on the flatbed, deskew-and-crop on the feeder
};

// What a failed blank-page judgement does.
enum class BlankErrors : uint8_t {
    Lenient,  // parameter and memory failures stop the entry, others are ignored
    Strict,   // every failure stops it
};

// Where the side's tone table comes from.
enum class Tone : uint8_t {
    Curve,             // brightness, contrast, highlight, shadow and gamma
    Adjustment,        // the controller's tone adjustment
    CurveWithoutHw,    // the curve, and tone and filter skipped with processing in the scanner
    ByToneAdjustment,  // curve, preset or automatic by TONE_ADJUSTMENT (Qxzavrin5)
};

// What else a family does beyond the common steps.
enum class Extras : uint8_t {
    None,
    Nurvio,     // half turns in the scan mode, page-size and area cuts, saturation
    Qxzavrin5,  // colour decision, sRGB, rotation, black-and-white conversion
    Brandor3,   // colour decision by software
};

struct FamilyEntry {
    const char* function;  // "QorDevCtlGorvane::ImageProcess"
    RawFix rawFix;
    bool flatbedLeftAligned;  // the window cut keeps a flatbed page at the left edge
    uint8_t overscanFill;
    bool overscanOfTexts;  // "ImageCropOfOverscan ..." rather than "ImageCropForOverscan ..."
    PageStep pageStep;
    const char* cropParameterText;
    const char* cropMemoryText;
    BlankErrors blankErrors;
    bool flatbedBlankEndsEntry;  // a blank flatbed side is reported as no paper
    Tone tone;
    // Filtered by the side's own mode, and inverted when exactly one of: the
    // side is lineart, RIF is on (else by SCAN_MODE, inverted for lineart).
    bool bySideMode;
    Extras extras;
};

// Slot 31 for one pair of buffers: 0, or the first failure's code after
// logging it. The buffers the pointers hold on return are malloc blocks the
// caller owns, each described by its side of ctl.m_pFrameParam. JPEG sides
// are decoded into blocks from ctl.m_pagePool, and a side a step replaces
// goes back to it; a returned buffer is never in the pool unless the caller
// gives it back there.
uint32_t RunBufferPairEntry(QorDevCtlQxzavrin& ctl, const FamilyEntry& family, char** front, unsigned int* frontSize,
                            char** back, unsigned int* backSize);

// Gray from 3-byte pixels: `channel` 2, 3 or 4 takes byte 0, 1 or 2 of the
// pixel, any other the weighted sum (77, 150, 29) >> 8. Source lines are
// 3 x srcPixels bytes, destination lines `pixels` bytes.
void ConvRGB2GrayN_Ex(unsigned char* dst, unsigned int srcPixels, unsigned int pixels, unsigned int lines,
                      unsigned char channel, unsigned char* src);
// Sets, in the zeroed `dst`, the bit of every pixel no brighter than
// `threshold` (leftmost pixel in the most significant bit); other bits keep
// their value.
void GrayToBin(unsigned char* dst, unsigned int dstBytesPerLine, unsigned int pixels, unsigned int lines,
               unsigned char threshold, unsigned char* src);

}  // namespace bufferpair
