// Every model the package lists in dravo.conf scans with a scenario that
// names only its ids and its inquiry name, as a new user would try it: the
// simulator answers the rest as that model does. All models hang on one
// simulated bus and one front-end process scans one small simplex sheet on
// each in turn, so the whole list costs about as much as a few scanimage runs.
#include "scanimage_runner.h"

#include <gtest/gtest.h>
#include <sane/sane.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/image_io.h"
#include "testkit/page_generator.h"

namespace e2e {
namespace {

struct ListedModel {
    std::string name;
    int vendor = 0;
    int product = 0;
};

// The models of dravo.conf: each "usb <vendor> <product>" line under a
// comment that names the model; those the backend does not drive say
// "(tool library only)".
std::vector<ListedModel> ListedModels() {
    std::vector<ListedModel> models;
    std::ifstream in(DRAVO_CONF_SOURCE);
    std::string name;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# ", 0) == 0) {
            name = line.substr(2);
            continue;
        }
        std::istringstream words(line);
        std::string usb, vendor, product;
        if (!(words >> usb >> vendor >> product) || usb != "usb") continue;
        if (!name.empty() && name.find("(tool library only)") == std::string::npos)
            models.push_back({name, std::stoi(vendor, nullptr, 16), std::stoi(product, nullptr, 16)});
        name.clear();
    }
    return models;
}

// Models whose calls the backend hands to a second backend that this package
// does not carry; without it they answer "not supported" at open.
bool ServedByASecondBackend(const std::string& model) {
    return model == "NV7704" || model == "NV7706" || model == "NV7794";
}

// Option numbers, the same on every model.
constexpr int kSourceOption = 2;
constexpr int kResolutionOption = 4;

// Model i at bus 1, address i + 1, with one A6 sheet of its own.
std::string IdsAloneScenario(const std::vector<ListedModel>& models) {
    std::ostringstream s;
    for (std::size_t i = 0; i < models.size(); ++i)
        s << std::hex << "[scanner]\nname = m" << std::dec << i << std::hex << "\nvendor = 0x" << models[i].vendor
          << "\nproduct = 0x" << models[i].product << std::dec << "\nbus = 1\naddress = " << i + 1
          << "\ninquiry_product = " << models[i].name << "\n\n";
    for (std::size_t i = 0; i < models.size(); ++i) s << "[sheet]\nscanner = m" << i << "\nfront = a6.png\ndpi = 50\n\n";
    return s.str();
}

std::string Address(std::size_t i) {
    char text[24];
    std::snprintf(text, sizeof text, "%03zu", i + 1);
    return text;
}

TEST_F(ScanimageE2E, EveryListedModelScansWithAScenarioOfItsIdsAlone) {
    const std::vector<ListedModel> models = ListedModels();
    ASSERT_EQ(models.size(), 90u) << "the models the backend drives";
    EXPECT_ISOLATED(kIsolated, Body([&] {
        Scanimage probe(dir_);
        testkit::PageSpec spec;
        spec.width_mm = 105;
        spec.height_mm = 148;
        spec.dpi = 50;
        ASSERT_TRUE(testkit::WritePng((dir_ / "a6.png").string(), testkit::GeneratePage(spec)));
        probe.Scenario(IdsAloneScenario(models));
        // Simplex at the lowest resolution; a model without the feeder's
        // front keeps its own source.
        std::vector<std::string> steps = {"init"};
        for (std::size_t i = 0; i < models.size(); ++i) {
            for (const std::string& step :
                 {"open=" + models[i].name + ":001:" + Address(i), "text=" + std::to_string(kSourceOption) + ":Adf-front",
                  "set=" + std::to_string(kResolutionOption) + ":50", std::string("start"), std::string("params"),
                  std::string("read"), std::string("cancel"), std::string("close")})
                steps.push_back(step);
        }
        steps.push_back("exit");
        const Result r = probe.Wait(probe.Start(steps, "probe", SANE_PROBE), "probe");
        ASSERT_EQ(r.status, 0) << r.err;

        std::istringstream lines(r.out);
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line, "init 0");
        for (const ListedModel& m : models) {
            SCOPED_TRACE(m.name);
            std::string open, text, set, start, params, read, cancel, close;
            ASSERT_TRUE(std::getline(lines, open) && std::getline(lines, text) && std::getline(lines, set) &&
                        std::getline(lines, start) && std::getline(lines, params) && std::getline(lines, read) &&
                        std::getline(lines, cancel) && std::getline(lines, close));
            if (ServedByASecondBackend(m.name)) {
                EXPECT_EQ(open, "open " + std::to_string(SANE_STATUS_UNSUPPORTED));
                continue;
            }
            EXPECT_EQ(open, "open 0");
            EXPECT_EQ(start, "start 0");
            int status = -1, pixels = 0, rows = 0, bytesPerLine = 0;
            ASSERT_EQ(std::sscanf(params.c_str(), "params %d %d %d %d", &status, &pixels, &rows, &bytesPerLine), 4)
                << params;
            EXPECT_EQ(status, 0);
            EXPECT_GT(rows, 100) << "at least the A6 sheet's 148 mm at 50 dpi, less a margin";
            long long bytes = -1;
            ASSERT_EQ(std::sscanf(read.c_str(), "read %d %lld", &status, &bytes), 2) << read;
            EXPECT_EQ(status, 5) << "the frame read to its end";
            EXPECT_EQ(bytes, 1LL * rows * bytesPerLine) << "what was announced";
        }
    }));
}

}  // namespace
}  // namespace e2e
