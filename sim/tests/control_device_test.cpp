// The control-transfer personality at wire level: blocks by vendor control
// transfer, item reads and sends, the 3-byte status, sense after a condition,
// the records kept across processes, and the faults.
#include "sim_fixture.h"

namespace dravosim::testing {
namespace {

constexpr uint16_t kLink = 0x1234;

// Builds the 12-byte block: opcode, link id, two parameters, three zeros, a 24-bit big-endian
// length and a final zero. Length 120 is sent as 00 00 78.
Bytes ControlBlock(uint8_t opcode, uint8_t p0, uint8_t p1, uint32_t length) {
  return {opcode, uint8_t(kLink >> 8), uint8_t(kLink), p0, p1, 0, 0, 0,
          uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length), 0};
}

class ControlDeviceTest : public SimTest {
 protected:
  void Start(const std::string& extra, const std::string& faults = "") {
    Load(Scanner("protocol = control\n" + extra) + faults);
    host_ = Open();
    ASSERT_TRUE(host_.ok());
  }
  // The host is let go before the base class tears down the simulator it is connected to.
  void TearDown() override {
    host_ = Host();
    SimTest::TearDown();
  }
  // Request type 0x40 is a vendor request to the device. libusb takes a non-const buffer, hence
  // the copy. The result is the number of bytes sent, 12 for a whole block, or a negative error.
  int SendBlock(const Bytes& block) {
    Bytes copy = block;
    return libusb_control_transfer(host_.handle(), 0x40, 4, 0, 0, copy.data(), uint16_t(copy.size()), 1000);
  }
  // A block, its data in, its status.
  struct Answer {
    int control_rc = 0;
    Bytes data, status;
  };
  // Keeps the wire order: block, data out, data in, status. When the block itself fails nothing
  // more is transferred, so data and status stay empty.
  Answer Exchange(const Bytes& block, std::size_t in = 0, const Bytes& out = {}) {
    Answer a;
    a.control_rc = SendBlock(block);
    if (a.control_rc < 0) return a;
    if (!out.empty()) host_.Out(out);
    if (in) host_.In(in, &a.data);
    host_.In(3, &a.status);
    return a;
  }
  Host host_;
};

TEST_F(ControlDeviceTest, InquiryReplyFromTheScenario) {
  Start("ctl_model = NV-7106X\nctl_revision = 0210\nctl_value_24 = 0x000100\nctl_value_27 = 0x000203\n"
        "ctl_flags = 1\nctl_inquiry_length = 120");
  // The first five bytes are enough to learn the full length, which stands in byte 4; the second
  // request then asks for all 120.
  Answer head = Exchange(ControlBlock(0xE2, 0, 0, 5), 5);
  EXPECT_EQ(head.control_rc, 12);
  EXPECT_EQ(head.data, (Bytes{0x12, 0x34, 0x00, 0x00, 120}));
  EXPECT_EQ(head.status, (Bytes{0x12, 0x34, 0x00}));
  Answer full = Exchange(ControlBlock(0xE2, 0, 0, 120), 120);
  ASSERT_EQ(full.data.size(), 120u);
  EXPECT_EQ(std::string(full.data.begin() + 64, full.data.begin() + 72), std::string("NV-7106X"));
  EXPECT_EQ(full.data[72], 0);
  EXPECT_EQ(std::string(full.data.begin() + 96, full.data.begin() + 100), "0210");
  EXPECT_EQ((Bytes{full.data[24], full.data[25], full.data[26]}), (Bytes{0, 1, 0}));
  EXPECT_EQ((Bytes{full.data[109], full.data[110], full.data[111]}), (Bytes{1, 1, 1}));
  const std::vector<std::string> lines = TraceLines();
  // The first eight bytes are the setup packet, whose length field is little-endian: 0C 00 is 12.
  // The block follows with its own big-endian length, 00 00 05.
  EXPECT_EQ(lines.at(0), "CTRL 40 04 00 00 00 00 0C 00 E2 12 34 00 00 00 00 00 00 00 05 00")
      << "the block traced with its setup packet";
}

TEST_F(ControlDeviceTest, ItemsAndSendsKeepTheRecord) {
  Start("control_record = record.bin\nctl_c3 = 1000\nctl_c4 = 2000\nctl_sleep = 90\nctl_record_length = 130\n"
        "ctl_error_record = 00 00 00 00 45 31 07 00 00 00 00 00 00 00 00 00");
  Answer head = Exchange(ControlBlock(0xA8, 0, 105, 5), 5);
  // This record has its length in bytes 2 and 3, unlike the inquiry reply.
  EXPECT_EQ(head.data, (Bytes{0x12, 0x34, 0, 130, 0}));
  Answer record = Exchange(ControlBlock(0xA8, 0, 105, 130), 130);
  ASSERT_EQ(record.data.size(), 130u);
  EXPECT_EQ((Bytes{record.data[0], record.data[1]}), (Bytes{0x12, 0x34})) << "led by the link id";
  // 1000 is 03E8 hex, the value given as ctl_c3.
  EXPECT_EQ((Bytes{record.data[6], record.data[7]}), (Bytes{0x03, 0xE8}));
  EXPECT_EQ((Bytes{record.data[74], record.data[75]}), (Bytes{0, 90}));
  Answer errors = Exchange(ControlBlock(0xA8, 0xFF, 0xE0, 16), 16);
  EXPECT_EQ((Bytes{errors.data[4], errors.data[5], errors.data[6]}), (Bytes{'E', '1', 7}));

  // A send starts with the link id and 01; the next byte counts the payload. Here it is two bytes,
  // 00 2D, which is 45.
  const Bytes sleep = {0x12, 0x34, 0x01, 0x02, 0x00, 0x2D};
  EXPECT_EQ(Exchange(ControlBlock(0xAA, 1, 5, 6), 0, sleep).status, (Bytes{0x12, 0x34, 0}));
  const Bytes clear = {0x12, 0x34, 0x01, 0x04, 0, 0, 0, 0};
  Exchange(ControlBlock(0xAA, 1, 3, 8), 0, clear);
  const Bytes date = {0x12, 0x34, 0x01, 0x06, 0x00, 0x05, 0x00, 0x07, 0x07, 0xE8};
  Exchange(ControlBlock(0xAA, 1, 2, 10), 0, date);

  // Another process reads what was sent.
  host_ = Host();
  // The simulator is loaded again without ctl_c3, ctl_c4 or ctl_sleep, so the values checked below
  // have to come from record.bin.
  Start("control_record = record.bin\nctl_record_length = 130");
  const std::vector<uint8_t> stored = Simulator::Instance().device(0)->control_record();
  EXPECT_EQ((Bytes{stored[74], stored[75]}), (Bytes{0, 45}));
  EXPECT_EQ((Bytes{stored[4], stored[5], stored[6], stored[7]}), (Bytes{0, 0, 0, 0}));
  // 2000, or 07D0 hex, is still there: the clear sent with code 3 zeroed bytes 4 to 7 and left
  // this value alone.
  EXPECT_EQ((Bytes{stored[77], stored[78], stored[79], stored[80]}), (Bytes{0, 0, 0x07, 0xD0}));
  EXPECT_EQ((Bytes(stored.begin() + 38, stored.begin() + 44)), (Bytes{0, 5, 0, 7, 0x07, 0xE8}));
}

TEST_F(ControlDeviceTest, ReservedSendCodesAreTakenAndChangeNothing) {
  // The value 1000 makes the check count: if one of these sends cleared it, as code 3 does, the
  // records would differ.
  Start("control_record = record.bin\nctl_c3 = 1000\nctl_record_length = 130");
  const std::vector<uint8_t> before = Simulator::Instance().device(0)->control_record();
  const Bytes zeros = {0x12, 0x34, 0x01, 0x04, 0, 0, 0, 0};
  for (uint8_t code : {129, 139, 149, 150})
    EXPECT_EQ(Exchange(ControlBlock(0xAA, 1, code, 8), 0, zeros).status, (Bytes{0x12, 0x34, 0})) << int(code);
  EXPECT_EQ(Simulator::Instance().device(0)->control_record(), before);
}

TEST_F(ControlDeviceTest, ConditionThenSense) {
  Start("", "[fault]\nkind = check\ncommand = A8\nsense = 03 80 02\n");
  EXPECT_EQ(Exchange(ControlBlock(0xA8, 0, 105, 5), 5).status, (Bytes{0x12, 0x34, 0x02}));
  Answer sense = Exchange(ControlBlock(0xE3, 0, 0, 44), 44);
  ASSERT_EQ(sense.data.size(), 44u);
  // The sense data starts at byte 4, and the scenario's 03 80 02 shows up in bytes 5, 7 and 8.
  EXPECT_EQ(sense.data[4], 0x70);
  EXPECT_EQ(sense.data[5], 3);
  EXPECT_EQ((Bytes{sense.data[7], sense.data[8]}), (Bytes{0x80, 0x02}));
  EXPECT_EQ(Exchange(ControlBlock(0xE3, 0, 0, 44), 44).data[5], 0) << "once";
  // The fault has no count and strikes once, so the same command now succeeds.
  EXPECT_EQ(Exchange(ControlBlock(0xA8, 0, 105, 5), 5).status[2], 0);
}

TEST_F(ControlDeviceTest, WrongRequestsAndFaults) {
  Start("", "[fault]\nkind = wrong_echo\ncommand = A8\n[fault]\nkind = short_transfer\ncommand = E2\nbytes = 3\n"
            "[fault]\nkind = timeout\ncommand = E3\n");
  Bytes block = ControlBlock(0xA8, 0, 105, 5);
  // A wrong request number and a block one byte short are both stalled, which libusb reports as a
  // pipe error. Neither uses up the A8 fault, which still strikes in the exchange below.
  EXPECT_EQ(libusb_control_transfer(host_.handle(), 0x40, 5, 0, 0, block.data(), 12, 1000), LIBUSB_ERROR_PIPE);
  EXPECT_EQ(libusb_control_transfer(host_.handle(), 0x40, 4, 0, 0, block.data(), 11, 1000), LIBUSB_ERROR_PIPE);
  EXPECT_EQ(host_.Out(Host::Block({0x00, 0, 0, 0, 0, 0})), LIBUSB_ERROR_PIPE) << "no command wrapper";
  EXPECT_EQ(Exchange(ControlBlock(0xA8, 0, 105, 5), 5).data[0], 0x12 ^ 0xFF) << "a wrong link id";
  // The fault lets 3 of the 5 requested bytes through.
  EXPECT_EQ(Exchange(ControlBlock(0xE2, 0, 0, 5), 5).data.size(), 3u) << "a short read";
  EXPECT_EQ(SendBlock(ControlBlock(0xE3, 0, 0, 44)), LIBUSB_ERROR_TIMEOUT) << "a failing control transfer";
}

}  // namespace
}  // namespace dravosim::testing
