// The demo's stack through scanimage on a family model: every page comes
// back in order, cut to its sheet and square, its punch holes filled, upright,
// in gray unless it is the colour page, and the blank backs are dropped.
#include "demo_stack.h"
#include "scanimage_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2e {
namespace {

void ScanTheDemoStack(const fs::path& dir) {
    Scanimage scanimage(dir);
    const std::string scenario = demo::WriteScenario(scanimage.dir().string());
    ASSERT_FALSE(scenario.empty());
    scanimage.Scenario(scenario);
    std::vector<std::string> args = {"-d", demo::kDevice, "-v"};
    for (const std::string& option : demo::ScanOptions()) args.push_back(option);
    args.push_back("--batch=page%d.pnm");
    const Result r = scanimage.Run(args);
    ASSERT_EQ(r.status, 0) << r.err;

    const demo::StackReport report = demo::Measure(scanimage.dir().string());
    for (const std::string& problem : report.problems) ADD_FAILURE() << problem;
    const std::vector<demo::DemoSheet> stack = demo::Stack();
    ASSERT_EQ(report.sheets.size(), stack.size());
    for (std::size_t i = 0; i < stack.size(); ++i) {
        SCOPED_TRACE("sheet " + std::to_string(i + 1) + ", " + stack[i].name);
        const demo::SideReport& front = report.sheets[i].front;
        ASSERT_TRUE(front.delivered);
        EXPECT_NEAR(front.widthMm, stack[i].front.width_mm, 2);
        EXPECT_NEAR(front.heightMm, stack[i].front.height_mm, 2);
        // Square to the print, whatever the skew fed.
        EXPECT_LT(front.residualSkewDeg, 0.3);
        EXPECT_EQ(front.colour, stack[i].front.content == testkit::Content::Photo);
        // Automatic colour: sheets with a colour photo (the photo page, and
        // the mixed page's picture) stay in colour, text sheets come back gray.
        const bool colourPrint = stack[i].front.content == testkit::Content::Photo ||
                                 stack[i].front.content == testkit::Content::Mixed;
        EXPECT_EQ(front.grayPage, !colourPrint);
        // Automatic rotation: the upside-down and the turned sheets read upright.
        EXPECT_EQ(front.pageTurn, 0) << "fed turned " << stack[i].front.orientation;
        EXPECT_EQ(front.holesFilled, static_cast<int>(stack[i].front.holes.size()));
        // Every back is blank, the show-through one included.
        EXPECT_FALSE(report.sheets[i].back.delivered);
    }
    EXPECT_TRUE(demo::WriteContactSheet(report, (scanimage.dir() / "contact-sheet.png").string()));
}

TEST_F(ScanimageE2E, TheDemoStackComesBackCutSquareFilledUprightAndWithoutItsBlankBacks) {
    EXPECT_ISOLATED(kIsolated, Body([&] { ScanTheDemoStack(dir_); }));
}

}  // namespace
}  // namespace e2e
