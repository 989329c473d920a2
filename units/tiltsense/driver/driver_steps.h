// The page-direction driver's steps before the line finding: reduction of
// the page, the texture test, labelling and noise removal, the text
// detector on line crops, and the script histogram's mode.
#pragma once

#include "text_detector.h"
#include "text_records.h"

namespace tiltsense {

// Result codes of the driver's steps.
constexpr int kSizeUnrepresentable = 0xFFFF;
constexpr int kNoReduction = 0xFFFC;
constexpr int kNoiseRemovalFailed = 0xFFFE;

// The integer reduction rate: 6 above 300 dpi, else 1 to 3 by the short side.
int get_decimate_rate_size(int dpi, int w, int h);
// Copies the page into `copy` (unless `copy` is null: made already) and
// point-samples it into dw x dh.
int img_decimate_integer_fast_padding(const unsigned char* src, unsigned char* copy, int w, int h, int stride,
                                      unsigned char* dst, int dw, int dh, int unused);
// Mean edge density of the 25 inner blocks of a 7 x 7 grid (ink 0).
void texture_background_detection_density(const unsigned char* binary, const unsigned char* gray, int w, int h,
                                          double& density);
// Variance of the gray values under non-zero mask bytes (INT_MAX for none).
int cal_variance(const unsigned char* gray, const unsigned char* mask, int w, int h);
// 3 x 3 mean of src into the inner pixels of dst; nothing for h < 3.
void smoothing(unsigned char* dst, const unsigned char* src, int w, int h);
// Labels the reduced binary page into the component record (its arrays
// hold one entry per pixel, plus one). Every label is written; areas, bounds
// and status are set for 0..count only, entries past count are left as they are.
// Returns 0, or kSizeUnrepresentable (count 0) when the labelling had no memory.
int labeling_and_get_bound(unsigned char* binary, int w, int h, CC_IMG& cc);
// Noise classification, then one CC per label. 0, or 0xFFFE.
int adjust_noise_size(unsigned char* binary, int w, int h, int dpi, int rate, CC_IMG& cc, int count, CC* ccs);
// The text detector's results on each line's crop (18 rows high).
int TextureAnalysis(const STRONGCLASSIFIER* model, unsigned char* page, int w, int h, TEXTLINE** lines, int n,
                    int rate, char* name1, char* name2, int orientation);
// The most frequent script (directions merged when `merge`), -1 for none.
int calc_mode_language(int* histogram, int merge);

// Draws the boxes of the given lines and line images, scaled by rate, into
// the page as dotted black outlines (every fourth pixel along each edge,
// corners included), clipped to the page. A debugging aid: nothing in the
// unit calls it.
void SaveTLImg(unsigned char* page, int w, int h, const TEXTLINE* horizontal, int nHorizontal,
               const TEXTLINE* vertical, int nVertical, const TEXT_IMAGE* images, int nImages, int rate);

// Reduces the page (rate out) into new[] gray and binary pages, copies it
// into `copy` (unless `copyMade`: the caller did), and tests for a textured ground (then the page is smoothed in
// place and the reduced binary page comes from the unit binarization).
// 0, 0xFFFC for an empty reduction, 0xFFFF for memory.
int texture_background_detection(unsigned char* page, unsigned char* copy, int w, int h, int dpi, int stride,
                                 bool& textured, int& rate, unsigned char*& gray, unsigned char*& binary, char* name1,
                                 char* name2, bool copyMade = false);

}  // namespace tiltsense
