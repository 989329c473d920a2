// The parameter-protocol models (NV-7704, NV-7706, NV-7794): the EEPROM image
// built from their parameters, writes back to the parameters, the canned and
// served replies, and the connect and retry rules against the simulated unit.
#include <cstring>

#include "parameter_image.h"
#include "tool_sleep.h"
#include "wendlwatch_fixture.h"

namespace wendlwatch::testing {
namespace {

// Checks the models whose EEPROM is emulated from a block of parameters. The first test calls the
// conversion functions directly; the others run the library's exports or its controller against a
// simulated unit, then compare the returned bytes, the unit's parameter block and the requests in
// the wire trace. Pauses between retries go through a hook that appends their length to this
// vector instead of waiting, so retry rules can be checked by counting entries. The vector is
// shared by the tests and emptied in SetUp; a test that attaches a second unit has to empty it
// again before counting.
std::vector<unsigned> g_sleeps;

// Little-endian read; the block must reach at least to at + 3. The top byte is cast before its
// shift so that a value of 0x80 or more does not land in the sign bit of an int.
uint32_t Le32(const std::vector<uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(ParameterImage, BytesFromParameterValues) {
    MaintenanceParameters p;
    p.counterA = 123456;
    p.sleepMinutes = 15;
    std::memcpy(p.identification, "XYZWA12345", 10);
    p.firstReadDate[0] = 24;
    p.firstReadDate[1] = 5;
    p.firstReadDate[2] = 7;
    p.consumableCounter = 2600;
    const EmulatedImage image = BuildParameterImage(p);
    // The counter is stored in units of 500, rounded down and low byte first: 123456 / 500 gives
    // 246.
    EXPECT_EQ(image[46] | image[47] << 8, 246);
    EXPECT_EQ(image[38], 45);
    EXPECT_EQ(image[294], 6);
    EXPECT_EQ(image[41], 10);
    EXPECT_EQ(image[60], 5) << "consumable counter in units of 500";
    EXPECT_EQ(image[64], 0x83);
    // The date number comes from the six characters after the first four of the identification. In
    // "A12345" the A counts as year 10, so 10 * 100000 + 12345 = 1012345, stored high byte first
    // as 0F 72 79.
    EXPECT_EQ((Bytes{image[100], image[101], image[102]}), (Bytes{0x0F, 0x72, 0x79})) << "date number 1012345";
    EXPECT_EQ((Bytes{image[96], image[97], image[98]}), (Bytes{24, 5, 7}));
    EXPECT_EQ(std::string(image.begin() + 284, image.begin() + 288), "XYZW");
    EXPECT_EQ(image[280], 0x80) << "power-off 0";

    // Sleep codes hold plain minutes, or units of five minutes when 0x80 is set: 15 becomes 0x80 +
    // 3 and 240 becomes 0x80 + 48. Zero minutes gives the same code as 15, and 600 is capped at
    // the code for 480. Power-off codes count quarter hours, so 7 rounds down to 0, 240 gives 16
    // and the cap is 32; here zero has its own code, 0x80.
    struct Case {
        uint32_t minutes;
        uint8_t sleep, powerOff;
    } cases[] = {{0, 0x83, 0x80}, {7, 0x07, 0}, {15, 0x83, 1}, {240, 0x80 + 48, 16}, {600, 0xE0, 32}, {480, 0x80 + 96, 32}};
    for (const Case& c : cases) {
        EXPECT_EQ(SleepCode(c.minutes), c.sleep) << c.minutes;
        EXPECT_EQ(PowerOffCode(c.minutes), c.powerOff) << c.minutes;
    }
    uint8_t id[16] = {};
    std::memcpy(id + 4, "012345", 6);
    EXPECT_EQ(DateNumber(id), 12345u) << "\"0\" is year 0";
    std::memcpy(id + 4, "Y99999", 6);
    EXPECT_EQ(DateNumber(id), 2999999u) << "the last of the 30 year characters";
    // Z has no place among the year characters, so its character code 90 is used as the year: 90 *
    // 100000 + 1 = 9000001.
    std::memcpy(id + 4, "Z00001", 6);
    EXPECT_EQ(DateNumber(id), 9000001u) << "a character outside the alphabet counts by its code";
}

// Adds to the shared fixture a unit speaking the parameter protocol, a sleep hook that records,
// and a reader that boils the trace down to its requests.
class ParameterModels : public WendlwatchTest {
protected:
    void SetUp() override {
        WendlwatchTest::SetUp();
        g_sleeps.clear();
        SetSleepForTesting([](unsigned ms) { g_sleeps.push_back(ms); });
    }
    void TearDown() override {
        // The hook goes back to its default before the base class takes down the application and
        // the simulator.
        SetSleepForTesting(nullptr);
        WendlwatchTest::TearDown();
    }
    // A fresh unit: its parameters come from the scenario keys.
    void AttachUnit(int product, const char* name, const std::string& extra = "", const std::string& faults = "") {
        // A parameter file left by an earlier attach in the same test would carry its values over,
        // so it goes before the scenario is loaded.
        std::filesystem::remove(Path("params.bin"));
        // The extra keys have to stay inside the [scanner] section, while faults are sections of
        // their own; that is why the faults are appended after the text Scanner() returns.
        Attach(Scanner(product, 1, 2, "protocol = parameter\nparameters = params.bin\n" + extra) + faults,
               UsbLine(product));
        ClearTrace();
        name_ = name;
    }
    // The unit's own block, read straight from the simulator, so looking at it adds no request to
    // the trace.
    std::vector<uint8_t> Parameters() { return dravosim::Simulator::Instance().device(0)->parameters(); }
    // The requests in the trace: command and sub-command of each header.
    std::vector<std::string> Requests() {
        std::vector<std::string> requests;
        for (const std::string& line : TraceLines()) {
            const Bytes b = LineBytes(line);
            // A connect is a two-byte frame starting with 0x97. The other requests carry an
            // eight-byte header starting with 0x82, and frames of any other shape, such as data,
            // are passed over. A disconnect shows up as "14 1D".
            if (line.rfind("OUT ", 0) == 0 && b.size() == 2 && b[0] == 0x97) requests.push_back("connect");
            if (line.rfind("OUT ", 0) == 0 && b.size() == 8 && b[0] == 0x82) {
                char text[16];
                std::snprintf(text, sizeof text, "%02X %02X", b[1], b[2]);
                requests.push_back(text);
            }
        }
        return requests;
    }
    // Keeps the caller's pointer and not a copy; the tests pass string literals, which outlive it.
    const char* name_ = "";
};

TEST_F(ParameterModels, WholeEepromReadThroughTheExport) {
    AttachUnit(DRAVO_USB_PID_NV7704, "NV-7704:001:002",
               "param_counter_a = 1000\nparam_counter_b = 234\nparam_sleep = 600\nparam_power_off = 240\n"
               "param_identification = ABCDA12345\nparam_first_read_date = 18 03 1F 00\nparam_consumable = 1000");
    ASSERT_NE(wendlwc_GetMultiModelInfo(name_), nullptr);
    unsigned char image[512];
    std::memset(image, 0xEE, sizeof image);
    ASSERT_EQ(wendlwc_GetEEPROM(name_, image, sizeof image), 1);
    // Both counters are added before the division: (1000 + 234) / 500 gives 2.
    EXPECT_EQ(image[46], 2);
    EXPECT_EQ(image[38], 23);
    EXPECT_EQ(image[294], 4);
    EXPECT_EQ(image[64], 0xE0);
    EXPECT_EQ(image[280], 16);
    EXPECT_EQ(image[60], 2);
    EXPECT_EQ((Bytes{image[96], image[97], image[98]}), (Bytes{0x18, 0x03, 0x1F}));
    EXPECT_EQ((Bytes{image[100], image[101], image[102]}), (Bytes{0x0F, 0x72, 0x79}));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(image) + 284, 4), "ABCD");
    // The buffer was filled with 0xEE, so a zero in the last byte shows that the whole 512 bytes
    // were written.
    EXPECT_EQ(image[511], 0);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"connect", "28 12", "28 12", "28 12", "28 12", "28 12", "28 12",
                                                    "28 12", "14 1D"}))
        << "the W read name is kept, then served connected";
    for (const std::string& line : TraceLines()) {
        EXPECT_EQ(line.find("OUT 43"), std::string::npos) << "no command wrapper reaches the unit: " << line;
    }
    const std::vector<std::string> lines = TraceLines();
    std::vector<Bytes> offsets;
    // The frame after each "28 12" header says what to read: offset, then length, both low byte
    // first. {60, 0, 4, 0} is four bytes at 60, and {4, 1, 4, 0} is four bytes at 260. The loop
    // stops one line early because it looks at the following line.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const Bytes b = LineBytes(lines[i]);
        if (b.size() == 8 && b[0] == 0x82 && b[1] == 0x28) offsets.push_back(LineBytes(lines[i + 1]));
    }
    EXPECT_EQ(offsets, (std::vector<Bytes>{{0, 0, 4, 0}, {4, 0, 4, 0}, {60, 0, 4, 0}, {64, 0, 4, 0}, {168, 0, 16, 0},
                                           {0, 1, 4, 0}, {4, 1, 4, 0}}));
}

