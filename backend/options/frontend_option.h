// The option calls as a SANE front-end makes them: inactive options are
// refused, and simple-scan's requests are adjusted before they are applied.
#pragma once

#include <sane/sane.h>

// The counters and raw USB options are hidden by design but stay reachable
// by number for the tools.
bool IsHiddenActionOption(int option);

SANE_Status ControlOptionForFrontEnd(int option, SANE_Action action, void* value, SANE_Int* info);
