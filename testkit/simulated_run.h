// Running a program against the simulated scanners of a test folder: the
// simulator library preloaded in place of libusb, the folder's scenario.ini,
// its dravo.conf and a wire trace in trace.txt.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "testkit/run_program.h"
#include "testkit/temp_folder.h"

namespace testkit {

inline std::string RunOverSimulator(const std::vector<std::string>& argv, const TempFolder& folder,
                                    const char* simulatorLibrary, int* status,
                                    std::vector<std::pair<std::string, std::string>> environment = {}) {
    environment.push_back({"LD_PRELOAD", simulatorLibrary});
    environment.push_back({"DRAVO_SIM_CONFIG", folder / "scenario.ini"});
    environment.push_back({"DRAVO_SIM_TRACE", folder / "trace.txt"});
    environment.push_back({"DRAVO_CONFIG_DIR", folder.path()});
    return RunProgram(argv, environment, status);
}

}  // namespace testkit
