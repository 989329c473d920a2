// Scoring one selected text line into a script class and a direction: the
// line is cut from the full-resolution page, binarized twice, checked to
// look like text, and classified by a network engine pair in one or more
// windows. Engines 1 and 2 classify gray crops, engines 3 and 4 binary ones.
#pragma once

#include <vector>

#include "records/tag_rect.h"
#include "text_records.h"

namespace tiltsense {

// The parameter block of the unit's binarization (line crops and textured
// pages): the unit defaults, mode 7.
void OrientationParams(int* params);

// Results of the multi-result scorers.
constexpr int kMaxLineResults = 6;

// The engine calls the scorers make; tests replace them to see which pair
// and which image each classification got.
struct ScoringEngines {
    int (*classify)(void* engine, void* rotatedEngine, unsigned char* image, int width, int height,
                    tagRECT rectangle, int& label, int& direction, float& confidence, int offset, int windows);
    int (*classify_squeezed)(void* engine, void* rotatedEngine, unsigned char* image, int width, int height,
                             tagRECT rectangle, int& label, int& direction, float& confidence, int offset,
                             int windows, float squeeze);
};
extern ScoringEngines gScoringEngines;

// Every scorer: 0 when the line was scored (or found not to be text),
// 65535 after an allocation failure and 65533 for a bad texture direction,
// both with the results unwritten.
int BaselineScore_cnn(void* e1, void* e2, void* e3, void* e4, unsigned char* page, int w, int h, TEXTLINE line, int r,
                      char* name1, char* name2, int index, float& confidence, int& label, int& direction,
                      int& validCount, int& dense);
int BaselineScore_cnn_novalidate(void* e1, void* e2, void* e3, void* e4, unsigned char* page, int w, int h,
                                 TEXTLINE line, int r, char* name1, char* name2, int index, float& confidence,
                                 int& label, int& direction, int& validCount, int& dense);
int BaselineScore_cnn_combine_v1(void* e1, void* e2, void* e3, void* e4, unsigned char* page, int w, int h,
                                 TEXTLINE line, int r, char* name1, char* name2, int index, float& confidence1,
                                 int& label1, int& direction1, float& confidence2, int& label2, int& direction2,
                                 int& validCount);
// Six results: centre gray, centre binary, left gray, left binary, right
// gray, right binary.
int BaselineScore_cnn_combine_complex(void* e1, void* e2, void* e3, void* e4, unsigned char* page, int w, int h,
                                      TEXTLINE line, int r, char* name1, char* name2, int index, float* confidence,
                                      int* label, int* direction, int& validCount);
int BaselineScore_cnn_combine_complex_novalidate(void* e1, void* e2, void* e3, void* e4, unsigned char* page, int w,
                                                 int h, TEXTLINE line, int r, char* name1, char* name2, int index,
                                                 float* confidence, int* label, int* direction, int& validCount);
int BaselineScore_cnn_combine_complex_reverse(void* e1, void* e2, void* e3, void* e4, unsigned char* page, int w,
                                              int h, TEXTLINE line, int r, char* name1, char* name2, int index,
                                              float* confidence, int* label, int* direction, int& validCount);
// Three results: centre, left, right.
int BaselineScore_cnn_3patch_complex(void* e1, void* e2, void* e3, void* e4, unsigned char* page, int w, int h,
                                     TEXTLINE line, int r, char* name1, char* name2, int index, float* confidence,
                                     int* label, int* direction, int& validCount, int thickLines);

// Helpers. Images are 8-bit, rows packed; binary images have ink 0.
int GetBaseLine(unsigned char* page, int w, int h, tagRECT* in, tagRECT* out, int textureDirection);
// The rectangle as a horizontal crop (a vertical line turned a quarter
// clockwise), malloc'd. 0, or 65535 with `pixels` null.
int ImgCrop(unsigned char*& pixels, int& width, int& height, unsigned char* page, int w, int h, tagRECT* rectangle,
            int textureDirection);
// The turn ImgCrop gives a vertical line: out (`columns` rows of `rows`
// bytes) row i is page column i read upwards from `bottomLeft`.
void CopyTurned(const unsigned char* bottomLeft, int64_t stride, int64_t columns, int64_t rows, unsigned char* out);
int ResizeImgCrop(unsigned char*& pixels, int& width, int& height, unsigned char* page, int w, int h,
                  tagRECT* rectangle, int targetHeight, int textureDirection);
void Iscomplex_background(unsigned char* gray, unsigned char* unused, unsigned char* mask, int width, int height,
                          int& backgroundClass);
int CheckTextvalidate(unsigned char* binary, int width, int height, int& dense);
int CheckTextvalidate_v1(unsigned char* binary, int width, int height, int& dense);
int BinNoiseNumber(unsigned char* binary, int width, int height);
void GetPatchPos(unsigned char* binary, int width, int height, int& position, int mode);
void GetPatchPos_left(unsigned char* binary, int width, int height, int& position, int mode);
void GetPatchPos_right(unsigned char* binary, int width, int height, int& position, int mode);
float checkratio(unsigned char* binary, int width, int height);
int checkHeight(TEXTLINE* lines, int count, int rate);

}  // namespace tiltsense
