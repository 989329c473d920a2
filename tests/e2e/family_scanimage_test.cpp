// Every scanner family through scanimage on the simulator: each model opens
// with its own controller and product check and delivers a colour page.
#include "scanimage_runner.h"

#include "dravo_usb_ids.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace e2e {
namespace {

struct FamilyModel {
    const char* family;
    const char* model;
    int vendor;
    int product;
};

const FamilyModel kModels[] = {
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

void PrintTo(const FamilyModel& m, std::ostream* os) { *os << m.family << " " << m.model; }

// The model's scanner at bus 1, address 5, calling itself `inquiryProduct`;
// the models that can carry an imprinter report none.
std::string FamilyScanner(const FamilyModel& m, const std::string& inquiryProduct) {
    std::ostringstream s;
    s << std::hex << "[scanner]\nvendor = 0x" << m.vendor << "\nproduct = 0x" << m.product << std::dec
      << "\nbus = 1\naddress = 5\ninquiry_vendor = DRAVO\ninquiry_product = " << inquiryProduct << "\nvpd_f0 =";
    for (int i = 0; i < 100; ++i) s << " 00";
    s << "\n\n";
    return s.str();
}

std::string Device(const FamilyModel& m) { return std::string("dravo:") + m.model + ":001:005"; }

class FamilyModels : public ScanimageE2E, public ::testing::WithParamInterface<FamilyModel> {};

// A wrong product is refused; corrected, the model delivers a colour page
// that is exactly what the backend announced.
void OpenRefuseThenScan(const fs::path& dir, const FamilyModel& m) {
    Scanimage scanimage(dir);
    // The scanner calls itself something else: the family refuses it.
    scanimage.Scenario(FamilyScanner(m, std::string(m.model) + "X") + Sheet(1, false));
    const Result refused = scanimage.Run({"-d", Device(m), "-n"}, "refused");
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("Operation not supported"), std::string::npos) << refused.err;

    scanimage.Scenario(FamilyScanner(m, m.model) + Sheet(1, false));
    const Result r = scanimage.Run({"-d", Device(m), "--source", "Adf-front", "--mode", "Color", "--resolution",
                                    "100", "--batch=page%d.pnm"});
    EXPECT_NE(r.err.find("Batch terminated, 1 page scanned"), std::string::npos) << r.err;
    const Pnm page = ParsePnm(ReadAll(scanimage.dir() / "page1.pnm"));
    EXPECT_EQ(page.kind, "P6");
    EXPECT_TRUE(page.Whole()) << page.width << " x " << page.height << ", " << page.pixels.size() << " bytes";
    EXPECT_GT(page.width, 700);
    EXPECT_GT(page.height, 1000);
}

TEST_P(FamilyModels, OpenWithTheirProductCheckAndDeliverAColourPage) {
    const FamilyModel m = GetParam();
    EXPECT_ISOLATED(kIsolated, Body([&] { OpenRefuseThenScan(dir_, m); }));
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, FamilyModels, ::testing::ValuesIn(kModels),
                         [](const auto& info) { return std::string(info.param.family); });

}  // namespace
}  // namespace e2e
