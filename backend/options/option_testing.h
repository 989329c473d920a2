// Seams for tests of the option model.
#pragma once

// Answers whether the caller is simple-scan; process inspection by default.
extern int (*g_pfnIsSimpleScanCaller)();

// Puts the process-wide state of the option model back to how a new process
// finds it, with the image library and its blank-page entry bound.
void ResetOptionStateForTesting();
