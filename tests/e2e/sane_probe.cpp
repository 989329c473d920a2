// Test helper: calls the installed backend's entries the way a front-end
// does, one per argument, and prints each result on a line of its own:
//   init        -> "init <status>"
//   open=NAME   -> "open <status>"
//   set=N:WORD  -> "set N <status>"   (sets option N to the word value)
//   text=N:TEXT -> "text N <status>"  (sets the string option N to TEXT)
//   start       -> "start <status>"
//   params      -> "params <status> <pixels> <lines> <bytes per line> <depth> <format>"
//   read        -> "read <status> <bytes>"  (reads the frame to its end or an error)
//   cancel      -> "cancel"
//   timedcancel -> "cancel at <T> returned <T>" (CLOCK_MONOTONIC seconds)
//   close       -> "close"
//   exit        -> "exit"
//   hold        -> keeps whatever is open until the process is killed
//   get=NAME    -> "get <status> <value>" (reads the string option NAME)
//   batch       -> reads the frame started before, then starts and reads
//                  the next until a start or a read fails: "batch <frames
//                  read> <status of that call>"
//   ignore=SIG  -> the signal (HUP, INT, QUIT, TERM) is ignored: "ignore SIG"
//   trap=SIG    -> a handler of the probe's own prints "trapped <number>"
//   raise=SIG   -> raises the signal: "raise SIG"
// A first argument "exit-at-end" registers, before the backend is loaded, an
// exit handler that calls the backend's exit, as scanadf does.
// Copied under another name (simple-scan, xsane) it passes for that front-end.
#include <sane/sane.h>

#include <dlfcn.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>
#include <unistd.h>

#include "dravo_paths.h"

