// A generic controller driving a simulated scanner through the backend's USB
// manager: scenario, dravo.conf and EEPROM image in a temporary folder, the
// wire trace read back as commands. Runs inside a private IPC namespace (the
// manager takes the exclusive-access slot).
#pragma once

#include "device_table.h"
#include "devctl/qor_devctl_qxzavrin.h"
#include "qor_manager_usb.h"

#include "dravosim/simulator.h"
#include "testkit/namespace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace devctltest {

using Bytes = std::vector<uint8_t>;

inline std::string Hex(const Bytes& bytes) {
    std::string text;
    char two[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(two, sizeof two, i ? " %02X" : "%02X", bytes[i]);
        text += two;
    }
    return text;
}

inline Bytes ParseHex(const std::string& text) {
    Bytes bytes;
    std::istringstream in(text);
    std::string token;
    while (in >> token) bytes.push_back(static_cast<uint8_t>(std::stoul(token, nullptr, 16)));
    return bytes;
}

// The scanner every session attaches; `product` is its INQUIRY product text.
inline std::string ScannerSection(const std::string& product = "qx-3706wu", const std::string& extra = "") {
    return "[scanner]\nvendor = 0xda70\nproduct = 0x1000\nbus = 2\naddress = 7\n"
           "inquiry_vendor = DRAVO\ninquiry_product = " +
           product + "\ninquiry_revision = 1.07\neeprom = eeprom.bin\n" + extra + "\n";
}

inline std::string Sheets(int count, bool duplex = false) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "[sheet]\nfront = generated: width_mm=60 height_mm=80 seed=" + std::to_string(i + 1) + "\n";
        if (duplex) text += "back = generated: width_mm=60 height_mm=80 seed=" + std::to_string(i + 11) + "\n";
        text += "dpi = 100\n";
    }
    return text;
}

// An EEPROM whose first-read date is already set, so opening writes nothing.
inline Bytes DatedEeprom() {
    Bytes eeprom(512, 0);
    eeprom[496] = 24;
    eeprom[497] = 5;
    eeprom[498] = 17;
    return eeprom;
}

// Builds the controller under test once the device is open (g_iDevType set).
using ControllerMaker = std::function<std::unique_ptr<QorDevCtlQxzavrin>()>;

class DevCtlSession {
public:
    // The scenario's scanner has the USB ids `vendor` and `product`.
    DevCtlSession(const std::string& dir, const std::string& scenario, int32_t devType = 0,
                  const Bytes& eeprom = DatedEeprom(), const ControllerMaker& make = nullptr,
                  uint16_t vendor = 0xda70, uint16_t product = 0x1000)
        : m_dir(dir) {
        std::ofstream(dir + "/scenario.ini") << scenario;
        char conf[32];
        std::snprintf(conf, sizeof conf, "usb 0x%04x 0x%04x\n", vendor, product);
        std::ofstream(dir + "/dravo.conf") << conf;
        std::ofstream(dir + "/eeprom.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(eeprom.data()), static_cast<std::streamsize>(eeprom.size()));
        std::remove(TracePath().c_str());
        setenv("DRAVO_CONFIG_DIR", dir.c_str(), 1);
        setenv("DRAVO_SIM_TRACE_LIMIT", "0", 1);
        dravosim::Simulator::Reload(dir + "/scenario.ini", TracePath());
        m_manager = std::make_unique<QorManagerUsb>();
        if (!m_manager->InitShareMemory()) {
            m_failure = "exclusive-access table";
            return;
        }
        int count = 0;
        if (m_manager->GetDeviceList(&count) != 0 || count != 1) {
            m_failure = "device list";
            return;
        }
        m_name = m_manager->GetDevice(0)->name;
        if (m_manager->Open(m_name.c_str()) != 0) {
            m_failure = "open " + m_name;
            return;
        }
        qor_usb_manager = m_manager.get();
        g_iDevType = devType;
        g_tpDevCtlInfo = GetDevCtlByDevInfo(vendor, product);
        g_tpOptListInfo = g_tpDevCtlInfo ? &g_tpDevCtlInfo->tSource : nullptr;
        m_ctl = make ? make() : std::make_unique<QorDevCtlQxzavrin>();
        if (!m_ctl) {
            m_failure = "no controller";
            return;
        }
        if (!m_ctl->UseHardwareStatusFile(dir.c_str(), m_name.c_str())) {
            m_failure = "status file";
            return;
        }
        m_open = true;
    }
    ~DevCtlSession() {
        m_ctl.reset();
        if (m_open) m_manager->Close();
        qor_usb_manager = nullptr;
        m_manager.reset();
        dravosim::Simulator::Reload("");
    }

    bool open() const { return m_open; }
    const std::string& failure() const { return m_failure; }
    QorDevCtlQxzavrin& ctl() { return *m_ctl; }
    std::string TracePath() const { return m_dir + "/trace.txt"; }

    // The commands seen so far, one line each: the CDB, then "> data" for
    // data sent and "< n" for the bytes read.
    std::vector<std::string> Commands() const {
        std::vector<std::string> commands;
        std::ifstream in(TracePath());
        std::string line;
        while (std::getline(in, line)) {
            const bool out = line.rfind("OUT ", 0) == 0;
            const bool read = line.rfind("IN ", 0) == 0;
            if ((!out && !read) || line.find("ERROR") != std::string::npos) continue;
            const Bytes bytes = ParseHex(line.substr(out ? 4 : 3));
            if (out && bytes.size() == 31 && bytes[0] == 'C') {
                commands.push_back(Hex(Bytes(bytes.begin() + 19, bytes.begin() + 19 + CdbLength(bytes[19]))));
            } else if (commands.empty()) {
                continue;
            } else if (out) {
                commands.back() += " > " + Hex(bytes);
            } else if (!(bytes.size() == 13 && bytes[0] == 'S')) {
                commands.back() += " < " + std::to_string(bytes.size());
            }
        }
        return commands;
    }

private:
    static size_t CdbLength(uint8_t opcode) { return opcode < 0x20 ? 6 : 10; }

    std::string m_dir;
    std::string m_name;
    std::string m_failure;
    bool m_open = false;
    std::unique_ptr<QorManagerUsb> m_manager;
    std::unique_ptr<QorDevCtlQxzavrin> m_ctl;
};

// A temporary folder per test, and a controller opened on the simulator in
// a private IPC namespace for each body.
class DevCtlWireTest : public ::testing::Test {
protected:
    void SetUp() override {
        TESTKIT_REQUIRE_ISOLATION();
        char pattern[] = "/tmp/devctl-wire-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    // Runs `body` on an opened session; `make` builds the controller (the
    // generic one when empty).
    void OnSimulator(const std::string& scenario, int32_t devType, const std::function<void(DevCtlSession&)>& body,
                     const ControllerMaker& make = nullptr, uint16_t vendor = 0xda70, uint16_t product = 0x1000) {
        const std::string folder = dir;
        EXPECT_ISOLATED({}, [&] {
            DevCtlSession session(folder, scenario, devType, DatedEeprom(), make, vendor, product);
            if (!session.open()) {
                ADD_FAILURE() << "the simulated scanner did not open: " << session.failure();
                return 1;
            }
            body(session);
            return 0;
        });
    }
    std::string dir;
};

}  // namespace devctltest
