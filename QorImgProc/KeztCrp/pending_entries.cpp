#include "pending_entries.h"

#include "entry_checks.h"

namespace keztcrp {
namespace {

constexpr int kNotYet = KEZT_C_ERR_NOTSUPPORT;

// Duplex records: the side selector first, then each half.
template <typename Dup, typename Check>
int CheckDup(const Dup* p, Check check) {
  if (p == nullptr || p->nReqSide > 2) return KEZT_C_ERR_PARAMETER;
  const int rc = check(&p->front);
  return rc != KEZT_C_ERR_NOERROR ? rc : check(&p->back);
}

}  // namespace

// Each check runs only when the ones before it passed.
#define KEZT_CHECK(expr)                       \
  do {                                         \
    const int rc_ = (expr);                    \
    if (rc_ != KEZT_C_ERR_NOERROR) return rc_; \
  } while (0)

int KeztCrp_CropAll(const ImageEx* in, KEZT_CRP_S_CRPALL* param, ImageEx* out, Layout*, void*, int* detail) {
  if (detail != nullptr) *detail = 0;
  KEZT_CHECK(CheckImage(in));
  KEZT_CHECK(CheckCropAll(param));
  KEZT_CHECK(CheckZeroFilled(out, sizeof *out));
  return kNotYet;
}

int KeztCrp_CropAll2(const ImageEx* in, KEZT_CRP_S_CRPALL2* param, ImageEx* out, Layout*, void*, int* detail) {
  if (detail != nullptr) *detail = 0;
  KEZT_CHECK(CheckImage(in));
  KEZT_CHECK(CheckCropAll2(param));
  KEZT_CHECK(CheckZeroFilled(out, sizeof *out));
  return kNotYet;
}

int KeztCrp_DupCropAll(const ImageEx* in, _KEZT_CRP_S_DUPCRPALL* param, ImageEx* out, Layout*, void*,
                       int* detail) {
  if (detail != nullptr) *detail = 0;
  KEZT_CHECK(CheckImage(in));
  KEZT_CHECK(CheckImage(in + 1));
  KEZT_CHECK(CheckDup(param, CheckCropAll));
  KEZT_CHECK(CheckZeroFilled(out, 2 * sizeof *out));
  return kNotYet;
}

int KeztCrp_DupCropAll2(const ImageEx* in, _KEZT_CRP_S_DUPCRPALL2* param, ImageEx* out, Layout*, void*,
                        int* detail, int) {
  if (detail != nullptr) *detail = 0;
  KEZT_CHECK(CheckImage(in));
  KEZT_CHECK(CheckImage(in + 1));
  KEZT_CHECK(CheckDup(param, CheckCropAll2));
  KEZT_CHECK(CheckZeroFilled(out, 2 * sizeof *out));
  return kNotYet;
}

int KeztCrp_PunchHoleRemove(const ImageEx* in, KEZT_CRP_S_PHRMV* param, void*, void*, void*, int* detail) {
  if (detail != nullptr) *detail = 0;
  KEZT_CHECK(CheckImage(in));
  KEZT_CHECK(CheckPunchHole(param));
  return kNotYet;
}

int KeztCrp_DupPunchHoleRemove(const ImageEx* in, _KEZT_CRP_S_DUPPHRMV* param, void*, void*, void*) {
  KEZT_CHECK(CheckImage(in));
  KEZT_CHECK(CheckImage(in + 1));
  KEZT_CHECK(CheckDup(param, CheckPunchHole));
  return kNotYet;
}

int KeztCrp_SpecifiedAreaCrop(const ImageEx* in, KEZT_CRP_S_SPECIFIEDAREA_CRP* param, ImageEx*, void*, void*) {
  KEZT_CHECK(CheckImage(in));
  if (param == nullptr || param->cbSize <= 0) return KEZT_C_ERR_PARAMETER;
  return kNotYet;
}

int KeztCrp_AZQK(const ImageEx* in, void* param) {
  KEZT_CHECK(CheckImage(in));
  return param == nullptr ? KEZT_C_ERR_PARAMETER : kNotYet;
}

int KeztCrpWB_CropAll(const ImageEx* in, KEZT_CRPWB_S_CRPALL* param, ImageEx* out, Layout*, void*, void*, int) {
  KEZT_CHECK(CheckImage(in));
  KEZT_CHECK(CheckCropWB(param));
  KEZT_CHECK(CheckZeroFilled(out, sizeof *out));
  return kNotYet;
}

int KeztCrpWB_CropAll2(const ImageEx* in, KEZT_CRPWB_S_CRPALL* param, ImageEx* out, Layout*, void*, void*, int) {
  KEZT_CHECK(CheckImage(in));
  KEZT_CHECK(CheckCropWB(param));
  KEZT_CHECK(CheckZeroFilled(out, sizeof *out));
  return kNotYet;
}

int KeztCrpWB_SpecifiedAreaCrop(const ImageEx* in, KEZT_CRPWB_S_SPECIFIEDAREA_CRP* param, ImageEx* out, void*,
                                void*) {
  KEZT_CHECK(CheckImage(in));
  if (param == nullptr || param->cbSize <= 0 || param->NotifyOutImgInfo == nullptr) return KEZT_C_ERR_PARAMETER;
  KEZT_CHECK(CheckZeroFilled(out, sizeof *out));
  return kNotYet;
}

#undef KEZT_CHECK

}  // namespace keztcrp
