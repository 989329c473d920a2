/*
 * Runs one cropper entry, chosen by nSubMode alone, and returns its result unchanged between a
 * start and an end log line. The caller's param is untyped and each case casts it to the record
 * its entry takes, so mode and record must have been paired beforehand, the check RecordFitsMode
 * makes. Nothing is kept here between calls.
 */
#include "crop_dispatch.h"

#include <string>

#include "kezt_engines.h"
#include "kezt_log.h"

namespace keztctl {
namespace {

// Frames one entry call with its start and end lines.
template <typename Call>
int Framed(const char* entry, Call call) {
  OutputLog(kModuleCrp, __LINE__, (std::string("Start ") + entry + "()").c_str());
  // An entry that does not return leaves a Start line with no End line in the log, which shows
  // where a run stopped.
  const int result = call();
  OutputLog(kModuleCrp, __LINE__, (std::string("End ") + entry + "()").c_str());
  return result;
}

}  // namespace

int CRPExec(KEZT_S_IP_MODE* mode, KEZT_S_IMAGEINFO_EX* in, void* param, KEZT_S_IMAGEINFO_EX* out,
            KEZT_CRP_S_DUAL_LAYOUT* layout, void* user, int extra) {
  const KeztEngines& e = Engines();
  switch (mode->nSubMode) {
    case 1:
      return Framed("KeztCrp_CropAll", [&] {
        return e.KeztCrp_CropAll(in, static_cast<KEZT_CRP_S_CRPALL*>(param), out, layout, user, nullptr);
      });
    case 2:
      // No output record is passed on: out and layout are ignored, and SaveCropOutputBitmap dumps
      // the input record for this sub-mode.
      return Framed("KeztCrp_PunchHoleRemove", [&] {
        return e.KeztCrp_PunchHoleRemove(in, static_cast<KEZT_CRP_S_PHRMV*>(param), nullptr, nullptr, user,
                                         nullptr);
      });
    case 3:
      // SelectMode does not produce sub-modes 3, 6, 8 and 10; they need a mode record filled in
      // elsewhere.
      return Framed("KeztCrp_SpecifiedAreaCrop", [&] {
        return e.KeztCrp_SpecifiedAreaCrop(in, static_cast<KEZT_CRP_S_SPECIFIEDAREA_CRP*>(param), out,
                                           nullptr, user);
      });
    case 4:
      return Framed("KeztCrp_DupCropAll", [&] {
        return e.KeztCrp_DupCropAll(in, static_cast<_KEZT_CRP_S_DUPCRPALL*>(param), out, layout, user,
                                    nullptr);
      });
    case 5:
      return Framed("KeztCrp_DupPunchHoleRemove", [&] {
        return e.KeztCrp_DupPunchHoleRemove(in, static_cast<_KEZT_CRP_S_DUPPHRMV*>(param), nullptr, nullptr,
                                            user);
      });
    case 6:
      return Framed("KeztCrp_AZQK", [&] { return e.KeztCrp_AZQK(in, static_cast<KEZT_CRP_S_AZQK*>(param)); });
    case 7:
      return Framed("KeztCrp_CropAll2", [&] {
        return e.KeztCrp_CropAll2(in, static_cast<KEZT_CRP_S_CRPALL2*>(param), out, layout, user, nullptr);
      });
    case 8:
      return Framed("KeztCrp_DupCropAll2", [&] {
        return e.KeztCrp_DupCropAll2(in, static_cast<_KEZT_CRP_S_DUPCRPALL2*>(param), out, layout, user,
                                     nullptr, nullptr);
      });
    case 9:
      return Framed("KeztCrpWB_CropAll", [&] {
        return e.KeztCrpWB_CropAll(in, static_cast<KEZT_CRPWB_S_CRPALL*>(param), out, layout, user, nullptr,
                                   extra);
      });
    case 10:
      return Framed("KeztCrpWB_SpecifiedAreaCrop", [&] {
        return e.KeztCrpWB_SpecifiedAreaCrop(in, static_cast<KEZT_CRPWB_S_SPECIFIEDAREA_CRP*>(param), out,
                                             nullptr, user);
      });
    case 11:
      // The caller's layout is not handed on here, unlike in sub-mode 9; extra reaches only
      // sub-modes 9 and 11.
      return Framed("KeztCrpWB_CropAll2", [&] {
        return e.KeztCrpWB_CropAll2(in, static_cast<KEZT_CRPWB_S_CRPALL*>(param), out, nullptr, user, 0, extra);
      });
    default:
      // Sub-mode 0, which SelectMode leaves when no crop flag matches, also ends here, without
      // Start and End lines.
      OutputLog(kModuleCrp, __LINE__, "Error CRPExec() NOTSUPPORT");
      return KEZT_C_ERR_NOTSUPPORT;
  }
}

}  // namespace keztctl
