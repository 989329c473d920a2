/*
 * Rejects null arguments with -1 and hands the locating and cropping of a document to the hx5crppr
 * functions. Position requests run one at a time under a process-wide mutex, while cropping takes
 * no lock. Several entries touch no pixels and only return a status.
 */
#include "hx5crppr_exports.h"

#include <stdlib.h>

#include <mutex>

#include "Deskew/sincos_tables.h"
#include "crop_image.h"
#include "doc_position.h"

namespace {

// The detector keeps its switches in process globals.
std::mutex gDocPosMutex;

}  // namespace

int Hx5GetCroppedImg(const void* image, const void* position, const void* output) {
  if (image == nullptr || position == nullptr || output == nullptr) return -1;
  return 0;
}

int Hx5GetDocPos(_HX5IMG* image, const _HX5GDPINFO* info, const void*, _HX5DOCPOS* position) {
  if (image == nullptr || info == nullptr || position == nullptr) return -1;
  std::lock_guard<std::mutex> lock(gDocPosMutex);
  // The line fit indexes this table without testing it, so a request must stop here while it is
  // missing.
  if (deskew::gpSinCos_1 == nullptr) return -1;
  return hx5crppr::GetDocPos(image, info, position);
}

int Hx5Cropping(_HX5IMG* source, _HX5CRPINFO* request, _HX5IMG* output) {
  if (source == nullptr || request == nullptr || output == nullptr) return -1;
  return hx5crppr::CropImg(source, request, output);
}

int Hx5FreeCroppedImg(_HX5IMG* image) {
  if (image == nullptr) return -1;
  // free accepts null, so a record without pixels also returns 0.
  free(image->pData);
  return 0;
}

int Hx5GetProcTime(const void*, const void*, const void*, Hx5ProcTime* times) {
  if (times == nullptr) return -1;
  *times = gstProcTime;
  return 0;
}

int Hx5SetCallbackFunc(const void* first, const void* second) {
  if (first == nullptr || second == nullptr) return -1;
  return 0;
}

int Hx5GetDocPosTest(void) { return 0; }