TEST_F(ParameterModels, WritesReachTheParameters) {
    AttachUnit(DRAVO_USB_PID_NV7794, "NV-7794:001:002", "param_consumable = 9000\nparam_sleep = 99");
    ASSERT_EQ(wendlwc_Open(name_), 1);
    CParamProtocol& protocol = Controller().ParamProtocol();
    ASSERT_EQ(protocol.ConnectScanner(), 1);
    std::vector<uint8_t> image(512, 0x11);
    // 0x83 means three units of five minutes, so parameter 60 becomes 15; 0x04 at byte 280 means
    // four quarter hours, so parameter 64 becomes 60.
    image[64] = 0x83;
    image[280] = 0x04;
    // Success is 0 here, unlike the exports and ConnectScanner, which return 1. The call also
    // changes the caller's buffer, and the second write below builds on that: byte 64 is by then
    // 0x03 and is taken as plain minutes.
    EXPECT_EQ(protocol.SetEEPROMData(image.data(), image.size(), 0), 0);
    EXPECT_EQ(image[64], 0x03) << "the caller's sleep byte without its flag";
    std::vector<uint8_t> p = Parameters();
    EXPECT_EQ(Le32(p, 60), 15u);
    EXPECT_EQ(Le32(p, 64), 60u);
    EXPECT_EQ(Le32(p, 260), 9000u) << "a counter that is not zero is kept";

    image[60] = image[61] = 0;
    image[280] = 0x85;
    EXPECT_EQ(protocol.SetEEPROMData(image.data(), image.size(), 0), 0);
    p = Parameters();
    EXPECT_EQ(Le32(p, 260), 0u) << "a zeroed consumable field clears it";
    EXPECT_EQ(Le32(p, 64), 0u) << "power-off flag: no power-off";
    EXPECT_EQ(Le32(p, 60), 3u) << "0x03 without the flag is 3 minutes";

    ClearTrace();
    // Offsets 0 to 40 end short of the consumable field at 60 and the sleep byte at 64.
    std::vector<uint8_t> shortWrite(41, 0);
    EXPECT_EQ(protocol.SetEEPROMData(shortWrite.data(), shortWrite.size(), 0), 0);
    EXPECT_TRUE(Requests().empty()) << "41 bytes change nothing";
    EXPECT_EQ(protocol.TerminateScanner(), 1);
    EXPECT_EQ(wendlwc_Close(), 1);
}

