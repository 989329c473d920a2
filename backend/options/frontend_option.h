// The option calls as a SANE front-end makes them: inactive options and
// options without the capability for the action are refused, simple-scan's
// requests are adjusted before they are applied, and a set reports in its
// info word every other option or scan parameter it changed.
#pragma once

#include <sane/sane.h>

SANE_Status ControlOptionForFrontEnd(int option, SANE_Action action, void* value, SANE_Int* info);
