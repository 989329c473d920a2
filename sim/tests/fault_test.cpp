// Injected faults: what each kind puts on the wire, and when it fires.
#include "sim_fixture.h"

namespace dravosim::testing {
namespace {

// Drives a simulated scanner with raw commands and checks what an injected fault does to the data,
// the status block, the sense and the libusb return codes. A test writes its faults into the
// scenario text, loads it and then opens a host, so the faults are armed before the first command.
// Faults are picked by command bytes, occurrence or sheet number, so the order and number of
// commands sent decide which one fires. Sense is read straight after the failing command, because
// a later command may clear it.
const Bytes kTestUnitReady = {0x00, 0, 0, 0, 0, 0};
const Bytes kInquiry = {0x12, 0, 0, 0, 0x60, 0};
// Byte 8 asks for 12 bytes, the length the tests pass as the expected data size; the two must
// agree.
const Bytes kHardwareStatus = {0xC2, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0};

class FaultTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    // A 40 x 40 page at 100 dpi: 480 x 480 units.
    std::string pixels(40 * 40 * 3, '\x80');
    // The header promises 40 x 40 pixels of 3 bytes, which the 4800 bytes of pixel data match
    // exactly.
    WriteFile("page.pnm", "P6\n40 40\n255\n" + pixels);
  }
  std::string Sheets(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "[sheet]\nfront = page.pnm\nback = page.pnm\ndpi = 100\n";
    return s;
  }
  // Set Window for both sides, then Scan: the sheet's image is ready to read.
  void StartScan(Host& host) {
    // Ids 0x00 and 0x80 are the front and back; 480 units at 1200 to the inch and 100 dpi give the
    // page's 40 pixels.
    Bytes list = WindowList({{0x00, 100, 100, 0, 0, 480, 480}, {0x80, 100, 100, 0, 0, 480, 480}});
    ASSERT_EQ(host.Command(SetWindowCdb(list.size()), list).status_byte(), 0);
    // Byte 4 counts the window ids sent as data. A failed ASSERT leaves only this helper, and the
    // calling test runs on.
    ASSERT_EQ(host.Command({0x1B, 0, 0, 0, 2, 0}, {0x00, 0x80}).status_byte(), 0);
  }
};

TEST_F(FaultTest, StatusValuesGoodCheckBusyAndReservationConflict) {
  struct Case {
    std::string fault;
    uint8_t status;
  } cases[] = {
      {"", 0x00},
      {"kind = check\nsense = 05 20 00\n", 0x02},
      {"kind = busy\n", 0x08},
      {"kind = reservation_conflict\n", 0x18},
  };
  for (const Case& c : cases) {
    // The empty case loads no fault section at all, as the baseline for a good status.
    Load(Scanner() + (c.fault.empty() ? "" : "[fault]\ncommand = 00\n" + c.fault));
    Host host = Open();
    ASSERT_TRUE(host.ok());
    Exchange e = host.Command(kTestUnitReady);
    ASSERT_EQ(e.status.size(), 13u);
    EXPECT_EQ(e.status[0], 0x53);
    EXPECT_EQ(e.status_byte(), c.status) << c.fault;
    EXPECT_EQ(host.Command(kTestUnitReady).status_byte(), 0) << "fires once";
  }
}

TEST_F(FaultTest, ConditionFaultsLeaveTheirSense) {
  struct Case {
    std::string fault;
    Bytes command;
    uint8_t key, asc, ascq;
  } cases[] = {
      {"kind = no_paper\n", kLoad, 3, 0x80, 0x03},
      {"kind = paper_jam\ncommand = 31\n", kLoad, 3, 0x80, 0x01},
      {"kind = cover_open\ncommand = 00\n", kTestUnitReady, 3, 0x80, 0x02},
      {"kind = multifeed\ncommand = 31\n", kLoad, 3, 0x80, 0x07},
      {"kind = check\ncommand = 12\nsense = 04 00 05\n", kInquiry, 4, 0x00, 0x05},
      {"kind = check\ncommand = 12\nsense = 0B 80 03\n", kInquiry, 0x0B, 0x80, 0x03},
  };
  for (const Case& c : cases) {
    Load(Scanner() + Sheets(2) + "[fault]\n" + c.fault);
    Host host = Open();
    ASSERT_TRUE(host.ok());
    // Of these commands only Inquiry returns data, and 0x60 repeats the length in its byte 4.
    std::size_t in = c.command[0] == 0x12 ? 0x60 : 0;
    Exchange e = host.Command(c.command, {}, in);
    EXPECT_EQ(e.data.size(), in) << "the data phase still comes in full";
    EXPECT_EQ(e.status_byte(), 2) << c.fault;
    SenseData s = host.Sense();
    EXPECT_EQ(s.key, c.key) << c.fault;
    EXPECT_EQ(s.asc, c.asc) << c.fault;
    EXPECT_EQ(s.ascq, c.ascq) << c.fault;
    // Only the cover_open row has this ascq. Its sense survives being read, so another command
    // must clear it before the final check; in the other rows one read is enough.
    if (c.ascq == 0x02) {
      EXPECT_EQ(host.Sense().ascq, 0x02) << "an open cover stands until the host moves on";
      host.Command(kTestUnitReady);
    }
    EXPECT_EQ(host.Sense().key, 0) << c.fault;
  }
}

