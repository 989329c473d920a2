// The settings library's static core in a process of its own, over the
// installed libwendlwatch (the simulator preloaded in place of libusb).
// Arguments: the devicetable.xml and tvpsettings.xml paths, then commands;
// one output line per command.
#include <cstdio>
#include <cstring>
#include <string>

#include "active_device.h"
#include "korbcontrol_exports.h"

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

void Run(const std::string& command) {
    if (StartsWith(command, "init:")) {
        static std::string device;
        device = command.substr(5);
        const int result = initlibrary(device.c_str(), 0);
        const WENDLWC_MULTI_MODEL_INFO* record = korb::g_tpMultiModelInfo;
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
    } else if (command == "exit") {
        exitlibrary();
        std::printf("done\n");
    } else {
        std::printf("unknown command %s\n", command.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    korb::SetFilesForTesting({argv[1], argv[2]});
    for (int i = 3; i < argc; ++i) Run(argv[i]);
    return 0;
}
