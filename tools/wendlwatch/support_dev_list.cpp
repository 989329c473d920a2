/*
 * Holds the compiled-in rows of supported devices and the lookup by USB ids. The rows form a
 * constant array handed out as a bare pointer, whose length is the header's row count. The lookup
 * works on any list of rows, whatever their source, and returns a pointer into that list.
 */
#include "support_dev_list.h"

#include "dravo_usb_ids.h"

namespace wendlwatch {
namespace {

// Pastes the short names onto the id prefixes, so ROW(MAKER, NV06, "NV06") uses
// DRAVO_USB_VID_MAKER and DRAVO_USB_PID_NV06, and a name without a matching macro fails to
// compile. The three trailing zeros are iDevType, iIsNet and iIsFlatbed.
#define ROW(vendor, product, name) {DRAVO_USB_VID_##vendor, DRAVO_USB_PID_##product, "TORMELA", "scanner", name, 0, 0, 0}

// The array size is given, not deduced: a row beyond kBuiltinRowCount fails to compile, but a
// missing one would leave a zeroed row with null strings at the end. Change the count together
// with the rows.
const DEVICE_OPTION_CONTROL kBuiltinRows[kBuiltinRowCount] = {
    ROW(MAKER, QX_3706WU, "qx-3706wu"),
    ROW(MAKER, QX_3794WU, "qx-3794wu"),
    ROW(MAKER, QX_3794CWU, "qx-3794Cwu"),
    ROW(MAKER, QX_3714WU, "qx-3714wu"),
    ROW(MAKER, QX_3006WU, "qx-3006wu"),
    ROW(MAKER, QX_3094WU, "qx-3094wu"),
    ROW(MAKER, QX_3094CWU, "qx-3094Cwu"),
    ROW(MAKER, QX_3014WU, "qx-3014wu"),
    ROW(MAKER, QX_3794QWU, "qx-3794Qwu"),
    ROW(MAKER, QX_3714QWU, "qx-3714Qwu"),
    ROW(MAKER, QX_3094QWU, "qx-3094Qwu"),
    ROW(MAKER, QX_3014QWU, "qx-3014Qwu"),
    ROW(MAKER, QX_3714QHTWU, "qx-3714QHTwu"),
    ROW(MAKER, QX_3014QHTWU, "qx-3014QHTwu"),
    ROW(MAKER, QX_3796QHTWU, "qx-3796QHTwu"),
    ROW(MAKER, QX_3096QHTWU, "qx-3096QHTwu"),
    ROW(MAKER, QX_3794QHTWU, "qx-3794QHTwu"),
    ROW(MAKER, QX_3094QHTWU, "qx-3094QHTwu"),
    ROW(MAKER, QX_3706QHTWU, "qx-3706QHTwu"),
    ROW(MAKER, QX_3006QHTWU, "qx-3006QHTwu"),
    ROW(MAKER, QX_3704QHTWU, "qx-3704QHTwu"),
    ROW(MAKER, QX_3004QHTWU, "qx-3004QHTwu"),
    ROW(MAKER, QX_3774WU, "qx-3774wu"),
    ROW(MAKER, QX_8724, "qx-8724"),
    ROW(MAKER, QX_8024, "qx-8024"),
    ROW(MAKER, QX_8734, "qx-8734"),
    ROW(MAKER, QX_8034, "qx-8034"),
    ROW(MAKER, QX_8714, "qx-8714"),
    ROW(MAKER, QX_8014, "qx-8014"),
    ROW(MAKER, QX_8796, "qx-8796"),
    ROW(MAKER, QX_8096, "qx-8096"),
    ROW(MAKER, QX_8794, "qx-8794"),
    ROW(MAKER, QX_8094, "qx-8094"),
    ROW(MAKER, QX_8706, "qx-8706"),
    ROW(MAKER, QX_8006, "qx-8006"),
    ROW(MAKER, QX_8704, "qx-8704"),
    ROW(MAKER, QX_8004, "qx-8004"),
    ROW(MAKER, QX_8714HT, "qx-8714HT"),
    ROW(MAKER, QX_8494, "qx-8494"),
    ROW(SECOND, QX_2414, "qx-2414"),
    ROW(MAKER, NV7704, "NV-7704"),
    ROW(MAKER, NV7706, "NV-7706"),
    ROW(MAKER, NV7794, "NV-7794"),
    ROW(MAKER, NV06, "NV06"),
    ROW(MAKER, NV94, "NV94"),
    ROW(MAKER, NV94M, "NV94M"),
    ROW(MAKER, VANDRELL_N7644, "Vandrell N7644"),
    ROW(MAKER, VANDRELL_EO644, "Vandrell eO644"),
    ROW(MAKER, VANDRELL_NS344, "Vandrell NS344"),
    ROW(MAKER, NV7106, "NV-7106"),
    ROW(MAKER, QX_8134, "qx-8134"),
    ROW(MAKER, QX_8124, "qx-8124"),
    ROW(MAKER, QX_8844N, "qx-8844N"),
    ROW(MAKER, QX_8944GO, "qx-8944GO"),
    ROW(MAKER, QX_244L, "qx-244L"),
    ROW(MAKER, QX_144M, "qx-144M"),
    ROW(MAKER, QX_8794RA, "qx-8794RA"),
    ROW(MAKER, QX_8794OQ, "qx-8794OQ"),
    ROW(MAKER, QX_8714RA, "qx-8714RA"),
    ROW(MAKER, QX_8714OQ, "qx-8714OQ"),
    ROW(MAKER, QX_8714J, "qx-8714J"),
    ROW(MAKER, QX_8734OQ, "qx-8734OQ"),
    ROW(MAKER, QX_8734J, "qx-8734J"),
    ROW(MAKER, QX_8134J, "qx-8134J"),
    ROW(MAKER, QX_834UI, "qx-834UI"),
    ROW(MAKER, QX_824UI, "qx-824UI"),
    ROW(MAKER, QX_834HT, "qx-834HT"),
    ROW(MAKER, QX_824HT, "qx-824HT"),
    ROW(MAKER, QX_8344, "qx-8344"),
    ROW(MAKER, QX_8844, "qx-8844"),
    ROW(MAKER, QX_8244, "qx-8244"),
    ROW(MAKER, QX_8294, "qx-8294"),
    ROW(MAKER, QX_8544, "qx-8544"),
    ROW(MAKER, QX_2764, "qx-2764"),
    ROW(MAKER, QX_2064, "qx-2064"),
    ROW(MAKER, QX_2764F, "qx-2764F"),
    ROW(MAKER, QX_2064F, "qx-2064F"),
    ROW(MAKER, QX_2784, "qx-2784"),
    ROW(MAKER, QX_2084, "qx-2084"),
    ROW(MAKER, QX_2754, "qx-2754"),
    ROW(MAKER, QX_2054, "qx-2054"),
    ROW(SECOND, QX_2564, "qx-2564"),
    ROW(SECOND, QX_2594, "qx-2594"),
    ROW(SECOND, QX_2204, "qx-2204"),
    ROW(SECOND, QX_2244, "qx-2244"),
    ROW(SECOND, QX_2244F, "qx-2244F"),
};

#undef ROW

}  // namespace

// The array has static storage, so the pointer stays valid for the life of the program. Read
// exactly kBuiltinRowCount rows from it.
const DEVICE_OPTION_CONTROL* BuiltinRows() { return kBuiltinRows; }

// Scans from the front, so when two rows share both ids the earlier one hides the later. The
// result points into the vector: adding to the list may reallocate it and leave the pointer
// dangling.
const DEVICE_OPTION_CONTROL* FindRowByIds(const SupportDevList& list, uint32_t vendorId, uint32_t productId) {
    for (const DEVICE_OPTION_CONTROL& row : list) {
        if (row.dwVendorId == vendorId && row.dwProductId == productId) return &row;
    }
    return nullptr;
}

}  // namespace wendlwatch
