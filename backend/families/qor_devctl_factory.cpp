/*
 * Turns a device type into a controller object in two steps: the type is mapped to a controller
 * class, then that class is built behind a pointer to the common base. CreateDevCtl adds the
 * hardware-status file on top, while NewDevCtlOfType stops at the bare object and lets the caller
 * choose the port. Null stands both for a type without a controller and for failed allocation, so
 * callers can't tell the two apart.
 */
#include "qor_devctl_factory.h"

#include <new>

#include "devctl_class.h"
#include "dravo_log.h"
#include "qor_devctl_brandor3.h"
#include "qor_devctl_brandor4.h"
#include "qor_devctl_fendri.h"
#include "qor_devctl_gorvane.h"
#include "qor_devctl_nurvio.h"
#include "qor_devctl_ostrel.h"
#include "qor_devctl_pellax.h"
#include "qor_devctl_pellax_l.h"
#include "qor_devctl_pellax_leh.h"
#include "devctl/qor_devctl_qxzavrin.h"
#include "qor_devctl_qxzavrin5.h"
#include "qor_devctl_qxzavrin6.h"
#include "qor_devctl_tolvekme3.h"
#include "qor_devctl_tolvekme3_quorvel.h"

namespace {

template <typename Controller>
std::unique_ptr<QorDevCtlQxzavrin> Make(QxUsbPort* port) {
    // With nothrow a failed allocation yields an empty pointer instead of std::bad_alloc. Deleting
    // through the base pointer works because the base destructor is virtual.
    return std::unique_ptr<QorDevCtlQxzavrin>(new (std::nothrow) Controller(port));
}

}  // namespace

std::unique_ptr<QorDevCtlQxzavrin> NewDevCtlOfType(int32_t devType, QxUsbPort* port) {
    // There is no default label, so a compiler that warns about unhandled enumerators points at a
    // class added without a case here.
    switch (GetDevCtlClassByDevType(devType)) {
        case QorDevCtlClass::None:
        case QorDevCtlClass::SecondBackend: return nullptr;
        case QorDevCtlClass::Qxzavrin: return Make<QorDevCtlQxzavrin>(port);
        case QorDevCtlClass::Qxzavrin5: return Make<QorDevCtlQxzavrin5>(port);
        case QorDevCtlClass::Brandor3: return Make<QorDevCtlBrandor3>(port);
        case QorDevCtlClass::Gorvane: return Make<QorDevCtlGorvane>(port);
        case QorDevCtlClass::TolvekME3: return Make<QorDevCtlTolvekME3>(port);
        case QorDevCtlClass::Ostrel: return Make<QorDevCtlOstrel>(port);
        case QorDevCtlClass::Nurvio: return Make<QorDevCtlNurvio>(port);
        case QorDevCtlClass::TolvekME3Quorvel: return Make<QorDevCtlTolvekME3Quorvel>(port);
        case QorDevCtlClass::Fendri: return Make<QorDevCtlFendri>(port);
        case QorDevCtlClass::QxZavrin6: return Make<QorDevCtlQxZavrin6>(port);
        case QorDevCtlClass::Brandor4: return Make<QorDevCtlBrandor4>(port);
        case QorDevCtlClass::Pellax: return Make<QorDevCtlPellax>(port);
        case QorDevCtlClass::PellaxL: return Make<QorDevCtlPellaxL>(port);
        case QorDevCtlClass::PellaxLEH: return Make<QorDevCtlPellaxLEH>(port);
    }
    // Reached when the class value matches no case.
    return nullptr;
}

std::unique_ptr<QorDevCtl> CreateDevCtl(int32_t devType, const char* deviceName, const char* statusFolder) {
    std::unique_ptr<QorDevCtlQxzavrin> ctl = NewDevCtlOfType(devType);
    // The folder goes first here, the reverse of this function's own parameter order; both are
    // const char*, so a swap would compile. A refused name is only logged, and the controller is
    // still returned.
    if (ctl && !ctl->UseHardwareStatusFile(statusFolder, deviceName))
        WriteLog(LOG_ERROR, "CreateDevCtl", "the hardware-status file name is refused");
    return ctl;
}
