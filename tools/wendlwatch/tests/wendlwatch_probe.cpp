// A tool as the tools use the library: opens libwendlwatch by path, binds its
// exports by name and runs the commands given on the command line, one
// output line each. Used by the tests under LD_PRELOAD of the simulator.
//
//   wendlwatch_probe <library> count | name:<i> | current | first | listup |
//                    multi:<device> | open:<device> | close | error | lasterror ...
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "wendlwatch_exports.h"

namespace {

void* g_library = nullptr;

template <typename Function>
Function* Bind(const char* name) {
    auto* f = reinterpret_cast<Function*>(dlsym(g_library, name));
    if (!f) {
        std::printf("missing %s\n", name);
        std::exit(3);
    }
    return f;
}

bool Run(const std::string& command) {
    const std::size_t colon = command.find(':');
    const std::string verb = command.substr(0, colon);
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
    } else {
        std::printf("unknown command %s\n", command.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    g_library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!g_library) {
        std::printf("cannot load: %s\n", dlerror());
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        if (!Run(argv[i])) return 2;
        std::fflush(stdout);
    }
    dlclose(g_library);
    return 0;
}
