// What a front-end is offered, it can scan with: for one model of every
// controller class, every value of every active choice (string lists and
// booleans) is set alone on a fresh open and a sheet is scanned with it. A
// setting that the model refuses at the start, or whose page cannot be read,
// must not be offered.
#include "family_models.h"
#include "frontend_runner.h"

#include <sstream>

namespace e2e {
namespace {

struct OfferCase {
    const char* family;
    std::string scanner;  // scenario section
    std::string device;
};
void PrintTo(const OfferCase& c, std::ostream* os) { *os << c.family; }

std::vector<OfferCase> Cases() {
    std::vector<OfferCase> cases = {{"Qxzavrin", Scanner(0x1000, 5, "qx-3706wu"), "qx-3706wu:001:005"}};
    for (const FamilyModel& m : kModels)
        cases.push_back({m.family, FamilyScanner(m, m.model), std::string(m.model) + ":001:005"});
    return cases;
}

// Small duplex sheets: each setting is scanned by a child of the sweep with
// the feeder as it was before the first.
std::string SmallSheets(int count) {
    std::ostringstream s;
    for (int n = 0; n < count; ++n)
        s << "[sheet]\nfront = generated: width_mm=105 height_mm=148 seed=4\n"
          << "back = generated: width_mm=105 height_mm=148 seed=5\ndpi = 100\n\n";
    return s.str();
}

class SettingOffers : public ScanimageE2E, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(SettingOffers, EveryOfferedSettingScans) {
    const OfferCase& c = GetParam();
    EXPECT_ISOLATED(kIsolated, Body([&] {
        Scanimage scanimage(dir_);
        scanimage.Scenario(c.scanner + SmallSheets(4));
        const Result r = scanimage.Wait(scanimage.Start({c.device}, "sweep", SETTING_SWEEP), "sweep");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        std::istringstream lines(r.out);
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        const int count = std::stoi(line.substr(line.find(' ') + 1));
        ASSERT_GT(count, 20) << line;
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line.rfind("defaults set 0 start 0 read 5 ", 0), 0u) << line;
        int scanned = 0;
        while (std::getline(lines, line)) {
            ++scanned;
            std::istringstream words(line);
            std::string setting, set, start, read;
            int setStatus = -1, startStatus = -1, readStatus = -1;
            long long bytes = 0;
            words >> setting >> set >> setStatus >> start >> startStatus >> read >> readStatus >> bytes;
            EXPECT_EQ(setStatus, 0) << line << " (offered, but not settable)";
            EXPECT_EQ(startStatus, 0) << line << " (offered, but refused at the start)";
            EXPECT_EQ(readStatus, 5) << line;
            EXPECT_GT(bytes, 0) << line;
        }
        EXPECT_EQ(scanned, count) << r.err;
    }));
}

INSTANTIATE_TEST_SUITE_P(ModelClasses, SettingOffers, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<OfferCase>& info) { return std::string(info.param.family); });

}  // namespace
}  // namespace e2e
