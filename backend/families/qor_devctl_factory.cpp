#include "qor_devctl_factory.h"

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
#include "qor_devctl_qxzavrin.h"
#include "qor_devctl_qxzavrin5.h"
#include "qor_devctl_qxzavrin6.h"
#include "qor_devctl_tolvekme3.h"
#include "qor_devctl_tolvekme3_quorvel.h"

#include <new>

namespace {

template <typename Controller>
std::unique_ptr<QorDevCtl> Make(const char* deviceName, const char* statusFolder) {
    std::unique_ptr<Controller> ctl(new (std::nothrow) Controller());
    if (!ctl) return nullptr;
    if (!ctl->UseHardwareStatusFile(statusFolder, deviceName))
        WriteLog(LOG_ERROR, "CreateDevCtl", "the hardware-status file name is refused");
    return ctl;
}

}  // namespace

std::unique_ptr<QorDevCtl> CreateDevCtl(int32_t devType, const char* deviceName, const char* statusFolder) {
    switch (GetDevCtlClassByDevType(devType)) {
        case QorDevCtlClass::None:
        case QorDevCtlClass::SecondBackend: return nullptr;
        case QorDevCtlClass::Qxzavrin: return Make<QorDevCtlQxzavrin>(deviceName, statusFolder);
        case QorDevCtlClass::Qxzavrin5: return Make<QorDevCtlQxzavrin5>(deviceName, statusFolder);
        case QorDevCtlClass::Brandor3: return Make<QorDevCtlBrandor3>(deviceName, statusFolder);
        case QorDevCtlClass::Gorvane: return Make<QorDevCtlGorvane>(deviceName, statusFolder);
        case QorDevCtlClass::TolvekME3: return Make<QorDevCtlTolvekME3>(deviceName, statusFolder);
        case QorDevCtlClass::Ostrel: return Make<QorDevCtlOstrel>(deviceName, statusFolder);
        case QorDevCtlClass::Nurvio: return Make<QorDevCtlNurvio>(deviceName, statusFolder);
        case QorDevCtlClass::TolvekME3Quorvel: return Make<QorDevCtlTolvekME3Quorvel>(deviceName, statusFolder);
        case QorDevCtlClass::Fendri: return Make<QorDevCtlFendri>(deviceName, statusFolder);
        case QorDevCtlClass::QxZavrin6: return Make<QorDevCtlQxZavrin6>(deviceName, statusFolder);
        case QorDevCtlClass::Brandor4: return Make<QorDevCtlBrandor4>(deviceName, statusFolder);
        case QorDevCtlClass::Pellax: return Make<QorDevCtlPellax>(deviceName, statusFolder);
        case QorDevCtlClass::PellaxL: return Make<QorDevCtlPellaxL>(deviceName, statusFolder);
        case QorDevCtlClass::PellaxLEH: return Make<QorDevCtlPellaxLEH>(deviceName, statusFolder);
    }
    return nullptr;
}
