/*
 * Maps a device type to its controller class and returns a newly made controller owned by the
 * caller. Each supported class currently gets the same generic controller, attached to its
 * hardware-status file before it is handed out. A null result can mean a type without a controller
 * here or a lack of memory, so callers must test for it.
 */
#include "qor_devctl_factory.h"

#include "devctl_class.h"
#include "dravo_log.h"
#include "qor_devctl_qxzavrin.h"

#include <new>

namespace {

template <typename Controller>
std::unique_ptr<QorDevCtl> Make(const char* deviceName, const char* statusFolder) {
    std::unique_ptr<Controller> ctl(new (std::nothrow) Controller());
    if (!ctl) return nullptr;
    // A refused status file name is only logged; the caller still gets a controller.
    if (!ctl->UseHardwareStatusFile(statusFolder, deviceName))
        WriteLog(LOG_ERROR, "CreateDevCtl", "the hardware-status file name is refused");
    return ctl;
}

}  // namespace

std::unique_ptr<QorDevCtl> CreateDevCtl(int32_t devType, const char* deviceName, const char* statusFolder) {
    // The family controllers are not here yet: their types are driven by the
    // generic controller until each family's class takes its case.
    switch (GetDevCtlClassByDevType(devType)) {
    case QorDevCtlClass::None:
    case QorDevCtlClass::SecondBackend:
        return nullptr;
    case QorDevCtlClass::Qxzavrin:
        return Make<QorDevCtlQxzavrin>(deviceName, statusFolder);
    case QorDevCtlClass::Qxzavrin5:
    case QorDevCtlClass::Brandor3:
    case QorDevCtlClass::Gorvane:
    case QorDevCtlClass::TolvekME3:
    case QorDevCtlClass::Ostrel:
    case QorDevCtlClass::Nurvio:
    case QorDevCtlClass::TolvekME3Quorvel:
    case QorDevCtlClass::Fendri:
    case QorDevCtlClass::QxZavrin6:
    case QorDevCtlClass::Brandor4:
    case QorDevCtlClass::Pellax:
    case QorDevCtlClass::PellaxL:
    case QorDevCtlClass::PellaxLEH:
        return Make<QorDevCtlQxzavrin>(deviceName, statusFolder);
    }
    // Reached only by a class value that no case names.
    return nullptr;
}
