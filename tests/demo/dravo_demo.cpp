// The demo's helper: makes the stack of paper for the simulated scanner, and
// afterwards tells what the package did to each page.
//
//   dravo_demo scenario DIR [DPI]
//                            writes the sides into DIR, prints the simulator's scenario
//                            (DPI other than the demo's 150: for timing runs)
//   dravo_demo device        prints the SANE device name
//   dravo_demo options       prints the scanimage options, one per line
//   dravo_demo report DIR    measures DIR/page*.pnm, writes DIR/contact-sheet.png,
//                            prints a line per change; exit 1 when a page is missing or wrong
#include "demo_stack.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

int Usage() {
    std::cerr << "usage: dravo_demo scenario DIR [DPI] | device | options | report DIR\n";
    return 2;
}

void PrintSide(std::size_t sheet, const char* side, const demo::SideReport& report) {
    for (const std::string& line : report.lines) std::printf("  sheet %zu %s: %s\n", sheet + 1, side, line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "options") == 0) {
        for (const std::string& option : demo::ScanOptions()) std::printf("%s\n", option.c_str());
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "device") == 0) {
        std::printf("%s\n", demo::kDevice);
        return 0;
    }
    const bool scenarioAt = argc == 4 && std::strcmp(argv[1], "scenario") == 0;
    if (argc != 3 && !scenarioAt) return Usage();
    const std::string dir = argv[2];
    if (std::strcmp(argv[1], "scenario") == 0) {
        char* end = nullptr;
        const long dpi = scenarioAt ? std::strtol(argv[3], &end, 10) : demo::kDpi;
        if (scenarioAt && (*end != '\0' || dpi < 50 || dpi > 600)) return Usage();
        const std::string scenario = demo::WriteScenario(dir, static_cast<int>(dpi));
        if (scenario.empty()) {
            std::cerr << "dravo_demo: cannot write the stack into " << dir << "\n";
            return 1;
        }
        std::cout << scenario;
        return 0;
    }
    if (std::strcmp(argv[1], "report") != 0) return Usage();
    const demo::StackReport report = demo::Measure(dir);
    for (std::size_t i = 0; i < report.sheets.size(); ++i) {
        std::printf("Sheet %zu, %s:\n", i + 1, report.sheets[i].name.c_str());
        PrintSide(i, "front", report.sheets[i].front);
        PrintSide(i, "back", report.sheets[i].back);
    }
    const std::string contact = dir + "/contact-sheet.png";
    if (!demo::WriteContactSheet(report, contact)) {
        std::cerr << "dravo_demo: cannot write " << contact << "\n";
        return 1;
    }
    std::printf("What went in and what came out: %s\n", contact.c_str());
    for (const std::string& problem : report.problems) std::fprintf(stderr, "demo: %s\n", problem.c_str());
    return report.problems.empty() ? 0 : 1;
}
