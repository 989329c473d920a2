// Test helper: drives the installed backend through its SANE entry points as
// a front-end that follows the SANE 1.0 standard to the letter, over every
// option of one device. Each rule broken is printed as "FAIL <what>"; the
// last line is "checked <n>". Exit status 0 when nothing failed.
//   sane_conformance <device name>
#include <sane/sane.h>

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "dravo_paths.h"

namespace {

// Entry points of the loaded backend, filled by main before a check runs and then passed by const
// reference to the check functions. Each pointer takes its type from the declaration in sane.h, so
// calls through the table are type-checked although the functions come from dlsym.
struct Backend {
    decltype(&sane_init) init;
    decltype(&sane_get_devices) getDevices;
    decltype(&sane_open) open;
    decltype(&sane_close) close;
    decltype(&sane_get_option_descriptor) descriptor;
    decltype(&sane_control_option) control;
    decltype(&sane_get_parameters) parameters;
    decltype(&sane_start) start;
    decltype(&sane_read) read;
    decltype(&sane_cancel) cancel;
    decltype(&sane_set_io_mode) ioMode;
    decltype(&sane_get_select_fd) selectFd;
    decltype(&sane_exit) exit;
};

// Function is deduced from the field passed as out, so the untyped dlsym address is cast to
// exactly that field's type. False means the symbol is missing, and out is then null.
template <typename Function>
bool Bind(void* library, const char* name, Function& out) {
    out = reinterpret_cast<Function>(dlsym(library, name));
    return out != nullptr;
}

// Decides the exit status: one failure is enough for main to return 1.
int g_failures = 0;
int g_checks = 0;

// Counts the check, and prints only when it failed. It does not stop the run, so a caller must
// return or continue itself when later steps depend on the result. The format arguments are
// evaluated even when ok is true, so they must be valid in both cases.
void Check(bool ok, const char* format, ...) {
    ++g_checks;
    if (ok) return;
    ++g_failures;
    std::va_list args;
    va_start(args, format);
    std::printf("FAIL ");
    std::vprintf(format, args);
    std::printf("\n");
    va_end(args);
}

// Accepts lowercase letters, digits and hyphens: "br-x" passes, "Br_x" fails at its first letter.
// Null and empty names are refused before the loop, which would otherwise dereference null or let
// the empty name through.
bool NameIsConforming(const char* name) {
    if (name == nullptr || name[0] == '\0') return false;
    for (const char* p = name; *p; ++p) {
        if (!((*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '-')) return false;
    }
    return true;
}

// A buffer as large as the option's value, holding its current value.
std::vector<char> ValueBuffer(const Backend& b, SANE_Handle h, int n, const SANE_Option_Descriptor* d) {
    // At least one 4-byte word fits even if the descriptor gives a smaller size, and one spare
    // zero byte follows: size 0 gives 5 bytes, size 24 gives 25. For an inactive option the buffer
    // stays zeroed, since its value is not read.
    std::vector<char> buffer(static_cast<size_t>(d->size > 4 ? d->size : 4) + 1, '\0');
    if (SANE_OPTION_IS_ACTIVE(d->cap)) b.control(h, n, SANE_ACTION_GET_VALUE, buffer.data(), nullptr);
    return buffer;
}

// Descriptors and the refusals their capabilities promise.
void CheckOptions(const Backend& b, SANE_Handle h) {
    const SANE_Option_Descriptor* count = b.descriptor(h, 0);
    Check(count != nullptr, "option 0 has no descriptor");
    if (count == nullptr) return;
    Check(count->type == SANE_TYPE_INT && count->size == sizeof(SANE_Word), "option 0 is not one integer");
    Check(count->cap == SANE_CAP_SOFT_DETECT, "option 0 capabilities %d", count->cap);
    // Starts at 0 so that a read which fails without writing it leaves the option loop below with
    // nothing to visit.
    SANE_Int total = 0;
    Check(b.control(h, 0, SANE_ACTION_GET_VALUE, &total, nullptr) == SANE_STATUS_GOOD && total > 1,
          "option 0 unreadable");
    SANE_Int one = 1;
    Check(b.control(h, 0, SANE_ACTION_SET_VALUE, &one, nullptr) == SANE_STATUS_INVAL, "option 0 can be set");
    // Valid numbers run from 0 to total - 1, so total is the first one past the end.
    Check(b.descriptor(h, total) == nullptr && b.descriptor(h, -1) == nullptr, "descriptor beyond the count");

    // A repeat shows as insert().second being false. Option names and group titles are kept apart,
    // so a group title may equal an option name.
    std::set<std::string> names;
    std::set<std::string> titles;
    for (int n = 1; n < total; ++n) {
        const SANE_Option_Descriptor* d = b.descriptor(h, n);
        Check(d != nullptr, "option %d has no descriptor", n);
        if (d == nullptr) continue;
        // A group carries no value, so the value checks below are skipped for it. Its name must be
        // an empty string, not a null pointer.
        if (d->type == SANE_TYPE_GROUP) {
            Check(d->name != nullptr && d->name[0] == '\0', "group %d has a name", n);
            Check(!(d->cap & SANE_CAP_INACTIVE), "group %d is inactive", n);
            Check(d->title && titles.insert(d->title).second, "group %d title repeated", n);
            continue;
        }
        Check(NameIsConforming(d->name), "option %d name \"%s\"", n, d->name ? d->name : "(null)");
        if (d->name) Check(names.insert(d->name).second, "option %d name %s repeated", n, d->name);
        Check(d->title != nullptr && d->desc != nullptr, "option %d has no title or description", n);

        // Filled before the attempts to set, so that a backend which wrongly accepts one for a
        // readable option is handed the value it already had.
        std::vector<char> value = ValueBuffer(b, h, n, d);
        SANE_Int info = 0;
        if (!(d->cap & SANE_CAP_AUTOMATIC)) {
            Check(b.control(h, n, SANE_ACTION_SET_AUTO, nullptr, &info) == SANE_STATUS_INVAL,
                  "option %d (%s) accepts SET_AUTO without SANE_CAP_AUTOMATIC", n, d->name);
        }
        if (!SANE_OPTION_IS_ACTIVE(d->cap)) {
            Check(b.control(h, n, SANE_ACTION_SET_VALUE, value.data(), &info) == SANE_STATUS_INVAL,
                  "inactive option %d (%s) accepts a set", n, d->name);
            continue;
        }
        Check((d->cap & SANE_CAP_SOFT_DETECT) != 0, "active option %d (%s) cannot be read", n, d->name);
        Check(b.control(h, n, SANE_ACTION_GET_VALUE, value.data(), nullptr) == SANE_STATUS_GOOD,
              "active option %d (%s) unreadable", n, d->name);
        if (!(d->cap & SANE_CAP_SOFT_SELECT)) {
            Check(b.control(h, n, SANE_ACTION_SET_VALUE, value.data(), &info) == SANE_STATUS_INVAL,
                  "read-only option %d (%s) accepts a set", n, d->name);
            continue;
        }
        // Setting the current value again changes nothing and is exact.
        info = -1;
        // info was preset to -1, which has every bit set. The inexact check after this call
        // therefore also fails if the backend leaves info unwritten.
        Check(b.control(h, n, SANE_ACTION_SET_VALUE, value.data(), &info) == SANE_STATUS_GOOD,
              "option %d (%s) refuses its own value", n, d->name);
        Check(!(info & SANE_INFO_INEXACT), "option %d (%s) own value inexact", n, d->name);
    }
}

// Searches from 1, since option 0 is the count, and returns -1 when no option matches or the count
// stays 0.
int OptionNamed(const Backend& b, SANE_Handle h, const char* name) {
    SANE_Int total = 0;
    b.control(h, 0, SANE_ACTION_GET_VALUE, &total, nullptr);
    for (int n = 1; n < total; ++n) {
        const SANE_Option_Descriptor* d = b.descriptor(h, n);
        if (d && d->name && std::strcmp(d->name, name) == 0) return n;
    }
    return -1;
}

// A set that changes the scan parameters says so.
void CheckInfoFlags(const Backend& b, SANE_Handle h) {
    const int resolution = OptionNamed(b, h, "resolution");
    Check(resolution > 0, "no resolution option");
    if (resolution <= 0) return;
    SANE_Parameters before{};
    SANE_Parameters after{};
    Check(b.parameters(h, &before) == SANE_STATUS_GOOD, "parameters before a scan");
    // The resolution in force on entry must not be 100 already, or the width would not change and
    // the next checks would fail.
    SANE_Int dpi = 100;
    SANE_Int info = 0;
    Check(b.control(h, resolution, SANE_ACTION_SET_VALUE, &dpi, &info) == SANE_STATUS_GOOD, "resolution 100");
    b.parameters(h, &after);
    Check(after.pixels_per_line != before.pixels_per_line, "100 dpi does not change the parameters");
    Check((info & SANE_INFO_RELOAD_PARAMS) != 0, "100 dpi does not report SANE_INFO_RELOAD_PARAMS");
    // Cleared so that the flag reported by the first set is not mistaken for one from the second.
    info = 0;
    b.control(h, resolution, SANE_ACTION_SET_VALUE, &dpi, &info);
    Check(!(info & SANE_INFO_RELOAD_PARAMS), "setting 100 dpi again reports new parameters");
}

// I/O mode and select descriptor: only during an acquisition; blocking I/O
// is always accepted then.
void CheckAcquisition(const Backend& b, SANE_Handle h) {
    SANE_Int fd = -1;
    Check(b.ioMode(h, SANE_FALSE) == SANE_STATUS_INVAL, "set_io_mode outside a scan");
    Check(b.selectFd(h, &fd) == SANE_STATUS_INVAL, "get_select_fd outside a scan");
    const SANE_Status started = b.start(h);
    Check(started == SANE_STATUS_GOOD, "start: %d", started);
    // What follows needs a running scan, so a failed start ends the function here.
    if (started != SANE_STATUS_GOOD) return;
    Check(b.ioMode(h, SANE_FALSE) == SANE_STATUS_GOOD, "blocking I/O refused during a scan");
    Check(b.ioMode(h, SANE_TRUE) == SANE_STATUS_UNSUPPORTED, "non-blocking I/O during a scan");
    Check(b.selectFd(h, &fd) == SANE_STATUS_UNSUPPORTED, "get_select_fd during a scan");
    SANE_Parameters p{};
    Check(b.parameters(h, &p) == SANE_STATUS_GOOD, "parameters during a scan");
    // Settings stand while the batch runs.
    const int resolution = OptionNamed(b, h, "resolution");
    // Differs from the 100 dpi left by CheckInfoFlags, so this asks for a real change.
    SANE_Int dpi = 150;
    Check(b.control(h, resolution, SANE_ACTION_SET_VALUE, &dpi, nullptr) == SANE_STATUS_DEVICE_BUSY,
          "resolution set during a scan");
    // Widened before multiplying, so the product is formed in long. For example, 1200 bytes per
    // line and 1500 lines announce 1800000 bytes. Negative lines mean the height is unknown, and
    // the comparison below then passes without looking at the total.
    const long expected = static_cast<long>(p.bytes_per_line) * p.lines;
    std::vector<SANE_Byte> buffer(65536);
    long total = 0;
    SANE_Status status = SANE_STATUS_GOOD;
    while (status == SANE_STATUS_GOOD) {
        // Reset for each call, so a read that ends the frame without writing a length adds nothing
        // to the total.
        SANE_Int length = 0;
        status = b.read(h, buffer.data(), static_cast<SANE_Int>(buffer.size()), &length);
        total += length;
    }
    Check(status == SANE_STATUS_EOF, "read ends with %d", status);
    Check(p.lines < 0 || total == expected, "read %ld bytes of %ld announced", total, expected);
    // The end of the frame does not end the acquisition for this test; the cancel does, and I/O
    // mode must be refused again after it.
    b.cancel(h);
    Check(b.ioMode(h, SANE_FALSE) == SANE_STATUS_INVAL, "set_io_mode after cancel");
}

// A null or closed handle gets a status, never a crash.
void CheckDeadHandle(const Backend& b, SANE_Handle h, const char* what) {
    SANE_Int word = 0;
    SANE_Parameters p{};
    SANE_Byte byte = 0;
    // A nonzero start value makes the length == 0 test below prove that the refused read wrote it.
    SANE_Int length = 7;
    Check(b.descriptor(h, 0) == nullptr, "%s handle: descriptor", what);
    Check(b.control(h, 0, SANE_ACTION_GET_VALUE, &word, nullptr) == SANE_STATUS_INVAL, "%s handle: control", what);
    Check(b.parameters(h, &p) == SANE_STATUS_INVAL, "%s handle: parameters", what);
    Check(b.start(h) == SANE_STATUS_INVAL, "%s handle: start", what);
    Check(b.read(h, &byte, 1, &length) == SANE_STATUS_INVAL && length == 0, "%s handle: read", what);
    Check(b.ioMode(h, SANE_FALSE) == SANE_STATUS_INVAL, "%s handle: set_io_mode", what);
    Check(b.selectFd(h, &word) == SANE_STATUS_INVAL, "%s handle: get_select_fd", what);
    // These two return nothing, so the test is simply that the process survives them.
    b.cancel(h);
    b.close(h);
}

}  // namespace

// Codes 2 to 5 mean the checks could not begin: wrong arguments, library not loaded, symbol
// missing, init failed. After that, 1 reports failed checks and 0 none.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    // RTLD_NOW resolves undefined functions at load time, so an unresolved one ends here with 3
    // instead of in the middle of a check.
    void* library = dlopen((std::string(DRAVO_SANE_BACKEND_DIR) + "/libsane-dravo.so.1").c_str(), RTLD_NOW);
    if (!library) return 3;
    Backend b{};
    const bool bound = Bind(library, "sane_dravo_init", b.init) &&
                       Bind(library, "sane_dravo_get_devices", b.getDevices) &&
                       Bind(library, "sane_dravo_open", b.open) && Bind(library, "sane_dravo_close", b.close) &&
                       Bind(library, "sane_dravo_get_option_descriptor", b.descriptor) &&
                       Bind(library, "sane_dravo_control_option", b.control) &&
                       Bind(library, "sane_dravo_get_parameters", b.parameters) &&
                       Bind(library, "sane_dravo_start", b.start) && Bind(library, "sane_dravo_read", b.read) &&
                       Bind(library, "sane_dravo_cancel", b.cancel) &&
                       Bind(library, "sane_dravo_set_io_mode", b.ioMode) &&
                       Bind(library, "sane_dravo_get_select_fd", b.selectFd) &&
                       Bind(library, "sane_dravo_exit", b.exit);
    if (!bound) return 4;

    SANE_Int version = 0;
    if (b.init(&version, nullptr) != SANE_STATUS_GOOD) return 5;
    const SANE_Device** devices = nullptr;
    Check(b.getDevices(&devices, SANE_FALSE) == SANE_STATUS_GOOD && devices && devices[0], "no device listed");
    // Needs init but no open device, so it runs even if the open below fails.
    CheckDeadHandle(b, nullptr, "null");
    SANE_Handle handle = nullptr;
    const SANE_Status opened = b.open(argv[1], &handle);
    Check(opened == SANE_STATUS_GOOD, "open %s: %d", argv[1], opened);
    if (opened == SANE_STATUS_GOOD) {
        // The order matters: the options are checked at their initial settings, then the
        // resolution is moved to 100 dpi, and the scan runs with that.
        CheckOptions(b, handle);
        CheckInfoFlags(b, handle);
        CheckAcquisition(b, handle);
        b.close(handle);
        // handle still holds the old value after the close, which is what lets the same checks run
        // on a stale handle.
        CheckDeadHandle(b, handle, "closed");
    }
    b.exit();
    std::printf("checked %d\n", g_checks);
    return g_failures == 0 ? 0 : 1;
}
