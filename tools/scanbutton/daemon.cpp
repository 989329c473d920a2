/*
 * Runs the daemon from start to finish. RunScanButtonDaemon reads both XML tables, finds the tools
 * and attaches the shared table before the monitor starts, then releases the devices and cleans
 * up. Its two readers are locals, so the strings the tables borrow from them outlive
 * CleanUpDaemon.
 */
#include "daemon.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <syslog.h>

#include "button_monitor.h"
#include "device_discovery.h"
#include "device_tables.h"
#include "dravo_paths.h"
#include "share_memory.h"
#include "single_instance.h"

char* g_caSubProcEnv[kSubProcEnvEntries];
SystemLogFunction g_systemLog = WriteSystemLog;

void WriteSystemLog(const char* message) {
    openlog("dravoscanbutton", LOG_PID | LOG_CONS, LOG_USER);
    syslog(LOG_INFO, "%s", message);
    closelog();
}

void InitSubProcessEnviron() {
    static const char* const kPassed[] = {"DISPLAY", "LANG", "PATH", "HOME", "SANE_DEBUG_DLL", "DRAVO_DEBUG"};
    // Frees an earlier set first, so a second call neither leaks nor leaves stale entries.
    FreeSubProcessEnviron();
    int next = 0;
    for (const char* name : kPassed) {
        const char* value = std::getenv(name);
        // An unset variable leaves no gap, so the first null ends the list: with only LANG and
        // HOME set, they take entries 0 and 1.
        if (!value) continue;
        const std::string entry = std::string(name) + "=" + value;
        g_caSubProcEnv[next++] = strdup(entry.c_str());
    }
}

void FreeSubProcessEnviron() {
    for (char*& entry : g_caSubProcEnv) {
        std::free(entry);
        entry = nullptr;
    }
}

void CleanUpDaemon() {
    for (ACTIVE_DEVICE_INFO& entry : g_taActiveDevList) entry = ACTIVE_DEVICE_INFO();
    if (GetShareMemoryKey() == 0) {
        g_systemLog("The share memory was deleted manually.You should start the scanbutton's service again.\n");
    }
    ReleaseShareMemory();
    EndDeviceDiscovery();
    FreeSubProcessEnviron();
}

int RunScanButtonDaemon() {
    ParseXMLFile devices(DRAVO_ETC_DIR "/devicetable.xml");
    ParseXMLFile applications(DRAVO_ETC_DIR "/apptable.xml");
    devices.GetDevCtlListFromXML();
    applications.GetAppListFromXML();
    if (!InitSystemToolPath()) return 0;
    SetCurrentPid();
    if (!InitShareMemory()) {
        ReleaseShareMemory();
        return 0;
    }
    InitSubProcessEnviron();
    StartButtonMonitor();
    DoReleaseAllDevice();
    CleanUpDaemon();
    return 0;
}
