/*
 * Clears the shared performance record, runs the full argument check and returns its error, or the
 * not-supported code when the arguments pass.
 */
#include "pending_entries.h"

#include <string.h>

#include "crop_state.h"
#include "input_checks.h"

namespace keztcrp {
namespace {

constexpr int kNotYet = KEZT_C_ERR_NOTSUPPORT;

int NotYetUnless(int check) { return check != KEZT_C_ERR_NOERROR ? check : kNotYet; }

void ClearPrfmData() { memset(&gstPrfmData, 0, sizeof gstPrfmData); }

}  // namespace

int SpecifiedAreaCrop(const ImageEx* in, KEZT_CRP_S_SPECIFIEDAREA_CRP* param, ImageEx* out, void*) {
  ClearPrfmData();
  return NotYetUnless(checkParamSpecifiedAreaCrop(in, param, out, nullptr));
}

int AZQK(const ImageEx* in, const KEZT_CRP_S_AZQK* param) {
  ClearPrfmData();
  // This entry takes no output record, so null fills that place.
  return NotYetUnless(checkParamAZQK(in, param, nullptr, nullptr));
}

}  // namespace keztcrp
