// The device-information export: a record of its own is filled and copied
// whole to the caller's, also when the device could not be read.
#include <cstring>

#include "export_guard.h"
#include "korbcontrol_exports.h"
#include "qor_dev_info.h"

extern "C" {

int OnInitDialog(qor_dev_info* out) {
    if (!out) return 0;
    return korb::OnActiveDevice(0, [out] {
        qor_dev_info record;
        korb::QorDevInfo info(&record);
        const int result = info.OnInitDialog();
        std::memcpy(out, &record, sizeof record);
        return result;
    });
}

}  // extern "C"
