// The settings library's static core in a process of its own, over the
// installed libwendlwatch (the simulator preloaded in place of libusb).
// Arguments: the devicetable.xml and tvpsettings.xml paths, then commands;
// one output line per command.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "active_device.h"
#include "dev_set_ctrl.h"
#include "family_maps.h"
#include "qor_dev_info.h"
#include "korbcontrol_exports.h"

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Commands run in one process against the same library globals, so an earlier command changes what
// a later one sees, and their order on the command line matters.
void Run(const std::string& command) {
    if (StartsWith(command, "init:")) {
        // The static string keeps the pointer handed to initlibrary valid after Run returns; the
        // next init: command reassigns it.
        static std::string device;
        device = command.substr(5);
        const int result = initlibrary(device.c_str(), 0);
        const WENDLWC_MULTI_MODEL_INFO* record = korb::g_tpMultiModelInfo;
        // The record pointer can be null, so a reader of this output must accept either four
        // numbers or the result alone.
        if (record) {
            std::printf("%d %d %d %d\n", result, record->iDevType, record->iIsNet, record->iIsFlatbed);
        } else {
            std::printf("%d\n", result);
        }
    } else if (command == "tvp") {
        const CIniInfo& i = korb::g_cIniInfo;
        std::printf("%d %d %d %d %d %d %d %d\n", i.TotalCounter, i.PowerSaving, i.Pause, i.SaveRestore,
                    i.PowerOffTimer, i.VendorId, i.IgnoreEnergyStar3, i.ExtendScalingCorrection);
    } else if (command == "eeprom") {
        std::printf("%d\n", GetEEPROMData());
    } else if (command == "read") {
        std::printf("%d\n", korb::g_CDevSetCtrl.readDevSetting());
    } else if (command == "marlix") {
        MarlixInfoRecord r;
        const int result = GetMarlixInfo(&r);
        // A null label prints as "-", because passing a null pointer to %s is undefined.
        std::printf("%d feeder %d roller %d %s near %u limit %u pick %d sleep %u-%u %u off %u %u %u ink %u %u\n",
                    result, r.nFeederTotal, r.nRollerCount, r.pszRollerLabel ? r.pszRollerLabel : "-",
                    r.bRollerNear, r.bRollerLimit, r.nPickRollerCount, r.nSleepMin, r.nSleepMax, r.nSleepValue,
                    r.bPowerOff, r.bPowerOffActive, r.nPowerOffHours, r.bImprinter, r.nInkRemaining);
    } else if (command == "devinfo") {
        qor_dev_info r;
        const int result = OnInitDialog(&r);
        std::printf("%d %s|%s|%s|%s|%s\n", result, r.product_id, r.product_revision, r.initial_use, r.serial_number,
                    r.error_code);
    } else if (StartsWith(command, "dump:")) {
        static std::string folder;
        folder = command.substr(5);
        korb::QorDevInfo::SetDumpFolderForTesting(folder.c_str());
        std::printf("ok\n");
    } else if (StartsWith(command, "offset:")) {
        int main = 0, sub = 0;
        // Numbers that do not parse stay 0; "offset:3:-2" gives main 3 and sub -2.
        std::sscanf(command.c_str(), "offset:%d:%d", &main, &sub);
        OffsetData d = {};
        // The present values are fetched first, so the set call changes the two front feeder
        // fields and hands the others back as they were.
        GetOffSetData(&d);
        d.feederFrontMain = main;
        d.feederFrontSub = sub;
        std::printf("%d\n", SetOffSetData(&d));
    } else if (command == "reset-brake") {
        OnResetBrake();
        std::printf("ok\n");
    } else if (command == "write") {
        std::printf("%d\n", SetEEPROMData());
    } else if (StartsWith(command, "set:")) {
        int byte = 0, value = 0;
        std::sscanf(command.c_str(), "set:%d:%d", &byte, &value);
        // The mask keeps the index inside the 512-byte image, so 512 lands on byte 0, and the cast
        // keeps the low eight bits of the value, so 300 becomes 44.
        korb::g_byEEPData[byte & 511] = static_cast<unsigned char>(value);
        std::printf("ok\n");
    } else if (StartsWith(command, "raise-rtos:")) {
        int k = 0, bits = 0;
        std::sscanf(command.c_str(), "raise-rtos:%d:%d", &k, &bits);
        korb::g_RTOSmodFlags.Raise(k, static_cast<uint8_t>(bits));
        // Raising field marks and setting the modified state are separate steps; this command does
        // both.
        korb::g_CDevSetCtrl.SetModified(1);
        std::printf("ok\n");
    } else if (StartsWith(command, "poke:")) {
        // A change made on the scanner's own panel: straight into its stored EEPROM.
        const std::size_t last = command.rfind(':'), middle = command.rfind(':', last - 1);
        // The command is split from its right end, so a path may itself contain colons:
        // "poke:/tmp/e.bin:64:134" writes 134 at offset 64 of /tmp/e.bin.
        const std::string path = command.substr(5, middle - 5);
        // Opening for both input and output keeps the existing contents and does not create a
        // file, so a wrong path ends in "failed".
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(std::stol(command.substr(middle + 1, last - middle - 1)));
        file.put(static_cast<char>(std::stoi(command.substr(last + 1))));
        std::printf("%s\n", file ? "ok" : "failed");
    } else if (command == "exit") {
        exitlibrary();
        std::printf("done\n");
    } else {
        std::printf("unknown command %s\n", command.c_str());
    }
}

}  // namespace

// Exit status 2 means that a path argument is missing. Status 0 says nothing about the commands'
// own results, which appear in their output lines.
int main(int argc, char** argv) {
    if (argc < 3) return 2;
    korb::SetFilesForTesting({argv[1], argv[2]});
    for (int i = 3; i < argc; ++i) Run(argv[i]);
    return 0;
}
