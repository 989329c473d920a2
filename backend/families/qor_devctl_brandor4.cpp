/*
 * Routes batch, reservation, image filter and scan preparation to the shared family helpers,
 * handing each one this controller and a name for its messages. ScanPrepare also hands over
 * DoInitBrandor4 as a callback, so the initialisation pages go out from within the preparation.
 * Steps not overridden here run as the Brandor3 base defines them.
 */
#include "qor_devctl_brandor4.h"

#include "device_group.h"
#include "family_start.h"
#include "family_filter.h"
#include "family_mode_pages.h"

namespace {

using namespace imagefilter;

// The model key each device type hands to the image library (and the unit).
constexpr ModelKey kModelKeys[] = {{84, "qx-2414"}, {88, "qx-2244"}};
// Filter step: the legacy-binarization unit unless SQVR_KVOR is 0.
constexpr FamilyFilter kFilter = {"QorDevCtlBrandor4::DoImageProc",
                                  imagefilter::Form::Unit,
                                  "kezt_KVOR_DropoutColorEx Error",
                                  "kezt_KVOR_DropoutColorEx(グレー場合) Error",
                                  /*grayToOut=*/true,
                                  /*greenForAutoModes=*/true,
                                  /*errorDiffusionVariant=*/0,
                                  kModelKeys};

}  // namespace

// The group test reads m_iDevType on each call, so the type has to be set before a batch is opened
// or closed. m_port is dereferenced and must not be null.
uint32_t QorDevCtlBrandor4::DoBatch(bool bBatch) {
    return ExchangeBatch(*this, *m_port, bBatch, WendlDeviceGroup().IsBrandor4(m_iDevType),
                         "QorDevCtlBrandor4::DoBatch");
}

uint32_t QorDevCtlBrandor4::DoDeviceReserving(bool bReserve) {
    return ReserveDevice(*this, bReserve, "QorDevCtlBrandor4::DoDeviceReserving");
}

// The key follows the device type: 84 gives qx-2414 and 88 gives qx-2244. A further type needs its
// own row in kModelKeys.
uint32_t QorDevCtlBrandor4::DoImageProc(char** cpImage, QX_IMAGEDATA_PARAMETERS* params, int iKind, char** cpOut) {
    return RunFamilyFilter(*this, kFilter, cpImage, params, iKind, cpOut);
}

uint32_t QorDevCtlBrandor4::ScanPrepare() {
    static constexpr familystart::FamilyPrepare kPrepare = {"QorDevCtlBrandor4::ScanPrepare",
                                                            "DoInitBrandor4() != VDL_OK ", /*lamp=*/true,
                                                            familystart::ImprinterRule::None};
    // The callback's status goes back to the helper, which holds the message for a result other
    // than VDL_OK.
    return familystart::PrepareFamilyScan(*this, kPrepare, [this] { return DoInitBrandor4(); });
}

uint32_t QorDevCtlBrandor4::DoInitBrandor4() {
    return familystart::SendInitPages(*this, "QorDevCtlBrandor4::DoInitBrandor4",
                                      familystart::InitPages::CounterAndDefaults);
}
