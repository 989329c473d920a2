// The device side of the family commands: the batch and reservation page 2C,
// the buffer-clearing form of page 3A, the backing page 37 with an automatic
// background, double-feed detection switched off by page 38, and the
// Nurvio scan mode (F1 0F 02 / F1 00, hardware status byte 3 bit 0).
#include <sys/wait.h>
#include <unistd.h>

#include "sim_fixture.h"

namespace dravosim::testing {
namespace {

constexpr uint16_t kDpi = 100;

Bytes ModeSelectCdb(std::size_t length) { return {0x15, 0x10, 0, 0, uint8_t(length), 0}; }

// A mode page behind its 4-byte header.
Bytes PageList(const Bytes& page) { return Concat({0, 0, 0, 0}, page); }

class FamilyCommandsTest : public SimTest {
 protected:
  void Start(const std::string& scenario) {
    Load(scenario);
    host_ = Open();
    ASSERT_TRUE(host_.ok());
  }
  void TearDown() override {
    host_ = Host();
    SimTest::TearDown();
  }
  // A page of eight bytes whose byte 2 is `b2` and byte 3 is `b3`.
  uint8_t Select(uint8_t code, uint8_t b2, uint8_t b3 = 0) {
    const Bytes list = PageList({code, 0x06, b2, b3, 0, 0, 0, 0});
    return host_.Command(ModeSelectCdb(list.size()), list).status_byte();
  }
  DeviceModel& device() { return *Simulator::Instance().device(0); }
  // Sets a front window 1 inch wider than the 1-inch sheet, on the left.
  void WideWindow() {
    WindowSpec w;
    w.x_resolution = w.y_resolution = kDpi;
    w.width = 2 * 1200;
    w.length = 1200;
    const Bytes list = WindowList({w});
    ASSERT_EQ(host_.Command(SetWindowCdb(list.size()), list).status_byte(), 0);
  }
  uint8_t Scan() { return host_.Command({0x1B, 0, 0, 0, 1, 0}, {0x00}).status_byte(); }
  Host host_;
};

std::string OneInchSheet() { return "[sheet]\nfront = generated: width_mm=25.4 height_mm=25.4 seed=1\ndpi = 100\n"; }

TEST_F(FamilyCommandsTest, Page2COpensAndEndsTheBatchInBothForms) {
  Start(Scanner());
  for (uint8_t open : {0x00, 0x04}) {
    SCOPED_TRACE(int(open));
    EXPECT_EQ(Select(0x2C, open), 0);
    EXPECT_TRUE(device().batch_open());
    EXPECT_EQ(Select(0x2C, uint8_t(open + 1)), 0);
    EXPECT_FALSE(device().batch_open());
  }
  EXPECT_EQ(Select(0x2C, 0x08), 2);
  const SenseData s = host_.Sense();
  EXPECT_EQ((Bytes{s.key, s.asc, s.ascq}), (Bytes{5, 0x26, 0}));
}

// The reservation lives in the scenario's file: another process (another
// host) is refused until the holder releases it.
TEST_F(FamilyCommandsTest, AReservationHeldByOneHostRefusesAnother) {
  Start(Scanner("reservation = reservation.txt"));
  ASSERT_EQ(Select(0x2C, 0x06), 0);
  EXPECT_TRUE(device().unit_reserved());
  EXPECT_EQ(device().reservation_owner(), "host " + std::to_string(getpid()));
  EXPECT_EQ(Select(0x2C, 0x06), 0) << "the holder may reserve again";

  auto otherHost = [this](uint8_t action) {
    const pid_t child = fork();
    if (child == 0) {
      const uint8_t status = Select(0x2C, action);
      const SenseData s = host_.Sense();
      _exit(status == 2 && s.key == 3 && s.asc == 0x80 && s.ascq == 0x33 ? 2 : status);
    }
    int wstatus = 0;
    waitpid(child, &wstatus, 0);
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  };
  EXPECT_EQ(otherHost(0x06), 2) << "refused with 3/80/33";
  EXPECT_EQ(otherHost(0x07), 0) << "a release by another host is taken";
  EXPECT_EQ(device().reservation_owner(), "host " + std::to_string(getpid())) << "but frees nothing";

  ASSERT_EQ(Select(0x2C, 0x07), 0);
  EXPECT_FALSE(device().unit_reserved());
  EXPECT_EQ(device().reservation_owner(), "");
  EXPECT_EQ(otherHost(0x06), 0);
}

TEST_F(FamilyCommandsTest, AScannerReservedByAForeignHostRefusesEveryReservation) {
  Start(Scanner("reserved_by_other = 1"));
  EXPECT_EQ(Select(0x2C, 0x06), 2);
  const SenseData s = host_.Sense();
  EXPECT_EQ((Bytes{s.key, s.asc, s.ascq}), (Bytes{3, 0x80, 0x33}));
  EXPECT_EQ(Select(0x2C, 0x07), 0);
  EXPECT_EQ(device().reservation_owner(), "other");
  EXPECT_FALSE(device().unit_reserved());
}

TEST_F(FamilyCommandsTest, ClearingTheBufferDropsThePageDataHeld) {
  Start(Scanner() + OneInchSheet());
  WideWindow();
  ASSERT_EQ(Select(0x3A, 0xC0), 0);
  ASSERT_EQ(Scan(), 0);
  ASSERT_EQ(Select(0x3A, 0xC0, 0x11), 0);
  EXPECT_EQ(device().mode_page(0x3A), (Bytes{0x3A, 0x06, 0xC0, 0, 0, 0, 0, 0})) << "the feed setting stays";
  const Exchange e = host_.Command(ReadCdb(0, 0, 300), {}, 300);
  EXPECT_EQ(e.status_byte(), 2);
  const SenseData s = host_.Sense();
  EXPECT_TRUE(s.eom);
  EXPECT_EQ(s.information, 300u) << "nothing left to read";
}

// With an automatic background the backing follows page 37: B0 black, 80 and
// 84 (or no page 37) the device's white backing, which reads 250. Raw colour
// travels inverted, so 250 is 05 on the wire.
TEST_F(FamilyCommandsTest, AnAutomaticBackgroundFollowsPage37) {
  struct Case {
    const char* scenarioKey;
    int page37;  // -1: none sent
    uint8_t beyondPaper;
  };
  const Case cases[] = {
      {"background = auto", 0xB0, 0xFF}, {"background = auto", 0x80, 0x05}, {"background = auto", 0x84, 0x05},
      {"background = auto", -1, 0x05},   {"background = 40", 0xB0, 0xD7},  {"background = 255", -1, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scenarioKey) + ", page 37 " + std::to_string(c.page37));
    host_ = Host();
    Start(Scanner(c.scenarioKey) + OneInchSheet());
    if (c.page37 >= 0) {
      ASSERT_EQ(Select(0x37, uint8_t(c.page37)), 0);
    }
    WideWindow();
    ASSERT_EQ(Scan(), 0);
    const Exchange e = host_.Command(ReadCdb(0, 0, 600), {}, 600);  // the first line: 200 pixels
    ASSERT_EQ(e.data.size(), 600u);
    EXPECT_EQ(e.data[3 * 150], c.beyondPaper) << "a pixel right of the sheet";
  }
}

TEST_F(FamilyCommandsTest, DoubleFeedDetectionOffKeepsMultifeedFaultsQuiet) {
  for (uint8_t b2 : {0xC0, 0x80}) {
    SCOPED_TRACE(int(b2));
    host_ = Host();
    Start(Scanner() + OneInchSheet() + "[fault]\nkind = multifeed\ncommand = 1B\n");
    ASSERT_EQ(Select(0x38, b2), 0);
    WideWindow();
    EXPECT_EQ(Scan(), b2 == 0xC0 ? 0 : 2);
  }
}

TEST_F(FamilyCommandsTest, TheScanModeWaitsForF10F02) {
  Start(Scanner("scan_mode = 1") + OneInchSheet() + OneInchSheet());
  const Exchange status = host_.Command({0xC2, 0, 0, 0, 0, 0, 0, 0, 12, 0}, {}, 12);
  ASSERT_EQ(status.data.size(), 12u);
  EXPECT_EQ(status.data[3] & 0x01, 0x01);
  WideWindow();
  EXPECT_EQ(Scan(), 2);
  const SenseData s = host_.Sense();
  EXPECT_EQ((Bytes{s.key, s.asc, s.ascq}), (Bytes{5, 0x2C, 0}));
  EXPECT_EQ(host_.Command({0xF1, 0x0F, 0x03, 0, 0, 0, 0, 0, 0, 0}).status_byte(), 2);
  EXPECT_EQ(host_.Command({0xF1, 0x0F, 0x02, 0, 0, 0, 0, 0, 0, 0}).status_byte(), 0);
  EXPECT_EQ(Scan(), 0);
  EXPECT_EQ(host_.Command({0xF1, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}).status_byte(), 0);
  EXPECT_EQ(Scan(), 2) << "F1 00 ends the scan mode";

  host_ = Host();
  Start(Scanner() + OneInchSheet());
  const Exchange plain = host_.Command({0xC2, 0, 0, 0, 0, 0, 0, 0, 12, 0}, {}, 12);
  EXPECT_EQ(plain.data.at(3) & 0x01, 0);
  WideWindow();
  EXPECT_EQ(Scan(), 0) << "without the flag no F1 0F 02 is needed";
}

// In the scan mode each side arrives turned by half a turn: the first line
// read is the sheet's last line, mirrored.
TEST_F(FamilyCommandsTest, TheScanModeDeliversSidesTurnedByHalfATurn) {
  auto firstLine = [this](const std::string& scenarioKey, bool switchOn) {
    host_ = Host();
    Start(Scanner(scenarioKey) + "[sheet]\nfront = generated: width_mm=25.4 height_mm=25.4 seed=1\n"
                                 "dpi = 100\n");
    if (switchOn) {
      EXPECT_EQ(host_.Command({0xF1, 0x0F, 0x02, 0, 0, 0, 0, 0, 0, 0}).status_byte(), 0);
    }
    WindowSpec w;
    w.x_resolution = w.y_resolution = 100;
    w.width = 1200;
    w.length = 1200;
    const Bytes list = WindowList({w});
    EXPECT_EQ(host_.Command(SetWindowCdb(list.size()), list).status_byte(), 0);
    EXPECT_EQ(Scan(), 0);
    const Exchange all = host_.Command(ReadCdb(0, 0, 300 * 100), {}, 300 * 100);
    return all.data;
  };
  const Bytes plain = firstLine("", false);
  const Bytes turned = firstLine("scan_mode = 1", true);
  ASSERT_EQ(plain.size(), 30000u);
  ASSERT_EQ(turned.size(), plain.size());
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(turned[size_t(y) * 300 + 3 * x + c], plain[size_t(99 - y) * 300 + 3 * (99 - x) + c])
            << x << "," << y;
}

}  // namespace
// Manual feeding: byte 4 bit 1 asks for a sheet by hand; after F1 0C the
// sheet is in (byte 6 bit 1) once the scenario's number of status reads has
// passed, and the load ends it, so the next sheet is asked for again.
TEST_F(FamilyCommandsTest, ManualFeedingShowsTheSheetAfterTheGivenStatusReads) {
  Start(Scanner("manual_feed = 1\nmanual_feed_reads = 2") + OneInchSheet() + OneInchSheet());
  auto status = [this] { return host_.Command({0xC2, 0, 0, 0, 0, 0, 0, 0, 12, 0}, {}, 12).data; };
  for (int sheet = 0; sheet < 2; ++sheet) {
    SCOPED_TRACE(sheet);
    Bytes s = status();
    EXPECT_EQ(s[4] & 0x02, 0x02);
    EXPECT_EQ(s[3] & 0x80, 0x80) << "paper present";
    EXPECT_EQ(s[6] & 0x02, 0) << "nothing fed before F1 0C";
    ASSERT_EQ(host_.Command({0xF1, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0}).status_byte(), 0);
    EXPECT_EQ(status()[6] & 0x02, 0);
    EXPECT_EQ(status()[6] & 0x02, 0);
    s = status();
    EXPECT_EQ(s[6] & 0x02, 0x02);
    EXPECT_EQ(s[3] & 0x80, 0x80);
    ASSERT_EQ(host_.Command({0x31, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}).status_byte(), 0);
    EXPECT_EQ(status()[6] & 0x02, 0) << "the load ends the manual feed";
  }
}

