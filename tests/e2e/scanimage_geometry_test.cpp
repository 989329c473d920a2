// Every page whole and in its own size, through scanimage, for every source,
// page-auto setting, sheet size, transfer form and mode, the defaults
// (page-auto on, duplex, JPEG, colour) included: what the front-end is told
// is what it is served, and each page is the side that was fed.
#include "scanimage_runner.h"

#include "testkit/image_compare.h"
#include "testkit/image_io.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {
namespace {

constexpr int kGeometryDpi = 150;
constexpr int kGeometrySheets = 2;

enum class Source { Front, Back, Duplex };
enum class Mode { Color, Gray, Lineart };

struct Paper {
    const char* name;  // paper-size option
    double widthMm, heightMm;
};
constexpr Paper kA4{"A4", 210, 297};
constexpr Paper kLegal{"Legal", 215.9, 355.6};

struct SheetOnPaper {
    const char* name;
    double widthMm, heightMm;  // the sheet fed
    Paper paper;               // the paper size chosen
};
const SheetOnPaper kSheetCases[] = {
    {"A4onA4", 210, 297, kA4},
    {"A5onA4", 148, 210, kA4},
    {"A4onLegal", 210, 297, kLegal},
};

struct GeometryCase {
    Source source;
    bool pageAuto;
    SheetOnPaper sheet;
    bool jpeg;
    Mode mode;
};

std::string Name(const GeometryCase& c) {
    std::ostringstream s;
    s << (c.source == Source::Front ? "Front" : c.source == Source::Back ? "Back" : "Duplex")
      << (c.pageAuto ? "_PageAuto_" : "_Fixed_") << c.sheet.name << (c.jpeg ? "_Jpeg_" : "_Raw_")
      << (c.mode == Mode::Color ? "Color" : c.mode == Mode::Gray ? "Gray" : "Lineart");
    return s.str();
}

void PrintTo(const GeometryCase& c, std::ostream* os) { *os << Name(c); }

int Pixels(double mm) { return static_cast<int>(mm / 25.4 * kGeometryDpi); }

// What scanimage -v says of each page: the size it was told, the bytes it got.
struct Announced {
    int width, height, bits;
    long long bytes;
};
std::vector<Announced> Announcements(const std::string& err) {
    std::vector<Announced> pages;
    const std::regex size(R"(scanning image of size (\d+)x(\d+) pixels at (\d+) bits/pixel)");
    const std::regex read(R"(read (\d+) bytes in total)");
    std::istringstream lines(err);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, m, size)) pages.push_back({std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), -1});
        if (std::regex_search(line, m, read) && !pages.empty()) pages.back().bytes = std::stoll(m[1]);
    }
    return pages;
}

// The scanner's backing, seen beyond the sheet's edges: black, as page-auto
// on the feeder expects.
constexpr int kBacking = 0;

// Where a sheet of `sheet` size lies on a page of `page` size: centred
// across, from the top, as the feeder carries it.
cv::Rect SheetOnPage(cv::Size page, cv::Size sheet) {
    const int left = (page.width - sheet.width) / 2;
    return cv::Rect(left, 0, sheet.width, sheet.height) & cv::Rect(cv::Point(0, 0), page);
}

// The part of a fed side that a page shows, in the page's kind.
cv::Mat FedPart(const cv::Mat& side, cv::Size page, Mode mode) {
    const cv::Rect onPage = SheetOnPage(page, side.size());
    const int left = (page.width - side.cols) / 2;
    const cv::Mat part = side(onPage - cv::Point(left, 0));
    if (mode == Mode::Color) return part;
    cv::Mat gray;
    cv::cvtColor(part, gray, cv::COLOR_BGR2GRAY);
    return gray;
}

// A quarter of the size each way, for quick comparisons: a sheared or
// misplaced page still shows at this scale.
cv::Mat Reduced(const cv::Mat& image) {
    if (image.empty()) return image;
    cv::Mat small;
    cv::resize(image, small, cv::Size(), 0.25, 0.25, cv::INTER_AREA);
    return small;
}

// The fed sides in the order the pages come back.
std::vector<int> FedOrder(Source source) {
    std::vector<int> order;
    for (int sheet = 0; sheet < kGeometrySheets; ++sheet) {
        if (source != Source::Back) order.push_back(2 * sheet);
        if (source != Source::Front) order.push_back(2 * sheet + 1);
    }
    return order;
}

std::vector<std::string> ScanArguments(const GeometryCase& c) {
    return {"-d", "dravo:qx-3706wu:001:005", "-v", "--resolution", std::to_string(kGeometryDpi), "--source",
            c.source == Source::Front ? "Adf-front" : c.source == Source::Back ? "Adf-back" : "Adf-duplex",
            "--mode", c.mode == Mode::Color ? "Color" : c.mode == Mode::Gray ? "Gray" : "Lineart",
            "--paper-size", c.sheet.paper.name, std::string("--page-auto=") + (c.pageAuto ? "yes" : "no"),
            std::string("--jpeg=") + (c.jpeg ? "yes" : "no"), "--batch=page%d.pnm"};
}