TEST_F(ParameterModels, OffsetPatchesActOnlyOnWhatTheyCover) {
    AttachUnit(DRAVO_USB_PID_NV7704, "NV-7704:001:002", "param_sleep = 99\nparam_consumable = 9000");
    ASSERT_NE(wendlwc_GetMultiModelInfo(name_), nullptr);
    std::vector<uint8_t> patch(42, 0);
    // The patch starts at offset 40, so image byte 64 is its byte 24. 0x82 gives 2 * 5 = 10
    // minutes, and the zeros falling on bytes 60 and 61 clear the consumable counter.
    patch[64 - 40] = 0x82;  // covers 40..81: the counter field and the sleep byte
    ASSERT_EQ(wendlwc_WriteEEPROM(name_, patch.data(), static_cast<unsigned short>(patch.size()), 40), 1);
    std::vector<uint8_t> p = Parameters();
    EXPECT_EQ(Le32(p, 60), 10u);
    EXPECT_EQ(Le32(p, 260), 0u);

    AttachUnit(DRAVO_USB_PID_NV7704, "NV-7704:001:002", "param_sleep = 99\nparam_consumable = 9000");
    ASSERT_NE(wendlwc_GetMultiModelInfo(name_), nullptr);
    // Covers 100 to 199, which leaves out the consumable field, the sleep byte and the power-off
    // byte at 280. Connect and disconnect still take place, with no parameter write between them.
    std::vector<uint8_t> far(100, 0x81);
    ASSERT_EQ(wendlwc_WriteEEPROM(name_, far.data(), static_cast<unsigned short>(far.size()), 100), 1);
    p = Parameters();
    EXPECT_EQ(Le32(p, 60), 99u) << "byte 64 not covered";
    EXPECT_EQ(Le32(p, 260), 9000u);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"connect", "14 1D"}));
}

