// EEPROM diagnostics: read, write, commit, the first-read date, and the
// image kept on disk for other processes.
#include "sim_fixture.h"

namespace dravosim::testing {
namespace {

class EepromTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    Load(Scanner("eeprom = eeprom.bin"));
    host_ = Open();
    ASSERT_TRUE(host_.ok());
  }
  // A diagnostic read takes two commands: the first prepares the answer, the second fetches it.
  Bytes ReadImage() {
    EXPECT_EQ(host_.Diagnostic("DEBUG,E2T,RED  W").status_byte(), 0);
    Exchange e = host_.Receive(512);
    EXPECT_EQ(e.status_byte(), 0);
    return e.data;
  }
  // Looks at the file directly, past the device. Empty means it could not be read, which the tests
  // take as not yet written.
  Bytes FileImage() {
    EepromImage image{};
    if (!EepromStore::ReadFile(Path("eeprom.bin"), &image)) return {};
    return Bytes(image.begin(), image.end());
  }
  void TearDown() override {
    host_ = Host();  // closed before the simulator is rebuilt
    SimTest::TearDown();
  }
  Host host_;
};

TEST_F(EepromTest, WriteIsReadBackAndReachesTheFileOnlyAtCommit) {
  EXPECT_EQ(ReadImage(), Bytes(512, 0)) << "a missing file reads as zeros";
  // 01 26 is offset 294 and 00 03 the size, so the three bytes land at 294 to 296.
  Exchange w = host_.Diagnostic("DEBUG,E2T,WRT  W", {0x01, 0x26, 0x00, 0x03, 0x04, 0x05, 0x06});
  EXPECT_EQ(w.status_byte(), 0);
  Bytes image = ReadImage();
  EXPECT_EQ(image[294], 0x04);
  EXPECT_EQ(image[296], 0x06);
  EXPECT_TRUE(FileImage().empty()) << "not committed yet";

  EXPECT_EQ(host_.Diagnostic("DEBUG,E2P,WRT   ").status_byte(), 0);
  Bytes stored = FileImage();
  ASSERT_EQ(stored.size(), 512u);
  EXPECT_EQ(stored[294], 0x04);
}

TEST_F(EepromTest, ClearCountWritesTwoBytesAtTheAddress) {
  Bytes ones(512, 0);
  ones[0x3C] = ones[0x3D] = ones[0x3E] = 7;
  // Offset 0 and size 0200 hex, 512 bytes, replace the whole image in one write.
  Bytes args = {0x00, 0x00, 0x02, 0x00};
  args.insert(args.end(), ones.begin(), ones.end());
  EXPECT_EQ(host_.Diagnostic("DEBUG,E2T,WRT  W", args).status_byte(), 0);
  // The short form has a one-byte address and count: two zeros go to 3C and 3D, and the 7 at 3E
  // must survive.
  EXPECT_EQ(host_.Diagnostic("DEBUG,E2T,WRT   ", {0x3C, 0x02, 0x00, 0x00}).status_byte(), 0);
  EXPECT_EQ(host_.Diagnostic("DEBUG,E2P,WRT   ").status_byte(), 0);
  Bytes stored = FileImage();
  ASSERT_EQ(stored.size(), 512u);
  EXPECT_EQ(stored[0x3C], 0);
  EXPECT_EQ(stored[0x3D], 0);
  EXPECT_EQ(stored[0x3E], 7);
}

// Offset 01FF is 511, and two more bytes would end at 513, past the 512-byte image: a bad field,
// 26. Size 3 with two bytes of data is a wrong list length, 1A, and so is a read with an argument.
TEST_F(EepromTest, MalformedDiagnosticsAreRejected) {
  struct Case {
    const char* what;
    std::string name;
    Bytes arguments;
    uint8_t asc;
  } cases[] = {
      {"write past the end", "DEBUG,E2T,WRT  W", {0x01, 0xFF, 0x00, 0x02, 1, 2}, 0x26},
      {"size and list disagree", "DEBUG,E2T,WRT  W", {0x00, 0x00, 0x00, 0x03, 1, 2}, 0x1A},
      {"read with arguments", "DEBUG,E2T,RED  W", {0x00}, 0x1A},
      {"unknown name", "DEBUG,E2T,XXX  W", {}, 0x26},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host_.Diagnostic(c.name, c.arguments).status_byte(), 2) << c.what;
    SenseData s = host_.Sense();
    EXPECT_EQ(s.key, 5) << c.what;
    EXPECT_EQ(s.asc, c.asc) << c.what;
  }
  // A rejected diagnostic must not leave an answer behind for the next receive.
  EXPECT_EQ(host_.Receive(512).status_byte(), 2) << "no answer waits";
}

TEST_F(EepromTest, FirstReadDateIsStoredOnceValidAndPersisted) {
  ASSERT_EQ(host_.Diagnostic("GET FIRST DATE  ").status_byte(), 0);
  EXPECT_EQ(host_.Receive(4).data, (Bytes{0, 0, 0, 0}));

  // The command succeeds even when the date is refused; the one-byte answer tells, 1 for refused
  // and 0 for stored.
  ASSERT_EQ(host_.Diagnostic("FIRST READ DATE ", {0, 26, 13, 1}).status_byte(), 0);
  EXPECT_EQ(host_.Receive(1).data, Bytes{1}) << "month 13 is refused";

  ASSERT_EQ(host_.Diagnostic("FIRST READ DATE ", {0, 26, 12, 31}).status_byte(), 0);
  EXPECT_EQ(host_.Receive(1).data, Bytes{0});
  ASSERT_EQ(host_.Diagnostic("GET FIRST DATE  ").status_byte(), 0);
  EXPECT_EQ(host_.Receive(4).data, (Bytes{0, 26, 12, 31}));
  // The file already holds the date although this test sends no commit.
  Bytes stored = FileImage();
  ASSERT_EQ(stored.size(), 512u);
  // The month is the second stored byte, so the leading zero of the four sent bytes is not kept in
  // the image.
  EXPECT_EQ(stored[kFirstReadDateOffset + 1], 12);
}

TEST_F(EepromTest, CommittedImageIsSeenByASecondProcess) {
  // Offset 2E hex is 46, the address given to the probe program below. The commit has to come
  // first, since the other process can see only the file.
  EXPECT_EQ(host_.Diagnostic("DEBUG,E2T,WRT  W", {0x00, 0x2E, 0x00, 0x02, 0x02, 0x7A}).status_byte(), 0);
  EXPECT_EQ(host_.Diagnostic("DEBUG,E2P,WRT   ").status_byte(), 0);
  int status = -1;
  std::string out = RunProgram({DRAVOSIM_PROBE_LINKED, "eeprom", "46", "2"},
                               {{"DRAVO_SIM_CONFIG", Path("scenario.ini")}}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "02 7A\n");
}

TEST_F(EepromTest, ReopeningRereadsWhatAnotherProcessCommitted) {
  EepromImage other{};
  other[60] = 9;
  // Writes the file behind the open device's back, as another process would.
  ASSERT_TRUE(EepromStore::WriteFile(Path("eeprom.bin"), other));
  EXPECT_EQ(ReadImage()[60], 0) << "the open device keeps its working copy";
  // Opening loads the image from the file again, so the 9 appears only now.
  host_ = Open();
  EXPECT_EQ(ReadImage()[60], 9);
}

}  // namespace
}  // namespace dravosim::testing
