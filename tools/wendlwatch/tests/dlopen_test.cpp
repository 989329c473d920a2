// The built library as the tools meet it: opened by path in a process that
// has the simulator preloaded in place of libusb.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dravo_usb_ids.h"
#include "testkit/simulated_run.h"

namespace {

// Sets up a scenario and a configuration in a temporary folder and drives the library from a child
// process, so results are seen only as printed lines. Each Probe is a new process; the files in
// dir_ are all that one run hands to the next.
class LoadedLibrary : public ::testing::Test {
protected:
    void Write(const std::string& name, const std::string& text) { dir_.Write(name, text); }

    // Runs the probe with the commands; its output lines.
    std::vector<std::string> Probe(const std::vector<std::string>& commands) {
        std::vector<std::string> argv = {WENDLWATCH_PROBE, WENDLWATCH_LIBRARY};
        argv.insert(argv.end(), commands.begin(), commands.end());
        // Starts at -1 so that a run that does not set it fails the check below.
        int status = -1;
        const std::string output = testkit::RunOverSimulator(argv, dir_, DRAVOSIM_LIBRARY, &status);
        EXPECT_EQ(status, 0) << output;
        return testkit::Lines(output);
    }

    testkit::TempFolder dir_{"wendlwatch-dlopen"};
};

TEST_F(LoadedLibrary, ListsOpensAndReportsThroughItsExports) {
    // The fault hits only the second scanner, at address 5, and fails its command 15. The first
    // one therefore opens normally in the same run.
    char scenario[512];
    std::snprintf(scenario, sizeof scenario,
                  "[scanner]\nvendor = 0x%04x\nproduct = 0x%04x\nbus = 1\naddress = 2\n"
                  "[scanner]\nvendor = 0x%04x\nproduct = 0x%04x\nbus = 1\naddress = 5\n"
                  "[fault]\nscanner = scanner2\nkind = check\ncommand = 15\nsense = 03 00 34\n",
                  DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8734, DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_2064);
    Write("scenario.ini", scenario);
    char conf[128];
    std::snprintf(conf, sizeof conf, "usb 0x%04x 0x%04x\nusb 0x%04x 0x%04x\n", DRAVO_USB_VID_MAKER,
                  DRAVO_USB_PID_QX_8734, DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_2064);
    Write("dravo.conf", conf);

    // Each command prints one line, so the two lists match by position. The failing open gives 0,
    // with error 4 and last error 13. The close after it still gives 1, and the last error stays
    // 13.
    const std::vector<std::string> out =
        Probe({"count", "name:0", "name:1", "name:2", "multi:qx-8734:001:002x", "current", "open:qx-8734:001:002",
               "error", "close", "open:qx-2064:001:005", "error", "lasterror", "close", "lasterror", "listup", "count"});
    const std::vector<std::string> expected = {
        "2", "qx-2064:001:005", "qx-8734:001:002", "(null)", "0 0 0 exported", "qx-8734:001:002", "1",
        "0", "1", "0", "4", "13", "1", "13", "1", "2"};
    EXPECT_EQ(out, expected);
}

// The image survives between the processes because the scenario names eeprom.bin as its store. The
// first run writes three bytes at offset 300 and commits them with lock.
TEST_F(LoadedLibrary, WrittenAndCommittedEepromBytesAreReadBackByASecondProcess) {
    char scenario[160];
    std::snprintf(scenario, sizeof scenario,
                  "[scanner]\nvendor = 0x%04x\nproduct = 0x%04x\nbus = 1\naddress = 2\neeprom = eeprom.bin\n",
                  DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8734);
    Write("scenario.ini", scenario);
    char conf[64];
    std::snprintf(conf, sizeof conf, "usb 0x%04x 0x%04x\n", DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8734);
    Write("dravo.conf", conf);
    EXPECT_EQ(Probe({"eeprom-write:qx-8734:001:002:300:C0FFEE", "lock:qx-8734:001:002"}),
              (std::vector<std::string>{"1", "1"}));
    // Reads from 299, one byte before the written range, to one byte past it, so the zeros at both
    // ends show that the neighbours were left alone.
    EXPECT_EQ(Probe({"eeprom-read:qx-8734:001:002:299:5"}), std::vector<std::string>{"1 00 C0 FF EE 00"});
}

}  // namespace
