// scanadf as users run it: its default run sets the scan area (br-x, br-y)
// and calls sane_exit again from an exit handler of its own, after the
// backend's objects are gone. Both must leave a batch that ends with 0.
#include "frontend_runner.h"

#include <sstream>
#include <unistd.h>

namespace e2e {
namespace {

constexpr char kScanadf[] = "/usr/bin/scanadf";

std::string TwoSmallDuplexSheets() {
    return Scanner(0x1000, 5, "qx-3706wu") +
           "[sheet]\nfront = generated: width_mm=105 height_mm=148 seed=1\n"
           "back = generated: width_mm=105 height_mm=148 seed=2\ndpi = 100\n\n"
           "[sheet]\nfront = generated: width_mm=105 height_mm=148 seed=3\n"
           "back = generated: width_mm=105 height_mm=148 seed=4\ndpi = 100\n\n";
}

class ScanadfE2E : public ScanimageE2E {
protected:
    void SetUp() override {
        ScanimageE2E::SetUp();
        if (IsSkipped()) return;
        if (access(kScanadf, X_OK) != 0) GTEST_SKIP() << kScanadf << " is not installed";
    }
};

TEST_F(ScanadfE2E, DefaultRunScansEverySheetAndEndsWithZero) {
    EXPECT_ISOLATED(kIsolated, Body([this] {
        Scanimage scanimage(dir_);
        scanimage.Scenario(TwoSmallDuplexSheets());
        const Result r = scanimage.Wait(
            scanimage.Start({"-d", std::string("dravo:") + kDevice, "--source", "Adf-duplex", "--resolution", "100"},
                            "scanadf", kScanadf),
            "scanadf");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.err.find("Scanned 4 pages"), std::string::npos) << r.out << r.err;
        for (int n = 1; n <= 4; ++n) {
            char name[16];
            std::snprintf(name, sizeof name, "image-%04d", n);
            const Pnm page = ParsePnm(ReadAll(scanimage.dir() / name));
            EXPECT_TRUE(page.Whole()) << name;
            EXPECT_NEAR(page.width, 413, 4) << name << ": the sheet's width at 100 dpi";
        }
    }));
}

// scanadf's own -x and -y with a custom page and no automatic size: the
// area is what is scanned.
TEST_F(ScanadfE2E, AnAreaOfACustomPageIsScanned) {
    EXPECT_ISOLATED(kIsolated, Body([this] {
        Scanimage scanimage(dir_);
        scanimage.Scenario(TwoSmallDuplexSheets());
        const Result r = scanimage.Wait(
            scanimage.Start({"-d", std::string("dravo:") + kDevice, "--resolution", "100", "--paper-size", "Custom",
                             "--page-auto=no", "-x", "80", "-y", "60", "-e", "1"},
                            "scanadf", kScanadf),
            "scanadf");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        const Pnm page = ParsePnm(ReadAll(scanimage.dir() / "image-0001"));
        EXPECT_TRUE(page.Whole());
        EXPECT_NEAR(page.width, 315, 1) << "80 mm at 100 dpi";
        EXPECT_NEAR(page.height, 236, 1) << "60 mm at 100 dpi";
    }));
}

// The front-end's exit handler, registered before the backend is loaded,
// calls the backend's exit after the process began to end; a second exit
// and an exit without init do nothing.
TEST_F(ScanadfE2E, ExitIsSafeFromAnExitHandlerAndTwice) {
    EXPECT_ISOLATED(kIsolated, Body([this] {
        Scanimage scanimage(dir_);
        scanimage.Scenario(TwoSmallDuplexSheets());
        const std::vector<std::vector<std::string>> runs = {
            {"exit-at-end", "init", "open=" + std::string(kDevice), "start", "read", "cancel", "close"},
            {"exit-at-end", "init", "open=" + std::string(kDevice), "start", "read"},
            {"exit-at-end", "init", "exit", "exit"},
            {"exit-at-end", "exit"},
        };
        for (const auto& steps : runs) {
            std::ostringstream name;
            for (const auto& s : steps) name << s << " ";
            SCOPED_TRACE(name.str());
            const Result r = scanimage.Wait(scanimage.Start(steps, "probe", SANE_PROBE), "probe");
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_NE(r.out.find("exit at end\n"), std::string::npos) << r.out;
        }
    }));
}

}  // namespace
}  // namespace e2e
