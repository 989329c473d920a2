// Shared fixture of the simulator tests: a temporary folder with a scenario,
// the simulator reloaded from it, and a small host side that speaks the
// command wrapper through the libusb API.
#pragma once

#include <gtest/gtest.h>
#include <libusb.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dravosim/simulator.h"
#include "testkit/run_program.h"

namespace dravosim::testing {

using Bytes = std::vector<uint8_t>;

// The LOAD command block: feed the next sheet.
inline const Bytes kLoad = {0x31, 1, 0, 0, 0, 0, 0, 0, 0, 0};

// " 00" n times, for trace lines.
inline std::string Zeros(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += " 00";
  return s;
}

inline Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One command's exchanges as the host saw them.
struct Exchange {
  int out_rc = 0, data_rc = 0, status_rc = 0;
  Bytes data;    // data-in phase as received
  Bytes status;  // status block as received
  uint8_t status_byte() const { return status.size() > 9 ? status[9] : 0xFF; }
};

class Host {
 public:
  Host() = default;
  explicit Host(libusb_device_handle* handle) : handle_(handle) {}
  ~Host() {
    if (handle_) libusb_close(handle_);
  }
  Host(Host&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  Host& operator=(Host&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  bool ok() const { return handle_ != nullptr; }
  libusb_device_handle* handle() const { return handle_; }

  int Out(const Bytes& bytes) {
    int moved = 0;
    return libusb_bulk_transfer(handle_, 0x02, const_cast<uint8_t*>(bytes.data()), int(bytes.size()), &moved, 1000);
  }
  int In(std::size_t length, Bytes* bytes, unsigned timeout_ms = 1000) {
    bytes->assign(length, 0);
    int moved = 0;
    int rc = libusb_bulk_transfer(handle_, 0x81, bytes->data(), int(length), &moved, timeout_ms);
    bytes->resize(std::size_t(moved));
    return rc;
  }

  static Bytes Block(const Bytes& cdb) {
    Bytes block(31, 0);
    block[0] = 0x43;
    std::copy(cdb.begin(), cdb.end(), block.begin() + 19);
    return block;
  }

  // Command block, data-out phase (if any), data-in phase (if asked), status block.
  Exchange Command(const Bytes& cdb, const Bytes& out = {}, std::size_t in_length = 0) {
    Exchange e;
    e.out_rc = Out(Block(cdb));
    if (e.out_rc != 0) return e;
    if (!out.empty()) e.out_rc = Out(out);
    if (e.out_rc != 0) return e;
    if (in_length) e.data_rc = In(in_length, &e.data);
    e.status_rc = In(13, &e.status);
    return e;
  }

  // Request Sense: key, ASC, ASCQ, EOM, ILI, information.
  SenseData Sense() {
    Exchange e = Command({0x03, 0, 0, 0, 18, 0}, {}, 18);
    SenseData s;
    if (e.data.size() < 18) return s;
    s.key = e.data[2] & 0x0F;
    s.eom = e.data[2] & 0x40;
    s.ili = e.data[2] & 0x20;
    s.information = uint32_t(e.data[3]) << 24 | uint32_t(e.data[4]) << 16 | uint32_t(e.data[5]) << 8 | e.data[6];
    s.asc = e.data[12];
    s.ascq = e.data[13];
    return s;
  }

  Exchange Diagnostic(const std::string& name, const Bytes& arguments = {}) {
    Bytes list(name.begin(), name.end());
    list.insert(list.end(), arguments.begin(), arguments.end());
    return Command({0x1D, 0, 0, uint8_t(list.size() >> 8), uint8_t(list.size()), 0}, list);
  }
  Exchange Receive(std::size_t length) {
    return Command({0x1C, 0, 0, uint8_t(length >> 8), uint8_t(length), 0}, {}, length);
  }

 private:
  libusb_device_handle* handle_ = nullptr;
};

// A 64-byte window descriptor as a controller would build it.
struct WindowSpec {
  uint8_t id = 0;
  uint16_t x_resolution = 300, y_resolution = 300;
  uint32_t left = 0, top = 0, width = 0, length = 0;
  uint8_t composition = 5, bits = 8, compression = 0, threshold = 0;
  // 0: no page width, so the sheet lies at the window's left edge rather
  // than centred on the page width.
  uint32_t page_width = 0;
};

inline Bytes Descriptor(const WindowSpec& w) {
  Bytes d(64, 0);
  auto be32 = [&d](std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + std::size_t(i)] = uint8_t(v >> (24 - 8 * i));
  };
  d[0] = w.id;
  d[2] = uint8_t(w.x_resolution >> 8);
  d[3] = uint8_t(w.x_resolution);
  d[4] = uint8_t(w.y_resolution >> 8);
  d[5] = uint8_t(w.y_resolution);
  be32(6, w.left);
  be32(10, w.top);
  be32(14, w.width);
  be32(18, w.length);
  d[23] = w.threshold;
  d[25] = w.composition;
  d[26] = w.bits;
  d[32] = w.compression;
  d[53] = 0xC0;
  be32(54, w.page_width);
  be32(58, w.top + w.length);
  return d;
}

inline Bytes SetWindowCdb(std::size_t list_length) {
  return {0x24, 0, 0, 0, 0, 0, 0, uint8_t(list_length >> 8), uint8_t(list_length), 0};
}

inline Bytes WindowList(const std::vector<WindowSpec>& windows) {
  Bytes list(8, 0);
  list[7] = 0x40;
  for (const WindowSpec& w : windows) {
    Bytes d = Descriptor(w);
    list.insert(list.end(), d.begin(), d.end());
  }
  return list;
}

inline Bytes ReadCdb(uint8_t type, uint8_t window, uint32_t length) {
  return {0x28, 0, type, 0, 0, window, uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length), 0};
}

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/dravosim-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    Simulator::Reload("");
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string WriteFile(const std::string& name, const std::string& text) {
    std::ofstream(Path(name)) << text;
    return Path(name);
  }

  // Writes the scenario and rebuilds the simulator from it, tracing to trace.txt.
  void Load(const std::string& scenario) {
    WriteFile("scenario.ini", scenario);
    std::filesystem::remove(Path("trace.txt"));
    Simulator::Reload(Path("scenario.ini"), Path("trace.txt"));
  }

  // Opens the n-th attached scanner through the libusb API.
  Host Open(std::size_t n = 0) {
    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(nullptr, &list);
    libusb_device_handle* handle = nullptr;
    if (count > ssize_t(n) && libusb_open(list[n], &handle) == 0) libusb_claim_interface(handle, 0);
    libusb_free_device_list(list, 1);
    return Host(handle);
  }

  // Trace lines without the "# ..." notes.
  std::vector<std::string> TraceLines() const {
    std::vector<std::string> lines;
    std::ifstream in(Path("trace.txt"));
    std::string line;
    while (std::getline(in, line))
      if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
  }

  std::string dir_;
};

using testkit::RunProgram;

// A scanner section with the usual ids; `extra` lines are appended.
inline std::string Scanner(const std::string& extra = "") {
  return "[scanner]\nvendor = 0x3f1a\nproduct = 0x0101\nbus = 2\naddress = 7\n"
         "inquiry_product = qx-3706wu\n" + extra + "\n";
}

}  // namespace dravosim::testing
