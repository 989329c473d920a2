// The parameter-protocol personality at wire level: connect, requests and
// their status, the parameter store kept across processes, and the faults.
#include "sim_fixture.h"

namespace dravosim::testing {
namespace {

// Start loads a scanner that speaks the parameter protocol and opens the host. Connect must
// succeed before Request or ReadParameter gets an answer, since the device stalls requests outside
// a connection. The tests then look at the Answer, which keeps the send result, the status and the
// reply apart.
class ParameterDeviceTest : public SimTest {
 protected:
  void Start(const std::string& extra, const std::string& faults = "") {
    Load(Scanner("protocol = parameter\n" + extra) + faults);
    host_ = Open();
    ASSERT_TRUE(host_.ok());
  }
  void TearDown() override {
    host_ = Host();
    SimTest::TearDown();
  }
  // Returns the device's answer byte, 0x82 when it accepts and 0x00 when it refuses. The negative
  // values are the helper's own: -1 for a failed read, -2 for a read that brought nothing.
  int Connect() {
    host_.Out({0x97, 0x17});
    Bytes answer;
    int rc = host_.In(1, &answer);
    return rc != 0 ? -1 : (answer.empty() ? -2 : answer[0]);
  }
  // A request: header, data; the status and the reply it announces.
  struct Answer {
    int out_rc = 0;
    Bytes status, reply;
  };
  // A request goes out as an eight-byte header and, if there is any, the data in a second
  // transfer; then a 16-byte status is read. It stops at the first step that fails, so a test must
  // look at out_rc or the status size before it trusts the rest.
  Answer Request(uint8_t command, uint8_t sub, const Bytes& data = {}) {
    Answer a;
    Bytes header = {0x82, command, sub, 0, uint8_t(data.size()), uint8_t(data.size() >> 8), 0, 0};
    a.out_rc = host_.Out(header);
    if (a.out_rc != 0) return a;
    if (!data.empty() && (a.out_rc = host_.Out(data)) != 0) return a;
    if (host_.In(16, &a.status) != 0 || a.status.size() != 16) return a;
    // The reply length stands in bytes 4 to 7, low byte first.
    const std::size_t n = a.status[4] | a.status[5] << 8 | a.status[6] << 16 | std::size_t(a.status[7]) << 24;
    // A length of 4096 or more is not read at all, so an oversized announcement leaves the reply
    // empty.
    if (n && n < 4096) host_.In(n, &a.reply);
    return a;
  }
  Answer ReadParameter(uint16_t offset, uint16_t length) {
    // Both numbers go low byte first: offset 172 and length 6 become AC 00 06 00.
    return Request(0x28, 0x12, {uint8_t(offset), uint8_t(offset >> 8), uint8_t(length), uint8_t(length >> 8)});
  }
  Host host_;
};

TEST_F(ParameterDeviceTest, ConnectReadWriteFirmwareAndDisconnect) {
  Start("parameters = params.bin\nparam_counter_a = 123456\nparam_sleep = 15\nparam_identification = XYZWA12345\n"
        "param_firmware = 02 0A");
  EXPECT_EQ(ReadParameter(0, 4).out_rc, LIBUSB_ERROR_PIPE) << "nothing before the connect";
  EXPECT_EQ(Connect(), 0x82);
  Answer counter = ReadParameter(0, 4);
  EXPECT_EQ(counter.status, (Bytes{0x28, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // 123456 is 0x0001E240, which reads 40 E2 01 00 with the low byte first.
  EXPECT_EQ(counter.reply, (Bytes{0x40, 0xE2, 0x01, 0x00}));
  // These are the last six of the ten characters in param_identification.
  EXPECT_EQ(ReadParameter(172, 6).reply, (Bytes{'A', '1', '2', '3', '4', '5'}));

  // A write uses the same offset and length as a read, followed by the value: four bytes at offset
  // 60, holding 7.
  Answer written = Request(0x2A, 0x12, {60, 0, 4, 0, 7, 0, 0, 0});
  EXPECT_EQ(written.status[0], 0x2A);
  EXPECT_EQ(written.status[4], 0) << "no reply data";
  EXPECT_EQ(ReadParameter(60, 4).reply, (Bytes{7, 0, 0, 0}));

  Answer firmware = Request(0x28, 0x03);
  ASSERT_GE(firmware.reply.size(), 23u);
  EXPECT_EQ(firmware.reply[21], 0x02);
  EXPECT_EQ(firmware.reply[22], 0x0A);

  EXPECT_EQ(Request(0x14, 0x1D).status[0], 0x14);
  EXPECT_EQ(ReadParameter(0, 4).out_rc, LIBUSB_ERROR_PIPE) << "disconnected";

  // A second process sees the write through the state file.
  host_ = Host();
  Start("parameters = params.bin\nparam_sleep = 15");
  EXPECT_EQ(Connect(), 0x82);
  EXPECT_EQ(ReadParameter(60, 4).reply, (Bytes{7, 0, 0, 0}));
}

TEST_F(ParameterDeviceTest, WrapperBlocksAndUnknownRequestsStall) {
  Start("");
  EXPECT_EQ(host_.Out(Host::Block({0x00, 0, 0, 0, 0, 0})), LIBUSB_ERROR_PIPE);
  EXPECT_EQ(Connect(), 0x82);
  EXPECT_EQ(Request(0x99, 0x01).out_rc, LIBUSB_ERROR_PIPE);
  // A wrapper block stalls after the connect too, so connecting does not switch the scanner to the
  // other protocol.
  EXPECT_EQ(host_.Out(Host::Block({0x12, 0, 0, 0, 96, 0})), LIBUSB_ERROR_PIPE);
}

TEST_F(ParameterDeviceTest, RefusedConnects) {
  Start("connect_refusals = 2");
  EXPECT_EQ(Connect(), 0x00);
  EXPECT_EQ(Connect(), 0x00);
  EXPECT_EQ(Connect(), 0x82);
  host_ = Host();
  Start("connect_refusals = 1\nconnect_refusal = silent");
  // A silent refusal shows as -1, not 0x00, and still uses up the one refusal, so the next attempt
  // is accepted.
  EXPECT_EQ(Connect(), -1) << "no answer: the read times out";
  EXPECT_EQ(Connect(), 0x82);
}

TEST_F(ParameterDeviceTest, Faults) {
  // The faults match the same command and are used up in the order listed, one per request except
  // for the one with times = 2. The reads below must keep that order.
  Start("", "[fault]\nkind = wrong_echo\ncommand = 28 12\n"
            "[fault]\nkind = status_error\ncommand = 28 12\ntimes = 2\n"
            "[fault]\nkind = short_transfer\ncommand = 28 12\nbytes = 1\n"
            "[fault]\nkind = oversize_reply\ncommand = 28 12\nbytes = 70000\n"
            "[fault]\nkind = timeout\ncommand = 28 12\n");
  ASSERT_EQ(Connect(), 0x82);
  // The echoed command arrives with its bits inverted: 0x28 becomes 0xD7.
  EXPECT_EQ(ReadParameter(0, 4).status[0], 0x28 ^ 0xFF);
  Answer error = ReadParameter(0, 4);
  EXPECT_EQ(error.status[0], 0x28);
  EXPECT_EQ(error.status[1], 0x02);
  EXPECT_EQ(ReadParameter(0, 4).status[1], 0x02) << "for two requests";
  EXPECT_EQ(ReadParameter(0, 4).reply.size(), 1u) << "a short reply";
  Answer oversize = ReadParameter(0, 4);
  EXPECT_EQ(oversize.status[4] | oversize.status[5] << 8 | oversize.status[6] << 16, 70000);
  Bytes none;
  // The request is sent by hand because Request does not pass on the result of the status read,
  // and that result is what counts here.
  host_.Out({0x82, 0x28, 0x12, 0, 4, 0, 0, 0});
  host_.Out({0, 0, 4, 0});
  EXPECT_EQ(host_.In(16, &none), LIBUSB_ERROR_TIMEOUT) << "never answered";
  Answer good = ReadParameter(0, 4);
  EXPECT_EQ(good.status[0], 0x28);
  EXPECT_EQ(good.status[1], 0x00);
  EXPECT_EQ(good.reply.size(), 4u);
}

}  // namespace
}  // namespace dravosim::testing
