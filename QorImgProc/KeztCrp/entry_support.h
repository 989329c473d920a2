// What the crop and punch-hole entries hold during one call, each freed or
// restored on every path out: the gray copy of a 1-bit page, the analysis
// image, the profile buffers, the clipped image, the edge thresholds and the
// forced output size.
#pragma once

#include <stdint.h>
#include <stdlib.h>

#include <memory>

#include "records/kezt_records.h"
#include "working_images.h"

namespace keztcrp {

struct FreeDeleter {
  void operator()(void* p) const { free(p); }
};
using Pixels = std::unique_ptr<uint8_t, FreeDeleter>;

// An image descriptor with the pixels it owns (none when it borrows them).
struct OwnedImage {
  _HX5IMG img{};
  Pixels owned;
  void Adopt(const _HX5IMG& image) {
    img = image;
    owned.reset(image.pData);
  }
  void Borrow(const _HX5IMG& image) {
    img = image;
    owned.reset();
  }
};

// The working image of one page: the caller's image, or the gray copy of a
// 1-bit one.
struct WorkingImage {
  _HX5IMG input{};
  OwnedImage gray;
  bool bitonal = false;
  const _HX5IMG& img() const { return bitonal ? gray.img : input; }
  _HX5IMG& img() { return bitonal ? gray.img : input; }
  // False when the gray copy cannot be had.
  bool Make(const KEZT_S_IMAGEINFO_EX* in);
  // The gray copy back into the caller's bits (nothing for other depths).
  void WriteBack();
};

// The edge-detection settings every crop and punch-hole entry starts from.
void SetEdgeDefaults();

// The gray zone of a feeder page, set by the duplex entries whatever an
// earlier flatbed call left, so that one sheet always crops the same.
constexpr double kFeederGrayZone = 1.0;

// A zero-allocated 8-bit copy of a 1-bit image (set bits 255): false when
// memory runs out.
bool MakeGrayCopy(const _HX5IMG& bits, OwnedImage* gray);

// Makes an analysis image the way GetImg4Anlz does: 0, or an error code.
using AnalysisImageMaker = int (*)(const _HX5IMG* src, _HX5IMG* out, double* scale, int* allocated);

// The analysis image of a working image: 0, or the maker's code.
int MakeAnalysisImage(const _HX5IMG& work, OwnedImage* analysis, double* scale,
                      AnalysisImageMaker make = GetImg4Anlz);

// The two profile buffers of one call.
class ProfileBuffers {
 public:
  ProfileBuffers() = default;
  ProfileBuffers(const ProfileBuffers&) = delete;
  ProfileBuffers& operator=(const ProfileBuffers&) = delete;
  ~ProfileBuffers() { Release(); }
  bool Allocate(int n, bool color);
  void Release();
  uint32_t* ave() const { return ave_; }
  int* grad() const { return grad_; }
  int len() const { return len_; }

 private:
  uint32_t* ave_ = nullptr;
  int* grad_ = nullptr;
  int len_ = 0;
};

// What an entry makes of one page before it searches: the working image, the
// analysis image and its scale.
struct PageImages {
  WorkingImage work;
  OwnedImage analysis;
  double dScale = 1.0;
};

// How an entry wants its analysis image.
struct AnalysisSteps {
  AnalysisImageMaker make = GetImg4Anlz;
  // Run on the analysis image before anything reads it (null: none).
  int (*prepare)(OwnedImage* analysis) = nullptr;
  // Times the gray copy and the analysis image in gstPrfmData.
  bool timed = false;
};

// The start every crop and hole entry shares: sense and inverse table of the
// caller's transfer block, the working image, the analysis image. 0, or the
// error code to return.
int MakePageImages(const KEZT_S_IMAGEINFO_EX* in, uint8_t transferType, const uint8_t* block,
                   const AnalysisSteps& steps, PageImages* page);
// The same, then gd1mm and the profile buffers sized for the analysis image.
int StartEntry(const KEZT_S_IMAGEINFO_EX* in, uint8_t transferType, const uint8_t* block,
               const AnalysisSteps& steps, PageImages* page, ProfileBuffers* buffers);

// Puts the edge thresholds back to their search values when it ends.
struct SearchThresholdsGuard {
  ~SearchThresholdsGuard();
};

// Sets gnLayoutW and gnLayoutH back to -1 when it ends.
struct LayoutSizeGuard {
  ~LayoutSizeGuard();
};

}  // namespace keztcrp
