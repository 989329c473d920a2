// The command wrapper at byte level: command block, data phases, status block,
// sense data, and the command set's checks of what the host sends.
#include "sim_fixture.h"

#include <algorithm>

namespace dravosim::testing {
namespace {

// Each test starts with one sheet in the feeder, so no empty-feeder condition shows up in the
// sense data, and with a three-byte imprinter page that is easy to recognise.
class WireTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    // Four by four pixels of three bytes make the 48 bytes of white.
    WriteFile("page.pnm", "P6\n4 4\n255\n" + std::string(48, '\xFF'));
    Load(Scanner("vpd_f0 = 01 02 A3") + "[sheet]\nfront = page.pnm\n");
    host_ = Open();
    ASSERT_TRUE(host_.ok());
  }
  void TearDown() override {
    host_ = Host();  // closed before the simulator is rebuilt
    SimTest::TearDown();
  }
  Host host_;
};

TEST_F(WireTest, TraceShowsTheExactCommandAndStatusBlocks) {
  Exchange e = host_.Command({0x00, 0, 0, 0, 0, 0});
  EXPECT_EQ(e.status_byte(), 0);
  ASSERT_EQ(e.status.size(), 13u);
  EXPECT_EQ(e.status[0], 0x53);

  host_.Command({0x12, 0, 0, 0, 0x60, 0}, {}, 0x60);
  std::vector<std::string> lines = TraceLines();
  // Two lines for TEST UNIT READY, which has no data phase, and three for INQUIRY: command, data,
  // status.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "OUT 43" + Zeros(30));
  EXPECT_EQ(lines[1], "IN 53" + Zeros(12));
  EXPECT_EQ(lines[2], "OUT 43" + Zeros(18) + " 12 00 00 00 60" + Zeros(7));
  // 0x5B is 91, the bytes after the fifth in a 96-byte reply; 0x44 at index 8 is the D of the
  // vendor name. Only this start is compared, 29 characters for nine bytes.
  EXPECT_EQ(lines[3].substr(0, 29), "IN 06 00 02 02 5B 00 00 00 44");
  EXPECT_EQ(lines[4], "IN 53" + Zeros(12));
}

// The fields have fixed widths, 8 for the vendor, 16 for the product and 4 for the revision, and
// are filled with blanks rather than zeros.
TEST_F(WireTest, InquiryCarriesSpacePaddedNames) {
  Exchange e = host_.Command({0x12, 0, 0, 0, 0x60, 0}, {}, 0x60);
  ASSERT_EQ(e.data.size(), 96u);
  EXPECT_EQ(std::string(e.data.begin() + 8, e.data.begin() + 16), "DRAVO   ");
  EXPECT_EQ(std::string(e.data.begin() + 16, e.data.begin() + 32), "qx-3706wu       ");
  EXPECT_EQ(std::string(e.data.begin() + 32, e.data.begin() + 36), "1.00");
  EXPECT_EQ(e.status_byte(), 0);
}

TEST_F(WireTest, VpdPageF0ReturnsTheScenarioBytesPaddedToTheLength) {
  Exchange e = host_.Command({0x12, 1, 0xF0, 0, 5, 0}, {}, 5);
  EXPECT_EQ(e.data, (Bytes{0x01, 0x02, 0xA3, 0, 0}));
  EXPECT_EQ(e.status_byte(), 0);
  Exchange unknown = host_.Command({0x12, 1, 0xF1, 0, 5, 0}, {}, 5);
  // The host always reads the data phase it asked for before the status, so a refused command must
  // still deliver it, or the status block would be taken for data.
  EXPECT_EQ(unknown.data.size(), 5u) << "the data phase comes even with CHECK CONDITION";
  EXPECT_EQ(unknown.status_byte(), 2);
  SenseData s = host_.Sense();
  EXPECT_EQ(s.key, 5);
  EXPECT_EQ(s.asc, 0x24);
}

