// Exclusive access to a scanner for a tool's whole run.
#include "export_guard.h"
#include "wendlwatch_exports.h"

using wendlwatch::CWendlWatchApp;
using wendlwatch::Guarded;

extern "C" {

WENDLWC_EXPORT int wendlwc_StartExcusive(const char* name) {
    return Guarded(0, [name](CWendlWatchApp& app) { return app.m_controller.StartExcusive(name); });
}

WENDLWC_EXPORT int wendlwc_EndExcusive(const char* /*name: the slot taken is remembered*/) {
    return Guarded(0, [](CWendlWatchApp& app) { return app.m_controller.EndExcusive(); });
}

WENDLWC_EXPORT int wendlwc_InitSystemToolPath(void) {
    return Guarded(-2, [](CWendlWatchApp& app) { return app.m_controller.InitSystemToolPath(); });
}

}  // extern "C"
