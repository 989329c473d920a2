/* A stand-in for the second backend library: the fourteen sane_dravo2_*
   entries of a backend with one 4 x 2 gray page. Every call is appended to
   the file named by DRAVO_STANDIN_JOURNAL, one line each, so a test can see
   which entries libsane-dravo forwarded. */
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Serves one fixed page from static state and leaves a trace of each call. Each entry journals its
   name before doing anything that depends on its arguments, so refused calls show up too. The
   handle is a mere token: the read position is global and shared by every open, start rewinds it,
   and read advances it until the page is used up. */
#define EXPORT __attribute__((visibility("default")))

/* Two rows of four gray bytes; the size and geometry reported by get_parameters must change along
   with it. */
static const SANE_Byte kPage[8] = {0, 40, 80, 120, 160, 200, 240, 255};
static size_t g_served;
static int g_handle;

/* Opens in append mode and closes again on each call, so lines keep their call order and are
   written out even if the process dies later. With the variable unset or the file unopenable, the
   call goes unrecorded and the entry carries on. */
static void Journal(const char* entry, const char* detail) {
    const char* path = getenv("DRAVO_STANDIN_JOURNAL");
    if (!path) return;
    FILE* file = fopen(path, "a");
    if (!file) return;
    /* A null detail picks the one-word format, and the surplus argument is ignored: "close" alone,
       but "open NV7704:001:005" with a name. */
    fprintf(file, detail ? "%s %s\n" : "%s\n", entry, detail);
    fclose(file);
}

EXPORT SANE_Status sane_dravo2_init(SANE_Int* version, SANE_Auth_Callback authorize) {
    /* Either pointer being non-null changes the line, so a bare "init" proves that both arrived
       null. */
    Journal("init", version || authorize ? "with arguments" : NULL);
    return SANE_STATUS_GOOD;
}

EXPORT SANE_Status sane_dravo2_get_devices(const SANE_Device*** list, SANE_Bool local_only) {
    /* Static because the caller walks the list after this call has returned; the lone NULL is the
       terminator of an empty list. */
    static const SANE_Device* const kNone[] = {NULL};
    (void)local_only;
    Journal("get_devices", NULL);
    *list = (const SANE_Device**)kNone;
    return SANE_STATUS_GOOD;
}

EXPORT SANE_Status sane_dravo2_open(SANE_String_Const name, SANE_Handle* handle) {
    Journal("open", name);
    *handle = &g_handle;
    return SANE_STATUS_GOOD;
}

EXPORT const SANE_Option_Descriptor* sane_dravo2_get_option_descriptor(SANE_Handle handle, SANE_Int option) {
    static const SANE_Option_Descriptor kCount = {.name = SANE_NAME_NUM_OPTIONS,
                                                  .title = SANE_TITLE_NUM_OPTIONS,
                                                  .desc = SANE_DESC_NUM_OPTIONS,
                                                  .type = SANE_TYPE_INT,
                                                  .unit = SANE_UNIT_NONE,
                                                  .size = sizeof(SANE_Word),
                                                  .cap = SANE_CAP_SOFT_DETECT,
                                                  .constraint_type = SANE_CONSTRAINT_NONE};
    (void)handle;
    Journal("get_option_descriptor", NULL);
    return option == 0 ? &kCount : NULL;
}

EXPORT SANE_Status sane_dravo2_control_option(SANE_Handle handle, SANE_Int option, SANE_Action action,
                                              void* value, SANE_Int* info) {
    (void)handle;
    (void)info;
    Journal("control_option", NULL);
    /* Option 0 holds the number of options and counts itself, hence the value 1 below. */
    if (option != 0 || action != SANE_ACTION_GET_VALUE || !value) return SANE_STATUS_INVAL;
    *(SANE_Int*)value = 1;
    return SANE_STATUS_GOOD;
}

EXPORT SANE_Status sane_dravo2_get_parameters(SANE_Handle handle, SANE_Parameters* parameters) {
    (void)handle;
    Journal("get_parameters", NULL);
    parameters->format = SANE_FRAME_GRAY;
    parameters->last_frame = SANE_TRUE;
    parameters->bytes_per_line = 4;
    parameters->pixels_per_line = 4;
    parameters->lines = 2;
    parameters->depth = 8;
    return SANE_STATUS_GOOD;
}

EXPORT SANE_Status sane_dravo2_start(SANE_Handle handle) {
    (void)handle;
    Journal("start", NULL);
    /* Without this rewind, a second start would meet end of file on its first read. */
    g_served = 0;
    return SANE_STATUS_GOOD;
}

EXPORT SANE_Status sane_dravo2_read(SANE_Handle handle, SANE_Byte* data, SANE_Int max_length, SANE_Int* length) {
    size_t count = sizeof kPage - g_served;
    (void)handle;
    Journal("read", NULL);
    if (count == 0) {
        *length = 0;
        return SANE_STATUS_EOF;
    }
    /* A max_length of 3 yields 3, 3 and 2 bytes; the fourth call then reports end of file. */
    if (count > (size_t)max_length) count = (size_t)max_length;
    memcpy(data, kPage + g_served, count);
    g_served += count;
    *length = (SANE_Int)count;
    return SANE_STATUS_GOOD;
}

EXPORT void sane_dravo2_cancel(SANE_Handle handle) {
    (void)handle;
    Journal("cancel", NULL);
}

EXPORT void sane_dravo2_close(SANE_Handle handle) {
    (void)handle;
    Journal("close", NULL);
}

EXPORT void sane_dravo2_exit(void) { Journal("exit", NULL); }

EXPORT SANE_Status sane_dravo2_set_io_mode(SANE_Handle handle, SANE_Bool non_blocking) {
    (void)handle;
    (void)non_blocking;
    Journal("set_io_mode", NULL);
    return SANE_STATUS_UNSUPPORTED;
}

EXPORT SANE_Status sane_dravo2_get_select_fd(SANE_Handle handle, SANE_Int* fd) {
    (void)handle;
    (void)fd;
    Journal("get_select_fd", NULL);
    return SANE_STATUS_UNSUPPORTED;
}

EXPORT SANE_String_Const sane_dravo2_strstatus(SANE_Status status) {
    (void)status;
    Journal("strstatus", NULL);
    return "stand-in status";
}
