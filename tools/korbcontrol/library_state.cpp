// The whole process-wide state of the library, cleared for tests.
#include <cstring>

#include "active_device.h"
#include "dev_set_ctrl.h"
#include "device_table_reader.h"
#include "wendl_binding.h"

namespace korb {

// Tests share one process, so a new global of the library needs its own line here, or its value
// carries over into the next test.
void ResetLibraryStateForTesting() {
    ExitLibrary();
    g_bPwdProtect = 0;
    g_cIniInfo = {};
    std::memset(g_Zavrin3FirmVer, 0, sizeof g_Zavrin3FirmVer);
    g_bDevSetEdit = 0;
    // Clears the whole image because sizeof sees an array, not a pointer.
    std::memset(g_byEEPData, 0, sizeof g_byEEPData);
    ResetSettingsModelForTesting();
    ResetFilesForTesting();
    ResetDeviceTableForTesting();
    ClearHiddenWendlNamesForTesting();
    SetWendlLibraryPathForTesting(nullptr);
    SetSleepForTesting(nullptr);
}

}  // namespace korb
