// A tool as the tools use the library: opens libwendlwatch by path, binds its
// exports by name and runs the commands given on the command line, one
// output line each. Used by the tests under LD_PRELOAD of the simulator.
//
//   wendlwatch_probe <library> count | name:<i> | current | first | listup |
//                    multi:<device> | open:<device> | close | error | lasterror |
//                    eeprom-write:<device>:<offset>:<hex> | lock:<device> |
//                    eeprom-read:<device>:<offset>:<count> ...
// A device name holds two colons: its arguments follow the third.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "wendlwatch_exports.h"

namespace {

// Runs a list of commands against a library loaded at run time and prints one line for each. The
// main function loads the library into this handle, then passes the arguments in order to Run,
// which looks up the export it needs through Bind and calls it. All commands share one process and
// one loaded library, so state such as an opened device carries over from one to the next and
// their order matters. Results of the exports are printed and do not affect the exit status.
void* g_library = nullptr;

// Function is a plain function type such as int(), and the result is a pointer to it. The lookup
// goes by name alone, so a signature that differs from the export's is not noticed here. A missing
// name ends the process with status 3.
template <typename Function>
Function* Bind(const char* name) {
    auto* f = reinterpret_cast<Function*>(dlsym(g_library, name));
    if (!f) {
        std::printf("missing %s\n", name);
        std::exit(3);
    }
    return f;
}

// Splits "<device>:<a>:<b>" where the device itself is "<model>:<bus>:<address>".
std::string DeviceAndRest(const std::string& argument, std::string* first, std::string* second) {
    // Skips the two colons inside the device name. "qx-8734:001:002:60:4" gives the device
    // "qx-8734:001:002", first "60" and second "4". The argument must hold the third colon;
    // without a fourth, second is empty.
    std::size_t at = argument.find(':');
    at = argument.find(':', at + 1);
    const std::size_t third = argument.find(':', at + 1);
    const std::size_t fourth = argument.find(':', third + 1);
    *first = argument.substr(third + 1, fourth - third - 1);
    *second = fourth == std::string::npos ? "" : argument.substr(fourth + 1);
    return argument.substr(0, third);
}

bool Run(const std::string& command) {
    const std::size_t colon = command.find(':');
    const std::string verb = command.substr(0, colon);
    // Cuts at the first colon only, so a device name keeps its own colons.
    const std::string argument = colon == std::string::npos ? "" : command.substr(colon + 1);
    const char* arg = argument.c_str();
    if (verb == "count") {
        std::printf("%d\n", Bind<int()>("wendlwc_GetDeviceTotalNum")());
    } else if (verb == "name") {
        const char* name = Bind<const char*(int)>("wendlwc_GetDeviceName")(std::atoi(arg));
        std::printf("%s\n", name ? name : "(null)");
    } else if (verb == "current") {
        std::printf("%s\n", Bind<const char*()>("wendlwc_GetCurrentDeviceName")());
    } else if (verb == "first") {
        std::printf("%d\n", Bind<int()>("wendlwc_OpenFirstDevice")());
    } else if (verb == "listup") {
        std::printf("%d\n", Bind<int()>("wendlwc_ListupScanner")());
    } else if (verb == "multi") {
        WENDLWC_MULTI_MODEL_INFO* info =
            Bind<WENDLWC_MULTI_MODEL_INFO*(const char*)>("wendlwc_GetMultiModelInfo")(arg);
        // For a variable, dlsym gives its address. Comparing it with the returned pointer tells
        // whether the function hands out the exported structure or another one.
        auto* exported = static_cast<WENDLWC_MULTI_MODEL_INFO*>(dlsym(g_library, "g_tMultiModelInfo"));
        if (!info) {
            std::printf("(null)\n");
        } else {
            std::printf("%d %d %d %s\n", info->iDevType, info->iIsNet, info->iIsFlatbed,
                        info == exported ? "exported" : "elsewhere");
        }
    } else if (verb == "open") {
        std::printf("%d\n", Bind<int(const char*)>("wendlwc_Open")(arg));
    } else if (verb == "close") {
        std::printf("%d\n", Bind<int()>("wendlwc_Close")());
    } else if (verb == "error") {
        std::printf("%d\n", Bind<int()>("wendlwc_GetErrorInfo")());
    } else if (verb == "lasterror") {
        std::printf("%d\n", Bind<int()>("wendlwc_GetLastErrorInfo")());
    } else if (verb == "eeprom-write") {
        std::string offset, hex;
        const std::string device = DeviceAndRest(argument, &offset, &hex);
        std::string data;
        // Two hex digits make one byte, so "82FF" gives two bytes; an odd digit at the end is
        // dropped.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) data += static_cast<char>(std::stoul(hex.substr(i, 2), nullptr, 16));
        auto write = Bind<int(const char*, unsigned char*, unsigned short, unsigned short)>("wendlwc_WriteEEPROM");
        std::printf("%d\n", write(device.c_str(), reinterpret_cast<unsigned char*>(&data[0]),
                                   static_cast<unsigned short>(data.size()),
                                   static_cast<unsigned short>(std::stoul(offset))));
    } else if (verb == "lock") {
        std::printf("%d\n", Bind<int(const char*)>("wendlwc_LockEEPROM")(arg));
    } else if (verb == "eeprom-read") {
        std::string offset, count;
        const std::string device = DeviceAndRest(argument, &offset, &count);
        unsigned char image[512] = {};
        auto read = Bind<int(const char*, unsigned char*, unsigned short)>("wendlwc_GetEEPROM");
        // Asks for the full 512 bytes whatever range was given; the range selects what is printed.
        // The status comes first on the line, then the bytes.
        std::printf("%d", read(device.c_str(), image, sizeof image));
        const std::size_t from = std::stoul(offset);
        // The offset and count are decimal, and a range running past the image is cut at its end.
        for (std::size_t i = from; i < from + std::stoul(count) && i < sizeof image; ++i) std::printf(" %02X", image[i]);
        std::printf("\n");
    } else {
        std::printf("unknown command %s\n", command.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    // RTLD_NOW makes unresolved functions fail here and not in the middle of a command. RTLD_LOCAL
    // keeps the library's names out of the global scope, so they are looked up through the handle.
    g_library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!g_library) {
        std::printf("cannot load: %s\n", dlerror());
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        // An unknown command stops the run with status 2, and the commands after it are not
        // carried out.
        if (!Run(argv[i])) return 2;
        // Output to a pipe is buffered; flushing after each command keeps the finished lines even
        // if a later one crashes.
        std::fflush(stdout);
    }
    dlclose(g_library);
    return 0;
}