TEST_F(FamilyCommandsTest, ASheetThatNeverComesKeepsByte6Clear) {
  Start(Scanner("manual_feed = 1\nmanual_feed_reads = never") + OneInchSheet());
  ASSERT_EQ(host_.Command({0xF1, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0}).status_byte(), 0);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(host_.Command({0xC2, 0, 0, 0, 0, 0, 0, 0, 12, 0}, {}, 12).data[6] & 0x02, 0);
}

// The power-off timer: read as two bytes, stored from two; other lengths
// are refused with 5/1A/00.
TEST_F(FamilyCommandsTest, ThePowerOffTimerIsReadAndStoredByItsDiagnostics) {
  Start(Scanner());
  ASSERT_EQ(host_.Diagnostic("GET POWOFF TIME ").status_byte(), 0);
  Exchange e = host_.Receive(2);
  EXPECT_EQ(e.status_byte(), 0);
  EXPECT_EQ(e.data, (Bytes{0x08, 0x1E})) << "the scenario default";
  ASSERT_EQ(host_.Diagnostic("SET POWOFF TIME ", {0x84, 0x06}).status_byte(), 0);
  EXPECT_EQ(device().power_off(), std::make_pair(uint8_t(0x84), uint8_t(0x06)));
  ASSERT_EQ(host_.Diagnostic("GET POWOFF TIME ").status_byte(), 0);
  EXPECT_EQ(host_.Receive(2).data, (Bytes{0x84, 0x06}));

  for (const auto& [name, arguments] : std::vector<std::pair<std::string, Bytes>>{
           {"GET POWOFF TIME ", {0x00}}, {"SET POWOFF TIME ", {0x01}}, {"SET POWOFF TIME ", {1, 2, 3}}}) {
    SCOPED_TRACE(name + std::to_string(arguments.size()));
    EXPECT_EQ(host_.Diagnostic(name, arguments).status_byte(), 2);
    const SenseData s = host_.Sense();
    EXPECT_EQ((Bytes{s.key, s.asc, s.ascq}), (Bytes{5, 0x1A, 0}));
  }
  EXPECT_EQ(device().power_off(), std::make_pair(uint8_t(0x84), uint8_t(0x06)));
}

