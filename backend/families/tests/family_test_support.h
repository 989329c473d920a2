// Shared helpers of the family controller tests: a family controller on the
// simulated scanner (built through the factory, as the open call builds it),
// and the backend's log lines captured while a body runs.
#pragma once

#include "builtin_device_rows.h"
#include "devctl_sim_session.h"
#include "dravo_log.h"
#include "qor_devctl_factory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace famtest {

using devctltest::Bytes;
using devctltest::DevCtlSession;

// Device types of one model per family.
namespace devtypes {
constexpr int32_t kGorvane = 45;
constexpr int32_t kOstrel = 50;
constexpr int32_t kQxzavrin5 = 28;
constexpr int32_t kQxZavrin6 = 76;
constexpr int32_t kFendri = 70;
constexpr int32_t kNurvio = 51;
constexpr int32_t kTolvekME3 = 49;
constexpr int32_t kTolvekME3Quorvel = 47;
constexpr int32_t kBrandor3 = 44;
constexpr int32_t kBrandor4 = 84;
constexpr int32_t kPellax = 85;
constexpr int32_t kPellaxL = 88;
constexpr int32_t kPellaxLEH = 89;
}  // namespace devtypes

// Changes a test makes to the default properties before a scan.
using Props = std::function<void(QOR_PROP_INFO&)>;
inline const Props kOverscan = [](QOR_PROP_INFO& p) { p.ucCropping = 3; };
inline const Props kFlatbed = [](QOR_PROP_INFO& p) { p.ucSource = 0; };

// A number in lower-case hexadecimal, as the stand-ins name the image library's functions.
inline std::string Hex(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// The controller the factory builds for `devType`.
inline std::unique_ptr<QorDevCtlQxzavrin> MakeFamily(int32_t devType) { return NewDevCtlOfType(devType); }

// The lines the backend logs (up to `level`) while `body` runs.
inline std::vector<std::string> CaptureLog(int level, const std::function<void()>& body) {
    ::testing::internal::CaptureStderr();
    setenv("DRAVO_DEBUG", std::to_string(level * 10).c_str(), 1);
    StartLog();
    body();
    EndLog();
    const std::string text = ::testing::internal::GetCapturedStderr();
    unsetenv("DRAVO_DEBUG");
    StartLog();
    std::vector<std::string> lines;
    std::istringstream in(text);
    // Only log lines; the logger's own start-up note is left out.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("[DRAVO] [", 0) == 0) lines.push_back(line);
    return lines;
}

// The built-in model of a device type: its USB ids and product name. Types
// of the device-table file (1000 and above) borrow the first row's ids.
struct FamilyModel {
    uint16_t vendor;
    uint16_t product;
    std::string name;
};

inline FamilyModel ModelOfType(int32_t type) {
    for (const BUILTIN_DEVICE_ROW& row : QOR_BUILTIN_DEVICE_ROWS) {
        if (row.iDevType == type)
            return {static_cast<uint16_t>(row.iVendorId), static_cast<uint16_t>(row.iProductId), row.pszModelName};
    }
    const BUILTIN_DEVICE_ROW& first = QOR_BUILTIN_DEVICE_ROWS[0];
    return {static_cast<uint16_t>(first.iVendorId), static_cast<uint16_t>(first.iProductId), first.pszModelName};
}

// The scanner section of a type's model; it calls itself `inquiryProduct`
// (the model's own name when empty) and reports no imprinter.
inline std::string FamilyScanner(int32_t type, const std::string& inquiryProduct = "", const std::string& extra = "") {
    const FamilyModel model = ModelOfType(type);
    char ids[64];
    std::snprintf(ids, sizeof ids, "vendor = 0x%04x\nproduct = 0x%04x\n", model.vendor, model.product);
    return std::string("[scanner]\n") + ids + "bus = 2\naddress = 7\ninquiry_vendor = DRAVO\ninquiry_product = " +
           (inquiryProduct.empty() ? model.name : inquiryProduct) + "\ninquiry_revision = 1.07\neeprom = eeprom.bin\n" +
           "vpd_f0 = 00\n" + extra + "\n";
}

// The family controller of a type, opened on the simulator as its model.
class FamilyWire : public devctltest::DevCtlWireTest {
protected:
    void OnSimulator(const std::string& scenario, int32_t devType, const std::function<void(DevCtlSession&)>& body) {
        const FamilyModel model = ModelOfType(devType);
        DevCtlWireTest::OnSimulator(
            scenario, devType, body, [devType] { return MakeFamily(devType); }, model.vendor, model.product);
    }
};

// Feeder front colour at 300 dpi, A4 paper code, area 100, 200 to 9000,
// 12000 on a 10000 x 14000 page, raw transfer, cropping Old_specification.
inline QOR_PROP_INFO A4Front() {
    QOR_PROP_INFO p = {};
    p.ucSource = 1;
    p.SCAN_RES_X = p.SCAN_RES_Y = 300;
    p.iPaperSize = 2;
    p.dTopLeftX = 100;
    p.dTopLeftY = 200;
    p.dBottomRightX = 9000;
    p.dBottomRightY = 12000;
    p.CUST_PAGE_WIDTH = 10000;
    p.CUST_PAGE_LENGTH = 14000;
    p.ucScanMode = 3;
    p.ucThreshold = 128;
    return p;
}

}  // namespace famtest
