// A front-end that follows the SANE standard to the letter, over every option
// of one model per generic option set, and of the Nurvio model qx-244L
// (a family pipeline, blank skip on by default).
#include "scanimage_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace e2e {
namespace {

struct ConformanceModel {
    int optionSet;
    int product;
    const char* model;
};

class SaneConformance : public ScanimageE2E, public ::testing::WithParamInterface<ConformanceModel> {};

TEST_P(SaneConformance, EveryOptionAndEntryKeepsTheStandard) {
    const ConformanceModel m = GetParam();
    EXPECT_ISOLATED(kIsolated, [this, m] {
        Scanimage scanimage(dir_);
        scanimage.Scenario(Scanner(m.product, 5, m.model) + Sheet(1, true));
        const std::string device = std::string(m.model) + ":001:005";
        const Result r = scanimage.Wait(scanimage.Start({device}, "conformance", SANE_CONFORMANCE), "conformance");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("FAIL"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("checked "), std::string::npos) << r.out;
        return 0;
    });
}

INSTANTIATE_TEST_SUITE_P(OptionSets, SaneConformance,
                         ::testing::Values(ConformanceModel{1, 0x1000, "qx-3706wu"},
                                           ConformanceModel{2, 0x1004, "qx-3006wu"},
                                           ConformanceModel{3, 0x1018, "NV94M"},
                                           ConformanceModel{4, 0x1016, "NV06"},
                                           ConformanceModel{5, 0x1019, "qx-3774wu"},
                                           ConformanceModel{10, 0x1059, "qx-244L"}),
                         [](const auto& info) { return "set" + std::to_string(info.param.optionSet); });

}  // namespace
}  // namespace e2e