// Without vpd_f0 the page says no imprinter is fitted, and the supported-page
// list names it; "none" refuses it as an unknown page.
TEST_F(SimTest, VpdPageF0ByDefaultReportsNoImprinterAndNoneRefusesIt) {
  WriteFile("page.pnm", "P6\n4 4\n255\n" + std::string(48, '\xFF'));
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "vpd_f0 = none" : "no vpd_f0");
    Load(Scanner(refused ? "vpd_f0 = none" : "") + "[sheet]\nfront = page.pnm\n");
    // Declared inside the loop so that it is closed before the next round rebuilds the simulator.
    Host host = Open();
    ASSERT_TRUE(host.ok());
    Exchange pages = host.Command({0x12, 1, 0x00, 0, 8, 0}, {}, 8);
    // Byte 3 counts the supported pages listed from byte 4 on: 00 and F0, or 00 alone when the
    // page is refused.
    EXPECT_EQ(pages.data[3], refused ? 1 : 2);
    EXPECT_EQ(pages.data[5], refused ? 0 : 0xF0);
    Exchange e = host.Command({0x12, 1, 0xF0, 0, 100, 0}, {}, 100);
    ASSERT_EQ(e.data.size(), 100u);
    if (refused) {
      EXPECT_EQ(e.status_byte(), 2);
      EXPECT_EQ(host.Sense().asc, 0x24);
    } else {
      EXPECT_EQ(e.status_byte(), 0);
      // Asking for 100 bytes cuts the 144-byte page, but its length byte still says 0x8B.
      EXPECT_EQ(Bytes(e.data.begin(), e.data.begin() + 5), (Bytes{0x06, 0xF0, 0x02, 0x00, 0x8B}));
      EXPECT_TRUE(std::all_of(e.data.begin() + 5, e.data.end(), [](uint8_t b) { return b == 0; }));
    }
  }
}

TEST_F(WireTest, SenseWaitsAfterCheckConditionAndIsClearedByRequestSense) {
  // An opcode the command set doesn't know: key 5, illegal request, with ASC 0x20.
  EXPECT_EQ(host_.Command({0xE7, 0, 0, 0, 0, 0, 0, 0, 0, 0}).status_byte(), 2);
  host_.Command({0x00, 0, 0, 0, 0, 0});  // a good command in between keeps it
  SenseData first = host_.Sense();
  EXPECT_EQ(first.key, 5);
  EXPECT_EQ(first.asc, 0x20);
  SenseData second = host_.Sense();
  EXPECT_EQ(second.key, 0) << "nothing is pending";
  EXPECT_EQ(second.asc, 0);
  EXPECT_EQ(second.ascq, 0);
}