TEST_F(FaultTest, CoverOpenAndMultifeedShowInTheHardwareStatusUntilTheNextCommand) {
  struct Case {
    std::string fault;
    Bytes command;
    std::size_t byte;
    uint8_t bit;
  } cases[] = {
      {"kind = cover_open\ncommand = 00\n", kTestUnitReady, 3, 0x20},
      {"kind = multifeed\n", ReadCdb(0, 0, 0x1000), 6, 0x01},
  };
  for (const Case& c : cases) {
    Load(Scanner() + Sheets(2) + "[fault]\n" + c.fault);
    Host host = Open();
    StartScan(host);
    // A raw side is 40 x 40 x 3 = 4800 bytes, more than the 0x1000 (4096) read here, so status 2
    // comes from the fault and not from the page end.
    EXPECT_EQ(host.Command(c.command, {}, c.command[0] == 0x28 ? 0x1000 : 0).status_byte(), 2);
    host.Sense();
    Exchange status = host.Command(kHardwareStatus, {}, 12);
    ASSERT_EQ(status.data.size(), 12u);
    EXPECT_EQ(status.data[c.byte] & c.bit, c.bit) << c.fault;
    // Neither reading the sense nor the hardware status clears the bit; this ordinary command
    // does, as the next line checks.
    EXPECT_EQ(host.Command(kTestUnitReady).status_byte(), 0);
    EXPECT_EQ(host.Command(kHardwareStatus, {}, 12).data[c.byte] & c.bit, 0) << c.fault;
  }
}

TEST_F(FaultTest, WireFaults) {
  // The three faults on command 00 count the same commands separately: the second occurrence is
  // the second command sent, even though another fault took the first.
  Load(Scanner() + Sheets(1) +
       "[fault]\nkind = bad_status\ncommand = 00\noccurrence = 1\n"
       "[fault]\nkind = short_status\ncommand = 00\noccurrence = 2\nbytes = 5\n"
       "[fault]\nkind = short_status\ncommand = 00\noccurrence = 3\n"
       "[fault]\nkind = short_transfer\ncommand = 12\nbytes = 10\n"
       "[fault]\nkind = timeout\ncommand = C2\n");
  Host host = Open();

  Exchange bad = host.Command(kTestUnitReady);
  ASSERT_EQ(bad.status.size(), 13u);
  EXPECT_NE(bad.status[0], 0x53);

  EXPECT_EQ(host.Command(kTestUnitReady).status.size(), 5u);
  // Without a bytes key the status block is one byte short, 12 of 13.
  EXPECT_EQ(host.Command(kTestUnitReady).status.size(), 12u);
  EXPECT_EQ(host.Command(kTestUnitReady).status.size(), 13u);

  Exchange short_data = host.Command(kInquiry, {}, 0x60);
  EXPECT_EQ(short_data.data.size(), 10u);
  EXPECT_EQ(short_data.status.size(), 13u) << "the status block follows the short data";

  Exchange silent = host.Command(kHardwareStatus, {}, 12);
  // The command itself is accepted; only the two reads that follow it run into the timeout.
  EXPECT_EQ(silent.out_rc, 0);
  EXPECT_EQ(silent.data_rc, LIBUSB_ERROR_TIMEOUT);
  EXPECT_EQ(silent.status_rc, LIBUSB_ERROR_TIMEOUT);
  EXPECT_EQ(host.Command(kTestUnitReady).status_byte(), 0) << "the next command is answered";
}

