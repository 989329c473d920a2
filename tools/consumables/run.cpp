// One run of the tool, from the libraries to the teardown.
#include <signal.h>
#include <stdio.h>
#include <string.h>

#include "consumables.h"

namespace consumables {
namespace {

// The static inside the function is built at its first use, so it exists whenever a caller sets
// it. While it is empty, Run uses OpenLib.
std::function<int()>& LibraryOpener() {
    static std::function<int()> open;
    return open;
}

void IgnoreStopSignals() {
    // The loop variable hides the function of the same name, hence the leading colons. With a
    // handler in place these signals no longer end the process by default, which would skip
    // TearDown.
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP}) ::signal(signal, SignalProcess);
}

int Fail(int status, const char* message) {
    ShowErrMsg(message);
    g_iErrCode = status;
    return status;
}

// Only setting actions count; without one, Run prints the scanner information instead.
bool HasActions(const qor_command_info& info) {
    return (info.actions & (kActionSleepTimer | kActionPowerMode | kActionPowerOff | kActionClear | kActionOffset |
                            kActionFeederMagnification | kActionFlatbedMagnification | kActionReturnMagnification)) != 0;
}

// The actions in their fixed order, up to the first that fails.
bool RunActions(const qor_command_info& info) {
    // A failure stops the rest, but nothing undoes the actions already carried out.
    const uint32_t a = info.actions;
    if ((a & kActionSleepTimer) && !SetPowerSaveTime(info)) return false;
    if ((a & kActionPowerMode) && !OnPowerDownLowMode(info)) return false;
    if ((a & kActionPowerOff) && !SetPowerOffTime(info)) return false;
    if ((a & kActionClear) && !ClearCounters(info)) return false;
    // Offsets and magnifications go out together in one SetOffsetData call, however many of these
    // bits are set.
    const uint32_t offsets =
        kActionOffset | kActionFeederMagnification | kActionFlatbedMagnification | kActionReturnMagnification;
    if ((a & offsets) && !SetOffsetData(info)) return false;
    return true;
}

// Chooses the device, parses and runs; the status is left in g_iErrCode.
void Run(int argc, char** argv, qor_command_info& info) {
    if (!(LibraryOpener() ? LibraryOpener()() : OpenLib())) return (void)Fail(kStatusFileNotFound, kMsgFileNotFound);
    if (g_fcpwendlwc_GetDeviceTotalNum() == 0) return (void)Fail(kStatusNotConnected, kMsgNotConnected);
    int ok = 1;
    // The device is picked in a pass of its own before the parse, because which options are
    // accepted depends on the scanner.
    const char* named = GetValidScannerName(argc, argv, &ok);
    if (!ok) return;
    if (named) {
        const char* device = WithoutSanePrefix(named);
        if (!IsValidScannerName(device)) return (void)Fail(kStatusNotConnected, kMsgNotConnected);
        info.device = const_cast<char*>(device);
    } else {
        // Index 0 exists, as a count of zero has already ended the run.
        info.device = const_cast<char*>(g_fcpwendlwc_GetDeviceName(0));
    }
    if (g_fcpwendlwc_InitSystemToolPath() != 1) return (void)Fail(kStatusFileNotFound, kMsgFileNotFound);
    int noAction = 0;
    // On either result the status is left as the parse set it.
    if (!ParseCommandLine(argc, argv, &info, &noAction) || noAction) return;
    if (!HasActions(info)) return ShowInfo(&info);
    if (!RunActions(info)) return (void)Fail(kStatusNotConnected, kMsgNotConnected);
    ShowErrMsg("Set successfully");
    g_iErrCode = kStatusOk;
}

void TearDown(const qor_command_info& info) {
    // Run can end before the libraries are loaded or a device is chosen, so each pointer is
    // checked. CloseLib comes last, after the final call into the libraries.
    if (g_fcpexitlibrary) g_fcpexitlibrary();
    if (g_fcpwendlwc_EndExcusive && info.device) g_fcpwendlwc_EndExcusive(info.device);
    delete[] g_cpActiveScanner;
    delete[] g_cpActiveScannerName;
    g_cpActiveScanner = g_cpActiveScannerName = nullptr;
    CloseLib();
}

}  // namespace

void SetLibraryOpenerForTesting(std::function<int()> open) { LibraryOpener() = std::move(open); }

int RunConsumables(int argc, char** argv) {
    IgnoreStopSignals();
    qor_command_info info;
    // Zeroing leaves device null and actions empty, which TearDown and HasActions rely on after an
    // early end.
    memset(&info, 0, sizeof info);
    Run(argc, argv, info);
    fflush(stdout);
    TearDown(info);
    return g_iErrCode;
}

}  // namespace consumables
