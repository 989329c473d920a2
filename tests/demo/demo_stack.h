// The demo's stack of paper: sheets made by the test kit, each with
// something a user scans every day (a skewed sheet, punch holes, a blank back
// with show-through, an upside-down page, a page turned a quarter, a colour
// page, a torn corner), and the report of what the package did to each.
#pragma once

#include "testkit/page_generator.h"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace demo {

constexpr int kDpi = 150;

struct DemoSheet {
    std::string name;
    testkit::PageSpec front;
    bool showThrough = false;  // the back is blank but shows the front's print faintly
};

// The stack in feeding order, drawn at `dpi`.
std::vector<DemoSheet> Stack(int dpi = kDpi);

// The scanner the demo feeds (a family model on the simulated bus) and its
// SANE device name.
extern const char* const kDevice;

// The scanner options a user would pick for such a stack, for scanimage.
std::vector<std::string> ScanOptions();

// Writes sheetN-front.png and sheetN-back.png into `dir` and returns the
// simulator's scenario: the scanner and the stack in its feeder, drawn at
// `dpi` (other resolutions than the demo's serve timing runs; Measure reads
// pages at the demo's own). Empty when a side cannot be written.
std::string WriteScenario(const std::string& dir, int dpi = kDpi);

// What the package did to one side, measured on the page delivered.
struct SideReport {
    bool delivered = false;
    cv::Mat fed, page;  // BGR; page empty when dropped
    double widthMm = 0, heightMm = 0;
    double fedSkewDeg = 0, residualSkewDeg = 0;
    int fedOrientation = 0;
    int pageTurn = 0;  // quarter turns (degrees clockwise) the page's content still shows
    int holes = 0, holesFilled = 0;
    bool colour = false;
    bool grayPage = false;  // delivered as an 8-bit gray page (automatic colour chose gray)
    bool blankFed = false;
    std::vector<std::string> lines;  // what changed, for people
};

struct SheetReport {
    std::string name;
    SideReport front, back;
};

struct StackReport {
    std::vector<SheetReport> sheets;
    std::vector<std::string> problems;  // pages missing or wrong; empty when the run is sound
};

// Reads the stack's sides and the pages page1.pnm ... from `dir` and
// measures each page against the side fed. A page missing, not the side fed,
// not the sheet's size or still turned is a problem.
StackReport Measure(const std::string& dir);

// The fed sides and delivered pages side by side, a line under each naming
// what changed.
bool WriteContactSheet(const StackReport& report, const std::string& path);

}  // namespace demo
