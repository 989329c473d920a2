#include "kezt_engines.h"

#include "KeztCrp/pending_entries.h"

namespace keztctl {

KeztEngines DefaultEngines() {
  KeztEngines e{};
  e.DCMExec = DCMExec;
  e.BPDExec = BPDExec;
  e.KeztCrp_CropAll = keztcrp::KeztCrp_CropAll;
  e.KeztCrp_PunchHoleRemove = keztcrp::KeztCrp_PunchHoleRemove;
  e.KeztCrp_SpecifiedAreaCrop = keztcrp::KeztCrp_SpecifiedAreaCrop;
  e.KeztCrp_DupCropAll = keztcrp::KeztCrp_DupCropAll;
  e.KeztCrp_DupPunchHoleRemove = keztcrp::KeztCrp_DupPunchHoleRemove;
  e.KeztCrp_AZQK = keztcrp::KeztCrp_AZQK;
  e.KeztCrp_CropAll2 = keztcrp::KeztCrp_CropAll2;
  e.KeztCrp_DupCropAll2 = keztcrp::KeztCrp_DupCropAll2;
  e.KeztCrpWB_CropAll = keztcrp::KeztCrpWB_CropAll;
  e.KeztCrpWB_SpecifiedAreaCrop = keztcrp::KeztCrpWB_SpecifiedAreaCrop;
  e.KeztCrpWB_CropAll2 = keztcrp::KeztCrpWB_CropAll2;
  return e;
}

KeztEngines& Engines() {
  static KeztEngines engines = DefaultEngines();
  return engines;
}

// DCMExec and BPDExec live with their analyses in Judge/.

int DCMEnable() { return 0; }
int CRPEnable() { return 0; }
int BPDEnable() { return 0; }
int DCMInit() { return 0; }
int DCMExit() { return 0; }
int CRPInit() { return 0; }
int CRPExit() { return 0; }
int BPDInit() { return 0; }
int BPDExit() { return 0; }

}  // namespace keztctl
