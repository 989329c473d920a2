// The device side of the commands the tool library sends: INQUIRY EX,
// GET HARDWARE STATUS4, DEVICE RESTART, the unit reservation and a claim
// refused as busy.
#include "sim_fixture.h"

#include <cerrno>
#include <fstream>

#include "dravosim/eeprom_fixture.h"

namespace dravosim::testing {
namespace {

// Each test writes its own scanner keys, so loading and opening happen in Start rather than in
// SetUp. A test may call Start again to play a second process: files in the temporary folder
// survive, while the simulator and its trace begin anew. The old handle has to be closed before
// that.
class ToolCommandsTest : public SimTest {
 protected:
  // An ASSERT that fails in here ends only this helper, not the test that called it.
  void Start(const std::string& extra) {
    Load(Scanner(extra));
    host_ = Open();
    ASSERT_TRUE(host_.ok());
  }
  void TearDown() override {
    // Host's move assignment swaps handles, so the old one passes to the temporary and is closed
    // when this statement ends.
    host_ = Host();  // closed before the simulator is rebuilt
    SimTest::TearDown();
  }
  Host host_;
};

// Values wrap at 256 through the cast; 255 bytes from 1 run 1 to 255 without a wrap.
Bytes Sequence(std::size_t n, uint8_t first) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = uint8_t(first + i);
  return b;
}

std::string HexList(const Bytes& b) {
  std::string s;
  // Two digits, a blank and the terminating zero fill the four bytes exactly.
  char t[4];
  for (uint8_t v : b) {
    std::snprintf(t, sizeof t, "%02X ", v);
    s += t;
  }
  return s;
}

TEST_F(ToolCommandsTest, InquiryExAnswersTheScenarioBytes) {
  const Bytes page = Sequence(48, 0x10);
  Start("inquiry_ex = " + HexList(page));
  Exchange e = host_.Command({0x12, 0x01, 0xE0, 0x00, 48, 0x00}, {}, 48);
  EXPECT_EQ(e.status_byte(), 0);
  EXPECT_EQ(e.data, page);
  // The block is 31 bytes: the 0x43 mark, 18 zeros, then the command from byte 19, here 5 bytes
  // printed and 7 zeros. 0x30 is the length 48.
  EXPECT_EQ(TraceLines().at(0), "OUT 43" + Zeros(18) + " 12 01 E0 00 30" + Zeros(7));
}

TEST_F(ToolCommandsTest, InquiryExWithoutThePageIsRefused) {
  Start("");
  Exchange e = host_.Command({0x12, 0x01, 0xE0, 0x00, 48, 0x00}, {}, 48);
  EXPECT_EQ(e.status_byte(), 2);
  // ASC 0x24 is the SCSI code for an invalid field in the command block: the opcode is known, the
  // page is not.
  EXPECT_EQ(host_.Sense().asc, 0x24);
}

// Byte 2 of the command selects the form, and 0x03 is refused even though hardware_status4 is set.
// Without that key the reply falls back to the ordinary status bytes, which is why error_byte
// turns up at index 7.
TEST_F(ToolCommandsTest, HardwareStatus4AnswersItsOwnBytesOrThoseOfStatus) {
  Start("hardware_status4 = 01 02 03 04 05 06 07 08");
  Exchange e = host_.Command({0xC5, 0x00, 0x02, 0, 0, 0, 0, 0, 8, 0}, {}, 8);
  EXPECT_EQ(e.status_byte(), 0);
  EXPECT_EQ(e.data, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  Exchange wrong = host_.Command({0xC5, 0x00, 0x03, 0, 0, 0, 0, 0, 8, 0}, {}, 8);
  EXPECT_EQ(wrong.status_byte(), 2);

  host_ = Host();
  Start("error_byte = 0x44");
  Exchange plain = host_.Command({0xC5, 0x00, 0x02, 0, 0, 0, 0, 0, 8, 0}, {}, 8);
  ASSERT_EQ(plain.data.size(), 8u);
  EXPECT_EQ(plain.data[7], 0x44);
}

TEST_F(ToolCommandsTest, DeviceRestartAnswersGoodAndIsNoted) {
  Start("");
  EXPECT_EQ(host_.Command({0xF2, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}).status_byte(), 0);
  EXPECT_EQ(host_.Command({0xF2, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}).status_byte(), 2);
  EXPECT_EQ(TraceLines().at(0), "OUT 43" + Zeros(18) + " F2 01" + Zeros(10));
  // TraceLines drops lines starting with #, so the note has to be looked for in the raw file.
  std::ifstream in(Path("trace.txt"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // First and last position agree when the note occurs once, but also when it is absent, since
  // both are then npos. The next check rules that out.
  EXPECT_EQ(text.find("# device restart"), text.rfind("# device restart")) << "only the good one restarts";
  EXPECT_NE(text.find("# device restart"), std::string::npos);
}

TEST_F(ToolCommandsTest, ReservationPageReservesAndReleases) {
  Start("");
  // Fetched after Start, because Start rebuilds the simulator that hands out the device.
  DeviceModel* device = Simulator::Instance().device(0);
  // Four header bytes, then page 0x2C with six bytes after its length byte, 12 in all. The first
  // of those six decides: 0x06 reserves, 0x07 releases.
  const Bytes reserve = {0, 0, 0, 0, 0x2C, 0x06, 0x06, 0, 0, 0, 0, 0};
  const Bytes release = {0, 0, 0, 0, 0x2C, 0x06, 0x07, 0, 0, 0, 0, 0};
  EXPECT_EQ(host_.Command({0x15, 0x10, 0, 0, 12, 0}, reserve).status_byte(), 0);
  EXPECT_TRUE(device->unit_reserved());
  EXPECT_EQ(host_.Command({0x15, 0x10, 0, 0, 12, 0}, release).status_byte(), 0);
  EXPECT_FALSE(device->unit_reserved());
}

TEST_F(ToolCommandsTest, ReservationRefusalIsACheckFaultOnModeSelect) {
  // The fault's command is compared from the first byte on, so the opcode 15 alone is enough to
  // hit MODE SELECT.
  Load(Scanner() + "[fault]\nkind = check\ncommand = 15\nsense = 03 00 34\n");
  host_ = Open();
  ASSERT_TRUE(host_.ok());
  const Bytes reserve = {0, 0, 0, 0, 0x2C, 0x06, 0x06, 0, 0, 0, 0, 0};
  EXPECT_EQ(host_.Command({0x15, 0x10, 0, 0, 12, 0}, reserve).status_byte(), 2);
  SenseData s = host_.Sense();
  EXPECT_EQ(s.key, 3);
  EXPECT_EQ(s.ascq, 0x34);
  // The fault comes before the page takes effect: a refused command must not leave the unit
  // reserved.
  EXPECT_FALSE(Simulator::Instance().device(0)->unit_reserved());
}

// Opened by hand, because the fixture's Open ignores the result of the claim. errno is cleared
// first so that EBUSY can't be left over from an earlier call.
TEST_F(ToolCommandsTest, ClaimBusyFailsWithBusyAndErrno) {
  Load(Scanner("claim_busy = 1"));
  libusb_device** list = nullptr;
  ASSERT_EQ(libusb_get_device_list(nullptr, &list), 1);
  libusb_device_handle* handle = nullptr;
  ASSERT_EQ(libusb_open(list[0], &handle), 0);
  errno = 0;
  EXPECT_EQ(libusb_claim_interface(handle, 0), LIBUSB_ERROR_BUSY);
  EXPECT_EQ(errno, EBUSY);
  libusb_close(handle);
  libusb_free_device_list(list, 1);
}

// Frame names fill 16 characters with trailing blanks. SETUP END takes no arguments, so one extra
// byte is refused.
TEST_F(ToolCommandsTest, FirmVersionAndSetUpNames) {
  Start("firm_version = 0207");
  EXPECT_EQ(host_.Diagnostic("GET FIRMVERSION ").status_byte(), 0);
  Exchange reply = host_.Receive(16);
  EXPECT_EQ(std::string(reply.data.begin(), reply.data.begin() + 4), "0207");
  EXPECT_EQ(reply.data[4], 0) << "padded to the length asked";
  EXPECT_EQ(host_.Diagnostic("SETUP START     ").status_byte(), 0);
  EXPECT_EQ(host_.Diagnostic("SETUP END       ").status_byte(), 0);
  EXPECT_EQ(host_.Diagnostic("SETUP END       ", {0}).status_byte(), 2);
}

// The command answers GOOD even when the test found something; the result is in the sense data
// fetched afterwards. It is handed out once, after which the empty feeder shows, as no sheet is
// loaded. Without self_test_sense the key is 0 despite that empty feeder.
TEST_F(ToolCommandsTest, SelfTestAnswersGoodAndTheSenseTells) {
  Start("self_test_sense = 04 44 00");
  EXPECT_EQ(host_.Command({0x1D, 0x04, 0, 0, 0, 0}).status_byte(), 0);
  SenseData s = host_.Sense();
  EXPECT_EQ(s.key, 4);
  EXPECT_EQ(s.asc, 0x44);
  EXPECT_NE(host_.Sense().asc, 0x44) << "once; then the standing condition (an empty feeder)";
  EXPECT_EQ(host_.Command({0x1D, 0x04, 0, 0, 0, 0}).status_byte(), 0);
  host_ = Host();
  Start("");
  EXPECT_EQ(host_.Command({0x1D, 0x04, 0, 0, 0, 0}).status_byte(), 0);
  EXPECT_EQ(host_.Sense().key, 0) << "a clean self test, whatever stands";
  EXPECT_EQ(TraceLines().at(0), "OUT 43" + Zeros(18) + " 1D 04" + Zeros(10));
}

TEST_F(ToolCommandsTest, OneByteEepromFramesReadAndWriteUpTo255Bytes) {
  Start("eeprom = eeprom.bin");
  // One byte of offset, one byte of count, then the data: 255 bytes from offset 200 fill 200 to
  // 454. Data 1 to 255 puts 1 at the first place and 255 at the last, so an error of one in either
  // bound would show.
  Bytes args = {200, 255};
  const Bytes data = Sequence(255, 1);
  args.insert(args.end(), data.begin(), data.end());
  EXPECT_EQ(host_.Diagnostic("DEBUG,E2T,WRT   ", args).status_byte(), 0);
  EXPECT_EQ(host_.Diagnostic("DEBUG,H3T,WRT   ", {3, 2, 0xAA, 0xBB}).status_byte(), 0);
  // E2T and H3T frames work on one image, so each read must show both writes.
  for (const char* read : {"DEBUG,E2T,RED   ", "DEBUG,H3T,RED   ", "DEBUG,E2T,RED  W"}) {
    SCOPED_TRACE(read);
    EXPECT_EQ(host_.Diagnostic(read).status_byte(), 0);
    Exchange e = host_.Receive(512);
    ASSERT_EQ(e.data.size(), 512u);
    EXPECT_EQ(e.data[200], 1);
    EXPECT_EQ(e.data[454], 255);
    EXPECT_EQ(e.data[3], 0xAA);
    EXPECT_EQ(e.data[4], 0xBB);
  }
  EXPECT_EQ(host_.Diagnostic("DEBUG,E2T,WRT   ", {3, 2, 0xAA}).status_byte(), 2) << "count and list disagree";
}

// The files are written before Start so that they exist when the scenario is loaded. The second
// half loads a scenario without them and checks what each frame answers then.
TEST_F(ToolCommandsTest, ElementDefaultAndFlashImagesComeFromTheirFiles) {
  WriteFile("element.bin", "ELEMENT");
  WriteFile("default.bin", "FACTORY");
  WriteFile("flash.bin", std::string(300, 'F'));
  Start("eeprom_element = element.bin\neeprom_default = default.bin\nflash = flash.bin");
  // TEST LENGTH gives the flash size as two bytes, high byte first: 300 is 0x012C. TESTMODE ending
  // in a blank goes with argument 0x15, the form ending in Z with 0x1B.
  struct Case {
    std::string name;
    Bytes arguments;
    std::string expected;
  } cases[] = {
      {"DEBUG,E2P,RED  W", {}, "ELEMENT"},
      {"DEBUG,E2P,RED   ", {}, "ELEMENT"},
      {"GET TVP DEFAULT ", {}, "FACTORY"},
      {"TEST LENGTH     ", {0x15}, std::string("\x01\x2C", 2)},
      {"TESTMODE        ", {0x15}, "FFFFFFF"},
      {"TESTMODE       Z", {0x1B}, "FFFFFFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(host_.Diagnostic(c.name, c.arguments).status_byte(), 0);
    // Only as many bytes as expected are asked for, so the 300-byte flash image is compared by its
    // first seven.
    Exchange e = host_.Receive(c.expected.size());
    EXPECT_EQ(std::string(e.data.begin(), e.data.end()), c.expected);
  }
  EXPECT_EQ(host_.Diagnostic("TESTMODE        ", {0x1B}).status_byte(), 2) << "wrong selector";

  host_ = Host();
  Start("eeprom = eeprom.bin");
  // This frame has two-byte fields, high byte first: offset 9, count 1, then the value.
  ASSERT_EQ(host_.Diagnostic("DEBUG,E2T,WRT  W", {0, 9, 0, 1, 0x77}).status_byte(), 0);
  ASSERT_EQ(host_.Diagnostic("DEBUG,E2P,RED  W").status_byte(), 0);
  EXPECT_EQ(host_.Receive(16).data[9], 0x77) << "without a file the element read is the EEPROM";
  ASSERT_EQ(host_.Diagnostic("GET TVP DEFAULT ").status_byte(), 0);
  // Parentheses matter here: 512 bytes of zero, not a list of two values.
  EXPECT_EQ(host_.Receive(512).data, Bytes(512, 0));
  ASSERT_EQ(host_.Diagnostic("TEST LENGTH     ", {0x15}).status_byte(), 0);
  EXPECT_EQ(host_.Receive(2).data, (Bytes{0, 0}));
}

TEST_F(ToolCommandsTest, AcceptedFramesAreRecorded) {
  // The scenario gives the names without padding; they match frames filled up to 16 characters,
  // and the key may be repeated.
  Start("accept_frame = INK RESET\naccept_frame = INK CLEAR");
  EXPECT_EQ(host_.Diagnostic("INK CLEAR       ", {1, 2}).status_byte(), 0);
  EXPECT_EQ(host_.Diagnostic("INK OTHER       ").status_byte(), 2);
  auto frames = Simulator::Instance().device(0)->accepted_frames();
  ASSERT_EQ(frames.size(), 1u);
  // A frame is recorded whole, name and arguments: 16 + 2 bytes, with the last argument at index
  // 17. The refused INK OTHER leaves no record.
  EXPECT_EQ(frames[0].size(), 18u);
  EXPECT_EQ(frames[0][17], 2);
}

TEST_F(ToolCommandsTest, UncommittedWritesOutliveAReopen) {
  Start("eeprom = eeprom.bin");
  ASSERT_EQ(host_.Diagnostic("DEBUG,E2T,WRT  W", {0, 9, 0, 1, 0x55}).status_byte(), 0);
  // The new handle is opened before the old one closes, and the simulator is not rebuilt. Pending
  // writes must therefore belong to the device, not to the handle.
  host_ = Open();
  ASSERT_TRUE(host_.ok());
  ASSERT_EQ(host_.Diagnostic("DEBUG,E2P,WRT   ").status_byte(), 0);
  EepromImage stored{};
  // The file is read directly, since reading back through the device could not tell a committed
  // write from a pending one.
  ASSERT_TRUE(EepromStore::ReadFile(Path("eeprom.bin"), &stored));
  EXPECT_EQ(stored[9], 0x55) << "the write made before the reopen was committed";
}

// Two bytes of length, high byte first, two zero bytes, then the data: PanelBlock(6, 0x30) is 00
// 06 00 00 30 31 32 33 34 35.
Bytes PanelBlock(std::size_t data_length, uint8_t first) {
  Bytes block = {uint8_t(data_length >> 8), uint8_t(data_length), 0, 0};
  const Bytes data = Sequence(data_length, first);
  block.insert(block.end(), data.begin(), data.end());
  return block;
}

TEST_F(ToolCommandsTest, PanelSettingsAreKeptInTheirStateFile) {
  Start("panel = panel.bin");
  ASSERT_EQ(host_.Diagnostic("PUT TVP SET DAT ", PanelBlock(6, 0x30)).status_byte(), 0);
  // A write gives its verdict in the reply, not in the status: the first byte is 0 when the block
  // was taken and 0x80 when it was refused, with GOOD status both times.
  EXPECT_EQ(host_.Receive(2).data, (Bytes{0x00, 0x00}));
  ASSERT_EQ(host_.Diagnostic("GET TVP SET LEN ").status_byte(), 0);
  EXPECT_EQ(host_.Receive(4).data, (Bytes{0x00, 0x06, 0x00, 0x00}));
  // The four bytes of the length reply are sent back as the arguments of the read.
  ASSERT_EQ(host_.Diagnostic("GET TVP SET DAT ", {0x00, 0x06, 0x00, 0x00}).status_byte(), 0);
  EXPECT_EQ(host_.Receive(6).data, Sequence(6, 0x30));
  EXPECT_EQ(host_.Diagnostic("PUT TVP SET DAT ", {0x00, 0x09, 0, 0, 1}).status_byte(), 0);
  EXPECT_EQ(host_.Receive(2).data[0], 0x80) << "a length field that disagrees is refused";

  // Another process sees the block: the file holds it.
  host_ = Host();
  Start("panel = panel.bin");
  ASSERT_EQ(host_.Diagnostic("GET TVP SET DAT ", {0x00, 0x06, 0x00, 0x00}).status_byte(), 0);
  // Also shows that the refused write above left the stored block alone.
  EXPECT_EQ(host_.Receive(6).data, Sequence(6, 0x30));
}

TEST_F(ToolCommandsTest, PanelWriteReplyLengthAndRefusal) {
  std::string vpd;
  // 116 bytes, all zero but the last, at index 115.
  for (int i = 0; i < 116; ++i) vpd += i == 115 ? "01 " : "00 ";
  Start("panel_refuse = 1\nvpd_f0 = " + vpd);
  // The block itself is well formed, two bytes announced and two sent, so the 0x80 in the reply
  // comes from panel_refuse. The same key governs the pattern write below.
  ASSERT_EQ(host_.Diagnostic("PUT TVP SET DAT ", PanelBlock(2, 1)).status_byte(), 0);
  Exchange reply = host_.Receive(4);
  EXPECT_EQ(reply.data, (Bytes{0x80, 0, 0, 0}));
  ASSERT_EQ(host_.Diagnostic("PUT QZRT PTN DAT", PanelBlock(2, 1)).status_byte(), 0);
  EXPECT_EQ(host_.Receive(3).data, (Bytes{0x80, 0, 0}));
}

TEST_F(ToolCommandsTest, PatternAndPassThroughFrames) {
  Start("");
  ASSERT_EQ(host_.Diagnostic("PUT QZRT PTN DAT", PanelBlock(3, 7)).status_byte(), 0);
  EXPECT_EQ(host_.Receive(3).data, (Bytes{0, 0, 0}));
  ASSERT_EQ(host_.Diagnostic("GET QZRT PTN LEN").status_byte(), 0);
  EXPECT_EQ(host_.Receive(4).data, (Bytes{0, 3, 0, 0}));
  ASSERT_EQ(host_.Diagnostic("GET QZRT PTN DAT", {0, 3, 0, 0}).status_byte(), 0);
  EXPECT_EQ(host_.Receive(3).data, Sequence(3, 7));

  const std::string put = "PUT TVP SET DAT ";
  // The second byte goes with the kind of frame wrapped behind it: 0x20 for the length, 0x21 for
  // reading the data, 0x22 for writing. It is not a length, as 0x22 is 34 while 25 bytes follow.
  Bytes args = {0x00, 0x22};
  args.insert(args.end(), put.begin(), put.end());
  const Bytes block = PanelBlock(5, 0x41);
  args.insert(args.end(), block.begin(), block.end());
  ASSERT_EQ(host_.Diagnostic("TPS THROUGH     ", args).status_byte(), 0);
  EXPECT_EQ(host_.Receive(3).data, (Bytes{0, 0, 0}));
  const std::string len = "GET TVP SET LEN ";
  args = {0x00, 0x20};
  args.insert(args.end(), len.begin(), len.end());
  ASSERT_EQ(host_.Diagnostic("TPS THROUGH     ", args).status_byte(), 0);
  EXPECT_EQ(host_.Receive(4).data, (Bytes{0, 5, 0, 0}));
  const std::string dat = "GET TVP SET DAT ";
  args = {0x00, 0x21};
  args.insert(args.end(), dat.begin(), dat.end());
  args.insert(args.end(), {0, 5, 0, 0});
  ASSERT_EQ(host_.Diagnostic("TPS THROUGH     ", args).status_byte(), 0);
  EXPECT_EQ(host_.Receive(5).data, Sequence(5, 0x41)) << "the same store as the direct frames";
  EXPECT_EQ(host_.Diagnostic("TPS THROUGH     ", {0x00, 0x23}).status_byte(), 2);
}

TEST_F(ToolCommandsTest, ToneTableFrameAnswersTheScenarioReply) {
  Start("lut_reply = READY");
  // A 12-byte header; its bytes 6 and 7 read 0x1000, the 4096 entries appended by the resize,
  // which leaves the header as it is.
  Bytes args = {0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x01, 0x00, 0x00, 0x00};
  args.resize(12 + 4096, 0x55);
  ASSERT_EQ(host_.Diagnostic("TPS THROUGH     ", args).status_byte(), 0);
  EXPECT_EQ(host_.Receive(8).data, (Bytes{'R', 'E', 'A', 'D', 'Y', 0, 0, 0}));
}

TEST_F(ToolCommandsTest, LifeTimeAndErrorLogs) {
  WriteFile("life.bin", "LIFETIME");
  WriteFile("errors.bin", std::string(16, 'A') + std::string(16, 'B') + std::string(16, 'C'));
  Start("life_time_log = life.bin\nerror_log = errors.bin");
  // Argument 0x01 asks for the size, 8 bytes here, and 0x80 followed by that size reads the log.
  ASSERT_EQ(host_.Diagnostic("LIFE TIME LOG   ", {0x01}).status_byte(), 0);
  EXPECT_EQ(host_.Receive(2).data, (Bytes{0, 8}));
  ASSERT_EQ(host_.Diagnostic("LIFE TIME LOG   ", {0x80, 0x00, 0x08}).status_byte(), 0);
  EXPECT_EQ(host_.Receive(8).data, Bytes({'L', 'I', 'F', 'E', 'T', 'I', 'M', 'E'}));
  ASSERT_EQ(host_.Diagnostic("ERROR LOG       ", {0x02}).status_byte(), 0);
  // The error log is counted in records of 16 bytes, so 48 bytes are 3. The read with 0x82 ends in
  // the count: 2 records, 32 bytes, from the first A to the last B.
  EXPECT_EQ(host_.Receive(2).data, (Bytes{0, 3}));
  ASSERT_EQ(host_.Diagnostic("ERROR LOG       ", {0x82, 0x00, 0x00, 0x00, 0x02}).status_byte(), 0);
  Exchange two = host_.Receive(32);
  EXPECT_EQ(two.data[0], 'A');
  EXPECT_EQ(two.data[31], 'B');
  EXPECT_EQ(host_.Diagnostic("ERROR LOG       ", {0x03}).status_byte(), 2);
}

TEST_F(ToolCommandsTest, ModeSenseLongTimerPage) {
  Start("mode_page_34 = 34 06 07 00 00 00 00 00");
  Exchange e = host_.Command({0x1A, 0x08, 0x34, 0x00, 12, 0x00}, {}, 12);
  EXPECT_EQ(e.status_byte(), 0);
  // A four-byte header precedes the page. Its first byte counts what follows it, 11 of 12, and the
  // page's third byte is therefore at index 6.
  EXPECT_EQ(e.data, (Bytes{11, 0, 0, 0, 0x34, 0x06, 0x07, 0, 0, 0, 0, 0}));
  const Bytes select = {0, 0, 0, 0, 0x34, 0x06, 0x83, 0, 0, 0, 0, 0};
  ASSERT_EQ(host_.Command({0x15, 0x10, 0, 0, 12, 0}, select).status_byte(), 0);
  e = host_.Command({0x1A, 0x08, 0x34, 0x00, 12, 0x00}, {}, 12);
  EXPECT_EQ(e.data[6], 0x83) << "the page last selected";
  EXPECT_EQ(host_.Command({0x1A, 0x08, 0x35, 0x00, 12, 0x00}, {}, 12).status_byte(), 2);
}

TEST_F(ToolCommandsTest, HardwareStatusCarriesTheScenarioBytesAtTheLengthAsked) {
  // In each pair the index is decimal and the value hex: 16=01 sets data[16] to 0x01.
  Start("hardware_status = 10=32 16=01 20=02\nerror_byte = 7");
  Exchange e = host_.Command({0xC2, 0, 0, 0, 0, 0, 0, 0, 21, 0}, {}, 21);
  EXPECT_EQ(e.status_byte(), 0);
  ASSERT_EQ(e.data.size(), 21u);
  EXPECT_EQ(e.data[7], 7);
  EXPECT_EQ(e.data[10], 0x32);
  EXPECT_EQ(e.data[16], 0x01);
  EXPECT_EQ(e.data[20], 0x02);
  e = host_.Command({0xC2, 0, 0, 0, 0, 0, 0, 0, 12, 0}, {}, 12);
  ASSERT_EQ(e.data.size(), 12u);
  EXPECT_EQ(e.data[10], 0x32);
}

TEST_F(ToolCommandsTest, InkClearFillsTheCartridgeForEveryLaterProcess) {
  Start("ink = ink.bin\nhardware_status = 10=14");
  // at() throws when the reply is too short, so a missing byte fails the test instead of being
  // read past the end.
  auto ink = [this] { return host_.Command({0xC2, 0, 0, 0, 0, 0, 0, 0, 12, 0}, {}, 12).data.at(10); };
  EXPECT_EQ(ink(), 0x14);
  EXPECT_EQ(host_.Diagnostic("CLEAR INK-LIFE 1").status_byte(), 0);
  // Once cleared, the stored level takes the place of the 0x14 that the scenario sets for byte 10.
  EXPECT_EQ(ink(), 100);
  EXPECT_EQ(host_.Diagnostic("GET IMP-LIFE 1  ").status_byte(), 0);
  // Braces make this one byte of value 100; parentheses would make 100 zero bytes.
  EXPECT_EQ(host_.Receive(1).data, Bytes{100});
  std::ifstream stored(Path("ink.bin"), std::ios::binary);
  EXPECT_EQ(stored.get(), 100);

  // Another process (a rebuilt simulator) reads the same level.
  host_ = Host();
  Load(Scanner("ink = ink.bin\nhardware_status = 10=14"));
  host_ = Open();
  EXPECT_EQ(ink(), 100);
  // Cartridge 2 and the form without a number are answered too, but cartridge 3 is refused.
  for (const char* frame : {"CLEAR INK-LIFE 2", "CLEAR INK-LIFE  ", "GET IMP-LIFE 2  ", "GET IMP-LIFE    "}) {
    EXPECT_EQ(host_.Diagnostic(frame).status_byte(), 0) << frame;
  }
  EXPECT_NE(host_.Diagnostic("CLEAR INK-LIFE 1", {0}).status_byte(), 0) << "a frame is 16 bytes";
  EXPECT_NE(host_.Diagnostic("CLEAR INK-LIFE 3").status_byte(), 0);
}

TEST_F(ToolCommandsTest, EepromFixtureWritesFamilyValues) {
  EepromFixture fixture;
  fixture.Classic(46, 38, 256075, 294).RtosRollers(195312, 7).RtosLives(20, 25).SleepMinutes(298, 160)
      .FirstUseDate(26, 12, 14).Serial(92, "AB12");
  ASSERT_TRUE(fixture.Write(Path("fixture.bin")));
  EepromImage image{};
  ASSERT_TRUE(EepromStore::ReadFile(Path("fixture.bin"), &image));
  // The count is split over three places: 256075 = 512 * 500 + 7 * 10 + 5, with 512 stored low
  // byte first.
  EXPECT_EQ(image[46] | image[47] << 8, 512);
  EXPECT_EQ(image[38], 7);
  EXPECT_EQ(image[294], 5);
  // These counters are four bytes, high byte first, unlike the pair at 46: 195312 is 00 02 FA F0.
  EXPECT_EQ(image[400] << 24 | image[401] << 16 | image[402] << 8 | image[403], 195312);
  EXPECT_EQ(image[464] << 24 | image[465] << 16 | image[466] << 8 | image[467], 200000);
  EXPECT_EQ(image[298], 0xA0);
  EXPECT_EQ(image[kFirstReadDateOffset + 1], 12);
  EXPECT_EQ(std::string(image.begin() + 92, image.begin() + 96), "AB12");
}

}  // namespace
}  // namespace dravosim::testing
