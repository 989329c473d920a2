// The narrow interface between the page-direction code and the network
// engine: engines made from an engine folder and a description, and one text
// line of a gray page classified into a script-and-direction class.
#pragma once

#include <vector>

#include "cnn_classifier.h"
#include "molb_mat.h"
#include "records/tag_rect.h"

namespace tiltsense {

// The 25 class names, in the networks' output order.
extern const char* const CATEGORY[25];
constexpr int kCategoryCount = 25;
constexpr int kBackgroundClass = 24;
constexpr int kDescriptionPathSize = 1024;

struct CnnEngine {
    cnn::Classifier* classifier;
    int height;  // network input, from the second module of the description
    int width;
    int votes;   // "votes" of the global module; kept, not used here
};

// Reads the description named by `format` (one %s: the engine folder) and
// its weights under "<folder>/model/weights". Throws 55 for missing or
// invalid files and for a path of 1024 characters or more.
void* MOLBCNN_Init(const char* engineDirectory, const char* format);
void MOLBCNN_Release(void* engine);

// Classifies the inclusive rectangle of a width x height page (stride =
// width). A rectangle that is empty or not inside the page gives label 24,
// direction -1, confidence 0. Always returns 0.
int MOLBCNN_script_orientation(void* engine, void* rotatedEngine, unsigned char* image, int width, int height,
                               tagRECT rectangle, int& label, int& direction, float& confidence, int offset,
                               int windows);
int MOLBCNN_script_orientation_squeezeimage(void* engine, void* rotatedEngine, unsigned char* image, int width,
                                            int height, tagRECT rectangle, int& label, int& direction,
                                            float& confidence, int offset, int windows, float squeeze);

// The windows of one line, each minus its mean.
std::vector<molb::CMat<float>> NormalizeTest(const molb::CMat<unsigned char>& line, const molb::CSize<int>& size,
                                             int windows, int offset);
std::vector<molb::CMat<float>> NormalizeTest_Squeezeimage(const molb::CMat<unsigned char>& line,
                                                          const molb::CSize<int>& size, int windows, int offset,
                                                          float squeeze);

// Sums the scores of all windows per class (the rotated engine's under each
// class's partner); the lowest class with the largest sum wins and the
// confidence is that sum over the number of windows.
void PredictByOffsetAndConfidence(CnnEngine* engine, CnnEngine* rotatedEngine,
                                  const std::vector<molb::CMat<float>>& windows, int* label, float* confidence,
                                  bool useRotated);
void ParseLabel(int label, int* labelOut, int* direction);

// The class a rotated engine's score of class `cls` counts for.
int PartnerClass(int cls, int classCount);

}  // namespace tiltsense