TEST_F(FaultTest, VanishingDeviceFailsEveryTransferAndLeavesTheBus) {
  Load(Scanner() + "[fault]\nkind = vanish\ncommand = 12\n");
  Host host = Open();
  EXPECT_EQ(host.Command(kTestUnitReady).status_byte(), 0);
  Exchange e = host.Command(kInquiry, {}, 0x60);
  EXPECT_EQ(e.out_rc, LIBUSB_ERROR_NO_DEVICE);
  // Single transfers in both directions, outside a full command exchange, show that the device
  // stays gone after the command that triggered the fault.
  Bytes data;
  EXPECT_EQ(host.In(13, &data), LIBUSB_ERROR_NO_DEVICE);
  EXPECT_EQ(host.Out(Host::Block(kTestUnitReady)), LIBUSB_ERROR_NO_DEVICE);
  EXPECT_EQ(libusb_reset_device(host.handle()), LIBUSB_ERROR_NO_DEVICE);

  libusb_device** list = nullptr;
  // An empty bus still yields a list to free, so a count of 0 is not an error.
  EXPECT_EQ(libusb_get_device_list(nullptr, &list), 0);
  libusb_free_device_list(list, 1);
  // The null output pointer is reported ahead of the missing device. The old handle is still open,
  // which keeps its device pointer usable here.
  EXPECT_EQ(libusb_open(libusb_get_device(host.handle()), nullptr), LIBUSB_ERROR_INVALID_PARAM);
  libusb_device_handle* again = nullptr;
  EXPECT_EQ(libusb_open(libusb_get_device(host.handle()), &again), LIBUSB_ERROR_NO_DEVICE);
}

// Bytes are compared from the start of the command: F1 09 differs at the second byte and F1 10 00
// at the third. F1 10 80 matches whatever follows, here a length of 0x1000, and fires once.
TEST_F(FaultTest, CommandIsAPrefixOfTheCdb) {
  Load(Scanner() + Sheets(1) + "[fault]\nkind = busy\ncommand = F1 10 80\n");
  Host host = Open();
  StartScan(host);
  EXPECT_EQ(host.Command({0xF1, 0x09, 0, 0, 0, 0, 0, 0, 0, 0}).status_byte(), 0);
  EXPECT_EQ(host.Command({0xF1, 0x10, 0x00, 0, 0, 0, 0, 0x10, 0, 0}).status_byte(), 0);
  EXPECT_EQ(host.Command({0xF1, 0x10, 0x80, 0, 0, 0, 0, 0x10, 0, 0}).status_byte(), 8);
  EXPECT_EQ(host.Command({0xF1, 0x10, 0x80, 0, 0, 0, 0, 0x10, 0, 0}).status_byte(), 0);
}

TEST_F(FaultTest, OccurrenceCountsMatchingCommandsAndTimesRepeats) {
  Load(Scanner() + "[fault]\nkind = busy\ncommand = 00\noccurrence = 2\ntimes = 2\n");
  Host host = Open();
  std::vector<int> statuses;
  for (int i = 0; i < 5; ++i) statuses.push_back(host.Command(kTestUnitReady).status_byte());
  // The first command passes, the second and third are busy, and from the fourth on the fault is
  // spent.
  EXPECT_EQ(statuses, (std::vector<int>{0, 8, 8, 0, 0}));
}

TEST_F(FaultTest, SheetFaultFiresOnTheFirstImageReadOfThatSheet) {
  Load(Scanner() + Sheets(3) + "[fault]\nkind = paper_jam\nsheet = 2\n");
  Host host = Open();
  std::vector<int> first_read_status;
  for (int sheet = 1; sheet <= 2; ++sheet) {
    ASSERT_EQ(host.Command(kLoad).status_byte(), 0);
    StartScan(host);
    // Image-data information reads do not trigger it.
    host.Command(ReadCdb(0x80, 0x00, 24), {}, 24);
    // 4096 of the side's 4800 bytes are asked for, so sheet 1 answers 0 rather than reporting its
    // page end.
    first_read_status.push_back(host.Command(ReadCdb(0, 0x00, 0x1000), {}, 0x1000).status_byte());
  }
  EXPECT_EQ(first_read_status, (std::vector<int>{0, 2}));
  SenseData s = host.Sense();
  EXPECT_EQ(s.ascq, 0x01);
  // Two of three sheets were loaded. The scan used the loaded sheet without feeding another, and
  // the jam did not put its sheet back.
  EXPECT_EQ(Simulator::Instance().device(0)->sheets_left(), 1) << "the jammed sheet is gone";
}

TEST_F(FaultTest, NoPaperAtAGivenSheetStopsTheLoad) {
  Load(Scanner() + Sheets(3) + "[fault]\nkind = no_paper\nsheet = 2\n");
  Host host = Open();
  EXPECT_EQ(host.Command(kLoad).status_byte(), 0);
  // The feeder still holds two sheets here, so the refusal comes from the fault and not from an
  // empty feeder.
  EXPECT_EQ(host.Command(kLoad).status_byte(), 2);
  EXPECT_EQ(host.Sense().ascq, 0x03);
}

}  // namespace
}  // namespace dravosim::testing
