// The device-information record and the offset record: filled by the
// settings library, read and changed by the consumables tool, so both use
// these declarations.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// One attached unit (an imprinter).
typedef struct qor_unit_info {
    int32_t present;
    uint16_t flags[3];  // the unit byte masked with 0x80, 0x40 and 0x20
    uint16_t mode;      // the unit byte's low nibble
    char revision[5];
} qor_unit_info;

// Texts are NUL-terminated and bounded to their fields; the pointers point at
// constant texts of the library, never freed by the caller.
typedef struct qor_dev_info {
    char vendor[9];
    char product_id[17];
    char revision_sdc[5];
    char revision_mdc[5];
    char revision_third[5];
    char product_revision[5];
    char initial_use[21];
    char memory_size[21];
    char serial_number[21];
    char resolution_text[6][21];
    char pixel_text[2][21];
    char paper_size[21];
    int32_t option_flags[9];
    char memory_text[24];
    char steps_text[3][21];
    uint16_t nibble_values[4];
    int32_t bit_flags_a[3];
    char ipc_text[21];
    int32_t bit_flags_b[8];
    int32_t vpd90_value;
    int32_t bit_flags_c[7];
    qor_unit_info unit[2];
    int32_t feature_flags[11];
    const char* interface_text;
    const char* usb_text;
    const char* power_text;
    char error_code[16];
} qor_dev_info;

// Image-position corrections: offsets in 0.5 mm, magnifications in 0.1 %.
typedef struct OffsetData {
    int32_t flatbedMain, flatbedSub;
    int32_t feederFrontMain, feederFrontSub;
    int32_t feederBackMain, feederBackSub;
    int32_t returnFrontMain, returnFrontSub;
    int32_t returnBackMain, returnBackSub;
    int32_t endOfPageFront, endOfPageBack;
    int32_t reserved1, reserved2;
    int32_t flatbedMagnification, feederMagnification, returnMagnification;
    uint8_t hasFlatbed;         // flag 68
    uint8_t flatbedOnly;        // flag 69: no feeder offsets
    uint8_t endOfPageSupported; // flag 70
    uint8_t offsetsSupported;   // flag 71
    uint8_t returnPathModel;    // flag 72
} OffsetData;

#ifdef __cplusplus
}
static_assert(sizeof(void*) != 8 || sizeof(qor_dev_info) == 656, "the record crosses the library boundary whole");
#endif