TEST_F(FamilyCommandsTest, TheScenarioSetsThePowerOffTimer) {
  Start(Scanner("power_off = FF 06"));
  EXPECT_EQ(device().power_off(), std::make_pair(uint8_t(0xFF), uint8_t(0x06)));
}

// The last tone and gamma tables are kept without their 10-byte header.
TEST_F(FamilyCommandsTest, TheLastToneAndGammaTablesAreKept) {
  Start(Scanner());
  EXPECT_TRUE(device().last_lut().empty());
  auto send = [this](uint8_t type, uint8_t first) {
    Bytes list = {0, 0, type == 0x83 ? uint8_t(0x10) : uint8_t(0), 0, 0x01, 0, 0x01, 0, 0, 0};
    for (int i = 0; i < 256; ++i) list.push_back(uint8_t(first + i));
    return host_.Command({0x2A, 0, type, 0, 0, 0, 0, 0x01, 0x0A, 0}, list).status_byte();
  };
  ASSERT_EQ(send(0x83, 0), 0);
  ASSERT_EQ(send(0x03, 5), 0);
  ASSERT_EQ(send(0x83, 1), 0);
  ASSERT_EQ(device().last_lut().size(), 256u);
  EXPECT_EQ(device().last_lut()[0], 1);
  EXPECT_EQ(device().last_lut()[255], 0);
  ASSERT_EQ(device().last_gamma().size(), 256u);
  EXPECT_EQ(device().last_gamma()[0], 5);
}

}  // namespace dravosim::testing
