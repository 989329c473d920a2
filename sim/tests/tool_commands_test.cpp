// The device side of the commands the tool library sends: INQUIRY EX,
// GET HARDWARE STATUS4, DEVICE RESTART, the unit reservation and a claim
// refused as busy.
#include "sim_fixture.h"

#include <cerrno>

namespace dravosim::testing {
namespace {

class ToolCommandsTest : public SimTest {
 protected:
  void Start(const std::string& extra) {
    Load(Scanner(extra));
    host_ = Open();
    ASSERT_TRUE(host_.ok());
  }
  void TearDown() override {
    host_ = Host();  // closed before the simulator is rebuilt
    SimTest::TearDown();
  }
  Host host_;
};

Bytes Sequence(std::size_t n, uint8_t first) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = uint8_t(first + i);
  return b;
}

std::string HexList(const Bytes& b) {
  std::string s;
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
  EXPECT_EQ(TraceLines().at(0), "OUT 43" + Zeros(18) + " 12 01 E0 00 30" + Zeros(7));
}

TEST_F(ToolCommandsTest, InquiryExWithoutThePageIsRefused) {
  Start("");
  Exchange e = host_.Command({0x12, 0x01, 0xE0, 0x00, 48, 0x00}, {}, 48);
  EXPECT_EQ(e.status_byte(), 2);
  EXPECT_EQ(host_.Sense().asc, 0x24);
}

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
  std::ifstream in(Path("trace.txt"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("# device restart"), text.rfind("# device restart")) << "only the good one restarts";
  EXPECT_NE(text.find("# device restart"), std::string::npos);
}

TEST_F(ToolCommandsTest, ReservationPageReservesAndReleases) {
  Start("");
  DeviceModel* device = Simulator::Instance().device(0);
  const Bytes reserve = {0, 0, 0, 0, 0x2C, 0x06, 0x06, 0, 0, 0, 0, 0};
  const Bytes release = {0, 0, 0, 0, 0x2C, 0x06, 0x07, 0, 0, 0, 0, 0};
  EXPECT_EQ(host_.Command({0x15, 0x10, 0, 0, 12, 0}, reserve).status_byte(), 0);
  EXPECT_TRUE(device->unit_reserved());
  EXPECT_EQ(host_.Command({0x15, 0x10, 0, 0, 12, 0}, release).status_byte(), 0);
  EXPECT_FALSE(device->unit_reserved());
}

TEST_F(ToolCommandsTest, ReservationRefusalIsACheckFaultOnModeSelect) {
  Load(Scanner() + "[fault]\nkind = check\ncommand = 15\nsense = 03 00 34\n");
  host_ = Open();
  ASSERT_TRUE(host_.ok());
  const Bytes reserve = {0, 0, 0, 0, 0x2C, 0x06, 0x06, 0, 0, 0, 0, 0};
  EXPECT_EQ(host_.Command({0x15, 0x10, 0, 0, 12, 0}, reserve).status_byte(), 2);
  SenseData s = host_.Sense();
  EXPECT_EQ(s.key, 3);
  EXPECT_EQ(s.ascq, 0x34);
  EXPECT_FALSE(Simulator::Instance().device(0)->unit_reserved());
}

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

}  // namespace
}  // namespace dravosim::testing