TEST_F(ParameterModels, CannedInquiryAndVitalProductData) {
    AttachUnit(DRAVO_USB_PID_NV7706, "NV-7706:001:002");
    unsigned char inquiry[96];
    ASSERT_EQ(wendlwc_Inquiry(name_, inquiry), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(inquiry) + 16, 16), "NV-7706         ");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(inquiry) + 32, 4), "0500");
    // Nothing but connect and disconnect crosses the wire: the inquiry text is made up in the
    // library, not asked of the unit.
    EXPECT_EQ(Requests(), (std::vector<std::string>{"connect", "14 1D"}));

    unsigned char vpd[300];
    std::memset(vpd, 0xEE, sizeof vpd);
    ASSERT_EQ(wendlwc_InquiryVPD(name_, vpd, 255, 0), 1);
    EXPECT_EQ(vpd[0], 0x06);
    EXPECT_EQ(vpd[1], 0xF0);
    EXPECT_EQ(vpd[138], 0x00);
    EXPECT_EQ(vpd[139], 0xEE) << "139 bytes, the rest untouched";
}

TEST_F(ParameterModels, FirmwareVersionInHexDigits) {
    AttachUnit(DRAVO_USB_PID_NV7704, "NV-7704:001:002", "param_firmware = 0A 3C");
    unsigned char version[16];
    ASSERT_EQ(wendlwc_GetFirmVersion(name_, version, sizeof version), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(version), 4), "0a3c");
    for (int i = 4; i < 16; ++i) EXPECT_EQ(version[i], 0xFF) << i;
}

TEST_F(ParameterModels, FirstReadDateIsWrittenOnce) {
    // Sixteen characters of text, then a zero and the three date bytes. The parameter holds the
    // date bytes first and the zero last, so 0, 24, 5, 7 is stored as 24, 5, 7, 0.
    unsigned char frame[20] = {'F', 'I', 'R', 'S', 'T', ' ', 'R', 'E', 'A', 'D', ' ', 'D', 'A', 'T', 'E', ' ',
                               0, 24, 5, 7};
    AttachUnit(DRAVO_USB_PID_NV7704, "NV-7704:001:002");
    ASSERT_EQ(wendlwc_SendDiagnostic(name_, frame, sizeof frame), 1);
    std::vector<uint8_t> p = Parameters();
    EXPECT_EQ((Bytes{p[256], p[257], p[258], p[259]}), (Bytes{24, 5, 7, 0}));
    EXPECT_EQ(Requests(), (std::vector<std::string>{"connect", "28 12", "2A 12", "14 1D"}));

    AttachUnit(DRAVO_USB_PID_NV7704, "NV-7704:001:002", "param_first_read_date = 17 01 02 00");
    ASSERT_EQ(wendlwc_SendDiagnostic(name_, frame, sizeof frame), 1);
    EXPECT_EQ(Parameters()[256], 0x17) << "already set";
    // The date is read first, and with one already present the "2A 12" write seen above is left
    // out.
    EXPECT_EQ(Requests(), (std::vector<std::string>{"connect", "28 12", "14 1D"}));
}

TEST_F(ParameterModels, ConnectRetries) {
    AttachUnit(DRAVO_USB_PID_NV7704, "NV-7704:001:002", "connect_refusals = 3");
    unsigned char inquiry[96];
    EXPECT_EQ(wendlwc_Inquiry(name_, inquiry), 1);
    // One pause follows each refusal, and the fourth connect succeeds.
    EXPECT_EQ(g_sleeps, (std::vector<unsigned>{1000, 1000, 1000}));

    AttachUnit(DRAVO_USB_PID_NV7704, "NV-7704:001:002", "connect_refusals = 11");
    // Attaching does not empty the vector, so the three pauses of the first part would otherwise
    // be counted too.
    g_sleeps.clear();
    EXPECT_EQ(wendlwc_Inquiry(name_, inquiry), 0);
    EXPECT_EQ(g_sleeps.size(), 10u) << "ten quick tries, then one long one";
    EXPECT_FALSE(Controller().ParamProtocol().IsConnected());
    EXPECT_EQ(Requests().size(), 11u) << "eleven connects, no disconnect without a connection";

    AttachUnit(DRAVO_USB_PID_NV7704, "NV-7704:001:002", "connect_refusals = 10\nconnect_refusal = silent");
    EXPECT_EQ(wendlwc_Inquiry(name_, inquiry), 1) << "the eleventh connect is answered";
}

