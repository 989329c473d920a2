// The exported wrappers: no exception leaves the library.
#include "Tone/tone_exports.h"

#include <new>

#include "Tone/binarization.h"
#include "Tone/conv.h"
#include "Tone/dropout.h"
#include "Tone/tone_curve.h"

namespace {

// Runs the library's tone functions behind a C interface and turns exceptions into return codes.
// An exported entry packs its arguments into a lambda and hands it to Guarded, which returns the
// function's own result, or an out-of-memory code for bad_alloc and an unexpected-error code for
// anything else thrown. Capturing by reference works because the lambda runs before the entry
// returns. The wrappers themselves check no arguments.
template <typename Fn>
int Guarded(Fn fn) {
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    return KEZT_C_ERR_OUTOFMEMORY;
  } catch (...) {
    return KEZT_C_ERR_UNEXPECTED_ERROR;
  }
}

}  // namespace

int kezt_DropoutColorEx(KEZT_S_IMAGEINFO* in, KEZT_S_DROPOUTCOLOREX* param, KEZT_S_IMAGEINFO* out, void* reserved) {
  return Guarded([&] { return kezttone::DropoutColorEx(in, param, out, reserved); });
}

int kezt_DropoutColor(KEZT_S_IMAGEINFO* in, KEZT_S_DROPOUTCOLOR* param, KEZT_S_IMAGEINFO* out, void* reserved) {
  return Guarded([&] { return kezttone::DropoutColor(in, param, out, reserved); });
}

int kezt_4bitGray(KEZT_S_IMAGEINFO* in, KEZT_S_DROPOUTCOLOR* param, KEZT_S_IMAGEINFO* out, void* reserved) {
  return Guarded([&] { return kezttone::Gray4bit(in, param, out, reserved); });
}

int kezt_BinarizationExport(KEZT_S_IMAGEINFO* in, KEZT_S_BINARIZATION* record, KEZT_S_IMAGEINFO* out) {
  // This entry has no reserved parameter, so it supplies the null itself.
  return Guarded([&] { return kezttone::kezt_Binarization(in, record, out, nullptr); });
}

int kezt_BinarizationEx(KEZT_S_IMAGEINFO* in, KEZT_S_BINARIZATIONEX* record, KEZT_S_IMAGEINFO* out, void* reserved) {
  return Guarded([&] { return kezttone::kezt_Binarization2(in, record, out, reserved); });
}

int kezt_SelectEmphasize(KEZT_S_IMAGEINFO* in, KEZT_S_SELECTEMPHA* record, KEZT_S_IMAGEINFO* out) {
  return Guarded([&] {
    // Built inside the lambda so that an exception from the constructor is caught as well.
    kezttone::CConv conv;
    return conv.SelectEmphasize(in, record, out);
  });
}

int kezt_GammaCalculate(KEZT_S_GAMMACALC* record) {
  return Guarded([&] { return kezttone::GammaCalculate(record); });
}

// Does no work and reports success.
int kezt_GammaForCombineImage(void) { return 0; }

int Gam_MakeLUTFront(KEZT_S_LUTPARAM* param, uint8_t* lut) {
  // The kezttone:: qualifier is essential: a bare name would find this exported function and call
  // it again without end. The same holds for the three entries below.
  return Guarded([&] { return kezttone::Gam_MakeLUTFront(param, lut); });
}

int Gam_MakeLUTBack(KEZT_S_LUTPARAM* param, uint8_t* lut) {
  return Guarded([&] { return kezttone::Gam_MakeLUTBack(param, lut); });
}

int Gam_LUTProc(KEZT_S_IMAGEINFO* image, uint8_t* lut) {
  return Guarded([&] { return kezttone::Gam_LUTProc(image, lut); });
}

int Gam_CombineLUTProc(KEZT_S_IMAGEINFO* image, const char* spec, uint8_t* lutA, uint8_t* lutB) {
  return Guarded([&] { return kezttone::Gam_CombineLUTProc(image, spec, lutA, lutB); });
}