void CheckPage(const GeometryCase& c, const fs::path& file, const Announced& told, const std::vector<cv::Mat>& sides,
               int fed) {
    const Pnm pnm = ParsePnm(ReadAll(file));
    // The file's header is what sane_get_parameters announced, and the bytes
    // served are exactly what that header promises.
    EXPECT_EQ(pnm.width, told.width);
    EXPECT_EQ(pnm.height, told.height);
    EXPECT_EQ(pnm.kind, c.mode == Mode::Color ? "P6" : c.mode == Mode::Gray ? "P5" : "P4");
    EXPECT_EQ(told.bits, c.mode == Mode::Color ? 24 : c.mode == Mode::Gray ? 8 : 1);
    ASSERT_TRUE(pnm.Whole()) << pnm.pixels.size() << " bytes for " << pnm.width << "x" << pnm.height;
    EXPECT_EQ(told.bytes, static_cast<long long>(pnm.pixels.size()));

    // With page-auto the page is cut to the sheet, the backing read around
    // it gone (within a millimetre). Without, it is as wide as the paper and
    // as long as the sheet, or the paper when that is shorter.
    const cv::Mat& side = sides[fed];
    if (c.pageAuto) {
        const int mm = Pixels(1);
        EXPECT_NEAR(pnm.width, side.cols, mm);
        EXPECT_NEAR(pnm.height, side.rows, mm);
    } else {
        EXPECT_NEAR(pnm.width, Pixels(c.sheet.paper.widthMm), 1);
        EXPECT_NEAR(pnm.height, std::min(side.rows, Pixels(c.sheet.paper.heightMm)), 1);
    }

    // Within the sheet's area (the backing beyond it looks alike on every
    // page), the page follows the side fed and no other.
    const cv::Mat image = testkit::ReadImage(file.string());
    ASSERT_FALSE(image.empty());
    const cv::Mat page = Reduced(image(SheetOnPage(image.size(), side.size())));
    const double own = testkit::Correlation(page, Reduced(FedPart(side, image.size(), c.mode)));
    EXPECT_GT(own, c.mode == Mode::Lineart ? 0.6 : 0.9) << "not the side fed, or not whole";
    for (int other = 0; other < static_cast<int>(sides.size()); ++other) {
        if (other == fed) continue;
        const double theirs = testkit::Correlation(page, Reduced(FedPart(sides[other], image.size(), c.mode)));
        EXPECT_LT(theirs, own - 0.2) << "closer to side " << other + 1 << " than to side " << fed + 1;
    }
}

void ScanAndCheck(const fs::path& dir, const GeometryCase& c) {
    Scanimage scanimage(dir);
    const std::vector<cv::Mat> sides =
        WriteDistinctSides(scanimage.dir(), 2 * kGeometrySheets, c.sheet.widthMm, c.sheet.heightMm, kGeometryDpi);
    std::string scenario = Scanner(0x1000, 5, "qx-3706wu", "background = " + std::to_string(kBacking) + "\n");
    for (int sheet = 0; sheet < kGeometrySheets; ++sheet)
        scenario += SheetOfFiles("side" + std::to_string(2 * sheet + 1) + ".png",
                                 "side" + std::to_string(2 * sheet + 2) + ".png", kGeometryDpi);
    scanimage.Scenario(scenario);
    const Result r = scanimage.Run(ScanArguments(c));
    const std::vector<int> order = FedOrder(c.source);
    const std::string done = "Batch terminated, " + std::to_string(order.size()) + " pages scanned";
    ASSERT_NE(r.err.find(done), std::string::npos) << r.err;
    const std::vector<Announced> told = Announcements(r.err);
    ASSERT_EQ(told.size(), order.size()) << r.err;
    for (std::size_t n = 0; n < order.size(); ++n) {
        SCOPED_TRACE("page " + std::to_string(n + 1));
        CheckPage(c, scanimage.dir() / ("page" + std::to_string(n + 1) + ".pnm"), told[n], sides, order[n]);
    }
}

class PageGeometry : public ScanimageE2E, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(PageGeometry, IsWhatTheFrontEndIsToldAndTheSideFed) {
    const GeometryCase c = GetParam();
    EXPECT_ISOLATED(kIsolated, Body([&] { ScanAndCheck(dir_, c); }));
}

std::vector<GeometryCase> AllCases() {
    std::vector<GeometryCase> cases;
    for (Source source : {Source::Duplex, Source::Front, Source::Back})
        for (bool pageAuto : {true, false})
            for (const SheetOnPaper& sheet : kSheetCases)
                for (bool jpeg : {true, false})
                    for (Mode mode : {Mode::Color, Mode::Gray, Mode::Lineart})
                        cases.push_back({source, pageAuto, sheet, jpeg, mode});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, PageGeometry, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) { return Name(info.param); });

}  // namespace
}  // namespace e2e
