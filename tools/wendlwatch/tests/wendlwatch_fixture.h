// Shared fixture of the tool library's tests: a temporary folder holding
// dravo.conf, devicetable.xml and the simulator's scenario, a fresh
// application object per test, and the simulator's wire trace.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dravo_usb_ids.h"
#include "dravosim/simulator.h"
#include "wendlwatch_app.h"
#include "wendlwatch_exports.h"

namespace wendlwatch::testing {

// The simulated scanner the entry tests talk to.
inline constexpr char kDevice[] = "qx-8734:001:002";

// A [scanner] section of the scenario.
inline std::string Scanner(int product, int bus, int address, const std::string& extra = "",
                           int vendor = DRAVO_USB_VID_MAKER) {
    char text[256];
    std::snprintf(text, sizeof text, "[scanner]\nvendor = 0x%04x\nproduct = 0x%04x\nbus = %d\naddress = %d\n", vendor,
                  product, bus, address);
    return text + extra + "\n";
}

// "usb <vendor> <product>" lines for dravo.conf.
inline std::string UsbLine(int product, int vendor = DRAVO_USB_VID_MAKER) {
    char text[64];
    std::snprintf(text, sizeof text, "usb 0x%04x 0x%04x\n", vendor, product);
    return text;
}

class WendlwatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/wendlwatch-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        const char* old = std::getenv("DRAVO_CONFIG_DIR");
        savedConfigDir_ = old ? std::make_unique<std::string>(old) : nullptr;
        setenv("DRAVO_CONFIG_DIR", dir_.c_str(), 1);
        setenv("DRAVO_SIM_TRACE_LIMIT", "0", 1);  // whole frames in the trace
        g_tMultiModelInfo = {0, 0, 0};
    }
    void TearDown() override {
        SetTheAppForTesting(nullptr);
        app_.reset();
        dravosim::Simulator::Reload("");
        if (savedConfigDir_) {
            setenv("DRAVO_CONFIG_DIR", savedConfigDir_->c_str(), 1);
        } else {
            unsetenv("DRAVO_CONFIG_DIR");
        }
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    void WriteFile(const std::string& name, const std::string& text) { std::ofstream(Path(name)) << text; }
    void WriteConf(const std::string& text) { WriteFile("dravo.conf", text); }

    void LoadScenario(const std::string& text) {
        WriteFile("scenario.ini", text);
        std::filesystem::remove(Path("trace.txt"));
        dravosim::Simulator::Reload(Path("scenario.ini"), Path("trace.txt"));
    }

    // A fresh application object (reading dir/devicetable.xml), used by the exports.
    CWendlWatchApp& StartApp() {
        SetTheAppForTesting(nullptr);
        app_.reset();
        app_ = std::make_unique<CWendlWatchApp>(Path("devicetable.xml"));
        SetTheAppForTesting(app_.get());
        return *app_;
    }
    bool HasApp() const { return app_ != nullptr; }
    CWendlWatchApp& App() { return *app_; }
    CKorbExpScannerCtrl& Controller() { return app_->m_controller; }

    // The scenario, dravo.conf listing its scanners, and a fresh app.
    CWendlWatchApp& Attach(const std::string& scenario, const std::string& conf) {
        WriteConf(conf);
        LoadScenario(scenario);
        return StartApp();
    }

    // Wire lines of the trace ("OUT ...", "IN ...", "CTRL ..."), notes left out.
    std::vector<std::string> TraceLines() const { return ReadTrace(false); }
    // Every trace line, notes included.
    std::vector<std::string> TraceWithNotes() const { return ReadTrace(true); }
    void ClearTrace() { std::ofstream(Path("trace.txt"), std::ios::trunc); }

    std::string dir_;

private:
    std::vector<std::string> ReadTrace(bool notes) const {
        std::vector<std::string> lines;
        std::ifstream in(Path("trace.txt"));
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && (notes || line[0] != '#')) lines.push_back(line);
        }
        return lines;
    }

    std::unique_ptr<std::string> savedConfigDir_;
    std::unique_ptr<CWendlWatchApp> app_;
};

using Bytes = std::vector<unsigned char>;

// The bytes of a trace line "OUT 01 02 ..." / "IN ...".
inline Bytes LineBytes(const std::string& line) {
    Bytes bytes;
    std::size_t at = line.find(' ');
    while (at != std::string::npos && at + 2 < line.size() + 1) {
        bytes.push_back(static_cast<unsigned char>(std::stoul(line.substr(at + 1, 2), nullptr, 16)));
        at = line.find(' ', at + 1);
    }
    return bytes;
}

// The data-out phases of the SEND DIAGNOSTIC commands in the trace, in order.
inline std::vector<Bytes> SentDiagnostics(const std::vector<std::string>& lines) {
    std::vector<Bytes> frames;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].rfind("OUT 43", 0) != 0) continue;
        const Bytes block = LineBytes(lines[i]);
        if (block.size() == 31 && block[19] == 0x1D && (block[22] || block[23])) {
            frames.push_back(LineBytes(lines[i + 1]));
        }
    }
    return frames;
}

inline uint16_t Be16Of(const Bytes& bytes, std::size_t at) {
    return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

inline Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::string Text(const Bytes& bytes, std::size_t from, std::size_t count) {
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                       bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// The controller with its transfers recorded: endpoint and time-out of each,
// and, on request, a time-out instead of the n-th transfer.
class RecordingController : public CKorbExpScannerCtrl {
public:
    RecordingController(int& lastError, const std::string& table) : CKorbExpScannerCtrl(lastError, table) {}
    std::vector<std::pair<int, unsigned>> transfers;  // endpoint, time-out
    int failAt = -1;

protected:
    int BulkTransfer(unsigned char endpoint, unsigned char* data, int length, int* moved, unsigned timeout) override {
        transfers.emplace_back(endpoint, timeout);
        if (static_cast<int>(transfers.size()) - 1 == failAt) {
            *moved = 0;
            return LIBUSB_ERROR_TIMEOUT;
        }
        return CKorbExpScannerCtrl::BulkTransfer(endpoint, data, length, moved, timeout);
    }
};

// " 00" n times.
inline std::string Zeros(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += " 00";
    return s;
}

// The trace line of a command block carrying `cdb` (hex bytes, blank separated).
inline std::string CommandLine(const std::string& cdb) {
    const int cdbBytes = static_cast<int>((cdb.size() + 1) / 3);
    return "OUT 43" + Zeros(18) + " " + cdb + Zeros(12 - cdbBytes);
}

}  // namespace wendlwatch::testing
