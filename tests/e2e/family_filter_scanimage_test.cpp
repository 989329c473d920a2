// The family filter step through scanimage: gray and lineart pages of a
// family of each form have the announced depth and size and show the sheet.
#include "family_models.h"
#include "scanimage_runner.h"

#include "testkit/image_compare.h"
#include "testkit/image_io.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace e2e {
namespace {

// Runs scanimage once per table row against a simulated scanner and checks the page file it
// writes. Each row feeds a generated sheet through a scenario; the size and depth that scanimage
// prints on standard error are then compared with the PNM header, and the picture with the sheet.
// The run must end with one page before the file is read, and the size checks come before the
// picture comparison, which relies on them.
constexpr int kFilterDpi = 150;

struct FilterCase {
    const char* name;
    const char* model;
    const char* mode;         // Gray or Lineart
    const char* dravoIni;     // written over the installed one; null: as installed
};

const FilterCase kFilterCases[] = {
    {"BaseFormGray", "qx-8134", "Gray", nullptr},
    {"BaseFormLineart", "qx-8134", "Lineart", nullptr},
    {"SecondFormGray", "qx-8724", "Gray", nullptr},
    {"SecondFormLineart", "qx-8724", "Lineart", nullptr},
    {"UnitFormGray", "qx-2754", "Gray", nullptr},
    {"UnitFormLineart", "qx-2754", "Lineart", nullptr},
    {"UnitFormLibraryGray", "qx-2754", "Gray", "[]\nSQVR_KVOR=0\n"},
    {"UnitFormLibraryLineart", "qx-2754", "Lineart", "[]\nSQVR_KVOR=0\n"},
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

// Takes only the first match. With no match all three fields stay zero, so the depth check in the
// test fails, as it expects 1 or 8.
Announced FirstAnnouncement(const std::string& err) {
    const std::regex size(R"(scanning image of size (\d+)x(\d+) pixels at (\d+) bits/pixel)");
    std::smatch m;
    if (!std::regex_search(err, m, size)) return {};
    return {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3])};
}

// The fed side as the page shows it: centred across, from the top, in gray.
cv::Mat SheetPart(const cv::Mat& sheet, cv::Size page, cv::Rect& onPage) {
    // Negative when the page is narrower than the sheet. A page 884 wide and a sheet 886 wide give
    // -1: the clip keeps page columns 0 to 883, and shifting back by -1 picks sheet columns 1 to
    // 884, so both cuts have the same size.
    const int left = (page.width - sheet.cols) / 2;
    onPage = cv::Rect(left, 0, sheet.cols, sheet.rows) & cv::Rect(cv::Point(0, 0), page);
    cv::Mat gray;
    cv::cvtColor(sheet(onPage - cv::Point(left, 0)), gray, cv::COLOR_BGR2GRAY);
    return gray;
}

class FamilyFilters : public ScanimageE2E, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FamilyFilters, GrayAndLineartPagesAreAnnouncedAndShowTheSheet) {
    const FilterCase c = GetParam();
    // Filled before the isolated body starts, because the body writes these files back into the
    // directory. Subdirectories are not carried over.
    std::map<std::string, std::string> installed;
    if (c.dravoIni) {
        if (!fs::exists(DRAVO_ETC_DIR)) GTEST_SKIP() << "nothing installed in " << DRAVO_ETC_DIR;
        for (const auto& entry : fs::directory_iterator(DRAVO_ETC_DIR))
            if (entry.is_regular_file()) installed[entry.path().filename()] = ReadAll(entry.path());
    }
    std::vector<std::string> isolated = kIsolated;
    if (c.dravoIni) isolated.push_back(DRAVO_ETC_DIR);
    EXPECT_ISOLATED(isolated, Body([&] {
        if (c.dravoIni) {
            for (const auto& [name, text] : installed) std::ofstream(fs::path(DRAVO_ETC_DIR) / name) << text;
            // Must follow the loop: opening the file truncates it, so the case's text replaces an
            // installed dravo.ini.
            std::ofstream(fs::path(DRAVO_ETC_DIR) / "dravo.ini") << c.dravoIni;
        }
        const FamilyModel& m = FamilyModelNamed(c.model);
        Scanimage scanimage(dir_);
        const cv::Mat sheet = WriteDistinctSides(scanimage.dir(), 2, 150, 200, kFilterDpi)[0];
        // The background key has to come directly after FamilyScanner, whose text ends inside the
        // scanner section.
        scanimage.Scenario(FamilyScanner(m, m.model) + "background = 0\n" +
                           SheetOfFiles("side1.png", "side2.png", kFilterDpi));
        std::vector<std::string> args = {"-d", Device(m), "-v", "--source", "Adf-front", "--mode", c.mode,
                                         "--resolution", std::to_string(kFilterDpi), "--paper-size", "A5"};
        const bool lineart = std::string(c.mode) == "Lineart";
        if (lineart) args.insert(args.end(), {"--bw-mode", "Threshold"});
        args.push_back("--batch=page%d.pnm");
        const Result r = scanimage.Run(args);
        ASSERT_NE(r.err.find("Batch terminated, 1 page scanned"), std::string::npos) << r.err;

        const Announced told = FirstAnnouncement(r.err);
        const Pnm pnm = ParsePnm(ReadAll(scanimage.dir() / "page1.pnm"));
        EXPECT_EQ(pnm.kind, lineart ? "P4" : "P5");
        EXPECT_EQ(told.bits, lineart ? 1 : 8);
        EXPECT_EQ(pnm.width, told.width);
        EXPECT_EQ(pnm.height, told.height);
        ASSERT_TRUE(pnm.Whole()) << pnm.width << " x " << pnm.height << ", " << pnm.pixels.size() << " bytes";
        // A page may fall 2 pixels short of the sheet, so the overlap compared below loses at most
        // that much.
        ASSERT_GE(pnm.width, sheet.cols - 2);
        ASSERT_GE(pnm.height, sheet.rows - 2);

        const cv::Mat page = testkit::ReadImage((scanimage.dir() / "page1.pnm").string());
        ASSERT_FALSE(page.empty());
        cv::Mat pageGray = page;
        if (page.channels() == 3) cv::cvtColor(page, pageGray, cv::COLOR_BGR2GRAY);
        cv::Rect onPage;
        const cv::Mat fed = SheetPart(sheet, pageGray.size(), onPage);
        // One-bit pages hold no gray levels to follow the sheet's, hence the lower bound for
        // lineart.
        EXPECT_GT(testkit::Correlation(pageGray(onPage), fed), lineart ? 0.6 : 0.9);
    }));
}

INSTANTIATE_TEST_SUITE_P(OneFamilyPerForm, FamilyFilters, ::testing::ValuesIn(kFilterCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