TEST_F(ParameterModels, TimeOutsOfTheConnectTries) {
    WriteConf(UsbLine(DRAVO_USB_PID_NV7704));
    LoadScenario(Scanner(DRAVO_USB_PID_NV7704, 1, 2, "protocol = parameter\nconnect_refusals = 11\n"
                                                     "connect_refusal = silent"));
    int lastError = 0;
    // Built without the application object, so that the override can note endpoint and time-out of
    // each transfer.
    RecordingController c(lastError, Path("devicetable.xml"));
    ASSERT_EQ(c.DoDeviceOpen(), 0);
    EXPECT_EQ(c.ParamProtocol().ConnectScanner(), 0);
    std::vector<unsigned> writes;
    for (const auto& [endpoint, timeOut] : c.transfers) {
        if (endpoint == 0x02) writes.push_back(timeOut);
    }
    // Round brackets matter: ten entries of 1000, where braces would give the two entries 10 and
    // 1000. The eleventh connect gets 15000, and afterwards the controller is back at its normal
    // 120000.
    std::vector<unsigned> expected(10, 1000);
    expected.push_back(15000);
    EXPECT_EQ(writes, expected);
    EXPECT_EQ(c.GetTimeOut(), 120000u);
    EXPECT_EQ(g_sleeps, std::vector<unsigned>(10, 1000));
    c.DoDeviceClose();
}

TEST_F(ParameterModels, ServedReadsAreRetried) {
    AttachUnit(DRAVO_USB_PID_NV7704, "NV-7704:001:002", "param_counter_a = 500",
               "[fault]\nkind = status_error\ncommand = 28 12\ntimes = 2\n");
    ASSERT_NE(wendlwc_GetMultiModelInfo(name_), nullptr);
    unsigned char image[512];
    EXPECT_EQ(wendlwc_GetEEPROM(name_, image, sizeof image), 1);
    EXPECT_EQ(image[46], 1);
    EXPECT_EQ(g_sleeps, (std::vector<unsigned>{1000, 1000}));

    AttachUnit(DRAVO_USB_PID_NV7704, "NV-7704:001:002", "",
               "[fault]\nkind = oversize_reply\ncommand = 28 12\ntimes = 99\n");
    g_sleeps.clear();
    std::memset(image, 0xEE, sizeof image);
    EXPECT_EQ(wendlwc_GetEEPROM(name_, image, sizeof image), 0);
    EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_COMMAND);
    // A read that fails for good leaves the caller's buffer as it was.
    EXPECT_EQ(image[0], 0xEE);
    EXPECT_EQ(g_sleeps.size(), 10u);

    AttachUnit(DRAVO_USB_PID_NV7704, "NV-7704:001:002", "",
               "[fault]\nkind = wrong_echo\ncommand = 28 03\n");
    unsigned char version[8];
    EXPECT_EQ(wendlwc_GetFirmVersion(name_, version, sizeof version), 1) << "retried after a wrong echo";
}

TEST_F(ParameterModels, LongReceivesGetZerosBeyondTheImage) {
    AttachUnit(DRAVO_USB_PID_NV7704, "NV-7704:001:002", "param_counter_a = 1000");
    ASSERT_NE(wendlwc_GetMultiModelInfo(name_), nullptr);
    // Larger than the 512-byte image; the bytes past its end must come back as zeros, not as the
    // 0xEE fill.
    std::vector<unsigned char> big(600, 0xEE);
    ASSERT_EQ(wendlwc_GetEEPROM(name_, big.data(), static_cast<unsigned short>(big.size())), 1);
    EXPECT_EQ(big[46], 2);
    EXPECT_EQ(big[599], 0);
    unsigned char element[64];
    std::memset(element, 0xEE, sizeof element);
    EXPECT_EQ(wendlwc_GetEEPROM_Element(name_, element, sizeof element), 1);
    EXPECT_EQ(element[20], 0) << "a read the emulation does not serve gives zeros";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(element), 16), std::string(16, '\0'));
}

}  // namespace
}  // namespace wendlwatch::testing
