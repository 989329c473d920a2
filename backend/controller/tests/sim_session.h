// A command set talking to a simulated scanner through the backend's USB
// manager: scenario and dravo.conf in a temporary folder, the simulator
// reloaded from them, the wire trace read back as transfers. Runs inside a
// private IPC namespace (the manager takes the exclusive-access slot).
#pragma once

#include "qor_manager_usb.h"
#include "wire/qx_command_set.h"
#include "wire/qx_usb_port.h"

#include "dravosim/simulator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qxtest {

using Bytes = std::vector<uint8_t>;

// One traced transfer. `out` is true for bytes sent to the scanner and false for bytes read from
// it, following the OUT or IN word at the start of the trace line.
struct WireTransfer {
    bool out;
    Bytes bytes;
};

// Splits on whitespace and reads each token as base 16, so "1C 0A" gives the two bytes 0x1C and
// 0x0A. Empty text gives an empty vector. A token that is not hex makes std::stoul throw, which
// ends the test with an exception.
inline Bytes ParseHex(const std::string& text) {
    Bytes bytes;
    std::istringstream in(text);
    std::string token;
    while (in >> token) bytes.push_back(static_cast<uint8_t>(std::stoul(token, nullptr, 16)));
    return bytes;
}

// The scanner every session attaches: a model the device table and the
// installed dravo.conf know.
inline std::string ScannerSection(const std::string& extra = "") {
    // The USB numbers must equal the ones the session writes to dravo.conf. `extra` lands inside
    // the same section, so it can add further keys to the scanner or open a new section of its
    // own.
    return "[scanner]\nvendor = 0xda70\nproduct = 0x1000\nbus = 2\naddress = 7\n"
           "inquiry_vendor = DRAVO\ninquiry_product = qx-3706wu\ninquiry_revision = 1.00\n"
           "eeprom = eeprom.bin\n" +
           extra + "\n";
}

// The constructor does not throw on a failed step: it stores the reason in failure() and stops. A
// test must check open() before it uses commands().
class SimSession {
public:
    // `eeprom`: the 512-byte image the scanner starts with.
    SimSession(const std::string& dir, const std::string& scenario, const Bytes& eeprom) : m_dir(dir) {
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete on disk before the simulator loads them.
        std::ofstream(dir + "/scenario.ini") << scenario;
        std::ofstream(dir + "/dravo.conf") << "usb 0xda70 0x1000\n";
        std::ofstream(dir + "/eeprom.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(eeprom.data()), static_cast<std::streamsize>(eeprom.size()));
        setenv("DRAVO_CONFIG_DIR", dir.c_str(), 1);
        setenv("DRAVO_SIM_TRACE_LIMIT", "0", 1);
        // The simulator is loaded before the manager exists, so the device listing below already
        // sees this scenario.
        dravosim::Simulator::Reload(dir + "/scenario.ini", TracePath());
        m_manager = std::make_unique<QorManagerUsb>();
        if (!m_manager->InitShareMemory()) {
            m_failure = "exclusive-access table";
            return;
        }
        int count = 0;
        const int listed = m_manager->GetDeviceList(&count);
        // Exactly one device is required, because the code below opens entry 0 without looking any
        // further.
        if (listed != 0 || count != 1) {
            m_failure = "device list: " + std::to_string(listed) + ", " + std::to_string(count) + " devices";
            return;
        }
        m_name = m_manager->GetDevice(0)->name;
        const int opened = m_manager->Open(m_name.c_str());
        if (opened != 0) {
            m_failure = "open " + m_name + ": " + std::to_string(opened);
            return;
        }
        // The port keeps working through the manager and the command set through the port, so they
        // are built in this order.
        m_port = std::make_unique<QxManagerUsbPort>(m_manager.get());
        m_commands = std::make_unique<QxCommandSet>(m_port.get());
        m_commands->SetHardwareStatusFile(dir.c_str(), m_name.c_str());
        m_open = true;
    }
    // The command set goes first, while its port and manager still exist. Close() runs only if the
    // constructor reached its end.
    ~SimSession() {
        m_commands.reset();
        if (m_open) m_manager->Close();
        m_manager.reset();
        dravosim::Simulator::Reload("");
    }

    bool open() const { return m_open; }
    const std::string& failure() const { return m_failure; }
    const std::string& name() const { return m_name; }
    // Dereferences a pointer that stays null when the constructor stopped early.
    QxCommandSet& commands() { return *m_commands; }
    QorManagerUsb& manager() { return *m_manager; }

    std::string TracePath() const { return m_dir + "/trace.txt"; }

    // Every transfer traced so far (notes skipped).
    std::vector<WireTransfer> Transfers() const {
        std::vector<WireTransfer> transfers;
        std::ifstream in(TracePath());
        std::string line;
        while (std::getline(in, line)) {
            // rfind with position 0 matches only at the start of the line; substr(4) then drops
            // "OUT " and leaves the hex bytes.
            if (line.rfind("OUT ", 0) == 0 && line.find("ERROR") == std::string::npos) {
                transfers.push_back({true, ParseHex(line.substr(4))});
            } else if (line.rfind("IN ", 0) == 0 && line.find("ERROR") == std::string::npos) {
                transfers.push_back({false, ParseHex(line.substr(3))});
            }
        }
        return transfers;
    }

    // Reads the file back from disk rather than the image passed in, so a test can compare what is
    // stored now with what it started from.
    Bytes EepromFile() const {
        std::ifstream in(m_dir + "/eeprom.bin", std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string m_dir;
    std::string m_name;
    std::string m_failure;
    bool m_open = false;
    std::unique_ptr<QorManagerUsb> m_manager;
    std::unique_ptr<QxManagerUsbPort> m_port;
    std::unique_ptr<QxCommandSet> m_commands;
};

}  // namespace qxtest
