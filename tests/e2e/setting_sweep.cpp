// Test helper: every setting the installed backend offers for a device, each
// scanned once. For each active, settable option of a choice (a string list
// or a boolean) and each value it offers, a child of the initialised process
// (so with the simulated feeder as it was at the start) opens the device,
// switches the feeder to one sheet per start and chooses resolution 75, sets
// the option (every other keeps its default), starts, reads the first frame,
// closes and ends:
//   "settings <count>", "defaults ..." for a first sheet without a setting,
//   then per setting
//   "<option>=<value> set <status> start <status> read <status> <bytes>"
// where the line ends at the first status that is not good, or
//   "<option>=<value> ended <exit status or 128 + signal>"
// for a child that died. Argument: the device name.
#include <sane/sane.h>

#include <dlfcn.h>

#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dravo_paths.h"

namespace {

template <typename Function>
Function* Bind(void* library, const char* name) {
    return reinterpret_cast<Function*>(dlsym(library, name));
}

struct Backend {
    decltype(sane_init)* init;
    decltype(sane_open)* open;
    decltype(sane_control_option)* control;
    decltype(sane_get_option_descriptor)* descriptor;
    decltype(sane_start)* start;
    decltype(sane_read)* read;
    decltype(sane_cancel)* cancel;
    decltype(sane_close)* close;
    decltype(sane_exit)* exit;
};

struct Setting {
    std::string name;
    bool text;
    std::string value;  // the text, or "yes" / "no"
};

bool Settable(const SANE_Option_Descriptor* d) {
    return d && d->name && d->name[0] && SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap);
}

int FindOption(const Backend& b, SANE_Handle h, const std::string& name) {
    SANE_Int count = 0;
    if (b.control(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) return -1;
    for (SANE_Int n = 1; n < count; ++n) {
        const SANE_Option_Descriptor* d = b.descriptor(h, n);
        if (d && d->name && name == d->name) return n;
    }
    return -1;
}

SANE_Status Set(const Backend& b, SANE_Handle h, const Setting& s) {
    const int n = FindOption(b, h, s.name);
    if (n < 0) return SANE_STATUS_UNSUPPORTED;
    if (s.text) {
        std::vector<char> text(s.value.begin(), s.value.end());
        text.resize(std::max<size_t>(text.size() + 1, static_cast<size_t>(b.descriptor(h, n)->size)), '\0');
        return b.control(h, n, SANE_ACTION_SET_VALUE, text.data(), nullptr);
    }
    SANE_Word word = s.value == "yes" ? SANE_TRUE : s.value == "no" ? SANE_FALSE : std::stoi(s.value);
    return b.control(h, n, SANE_ACTION_SET_VALUE, &word, nullptr);
}

std::vector<Setting> OfferedSettings(const Backend& b, SANE_Handle h) {
    std::vector<Setting> settings;
    SANE_Int count = 0;
    if (b.control(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) return settings;
    for (SANE_Int n = 1; n < count; ++n) {
        const SANE_Option_Descriptor* d = b.descriptor(h, n);
        if (!Settable(d)) continue;
        if (d->type == SANE_TYPE_BOOL) {
            settings.push_back({d->name, false, "yes"});
            settings.push_back({d->name, false, "no"});
        } else if (d->type == SANE_TYPE_STRING && d->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
            for (const SANE_String_Const* v = d->constraint.string_list; *v; ++v) settings.push_back({d->name, true, *v});
        }
    }
    return settings;
}

// One sheet: open, one sheet per start, resolution 75, the setting (when
// given), start, the first frame, close. Prints the rest of the line.
void ScanOnce(const Backend& b, const char* device, const Setting* s) {
    SANE_Handle h = nullptr;
    SANE_Status status = b.open(device, &h);
    if (status != SANE_STATUS_GOOD) {
        std::printf(" open %d\n", status);
        std::fflush(stdout);
        return;
    }
    Set(b, h, {"autofeed", false, "no"});
    Set(b, h, {"resolution", false, "75"});
    status = s ? Set(b, h, *s) : SANE_STATUS_GOOD;
    std::printf(" set %d", status);
    if (status == SANE_STATUS_GOOD) {
        status = b.start(h);
        std::printf(" start %d", status);
    }
    if (status == SANE_STATUS_GOOD) {
        static SANE_Byte buffer[65536];
        SANE_Int length = 0;
        long long bytes = 0;
        while ((status = b.read(h, buffer, sizeof buffer, &length)) == SANE_STATUS_GOOD) bytes += length;
        std::printf(" read %d %lld", status, bytes);
    }
    std::printf("\n");
    std::fflush(stdout);
    b.close(h);
}

// The sheet of one setting, in a child: the parent's simulated device state
// is the next child's again. No cancel (and its device-side waits): without
// a batch, the close only gives the scanner back.
void ScanWith(const Backend& b, const char* device, const Setting& s) {
    std::printf("%s=%s", s.name.c_str(), s.value.c_str());
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        ScanOnce(b, device, &s);
        _exit(0);
    }
    int wait = 0;
    if (child < 0 || waitpid(child, &wait, 0) != child || !WIFEXITED(wait) || WEXITSTATUS(wait) != 0) {
        std::printf(" ended %d\n", child < 0 ? -1 : WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait));
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    void* library = dlopen((std::string(DRAVO_SANE_BACKEND_DIR) + "/libsane-dravo.so.1").c_str(), RTLD_NOW);
    if (!library) return 3;
    const Backend b{Bind<decltype(sane_init)>(library, "sane_dravo_init"),
                    Bind<decltype(sane_open)>(library, "sane_dravo_open"),
                    Bind<decltype(sane_control_option)>(library, "sane_dravo_control_option"),
                    Bind<decltype(sane_get_option_descriptor)>(library, "sane_dravo_get_option_descriptor"),
                    Bind<decltype(sane_start)>(library, "sane_dravo_start"),
                    Bind<decltype(sane_read)>(library, "sane_dravo_read"),
                    Bind<decltype(sane_cancel)>(library, "sane_dravo_cancel"),
                    Bind<decltype(sane_close)>(library, "sane_dravo_close"),
                    Bind<decltype(sane_exit)>(library, "sane_dravo_exit")};
    if (!b.init || !b.open || !b.control || !b.descriptor || !b.start || !b.read || !b.cancel || !b.close || !b.exit)
        return 4;
    SANE_Int version = 0;
    if (b.init(&version, nullptr) != SANE_STATUS_GOOD) return 5;
    SANE_Handle h = nullptr;
    if (b.open(argv[1], &h) != SANE_STATUS_GOOD) return 6;
    std::vector<Setting> settings = OfferedSettings(b, h);
    b.close(h);
    // One sheet with the defaults first: the simulator draws the sides once,
    // here, instead of in every child.
    std::printf("settings %zu\ndefaults", settings.size());
    ScanOnce(b, argv[1], nullptr);
    for (const Setting& s : settings) ScanWith(b, argv[1], s);
    b.exit();
    return 0;
}
