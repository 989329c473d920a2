/*
 * Builds a small stack of problem sheets, writes both sides of each as PNG with a scenario text
 * that lists them, then compares the delivered pages with what was fed and draws both on a contact
 * sheet. Stack is the common reference: writing and measuring both call it, so a sheet's index
 * must mean the same sheet in both. WriteScenario has to run first, and the scanned pages must lie
 * in the same folder as page1.pnm, page2.pnm and so on before Measure reads them. Measure's report
 * then feeds WriteContactSheet.
 */
#include "demo_stack.h"

#include "testkit/back_side.h"
#include "testkit/image_io.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace demo {
namespace {

namespace fs = std::filesystem;

constexpr double kMmPerInch = 25.4;

testkit::PageSpec Sheet(testkit::Content content, int lines, int dpi) {
    testkit::PageSpec spec;
    spec.dpi = dpi;
    spec.depth = 24;
    spec.content = content;
    spec.text_lines = lines;
    spec.text_font = testkit::TextFont::Sans;
    spec.background_color = {0, 0, 0};
    return spec;
}

// Both values are doubles, so the format must use floating conversions such as %.0f even for
// counts. A format with one conversion ignores `b`, and text beyond 159 characters is cut off.
std::string Format(const char* format, double a, double b = 0) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// Files count from 1 while the stack counts from 0: index 0 gives sheet1-front.png. Writer and
// reader both build their names here.
std::string SidePath(const std::string& dir, std::size_t sheet, const char* side) {
    return (fs::path(dir) / ("sheet" + std::to_string(sheet + 1) + "-" + side + ".png")).string();
}

// The back of a sheet: blank paper on the backing, the sheet seen from
// behind; with show-through the front's print shows faintly, mirrored.
testkit::Page BackOf(const DemoSheet& sheet, const testkit::Page& front) {
    // Only the content changes, so the back keeps the front's outline, skew and size, and the
    // mirrored front below lines up with it pixel by pixel.
    testkit::PageSpec blankSpec = sheet.front;
    blankSpec.content = testkit::Content::Blank;
    testkit::Page back = testkit::MakeBackSide(testkit::GeneratePage(blankSpec), 0, 0, 0);
    if (!sheet.showThrough) return back;
    const testkit::Page mirrored = testkit::MakeBackSide(front, 0, 0, 0);
    cv::Mat paper;
    cv::cvtColor(back.image, paper, cv::COLOR_RGB2GRAY);
    for (int y = 0; y < back.image.rows; ++y)
        for (int x = 0; x < back.image.cols; ++x) {
            if (paper.at<uint8_t>(y, x) < 128) continue;  // the backing stays as it is
            cv::Vec3b& out = back.image.at<cv::Vec3b>(y, x);
            const cv::Vec3b ink = mirrored.image.at<cv::Vec3b>(y, x);
            // Keeps 8% of the ink's darkness: black (0) becomes 234, white stays 255.
            for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(255 - (255 - ink[c]) * 0.08);
        }
    return back;
}

// `image` turned clockwise by `degrees` (a multiple of 90).
cv::Mat TurnedClockwise(const cv::Mat& image, int degrees) {
    cv::Mat out;
    // The remainder of a negative number is negative in C++, so 360 is added before the second
    // remainder: -90 becomes 270.
    switch ((degrees % 360 + 360) % 360) {
    case 90: cv::rotate(image, out, cv::ROTATE_90_CLOCKWISE); return out;
    case 180: cv::rotate(image, out, cv::ROTATE_180); return out;
    case 270: cv::rotate(image, out, cv::ROTATE_90_COUNTERCLOCKWISE); return out;
    default: return image.clone();
    }
}

// The normalised correlation of two images of one size.
double Correlation(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat score;
    // With images of equal size there is one position to compare, so the result is a single float,
    // from -1 to 1, where 1 is a match apart from brightness and contrast.
    cv::matchTemplate(a, b, score, cv::TM_CCOEFF_NORMED);
    return score.at<float>(0, 0);
}

cv::Mat Gray(const cv::Mat& bgr) {
    cv::Mat gray;
    cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
    return gray;
}

// A page with next to nothing on it: what a blank side looks like.
bool LooksBlank(const cv::Mat& page) {
    cv::Mat gray = Gray(page), mean, deviation;
    // A margin of a twentieth of the width is left out on all four sides, so that remains of the
    // backing along a cut edge don't count as print.
    const int band = gray.cols / 20;
    cv::meanStdDev(gray(cv::Rect(band, band, gray.cols - 2 * band, gray.rows - 2 * band)), mean, deviation);
    // Show-through as BackOf paints it lies between 234 and 255, which can deviate by 10.5 at most
    // and so still passes as blank.
    return deviation.at<double>(0) < 12;
}

// The tilt (degrees) of the print on an upright page, from how far the rows
// of a band on the right sit below the same rows of a band on the left.
double PrintTilt(const cv::Mat& upright) {
    const cv::Mat gray = Gray(upright);
    // The search covers shifts of up to 40 rows. On a page 1000 pixels wide the bands start 500
    // pixels apart, so tilts up to about 4.6 degrees can be found.
    const int w = gray.cols, h = gray.rows, limit = 40;
    const cv::Rect left(w / 8, 0, w / 8, h), right(w * 5 / 8, 0, w / 8, h);
    cv::Mat a, b;
    // Each band shrinks to one column holding the mean of every row, in which text lines show as
    // dark dips.
    cv::reduce(gray(left), a, 1, cv::REDUCE_AVG, CV_64F);
    cv::reduce(gray(right), b, 1, cv::REDUCE_AVG, CV_64F);
    int best = 0;
    double bestCost = 1e300;
    for (int d = -limit; d <= limit; ++d) {
        double cost = 0;
        // Leaving out `limit` rows at both ends keeps i + d inside the image for every shift, and
        // compares all shifts over the same number of rows.
        for (int i = limit; i + limit < h; ++i) {
            const double diff = a.at<double>(i) - b.at<double>(i + d);
            cost += diff * diff;
        }
        if (cost < bestCost) bestCost = cost, best = d;
    }
    // The shift over the distance between the bands gives the angle: 9 rows over 500 pixels is
    // about 1 degree, positive when the right side sits lower.
    return std::atan2(best, right.x - left.x) * 180 / M_PI;
}

// The side as it should come out: cut to the sheet and square, print turned
// as it was fed.
cv::Mat Expected(const testkit::PageSpec& fed) {
    // Orientation, holes and torn corner stay as fed. Skew and offsets go, and the canvas shrinks
    // to the sheet, so the page fills the image.
    testkit::PageSpec spec = fed;
    spec.skew_deg = 0;
    spec.offset_x_mm = spec.offset_y_mm = 0;
    spec.canvas_width_mm = spec.width_mm;
    spec.canvas_height_mm = spec.height_mm;
    cv::Mat bgr;
    cv::cvtColor(testkit::GeneratePage(spec).image, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

// Finds how the delivered page is turned against the sheet as fed, then takes size, tilt, holes
// and colour from it. When no turn matches, it records a problem and returns with those fields and
// the result lines unfilled.
void MeasureFront(const DemoSheet& sheet, std::size_t index, SideReport& side, std::vector<std::string>& problems) {
    const testkit::PageSpec& spec = sheet.front;
    side.fedSkewDeg = spec.skew_deg;
    side.fedOrientation = spec.orientation;
    const cv::Mat expected = Expected(spec);
    // The quarter turn the driver gave the page: the one that brings it back
    // onto the sheet as fed.
    int driverTurn = 0;
    // Lower than any correlation, so the first candidate of the right shape is taken. If none has
    // that shape it stays at -2 and fails the 0.5 test below.
    double best = -2;
    cv::Mat onSheet;
    for (int turn : {0, 90, 180, 270}) {
        const cv::Mat candidate = TurnedClockwise(side.page, turn);
        const double aspect = double(candidate.cols) / candidate.rows;
        // Skips turns that would lay the page across the sheet: 210 x 297 has an aspect of 0.71,
        // on its side 1.41. The correlation then decides between the two turns left.
        if (std::fabs(aspect - double(expected.cols) / expected.rows) > 0.1) continue;
        cv::Mat sized;
        cv::resize(candidate, sized, expected.size(), 0, 0, cv::INTER_AREA);
        const double score = Correlation(Gray(sized), Gray(expected));
        if (score > best) best = score, driverTurn = turn, onSheet = candidate;
    }
    if (best < 0.5) {
        problems.push_back("sheet " + std::to_string(index + 1) + ": the front page delivered is not the side fed");
        return;
    }
    // Print fed at 90 that comes out upright needs 90 to return to the sheet as fed, so 90 - 90 =
    // 0. Had the driver left it alone, the result would be 90 - 0 = 90.
    side.pageTurn = ((spec.orientation - driverTurn) % 360 + 360) % 360;
    if (side.pageTurn != 0)
        problems.push_back(Format("sheet %.0f: the print still reads turned %.0f degrees", double(index + 1),
                                  side.pageTurn));
    // Delivered pages are measured at the resolution ScanOptions asks for; at 300 dpi a millimetre
    // is about 11.8 pixels.
    const double pxPerMm = kDpi / kMmPerInch;
    side.widthMm = onSheet.cols / pxPerMm;
    side.heightMm = onSheet.rows / pxPerMm;
    if (std::fabs(side.widthMm - spec.width_mm) > 5 || std::fabs(side.heightMm - spec.height_mm) > 5)
        problems.push_back(Format("sheet %.0f: the page is %.0f mm wide", double(index + 1), side.widthMm) +
                           Format(" and %.0f mm long, not the sheet's size", side.heightMm));
    // The print upright, to read its tilt.
    side.residualSkewDeg = std::fabs(PrintTilt(TurnedClockwise(onSheet, -spec.orientation)));
    for (const testkit::PunchHole& hole : spec.holes) {
        // Scaled by the page's own size rather than by pxPerMm, so a cut that is slightly too wide
        // or narrow moves the expected centre with it.
        const cv::Point centre(cvRound(hole.center_mm.x * onSheet.cols / spec.width_mm),
                               cvRound(hole.center_mm.y * onSheet.rows / spec.height_mm));
        cv::Mat mask = cv::Mat::zeros(onSheet.size(), CV_8U);
        // The disc's radius is 0.3 of the hole's diameter, 1.8 mm for a 6 mm hole, well inside its
        // 3 mm radius, so the rim and small shifts don't affect the mean.
        cv::circle(mask, centre, std::max(1, cvRound(hole.diameter_mm * pxPerMm * 0.3)), 255, cv::FILLED);
        ++side.holes;
        // The backing in the spec is black, so an open hole reads dark and one filled with paper
        // reads bright.
        if (cv::mean(Gray(onSheet), mask)[0] > 180) ++side.holesFilled;
    }
    cv::Mat hsv;
    cv::cvtColor(onSheet, hsv, cv::COLOR_BGR2HSV);
    // The mean saturation of the whole page, on OpenCV's scale of 0 to 255; a little colour on a
    // mostly white page stays below the threshold.
    side.colour = cv::mean(hsv)[1] > 30;

    side.lines.push_back(Format("cut to %.0f x %.0f mm", side.widthMm, side.heightMm));
    if (spec.skew_deg != 0)
        side.lines.push_back(Format("deskewed by %.1f degrees (%.1f left)", std::fabs(spec.skew_deg),
                                    side.residualSkewDeg));
    if (side.holes > 0)
        side.lines.push_back(side.holesFilled == side.holes ? "holes filled"
                                                            : Format("%.0f of %.0f holes still open",
                                                                     side.holes - side.holesFilled, side.holes));
    if (spec.orientation != 0)
        side.lines.push_back(side.pageTurn == 0 ? Format("turned %.0f to read upright", spec.orientation)
                                                : Format("print still turned %.0f", side.pageTurn));
    if (spec.torn_corner.size_mm > 0) side.lines.push_back("torn corner kept inside the cut");
    side.lines.push_back(side.grayPage ? "delivered in gray" : side.colour ? "colour kept" : "delivered in colour");
}

}  // namespace

// The order here is the feeding order, and Measure relies on it to assign pages. Each front must
// carry print, because a front that looked blank would be taken for the back of the sheet before
// it.
std::vector<DemoSheet> Stack(int dpi) {
    std::vector<DemoSheet> stack;
    DemoSheet skewed{"skewed 4 degrees", Sheet(testkit::Content::Text, 26, dpi), true};
    skewed.front.skew_deg = 4;
    stack.push_back(skewed);

    // The hole centres at 108.5 and 188.5 mm have their middle at 148.5 mm, half of a 297 mm side.
    DemoSheet holes{"two punch holes", Sheet(testkit::Content::Text, 26, dpi)};
    // A two-hole punch: 80 mm apart, centred on the long side.
    holes.front.holes = {{{12, 108.5}, 6}, {{12, 188.5}, 6}};
    stack.push_back(holes);

    DemoSheet upsideDown{"fed upside down", Sheet(testkit::Content::Mixed, 14, dpi)};
    upsideDown.front.orientation = 180;
    stack.push_back(upsideDown);

    DemoSheet quarter{"print turned 90 degrees", Sheet(testkit::Content::Text, 18, dpi)};
    quarter.front.orientation = 90;
    stack.push_back(quarter);

    DemoSheet colour{"a colour page", Sheet(testkit::Content::Photo, 0, dpi)};
    stack.push_back(colour);

    DemoSheet torn{"a torn corner", Sheet(testkit::Content::Text, 26, dpi)};
    torn.front.torn_corner = {testkit::Corner::TopRight, 30};
    stack.push_back(torn);
    return stack;
}

// The resolution must stay kDpi, since MeasureFront turns pixels into millimetres with it.
// Blank-page skipping is why Measure accepts a missing back.
std::vector<std::string> ScanOptions() {
    return {"--source", "Adf-duplex", "--mode", "Auto-color-detect", "--resolution", std::to_string(kDpi),
            "--page-auto=yes", "--hole-punch-removal=yes", "--blank-page-skip=yes", "--rotation", "Auto"};
}

// The model, bus 1 and address 5 repeat the [scanner] section that WriteScenario produces, so
// change them together.
const char* const kDevice = "dravo:qx-8134:001:005";

// Writes the PNG files but only returns the scenario text, which the caller has to store. An empty
// result means an image could not be written; files written before that stay in the folder.
std::string WriteScenario(const std::string& dir, int dpi) {
    std::ostringstream sections;
    // A scanner of the Gorvane family at bus 1, address 5.
    sections << "[scanner]\nvendor = 0xda70\nproduct = 0x102e\nbus = 1\naddress = 5\ninquiry_vendor = DRAVO\n"
                "inquiry_product = qx-8134\nvpd_f0 =";
    for (int i = 0; i < 100; ++i) sections << " 00";
    sections << "\n\n";
    const std::vector<DemoSheet> stack = Stack(dpi);
    for (std::size_t i = 0; i < stack.size(); ++i) {
        // Generated once for both uses: the front image, and the print that shows through on the
        // back.
        const testkit::Page front = testkit::GeneratePage(stack[i].front);
        if (!testkit::WritePng(SidePath(dir, i, "front"), front) ||
            !testkit::WritePng(SidePath(dir, i, "back"), BackOf(stack[i], front)))
            return "";
        // Only file names go into the text, without the folder.
        sections << "[sheet]\nfront = " << fs::path(SidePath(dir, i, "front")).filename().string()
                 << "\nback = " << fs::path(SidePath(dir, i, "back")).filename().string() << "\ndpi = " << dpi
                 << "\n\n";
    }
    return sections.str();
}

StackReport Measure(const std::string& dir) {
    StackReport report;
    std::vector<cv::Mat> pages;
    std::vector<bool> gray;
    for (int n = 1;; ++n) {
        const fs::path file = fs::path(dir) / ("page" + std::to_string(n) + ".pnm");
        // The first missing number ends the list, so pages after a gap are not read.
        if (!fs::exists(file)) break;
        pages.push_back(testkit::ReadImage(file.string()));
        if (pages.back().empty()) report.problems.push_back(file.filename().string() + " cannot be read");
        // Noted before the conversion below, which leaves three channels on every page and would
        // hide that it came in gray.
        gray.push_back(pages.back().channels() == 1);
        // Gray pages are measured like colour ones.
        if (gray.back()) cv::cvtColor(pages.back(), pages.back(), cv::COLOR_GRAY2BGR);
    }
    const std::vector<DemoSheet> stack = Stack();
    // Index of the next page not yet assigned. It advances by one for a front and once more for a
    // back that was kept: six sheets with one kept back use seven pages.
    std::size_t next = 0;
    for (std::size_t i = 0; i < stack.size(); ++i) {
        SheetReport sheet;
        sheet.name = stack[i].name;
        sheet.front.fed = testkit::ReadImage(SidePath(dir, i, "front"));
        sheet.back.fed = testkit::ReadImage(SidePath(dir, i, "back"));
        sheet.back.blankFed = true;
        if (next >= pages.size() || pages[next].empty()) {
            report.problems.push_back("sheet " + std::to_string(i + 1) + ": its front page is missing");
            // The sheet is still reported, so the contact sheet keeps a row for it and shows its
            // front page as missing.
            report.sheets.push_back(sheet);
            continue;
        }
        sheet.front.delivered = true;
        // Must be read before `next` moves on in the line below.
        sheet.front.grayPage = gray[next];
        sheet.front.page = pages[next++];
        MeasureFront(stack[i], i, sheet.front, report.problems);
        // Every back in the stack is blank: the next page is this sheet's
        // back only when it looks blank too.
        if (next < pages.size() && !pages[next].empty() && LooksBlank(pages[next])) {
            sheet.back.delivered = true;
            sheet.back.page = pages[next++];
            sheet.back.lines.push_back(stack[i].showThrough ? "kept: blank with show-through" : "kept: blank");
        } else {
            sheet.back.lines.push_back(stack[i].showThrough ? "dropped as blank (show-through ignored)"
                                                            : "dropped as blank");
        }
        report.sheets.push_back(sheet);
    }
    // Pages left over belong to no sheet: with eight pages, six fronts and one kept back, one
    // remains.
    if (next < pages.size())
        report.problems.push_back(std::to_string(pages.size() - next) + " page(s) more than the stack holds");
    return report;
}

bool WriteContactSheet(const StackReport& report, const std::string& path) {
    const int thumb = 280, gap = 16, lineHeight = 18, maxLines = 5;
    // In whole numbers 280 * 210 / 297 is 197, so a column is 237 pixels wide, and four of them
    // with their gaps make the sheet 1028 wide.
    const int column = thumb * 210 / 297 + 40;  // an A4 portrait thumbnail and room beside it
    const int width = gap + 4 * (column + gap);
    // Room for the title, the thumbnails, a small space, five text lines and a gap: 24 + 280 + 8 +
    // 90 + 16 = 418 pixels per sheet.
    const int rowHeight = 24 + thumb + 8 + maxLines * lineHeight + gap;
    const int height = 50 + static_cast<int>(report.sheets.size()) * rowHeight;
    cv::Mat sheet(height, width, CV_8UC3, cv::Scalar(236, 236, 236));
    const auto text = [&](const std::string& s, int x, int y, double scale, int thickness = 1) {
        cv::putText(sheet, s, cv::Point(x, y), cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(30, 30, 30), thickness,
                    cv::LINE_AA);
    };
    text("Fed side and page delivered, sheet by sheet", gap, 32, 0.8, 2);
    // Draws an image with its top left corner at x, y, or a gray box with the placeholder when
    // there is no image, so the columns stay aligned.
    const auto place = [&](const cv::Mat& image, int x, int y, const std::string& placeholder) {
        if (image.empty()) {
            cv::rectangle(sheet, cv::Rect(x, y, column - 40, thumb), cv::Scalar(200, 200, 200), cv::FILLED);
            text(placeholder, x + 10, y + thumb / 2, 0.6, 1);
            return;
        }
        // The smaller scale wins, so both sides fit: a landscape page is limited by the column's
        // 229 pixels, an upright A4 page by the 280 of height.
        const double scale = std::min(double(thumb) / image.rows, double(column - 8) / image.cols);
        cv::Mat small;
        cv::resize(image, small, cv::Size(), scale, scale, cv::INTER_AREA);
        small.copyTo(sheet(cv::Rect(x, y, small.cols, small.rows)));
        cv::rectangle(sheet, cv::Rect(x - 1, y - 1, small.cols + 2, small.rows + 2), cv::Scalar(120, 120, 120));
    };
    int y = 50;
    for (std::size_t i = 0; i < report.sheets.size(); ++i) {
        const SheetReport& s = report.sheets[i];
        text("Sheet " + std::to_string(i + 1) + ": " + s.name, gap, y + 16, 0.55, 1);
        const int top = y + 24;
        const int x[4] = {gap, gap + column + gap, gap + 2 * (column + gap), gap + 3 * (column + gap)};
        place(s.front.fed, x[0], top, "");
        place(s.front.page, x[1], top, "missing");
        place(s.back.fed, x[2], top, "");
        place(s.back.page, x[3], top, "dropped");
        const char* captions[4] = {"front fed", "front page", "back fed", "back page"};
        for (int c = 0; c < 4; ++c) text(captions[c], x[c], top + thumb + 16, 0.45);
        // The caption takes the first of the five text lines, leaving four for results; further
        // ones are not drawn. Front results start under the first column and may run on below the
        // second, back results likewise from the third.
        for (int l = 0; l < maxLines - 1 && l < static_cast<int>(s.front.lines.size()); ++l)
            text(s.front.lines[l], x[0], top + thumb + 16 + (l + 1) * lineHeight, 0.42);
        for (int l = 0; l < maxLines - 1 && l < static_cast<int>(s.back.lines.size()); ++l)
            text(s.back.lines[l], x[2], top + thumb + 16 + (l + 1) * lineHeight, 0.42);
        y += rowHeight;
    }
    return testkit::WritePng(path, sheet);
}

}  // namespace demo
