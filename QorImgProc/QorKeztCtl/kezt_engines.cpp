/*
 * Holds the table of functions through which the dispatcher reaches its engines. DefaultEngines
 * fills it on the first call of Engines, and later calls return the same table by reference, so an
 * entry replaced there stays replaced for the process.
 */
#include "kezt_engines.h"

#include "KeztCrp/keztcrp_exports.h"

namespace keztctl {

KeztEngines DefaultEngines() {
  KeztEngines e{};
  e.DCMExec = DCMExec;
  e.BPDExec = BPDExec;
  // The leading :: names the global library entry; DCMExec and BPDExec above are this namespace's
  // own functions.
  e.KeztCrp_CropAll = ::KeztCrp_CropAll;
  e.KeztCrp_PunchHoleRemove = ::KeztCrp_PunchHoleRemove;
  e.KeztCrp_SpecifiedAreaCrop = ::KeztCrp_SpecifiedAreaCrop;
  e.KeztCrp_DupCropAll = ::KeztCrp_DupCropAll;
  e.KeztCrp_DupPunchHoleRemove = ::KeztCrp_DupPunchHoleRemove;
  e.KeztCrp_AZQK = ::KeztCrp_AZQK;
  e.KeztCrp_CropAll2 = ::KeztCrp_CropAll2;
  e.KeztCrp_DupCropAll2 = ::KeztCrp_DupCropAll2;
  e.KeztCrpWB_CropAll = ::KeztCrpWB_CropAll;
  e.KeztCrpWB_SpecifiedAreaCrop = ::KeztCrpWB_SpecifiedAreaCrop;
  e.KeztCrpWB_CropAll2 = ::KeztCrpWB_CropAll2;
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
