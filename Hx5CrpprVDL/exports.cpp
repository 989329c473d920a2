// The exported entries: each takes the library lock, and no exception leaves
// the library (an unexpected one answers as out of memory).
#include "detect_main.h"
#include "entry_points.h"
#include "multi_doc.h"
#include "sincos_table.h"
#include "vdl_exports.h"
#include "vdl_state.h"

namespace vdl {
namespace {

// The flag is set after a success only, so a failed attempt is repeated by the next call, while
// later calls after a success return at once.
int Initialize() {
  if (gInitialized == 1) return HX5_OK;
  const int result = MakeSinCosTbl();
  if (result == HX5_OK) gInitialized = 1;
  return result;
}

// Holds the lock for the whole body, which protects the shared table, log counter and stamps. The
// mutex is not recursive, so a body must call the vdl functions and never another export that
// locks. The lock is taken inside the try block, so an exception from locking is caught as well,
// and unwinding releases it.
template <typename Body>
int32_t Locked(Body body) {
  try {
    std::lock_guard<std::mutex> lock(LibraryMutex());
    return body();
  } catch (...) {
    return HX5_ERR_MEMORY;
  }
}

}  // namespace
}  // namespace vdl

int32_t Hx5GetDocPos2(_HX5IMG* image, _HX5GDPINFO* request, int32_t adjustMode, void* /*reserved*/,
                      _HX5DOCPOS* position) {
  return vdl::Locked([&] { return vdl::DocPos2Entry(vdl::kDetectors, image, request, adjustMode, position); });
}

int32_t Hx5GetDocPos(_HX5IMG* image, _HX5GDPINFO* request, void* /*reserved*/, _HX5DOCPOS* position) {
  return vdl::Locked([&] { return vdl::DocPosEntry(vdl::kDetectors, image, request, position); });
}

int32_t Hx5GetDocPosMulti(_HX5IMG* image, _HX5GDPINFO* request, int32_t adjustMode, void* /*reserved*/,
                          _HX5MULTIDOCPOS* documents) {
  // The detector is handed over as a function pointer, matching the MultiDetector type, where the
  // single-document entries pass the kDetectors set.
  return vdl::Locked(
      [&] { return vdl::DocPosMultiEntry(&vdl::GetMultiDocPos, image, request, adjustMode, documents); });
}

int32_t Hx5GetCropPrm2(const _HX5IMG* image, _HX5DOCPOS* position, _HX5IMG* output) {
  return vdl::Locked([&] { return vdl::CropPrm2Entry(image, position, output); });
}

int32_t Hx5Cropping2(const _HX5IMG* image, _HX5DOCPOS* position, _HX5IMG* output) {
  return vdl::Locked([&] { return vdl::Cropping2Entry(image, position, output); });
}

int32_t Hx5Cropping(const _HX5IMG* image, _HX5CRPINFO* crop, _HX5IMG* output) {
  return vdl::Locked([&] { return vdl::CroppingEntry(image, crop, output); });
}

int32_t Hx5FreeCroppedImg(void** pixels) {
  return vdl::Locked([&] { return vdl::FreeCroppedImgEntry(pixels); });
}

int32_t Hx5IsThickPaper(const _HX5IMG* image, _HX5GDPINFO* request, bool* thick) {
  return vdl::Locked([&] { return vdl::IsThickPaperEntry(image, request, thick); });
}

// Answers from the null checks alone and touches no shared state, so it needs no lock.
int32_t Hx5SetCallbackFunc(void* first, void* second) {
  return first == nullptr || second == nullptr ? vdl::HX5_ERR_PARAM : vdl::HX5_OK;
}

int32_t Hx5GetCroppedImg(void* first, void* second, void* third) {
  return first == nullptr || second == nullptr || third == nullptr ? vdl::HX5_ERR_PARAM : vdl::HX5_OK;
}

int32_t Hx5GetProcTime(void) { return 0; }

int32_t Hx5GetDocPosTest(void) { return 0; }

int32_t Hx5GetInfo(uint32_t* info) {
  // Read under the lock, so the value cannot be taken in the middle of a detection running on
  // another thread.
  return vdl::Locked([&] {
    // Both returns are cast to int because a lambda without a declared return type needs the same
    // type from each return.
    if (info == nullptr) return static_cast<int>(vdl::HX5_ERR_PARAM);
    *info = g_GdpInfo;
    return static_cast<int>(vdl::HX5_OK);
  });
}

// Arguments that fail the check give 0, which a caller cannot tell from a computed 0. The inner
// call needs its vdl:: prefix: without it the name would mean this export, which would then try to
// take the lock it already holds.
int32_t CalcAveV(const _HX5IMG* img, int32_t x, int32_t y0, int32_t y1, int32_t w, int32_t n) {
  return vdl::Locked([&] {
    if (img == nullptr || img->pData == nullptr || n < 1 || n > 3) return 0;
    return vdl::CalcAveV(img, x, y0, y1, w, n);
  });
}

// Locks directly, as there is no code to return. The lock keeps the table from being freed under a
// running detection; a later position call builds it again if gpSinCos is null.
void Hx5FreeSinCosBuffer(void) {
  std::lock_guard<std::mutex> lock(vdl::LibraryMutex());
  vdl::FreeSinCosTable();
}

int InitializeHx5CrpprVDL(void) {
  return vdl::Locked([] { return vdl::Initialize(); });
}
