// One scanner model of every family, as the end-to-end family tests put it
// on the simulated bus.
#pragma once

#include "dravo_usb_ids.h"

#include <cstring>
#include <ostream>
#include <sstream>
#include <string>

namespace e2e {

struct FamilyModel {
    const char* family;
    const char* model;
    int vendor;
    int product;
};

// A page's size and depth as scanimage announces it.
struct Announced {
    int width = 0, height = 0, bits = 0;
};

inline const FamilyModel kModels[] = {
    {"Gorvane", "qx-8134", DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8134},
    {"Ostrel", "qx-8944GO", DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8944GO},
    {"Qxzavrin5", "qx-8724", DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8724},
    {"QxZavrin6", "qx-2754", DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_2754},
    {"Fendri", "qx-824UI", DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_824UI},
    {"Nurvio", "qx-244L", DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_244L},
    {"TolvekME3", "qx-8844N", DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8844N},
    {"TolvekME3Quorvel", "qx-8344", DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8344},
    {"Brandor3", "qx-8494", DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8494},
    {"Brandor4", "qx-2414", DRAVO_USB_VID_SECOND, DRAVO_USB_PID_QX_2414},
    {"Pellax", "qx-2564", DRAVO_USB_VID_SECOND, DRAVO_USB_PID_QX_2564},
    {"PellaxL", "qx-2244", DRAVO_USB_VID_SECOND, DRAVO_USB_PID_QX_2244},
    {"PellaxLEH", "qx-2244F", DRAVO_USB_VID_SECOND, DRAVO_USB_PID_QX_2244F},
};

inline const FamilyModel& FamilyModelNamed(const char* model) {
    for (const FamilyModel& m : kModels)
        if (std::strcmp(m.model, model) == 0) return m;
    return kModels[0];
}

inline void PrintTo(const FamilyModel& m, std::ostream* os) { *os << m.family << " " << m.model; }

// The model's scanner at bus 1, address 5, calling itself `inquiryProduct`;
// the models that can carry an imprinter report none. Keys appended belong
// to the scanner section.
inline std::string FamilyScanner(const FamilyModel& m, const std::string& inquiryProduct) {
    std::ostringstream s;
    s << std::hex << "[scanner]\nvendor = 0x" << m.vendor << "\nproduct = 0x" << m.product << std::dec
      << "\nbus = 1\naddress = 5\ninquiry_vendor = DRAVO\ninquiry_product = " << inquiryProduct << "\nvpd_f0 =";
    for (int i = 0; i < 100; ++i) s << " 00";
    s << "\n\n";
    return s.str();
}

inline std::string Device(const FamilyModel& m) { return std::string("dravo:") + m.model + ":001:005"; }

}  // namespace e2e
