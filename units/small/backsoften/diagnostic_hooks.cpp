/*
 * Holds the single program-wide set of hooks, which Diagnose reads on each call.
 */
#include "diagnostic_hooks.h"

namespace backsoften {
namespace {
DiagnosticHooks gHooks;
}

void SetDiagnosticHooks(const DiagnosticHooks& hooks) { gHooks = hooks; }
const DiagnosticHooks& CurrentDiagnosticHooks() { return gHooks; }

}  // namespace backsoften
