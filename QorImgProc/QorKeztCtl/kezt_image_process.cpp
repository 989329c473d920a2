// kezt_ImageProcess: rereads the debug switches, runs the requested kind and
// logs around it.
#include <new>

#include "bmp_dump.h"
#include "crop_dispatch.h"
#include "kezt_conf.h"
#include "kezt_engines.h"
#include "kezt_exports.h"
#include "kezt_log.h"
#include "record_dump.h"

namespace keztctl {
namespace {

// Runs one crop submode with logging around it. The enable query leaves before the first log line,
// and p5 is taken as the dual layout record.
int RunCrop(KEZT_S_IP_MODE* mode, KEZT_S_IMAGEINFO_EX* in, void* param, KEZT_S_IMAGEINFO_EX* out, void* p5,
            void* user, int extra) {
  if (mode->nSubMode == KEZT_IP_SUBMODE_ENABLE) return CRPEnable();
  auto* layout = static_cast<KEZT_CRP_S_DUAL_LAYOUT*>(p5);
  OutputLog(kModuleKeztCtl, __LINE__, "Start CRPExec()");
  // ImageProcess has already passed the first image to SaveBitmap, so this adds the second side.
  if ((mode->nSubMode == 4 || mode->nSubMode == 5) && in != nullptr) SaveBitmap(in + 1);
  OutputCropLog(*mode, in, param);
  const int result = CRPExec(mode, in, param, out, layout, user, extra);
  SaveCropOutputBitmap(*mode, in, out);
  // Output records are logged after success alone, because a failed crop may have left them partly
  // filled.
  if (result == KEZT_C_ERR_NOERROR) OutputCropOutParamLog(*mode, out, layout);
  OutputResultLog(result);
  OutputLog(kModuleKeztCtl, __LINE__, "End CRPExec()");
  return result;
}

// Runs the blank-page kind; param and p5 must point to the BPD input and output records, or be
// null for the logging. Unlike in RunCrop, the result record is logged even when the engine
// returns an error.
int RunBlankPage(KEZT_S_IP_MODE* mode, KEZT_S_IMAGEINFO_EX* in, void* param, KEZT_S_IMAGEINFO_EX* out,
                 void* p5, void* user) {
  if (mode->nSubMode == KEZT_IP_SUBMODE_ENABLE) return BPDEnable();
  OutputLog(kModuleKeztCtl, __LINE__, "Start BPDExec()");
  OutputBPDLog(in, static_cast<const KEZT_BPD_S_INPARAM*>(param));
  const int result = Engines().BPDExec(mode, in, param, out, p5, user);
  OutputBPDResultLog(*mode, static_cast<const KEZT_BPD_S_OUTPARAM*>(p5));
  OutputResultLog(result);
  OutputLog(kModuleKeztCtl, __LINE__, "End BPDExec()");
  return result;
}

int ImageProcess(KEZT_S_IP_MODE* mode, KEZT_S_IMAGEINFO_EX* in, void* param, KEZT_S_IMAGEINFO_EX* out, void* p5,
                 void* user, int extra) {
  // Has to precede all logging: OutputLog acts on the switch value set here, so a changed
  // kezt.conf takes effect from this call's first line.
  ReadKeztConfSwitches();
  OutputLog(kModuleKeztCtl, __LINE__, "Enter kezt_ImageProcess()");
  SaveBitmap(in);
  if (mode == nullptr) {
    OutputLog(kModuleKeztCtl, __LINE__, "Error kezt_ImageProcess() PARAMETER");
    return KEZT_C_ERR_PARAMETER;
  }
  OutputUserParamLog(user);

  int result;
  switch (mode->nKind) {
    case KEZT_IP_KIND_BEST_DEPTH:
      // An enable query returns straight away and skips the closing Exit line. The crop and
      // blank-page cases test the submode again after their helper for the same reason.
      if (mode->nSubMode == KEZT_IP_SUBMODE_ENABLE) return DCMEnable();
      OutputLog(kModuleKeztCtl, __LINE__, "Start DCMExec()");
      result = Engines().DCMExec(mode, in, param, out, p5, user);
      OutputLog(kModuleKeztCtl, __LINE__, "End DCMExec()");
      break;
    case KEZT_IP_KIND_CROP:
      result = RunCrop(mode, in, param, out, p5, user, extra);
      if (mode->nSubMode == KEZT_IP_SUBMODE_ENABLE) return result;
      break;
    case KEZT_IP_KIND_BLANK_PAGE:
      result = RunBlankPage(mode, in, param, out, p5, user);
      if (mode->nSubMode == KEZT_IP_SUBMODE_ENABLE) return result;
      break;
    case KEZT_IP_KIND_PUNCH_HOLE: {
      // Submodes other than 2 do nothing and count as success. For submode 2 the engine gets a
      // null user value, and the detail it reports stays in this function.
      if (mode->nSubMode != 2) return KEZT_C_ERR_NOERROR;
      int detail = 0;
      OutputLog(kModuleKeztCtl, __LINE__, "Start KeztCrp_PunchHoleRemove()");
      result = Engines().KeztCrp_PunchHoleRemove(in, static_cast<KEZT_CRP_S_PHRMV*>(param), nullptr, nullptr,
                                                 nullptr, &detail);
      OutputLog(kModuleKeztCtl, __LINE__, "End KeztCrp_PunchHoleRemove()");
      break;
    }
    default:
      OutputLog(kModuleKeztCtl, __LINE__, "Error kezt_ImageProcess() NOTSUPPORT");
      result = KEZT_C_ERR_NOTSUPPORT;
      break;
  }
  OutputLog(kModuleKeztCtl, __LINE__, "Exit kezt_ImageProcess()");
  return result;
}

}  // namespace
}  // namespace keztctl

// Besides guarding the C interface, this lets kezt_control see an engine's exception as a plain
// error code, so its cleanup of output buffers still runs.
int32_t kezt_ImageProcess(KEZT_S_IP_MODE* mode, KEZT_S_IMAGEINFO_EX* in, void* param, KEZT_S_IMAGEINFO_EX* out,
                          void* result, void* user, int32_t extra) {
  try {
    return keztctl::ImageProcess(mode, in, param, out, result, user, extra);
  } catch (const std::bad_alloc&) {
    return KEZT_C_ERR_OUTOFMEMORY;
  } catch (...) {
    return KEZT_C_ERR_UNEXPECTED_ERROR;
  }
}