TEST_F(WireTest, RequestSenseReplyLayout) {
  host_.Command({0xE7, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Exchange e = host_.Command({0x03, 0, 0, 0, 18, 0}, {}, 18);
  ASSERT_EQ(e.data.size(), 18u);
  EXPECT_EQ(e.data[0], 0x70);
  EXPECT_EQ(e.data[2], 0x05);
  // The additional length counts from byte 8: 18 - 8 = 10.
  EXPECT_EQ(e.data[7], 10);
  EXPECT_EQ(e.data[12], 0x20);
  EXPECT_EQ(e.data[13], 0x00);
}

TEST_F(WireTest, StrayBytesInTheCommandBlockAreRejected) {
  struct Case {
    int position;
  } cases[] = {{1}, {18}, {25}, {30}};
  for (const Case& c : cases) {
    Bytes block = Host::Block({0x00, 0, 0, 0, 0, 0});
    block[std::size_t(c.position)] = 0x01;
    ASSERT_EQ(host_.Out(block), 0);
    Bytes status;
    host_.In(13, &status);
    ASSERT_EQ(status.size(), 13u);
    EXPECT_EQ(status[9], 2) << "byte " << c.position;
    // Besides being checked, the sense is used up here, so the next case can't see it.
    SenseData s = host_.Sense();
    EXPECT_EQ(s.key, 5);
    EXPECT_EQ(s.asc, 0x24) << "byte " << c.position;
  }
}

// A block of 30 bytes or with another first byte gets no status block; the transfer itself fails.
// The command that follows works without the host clearing the endpoint.
TEST_F(WireTest, SomethingOtherThanACommandBlockStallsTheEndpoint) {
  Bytes short_block = Host::Block({0x00, 0, 0, 0, 0, 0});
  short_block.pop_back();
  EXPECT_EQ(host_.Out(short_block), LIBUSB_ERROR_PIPE);
  Bytes wrong = Host::Block({0x00, 0, 0, 0, 0, 0});
  wrong[0] = 0x44;
  EXPECT_EQ(host_.Out(wrong), LIBUSB_ERROR_PIPE);
  EXPECT_EQ(host_.Command({0x00, 0, 0, 0, 0, 0}).status_byte(), 0);
}

TEST_F(WireTest, ReadingWithoutAnAnswerTimesOut) {
  Bytes data;
  EXPECT_EQ(host_.In(13, &data), LIBUSB_ERROR_TIMEOUT);
}

TEST_F(WireTest, ModeSelectAcceptsTheKnownPagesWithTheirLengths) {
  struct Case {
    Bytes page;
    uint8_t status, key, asc;
  } cases[] = {
      {{0x32, 0x06, 0xA0, 0, 0, 0, 0, 0}, 0, 0, 0},
      {{0x3C, 0x06, 0x81, 0x80, 0x80, 0, 0, 0}, 0, 0, 0},
      {Concat({0x2B, 0x10}, Bytes(16, 0)), 0, 0, 0},
      {{0x39, 0x08, 0x99, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0},
      {{0x3B, 0x06, 0, 0, 0, 0, 0, 0}, 2, 5, 0x26},          // unknown page
      {{0x32, 0x06, 0xA0, 0, 0, 0, 0, 0, 0, 0}, 2, 5, 0x1A}, // too long for page 32
      {{0x39, 0x06, 0x99, 0, 0, 0, 0, 0}, 2, 5, 0x1A},       // too short for page 39
  };
  for (const Case& c : cases) {
    Bytes list(4, 0);
    list.insert(list.end(), c.page.begin(), c.page.end());
    Exchange e = host_.Command({0x15, 0x10, 0, 0, uint8_t(list.size()), 0}, list);
    EXPECT_EQ(e.status_byte(), c.status) << "page " << int(c.page[0]);
    if (c.status) {
      SenseData s = host_.Sense();
      EXPECT_EQ(s.key, c.key);
      EXPECT_EQ(s.asc, c.asc) << "page " << int(c.page[0]);
    }
  }
  // The over-long page 32 was refused later in the table and must not have replaced the accepted
  // one.
  EXPECT_EQ(Simulator::Instance().device(0)->mode_page(0x32), (Bytes{0x32, 0x06, 0xA0, 0, 0, 0, 0, 0}));
}

TEST_F(WireTest, SetWindowTakesEightByteHeaderAndSixtyFourByteDescriptors) {
  WindowSpec front{0x00, 300, 300, 0, 0, 2400, 3000};
  WindowSpec back = front;
  back.id = 0x80;
  Bytes list = WindowList({front, back});
  ASSERT_EQ(list.size(), 136u);
  EXPECT_EQ(host_.Command(SetWindowCdb(list.size()), list).status_byte(), 0);
  auto windows = Simulator::Instance().device(0)->windows();
  ASSERT_EQ(windows.size(), 2u);
  // Window sizes are in 1/1200 inch: 2400 * 300 / 1200 = 600 pixels, and 3000 * 300 / 1200 = 750
  // lines.
  EXPECT_EQ(windows[0x80].PixelsPerLine(), 600u);
  EXPECT_EQ(windows[0x80].Lines(), 750u);

  // Each window has one fault in an otherwise valid descriptor. list_trim cuts the end off the
  // list, 8 + 64 - 2 = 70 bytes, which is a length error (0x1A) and not a bad field (0x26).
  struct Case {
    const char* what;
    WindowSpec window;
    int list_trim;
    uint8_t asc;
  } cases[] = {
      {"resolution 601", {0x00, 601, 300, 0, 0, 2400, 3000}, 0, 0x26},
      {"resolution 49", {0x00, 300, 49, 0, 0, 2400, 3000}, 0, 0x26},
      {"window id 02", {0x02, 300, 300, 0, 0, 2400, 3000}, 0, 0x26},
      {"empty area", {0x00, 300, 300, 0, 0, 0, 3000}, 0, 0x26},
      {"grey with 1 bit", {0x00, 300, 300, 0, 0, 2400, 3000, 2, 1}, 0, 0x26},
      {"list 70 bytes", {0x00, 300, 300, 0, 0, 2400, 3000}, 2, 0x1A},
  };
  for (const Case& c : cases) {
    Bytes bad = WindowList({c.window});
    bad.resize(bad.size() - std::size_t(c.list_trim));
    EXPECT_EQ(host_.Command(SetWindowCdb(bad.size()), bad).status_byte(), 2) << c.what;
    SenseData s = host_.Sense();
    EXPECT_EQ(s.key, 5) << c.what;
    EXPECT_EQ(s.asc, c.asc) << c.what;
  }
}

TEST_F(WireTest, SendLutAndGammaCheckTheirHeaders) {
  // Ten header bytes, then the entries. The size code must match their number, 1 for 256 and 4 for
  // 1024, and b2 must match the data type, 0x10 for 0x83 and 0 for 0x03.
  auto table = [](uint8_t b0, uint8_t b2, uint8_t bits, std::size_t entries) {
    Bytes t = {b0, 0, b2, 0, bits, 0, 1, 0, 0, 0};
    t.resize(10 + entries, 0x55);
    return t;
  };
  struct Case {
    const char* what;
    uint8_t type;
    Bytes data;
    uint8_t status;
  } cases[] = {
      {"LUT 8 bits", 0x83, table(0, 0x10, 1, 256), 0},
      {"LUT 10 bits", 0x83, table(0, 0x10, 4, 1024), 0},
      {"gamma 8 bits", 0x03, table(0, 0, 1, 256), 0},
      {"LUT with the gamma header", 0x83, table(0, 0, 1, 256), 2},
      {"gamma with 10-bit size but 8-bit code", 0x03, table(0, 0, 1, 1024), 2},
  };
  for (const Case& c : cases) {
    uint32_t n = uint32_t(c.data.size());
    Exchange e = host_.Command({0x2A, 0, c.type, 0, 0, 0, uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n), 0}, c.data);
    EXPECT_EQ(e.status_byte(), c.status) << c.what;
    // Takes the pending sense away before the next table is sent.
    if (c.status) host_.Sense();
  }
}

TEST_F(WireTest, HardwareStatusReportsPaperInTheFeeder) {
  Exchange e = host_.Command({0xC2, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0}, {}, 12);
  ASSERT_EQ(e.data.size(), 12u);
  // The fixture's sheet is still waiting in the feeder, as nothing has loaded it.
  EXPECT_EQ(e.data[3], 0x80);
  EXPECT_EQ(e.data[6], 0x00);
  EXPECT_EQ(e.status_byte(), 0);
}

// The length needs all three bytes of its field, as 0x10000 is 01 00 00. ASC 0x2C is a command
// sequence error: the read is well formed but comes before any scan.
TEST_F(WireTest, DataInPhaseIsAlwaysTheFullLengthEvenWhenTheCommandFails) {
  Exchange e = host_.Command(ReadCdb(0x00, 0x00, 0x10000), {}, 0x10000);
  EXPECT_EQ(e.data.size(), 0x10000u);
  EXPECT_EQ(e.status_byte(), 2);
  SenseData s = host_.Sense();
  EXPECT_EQ(s.key, 5);
  EXPECT_EQ(s.asc, 0x2C) << "no scan was started";
}

TEST_F(WireTest, WindowIdsWithBitsOf7ESetAreRejected) {
  // Window ids in use are 0x00 and 0x80, which share no bit with 0x7E. Here the id is in the
  // command block, hence 0x24, while a bad id in a descriptor gives 0x26.
  EXPECT_EQ(host_.Command({0xF1, 0x10, 0x02, 0, 0, 0, 0, 0, 1, 0}).status_byte(), 2);
  EXPECT_EQ(host_.Sense().asc, 0x24);
}

}  // namespace
}  // namespace dravosim::testing

namespace dravosim::testing {
namespace {

TEST(TraceTest, LongExchangesAreCutWithTheCountLeftOut) {
  const uint8_t data[] = {0x01, 0x02, 0xAB, 0x04, 0x05};
  // The last argument limits the bytes shown: 3 of 5 leaves 2 to report. A limit equal to the
  // length cuts nothing.
  EXPECT_EQ(Trace::Hex(data, 5, 3), "01 02 AB ... (+2 bytes)");
  EXPECT_EQ(Trace::Hex(data, 5, 5), "01 02 AB 04 05");
  EXPECT_EQ(Trace::Hex(data, 0, 5), "");
}

}  // namespace
}  // namespace dravosim::testing
