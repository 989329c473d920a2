// Golden hashes of what scanimage writes for the test kit's pages: the page
// path (reading, JPEG decoding, the image steps) may be made faster, never
// change a byte. Run with DRAVO_GOLDEN_PRINT=1 to list what a build gives.
#include "scanimage_runner.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace e2e {
namespace {

// 64-bit FNV-1a: each byte is XORed in before the multiply, which wraps modulo 2^64. Reading bytes
// as unsigned char matters: a sign-extended byte of 0x80 or more would also flip the upper bits
// and change the hash.
uint64_t Fnv1a(const std::string& bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) hash = (hash ^ c) * 0x100000001b3ull;
    return hash;
}

// One row of the included table. The name is also the output folder and the run's label, so two
// rows sharing one would write to the same folder.
struct GoldenScan {
    const char* name;
    std::vector<std::string> options;
    // Hashes of page1.pnm .. page4.pnm.
    std::vector<uint64_t> pages;
};

const std::vector<GoldenScan>& Scans() {
    static const std::vector<GoldenScan> scans = {
#include "scanimage_golden.inc"
    };
    return scans;
}

TEST_F(ScanimageE2E, PagesKeepTheirRecordedBytes) {
    EXPECT_ISOLATED(kIsolated, [this] {
        // Only the variable's presence counts, so setting it to 0 prints too.
        const bool print = std::getenv("DRAVO_GOLDEN_PRINT") != nullptr;
        WriteDistinctSides(dir_, 4, 210, 297, 200);
        Scanimage scanimage(dir_);
        scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu", "transfer = auto\n") +
                           SheetOfFiles((dir_ / "side1.png").string(), (dir_ / "side2.png").string(), 200) +
                           SheetOfFiles((dir_ / "side3.png").string(), (dir_ / "side4.png").string(), 200));
        for (const GoldenScan& scan : Scans()) {
            const std::string folder = std::string("golden-") + scan.name;
            // scanimage does not create the folder of its batch pattern, so it has to exist before
            // the run.
            std::filesystem::create_directories(dir_ / folder);
            std::vector<std::string> args = {"-d", "dravo:qx-3706wu:001:005", "--source", "Adf-duplex",
                                             "--batch=" + folder + "/page%d.pnm"};
            args.insert(args.end(), scan.options.begin(), scan.options.end());
            const Result r = scanimage.Run(args, scan.name);
            EXPECT_NE(r.err.find("4 pages scanned"), std::string::npos) << scan.name << ": " << r.err;
            // Rebuilds the row in the table's own syntax, ready to paste. Options go in unescaped,
            // so one holding a quote or backslash would not paste back correctly.
            std::string line = std::string("        {\"") + scan.name + "\", {";
            for (size_t i = 0; i < scan.options.size(); ++i) line += (i ? ", \"" : "\"") + scan.options[i] + "\"";
            line += "}, {";
            for (int page = 1; page <= 4; ++page) {
                const uint64_t hash = Fnv1a(ReadAll(dir_ / folder / ("page" + std::to_string(page) + ".pnm")));
                char text[32];
                // At most 2 + 2 + 16 + 3 = 23 characters and the terminator, within the 32 of
                // text.
                std::snprintf(text, sizeof text, "%s0x%016llxull", page > 1 ? ", " : "",
                              static_cast<unsigned long long>(hash));
                line += text;
                // A new row may list no hashes yet: its pages are still hashed and printed, and
                // the count check after the loop fails it.
                if (static_cast<size_t>(page) <= scan.pages.size()) {
                    EXPECT_EQ(scan.pages[page - 1], hash) << scan.name << " page " << page;
                }
            }
            if (print) std::printf("%s}},\n", line.c_str());
            EXPECT_EQ(scan.pages.size(), 4u) << scan.name;
        }
        return 0;
    });
}

}  // namespace
}  // namespace e2e