namespace {

template <typename Function>
Function* Bind(void* library, const char* name) {
    return reinterpret_cast<Function*>(dlsym(library, name));
}

int SignalNamed(const char* name) {
    const struct {
        const char* name;
        int number;
    } kSignals[] = {{"HUP", SIGHUP}, {"INT", SIGINT}, {"QUIT", SIGQUIT}, {"TERM", SIGTERM}};
    for (const auto& s : kSignals) {
        if (std::strcmp(name, s.name) == 0) return s.number;
    }
    return 0;
}

void Trapped(int signal) {
    char line[32];
    const int n = std::snprintf(line, sizeof line, "trapped %d\n", signal);
    if (n > 0) (void)!write(1, line, static_cast<size_t>(n));
}

double MonotonicSeconds() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

decltype(sane_exit)* g_exitAtEnd = nullptr;

void CallExitAtEnd() {
    if (g_exitAtEnd) g_exitAtEnd();
    (void)!write(1, "exit at end\n", 12);
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "exit-at-end") == 0) {
        std::atexit(CallExitAtEnd);
        first = 2;
    }
    void* backend = dlopen((std::string(DRAVO_SANE_BACKEND_DIR) + "/libsane-dravo.so.1").c_str(), RTLD_NOW);
    if (!backend) return 3;
    auto init = Bind<decltype(sane_init)>(backend, "sane_dravo_init");
    auto open = Bind<decltype(sane_open)>(backend, "sane_dravo_open");
    auto control = Bind<decltype(sane_control_option)>(backend, "sane_dravo_control_option");
    auto start = Bind<decltype(sane_start)>(backend, "sane_dravo_start");
    auto read = Bind<decltype(sane_read)>(backend, "sane_dravo_read");
    auto cancel = Bind<decltype(sane_cancel)>(backend, "sane_dravo_cancel");
    auto close = Bind<decltype(sane_close)>(backend, "sane_dravo_close");
    auto exit = Bind<decltype(sane_exit)>(backend, "sane_dravo_exit");
    auto parameters = Bind<decltype(sane_get_parameters)>(backend, "sane_dravo_get_parameters");
    auto descriptor = Bind<decltype(sane_get_option_descriptor)>(backend, "sane_dravo_get_option_descriptor");
    if (!init || !open || !control || !start || !read || !cancel || !close || !exit || !parameters || !descriptor)
        return 4;
    if (first == 2) g_exitAtEnd = exit;
    SANE_Handle handle = nullptr;
    for (int i = first; i < argc; ++i) {
        const char* step = argv[i];
        if (std::strcmp(step, "init") == 0) {
            SANE_Int version = 0;
            std::printf("init %d\n", init(&version, nullptr));
        } else if (std::strncmp(step, "open=", 5) == 0) {
            std::printf("open %d\n", open(step + 5, &handle));
        } else if (std::strncmp(step, "set=", 4) == 0) {
            char* rest = nullptr;
            const int option = static_cast<int>(std::strtol(step + 4, &rest, 10));
            if (*rest != ':') return 2;
            SANE_Word value = static_cast<SANE_Word>(std::strtol(rest + 1, nullptr, 10));
            SANE_Int info = 0;
            std::printf("set %d %d\n", option, control(handle, option, SANE_ACTION_SET_VALUE, &value, &info));
        } else if (std::strncmp(step, "text=", 5) == 0) {
            char* rest = nullptr;
            const int option = static_cast<int>(std::strtol(step + 5, &rest, 10));
            if (*rest != ':') return 2;
            // Room for the option's whole size, which the backend may copy.
            std::vector<char> text(256, '\0');
            std::strncpy(text.data(), rest + 1, text.size() - 1);
            SANE_Int info = 0;
            std::printf("text %d %d\n", option, control(handle, option, SANE_ACTION_SET_VALUE, text.data(), &info));
        } else if (std::strncmp(step, "get=", 4) == 0) {
            SANE_Int count = 0;
            SANE_Status status = control(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr);
            std::string value;
            for (SANE_Int option = 1; status == SANE_STATUS_GOOD && option < count; ++option) {
                const SANE_Option_Descriptor* d = descriptor(handle, option);
                if (!d || !d->name || std::strcmp(d->name, step + 4) != 0) continue;
                std::vector<char> text(static_cast<size_t>(d->size) + 1, '\0');
                status = control(handle, option, SANE_ACTION_GET_VALUE, text.data(), nullptr);
                value = text.data();
                break;
            }
            std::printf("get %d %s\n", status, value.c_str());
        } else if (std::strcmp(step, "start") == 0) {
            std::printf("start %d\n", start(handle));
        } else if (std::strcmp(step, "params") == 0) {
            SANE_Parameters p{};
            const SANE_Status status = parameters(handle, &p);
            std::printf("params %d %d %d %d %d %d\n", status, p.pixels_per_line, p.lines, p.bytes_per_line, p.depth,
                        p.format);
        } else if (std::strcmp(step, "read") == 0) {
            static SANE_Byte buffer[65536];
            long long total = 0;
            SANE_Int length = 0;
            SANE_Status status;
            while ((status = read(handle, buffer, sizeof buffer, &length)) == SANE_STATUS_GOOD) total += length;
            std::printf("read %d %lld\n", status, total);
        } else if (std::strcmp(step, "cancel") == 0) {
            cancel(handle);
            std::printf("cancel\n");
        } else if (std::strcmp(step, "timedcancel") == 0) {
            const double at = MonotonicSeconds();
            cancel(handle);
            std::printf("cancel at %.6f returned %.6f\n", at, MonotonicSeconds());
        } else if (std::strcmp(step, "close") == 0) {
            close(handle);
            std::printf("close\n");
        } else if (std::strcmp(step, "batch") == 0) {
            int frames = 0;
            SANE_Status status = SANE_STATUS_GOOD;
            for (;;) {
                static SANE_Byte buffer[65536];
                SANE_Int length = 0;
                while ((status = read(handle, buffer, sizeof buffer, &length)) == SANE_STATUS_GOOD) {
                }
                if (status != SANE_STATUS_EOF) break;
                ++frames;
                if ((status = start(handle)) != SANE_STATUS_GOOD) break;
            }
            std::printf("batch %d %d\n", frames, status);
        } else if (std::strncmp(step, "ignore=", 7) == 0 && SignalNamed(step + 7)) {
            signal(SignalNamed(step + 7), SIG_IGN);
            std::printf("ignore %s\n", step + 7);
        } else if (std::strncmp(step, "trap=", 5) == 0 && SignalNamed(step + 5)) {
            signal(SignalNamed(step + 5), Trapped);
            std::printf("trap %s\n", step + 5);
        } else if (std::strncmp(step, "raise=", 6) == 0 && SignalNamed(step + 6)) {
            std::printf("raise %s\n", step + 6);
            std::fflush(stdout);
            raise(SignalNamed(step + 6));
        } else if (std::strcmp(step, "hold") == 0) {
            for (;;) pause();
        } else if (std::strcmp(step, "exit") == 0) {
            exit();
            std::printf("exit\n");
        } else {
            return 2;
        }
        std::fflush(stdout);
    }
    return 0;
}
