// The page pipeline of the families that have their own (slot 32): a page
// record's raw sides are decoded and cut to the window, cropped and cleared
// of punch holes as a page, then per side split, judged blank, oriented,
// colour-detected, toned, edge-filled, filtered, binarized, rotated, merged
// and, for black and white, inverted. One algorithm; what differs between
// families is a row in each class file. The family's image-library selection
// (slot 42) and filter step (slot 41) are reached through the controller's
// virtual table, so a derived family runs its base's pipeline with its own.
#pragma once

#include "options/frame_records.h"
#include "options/scan_properties.h"
#include "devctl/qor_devctl_qxzavrin.h"
#include "records/kezt_records.h"

#include <cstddef>
#include <cstdint>

class QxPageSteps;

namespace pagepipeline {

// How automatic cropping of an automatic-size page is done.
enum class Crop : uint8_t {
    Gorvane,           // Accuracy: white crop or deskew-and-crop by background; Speed: retry by deskew-and-crop
    Qxzavrin5,         // Accuracy: white crop, deskew-and-crop on the feeder, the library's crop on the flatbed
                       // on black; Speed: the retry likewise (the row says what else it does)
    Fendri,            // deskew-and-crop only
    TolvekME3Quorvel,  // the flatbed through the library's crop, the feeder by deskew-and-crop
    Brandor3,          // the white crop by source on every automatic-size page
};

// A family's automatic crop: the road and what differs along it.
struct CropRow {
    Crop road;
    const char* parameterText;  // logged with a crop's parameter failure
    const char* memoryText;     // logged with a crop's memory failure
    // Logged when Speed crops again the sides the scanner left uncropped.
    const char* retryText = "stpImageData->bSoftCrpRetry == true";
    bool retryLoggedAsError = false;
    // Qxzavrin5 road, Speed: nothing is cropped while the image library is
    // not loaded, and a flatbed or white-backing retry takes the library's
    // plain crop (the other families' selections refuse it).
    bool speedNeedsLibrary = false;
    bool speedRetryTakesLibraryCrop = false;
};

// What happens to a side between its decode and the page's cropping.
enum class Decode : uint8_t {
    Standard,  // window cut of a decoded page, overscan cut
    Nurvio,    // half turn in the scanner's scan mode, page-size and area cuts, saturation lowered
};

// Which sides punch holes are removed from.
enum class Holes : uint8_t { BySource, FrontFeedsOnly, None };

// What a failed blank-page judgement does to the page.
enum class BlankErrors : uint8_t {
    Lenient,   // memory and parameter failures stop the page, others are ignored
    Strict,    // every failure stops the page
    Brandor3,  // as Lenient, with the selection's own texts
};

struct FamilyPipeline {
    const char* function;     // "QorDevCtlGorvane::ImageProcess"
    bool flatbedLeftAligned;  // the window cut keeps the flatbed page's left edge
    uint8_t overscanFill;     // the byte of the area an overscanned page does not cover
    const char* overscanParameterText;
    const char* overscanMemoryText;
    uint8_t autoSizeCroppings;  // bit n: CROPPING n enables the window cut and automatic cropping
    CropRow crop;
    BlankErrors blankErrors;
    bool flatbedBlankEndsPage;  // a blank flatbed page is reported as no paper
    bool deviceColourKind;      // the scanner's own colour detection decides a side's kind
    Decode decode = Decode::Standard;
    Holes holes = Holes::BySource;
    bool merging = true;                        // front and back may be merged into one page
    const char* filterFailureText = nullptr;    // one text (and 0xD004001A) for every filter failure
};

// Slot 32 for one page record: 0, or the first failure's code after logging
// it. The record then holds only live buffers, each with its geometry.
uint32_t RunFamilyPipeline(QorDevCtlQxzavrin& ctl, const FamilyPipeline& family, IMAGEDATA* page);

// The controller's crop seams, each filled with the page steps' own where
// no test replaced it.
QxCropSteps CropStepsOf(const QorDevCtlQxzavrin& ctl, QxPageSteps& steps);

// The image-library descriptor of one side's buffer.
_HX5IMG DescribeSide(char* image, const QX_IMAGEDATA_PARAMETERS& g, uint32_t bitsPerPixel, const QOR_PROP_INFO& p);

// Nurvio's cuts of a fixed-size page, shared by both page entries. The
// page-size target: the requested frame, or a custom page's size.
QX_IMAGEDATA_PARAMETERS NurvioPageTarget(const QX_IMAGEDATA_PARAMETERS& side, const QX_IMAGEDATA_PARAMETERS& frame,
                                         const QOR_PROP_INFO& p);
// Whether a custom page is then cut to its scan area.
bool NurvioCutsScanArea(const QOR_PROP_INFO& p);
// The scan area (the frame's size at the area's top left) into a new
// buffer, moved inside the page where it reaches beyond either edge and
// never read outside it. False without memory (the page unchanged).
bool CutNurvioScanArea(char** image, QX_IMAGEDATA_PARAMETERS& g, const QX_IMAGEDATA_PARAMETERS& frame,
                       const QOR_PROP_INFO& p);
// The saturation adjustment in place on a 24-bit side: 1, or 0 without
// memory for its records.
int LowerNurvioSaturation(char* image, const QX_IMAGEDATA_PARAMETERS& g, const QOR_PROP_INFO& p);

// The allocation of the buffer a custom page's scan area is cut into;
// tests replace it to fail (null restores malloc).
using AreaAllocator = void* (*)(std::size_t bytes);
void SetAreaAllocatorForTesting(AreaAllocator allocate);

}  // namespace pagepipeline
