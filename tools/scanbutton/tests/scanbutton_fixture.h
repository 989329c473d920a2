// The daemon core's tests: a temporary folder for dravo.conf, the XML files
// and the simulator's scenario and trace; the daemon's tables reset around
// each test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device_discovery.h"
#include "device_tables.h"
#include "dravo_usb_ids.h"
#include "dravosim/simulator.h"

namespace scanbutton_testing {

// Builds one section of the simulator's scenario; LoadScenario writes the joined sections. The
// text in extra goes in unchanged before the closing blank line, so it must consist of whole key
// lines.
inline std::string Scanner(int product, int bus, int address, const std::string& extra = "",
                           int vendor = DRAVO_USB_VID_MAKER) {
    // The fixed text and four numbers stay well below 256 bytes. The extra text is added
    // afterwards as a std::string, so the buffer does not limit it.
    char text[256];
    std::snprintf(text, sizeof text, "[scanner]\nvendor = 0x%04x\nproduct = 0x%04x\nbus = %d\naddress = %d\n", vendor,
                  product, bus, address);
    return text + extra + "\n";
}

// The line puts the vendor before the product, although the parameters come the other way round.
inline std::string UsbLine(int product, int vendor = DRAVO_USB_VID_MAKER) {
    char text[64];
    std::snprintf(text, sizeof text, "usb 0x%04x 0x%04x\n", vendor, product);
    return text;
}

// devicetable.xml adding the NV7704, a model whose button is read from the
// interrupt endpoint and which the daemon knows only through that file.
inline std::string Nv7704DeviceTable() {
    char row[512];
    std::snprintf(row, sizeof row,
                  "<devices><device><vendorid>0x%04x</vendorid><productid>0x%04x</productid>"
                  "<manufacturer>TORMELA</manufacturer><type>scanner</type><product>NV7704</product>"
                  "<devtype>1000</devtype></device></devices>",
                  DRAVO_USB_VID_MAKER, DRAVO_USB_PID_NV7704);
    return row;
}

class ScanButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/scanbutton-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        setenv("DRAVO_CONFIG_DIR", dir_.c_str(), 1);
        setenv("DRAVO_SIM_TRACE_LIMIT", "0", 1);
        const char* pwd = getenv("PWD");
        // Copied into a string because a later setenv may invalidate the pointer getenv returned.
        savedPwd_ = pwd ? pwd : "";
        ResetTables();
    }
    void TearDown() override {
        // Handles are closed and cleared before discovery ends, so none of the later steps finds
        // an entry with a closed handle.
        for (ACTIVE_DEVICE_INFO& e : g_taActiveDevList) {
            if (e.handle) libusb_close(e.handle);
            e.handle = nullptr;
        }
        EndDeviceDiscovery();
        dravosim::Simulator::Reload("");
        ResetTables();
        unsetenv("DRAVO_CONFIG_DIR");
        setenv("PWD", savedPwd_.c_str(), 1);
        // With an error code remove_all reports a failure instead of throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    static void ResetTables() {
        // assign replaces the whole list, so rows a test added do not reach the next one.
        g_taSupportDevList.assign(std::begin(QOR_DEVICE_OPTION_CONTROL), std::end(QOR_DEVICE_OPTION_CONTROL));
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // The temporary stream is destroyed at the end of the statement, so the text is flushed and
    // the file closed before the caller goes on.
    void WriteFile(const std::string& name, const std::string& text) { std::ofstream(Path(name)) << text; }
    void LoadScenario(const std::string& text) {
        WriteFile("scenario.ini", text);
        // The old trace goes before the reload, so WireLines and Trace see only what the new
        // scenario caused. A trace that does not exist is no error here.
        std::filesystem::remove(Path("trace.txt"));
        dravosim::Simulator::Reload(Path("scenario.ini"), Path("trace.txt"));
    }
    std::vector<std::string> ListedNames() const {
        std::vector<std::string> names;
        for (const ACTIVE_DEVICE_INFO& e : g_taActiveDevList) {
            // The first entry without a name ends the list; entries behind such a gap are not
            // reported.
            if (e.name.empty()) break;
            names.push_back(e.name);
        }
        return names;
    }
    // Wire lines of the trace ("OUT ...", "IN ..."), notes left out.
    std::vector<std::string> WireLines() const {
        std::vector<std::string> lines;
        std::ifstream in(Path("trace.txt"));
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] != '#') lines.push_back(line);
        }
        return lines;
    }
    std::string Trace() const {
        std::ifstream in(Path("trace.txt"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void ClearTrace() { std::ofstream(Path("trace.txt"), std::ios::trunc); }

    std::string dir_;
    std::string savedPwd_;
};

}  // namespace scanbutton_testing
