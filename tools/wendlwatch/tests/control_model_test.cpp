// The control-transfer model (NV-7106): INQUIRY completed from the unit,
// items, sends, sense, the EEPROM image and writes, the log, and the exports
// against the simulated unit.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "control_image.h"
#include "dravo_paths.h"
#include "testkit/namespace.h"
#include "wendlwatch_fixture.h"

namespace wendlwatch::testing {
namespace {

// Model name, then the two numbers that AttachUnit passes to Scanner, each padded to three digits.
const char kName[] = "NV-7106:002:002";

// One control block as sent to the unit. The payload stays empty for blocks other than sends.
struct ControlExchange {
    Bytes block;    // the 12-byte block
    Bytes payload;  // the bulk OUT of a send
};

// The control blocks of the trace, with the payload that followed a send.
std::vector<ControlExchange> Blocks(const std::vector<std::string>& lines) {
    std::vector<ControlExchange> blocks;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Keeps only vendor requests to the device: 40 is the request type of the USB setup packet
        // and 04 the request.
        if (lines[i].rfind("CTRL 40 04", 0) != 0) continue;
        const Bytes setup = LineBytes(lines[i]);
        // A block line holds the 8-byte setup packet and the 12-byte block, 20 bytes together.
        // Other lengths are skipped, so the slice below has exactly 12 bytes.
        if (setup.size() != 20) continue;
        ControlExchange e{Bytes(setup.begin() + 8, setup.end()), {}};
        // A send starts with 0xAA and has its data on the next trace line. The bounds check covers
        // a send that ends the trace.
        if (e.block[0] == 0xAA && i + 1 < lines.size() && lines[i + 1].rfind("OUT ", 0) == 0) {
            e.payload = LineBytes(lines[i + 1]);
        }
        blocks.push_back(e);
    }
    return blocks;
}

// Picks the sends with one code, found in byte 4 of the block. The result is empty when none was
// sent, which many tests below check for.
std::vector<ControlExchange> Sends(const std::vector<ControlExchange>& blocks, uint8_t code) {
    std::vector<ControlExchange> sends;
    for (const ControlExchange& e : blocks) {
        if (e.block[0] == 0xAA && e.block[4] == code) sends.push_back(e);
    }
    return sends;
}

// Runs the tests against one simulated control unit. Its state can be seen from two sides: the
// trace of what was sent, and the records the unit keeps.
class ControlModel : public WendlwatchTest {
protected:
    // Settings in extra belong to the scanner's section, while faults start sections of their own
    // and so must come last. Attaching again within a test begins with a new unit.
    void AttachUnit(const std::string& extra = "", const std::string& faults = "") {
        // Removes the record file left by an earlier attach, so its contents cannot leak into the
        // next unit.
        std::filesystem::remove(Path("record.bin"));
        Attach(Scanner(DRAVO_USB_PID_NV7106, 2, 2, "protocol = control\ncontrol_record = record.bin\n" + extra) +
                   faults,
               UsbLine(DRAVO_USB_PID_NV7106));
        ClearTrace();
    }
    CLumarcScanFunc& Lumarc() { return Controller().ControlModel(); }
    std::vector<ControlExchange> Traced() { return Blocks(TraceLines()); }
    // Returns a copy, so a snapshot taken before a command can be compared with the state after
    // it.
    std::vector<uint8_t> Record() { return dravosim::Simulator::Instance().device(0)->control_record(); }
    std::vector<uint8_t> ErrorRecord() { return dravosim::Simulator::Instance().device(0)->control_error_record(); }
};

// The first command asks the unit for its data and keeps the reply. The second command and the
// later VPD request are answered from what was kept, so the trace stays at two blocks.
TEST_F(ControlModel, InquiryIsAskedOnceAndCompletesTheCannedData) {
    AttachUnit("ctl_model = NV-7106\nctl_revision = 0210\nctl_value_24 = 0x000100\nctl_value_27 = 0x000203\n"
               "ctl_flags = 1");
    unsigned char first[96], second[96];
    ASSERT_EQ(wendlwc_Inquiry(kName, first), 1);
    ASSERT_EQ(wendlwc_Inquiry(kName, second), 1);
    EXPECT_EQ(std::memcmp(first, second, 96), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(first) + 16, 16), "NV-7106         ");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(first) + 32, 4), "0210");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(first) + 8, 8), "TORMELA ");
    const std::vector<ControlExchange> blocks = Traced();
    ASSERT_EQ(blocks.size(), 2u) << "one exchange of two reads, for both commands";
    EXPECT_EQ(blocks[0].block[0], 0xE2);
    // Byte 10 holds the low byte of the length: the first read asks for 5 bytes, the second for
    // 128.
    EXPECT_EQ(blocks[0].block[10], 5);
    EXPECT_EQ(blocks[1].block[10], 128);

    unsigned char vpd[255];
    std::memset(vpd, 0xEE, sizeof vpd);
    ASSERT_EQ(wendlwc_InquiryVPD(kName, vpd, 255, 0), 1);
    // 0x000203 doubled is 0x000406, stored high byte first at 21 to 23. Likewise 0x000100 becomes
    // 0x000200 at 25 to 27.
    EXPECT_EQ((Bytes{vpd[21], vpd[22], vpd[23]}), (Bytes{0x00, 0x04, 0x06})) << "value at 27 doubled";
    EXPECT_EQ((Bytes{vpd[25], vpd[26], vpd[27]}), (Bytes{0x00, 0x02, 0x00})) << "value at 24 doubled";
    EXPECT_EQ(vpd[104] & 0x02, 0x02) << "the three flag bytes";
    EXPECT_EQ(vpd[32], 0xD2);
    EXPECT_EQ(vpd[139], 0) << "139 bytes served, the rest zeroed";
    EXPECT_EQ(Traced().size(), 2u) << "no further exchange";
    // Bytes 1 and 2 of each block carry the link id, high byte first.
    for (const ControlExchange& e : blocks) EXPECT_EQ(Be16Of(e.block, 1), Lumarc().LinkId()) << "one link id";
}

TEST_F(ControlModel, OffsetsOutsideTheReplyKeepTheCannedFields) {
    // The reply has 128 bytes. Offset 200 lies outside it, and a four-byte revision at 126 would
    // end at 130, so neither field can be taken from the unit.
    AttachUnit("ctl_name_offset = 200\nctl_revision_offset = 126");
    unsigned char inquiry[96];
    ASSERT_EQ(wendlwc_Inquiry(kName, inquiry), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(inquiry) + 16, 16), "NV94M           ");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(inquiry) + 32, 4), "0000");

    AttachUnit("ctl_revision_offset = 126");
    unsigned char version[16];
    // The canned "0000" is good enough for INQUIRY, but the version request reports an error
    // instead of returning a made-up revision.
    EXPECT_EQ(wendlwc_GetFirmVersion(kName, version, sizeof version), 0) << "no revision to read";
    EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_COMMAND);
}

TEST_F(ControlModel, FirstReadDatePayload) {
    AttachUnit();
    // Sixteen characters of command text, then the date in the last three bytes: year 24, month 5,
    // day 7.
    unsigned char frame[20] = {'F', 'I', 'R', 'S', 'T', ' ', 'R', 'E', 'A', 'D', ' ', 'D', 'A', 'T', 'E', ' ',
                               0, 24, 5, 7};
    ASSERT_EQ(wendlwc_SendDiagnostic(kName, frame, sizeof frame), 1);
    const std::vector<ControlExchange> sends = Sends(Traced(), 2);
    ASSERT_EQ(sends.size(), 1u);
    const uint16_t link = Lumarc().LinkId();
    // The payload has a four-byte header (link id, 01, count of value bytes) and then month, day
    // and year as big-endian pairs. Six value bytes give 06, and the year 24 goes out as 2024 =
    // 0x07E8.
    EXPECT_EQ(sends[0].payload, (Bytes{uint8_t(link >> 8), uint8_t(link), 0x01, 0x06, 0x00, 0x05, 0x00, 0x07, 0x07,
                                      0xE8}));
    // The date is written once: the same request succeeds again but finds a date in the record and
    // sends nothing.
    ClearTrace();
    ASSERT_EQ(wendlwc_SendDiagnostic(kName, frame, sizeof frame), 1);
    EXPECT_TRUE(Sends(Traced(), 2).empty()) << "the record now holds a date";
}

TEST_F(ControlModel, ReservedSendCodesCarryZeroValuesAndChangeNothing) {
    AttachUnit("ctl_c3 = 1000\nctl_record_length = 130\n");
    Controller().GetDeviceList();
    ASSERT_GE(Controller().Find(kName), 0);
    ASSERT_EQ(Controller().DoDeviceOpen(), 0);
    // Taken before the loop, so the final comparison covers all four codes together.
    const std::vector<uint8_t> before = Record();
    const uint16_t link = Lumarc().LinkId();
    for (uint8_t code : {129, 139, 149, 150}) {
        ClearTrace();
        EXPECT_EQ(Lumarc().SendReserved(code), 1) << int(code);
        const std::vector<ControlExchange> sends = Sends(Traced(), code);
        ASSERT_EQ(sends.size(), 1u) << int(code);
        // Length 8 in byte 10 is the four-byte payload header plus four zero value bytes.
        EXPECT_EQ(sends[0].block, (Bytes{0xAA, uint8_t(link >> 8), uint8_t(link), 0x01, code, 0, 0, 0, 0, 0, 8, 0}));
        EXPECT_EQ(sends[0].payload, (Bytes{uint8_t(link >> 8), uint8_t(link), 0x01, 0x04, 0, 0, 0, 0}));
    }
    ClearTrace();
    // Code 5 carries the sleep time in the EEPROM tests. This call refuses it before anything
    // reaches the unit.
    EXPECT_EQ(Lumarc().SendReserved(5), 0) << "not a reserved code";
    EXPECT_TRUE(Traced().empty());
    Controller().DoDeviceClose();
    EXPECT_EQ(Record(), before) << "the unit keeps its record";
}

TEST_F(ControlModel, SenseCodesGiveStatuses) {
    // Maps the three sense bytes to a status and, for some, to two characters sent to the unit.
    // The first byte counts: 80 02 gives status 1 after 03, 5 after 0B and 0 after 01. Different
    // senses may share a status, as 03 60 01 and 03 60 02 do, and 03 12 34, which has no row of
    // its own meaning, ends at 21 with "FD".
    struct Case {
        const char* sense;
        int status;
        const char* characters;  // null: no error-code record
    } cases[] = {
        {"03 00 00", 0, nullptr},  {"03 80 02", 1, nullptr}, {"03 80 01", 2, nullptr}, {"03 80 03", 3, nullptr},
        {"03 80 05", 4, nullptr},  {"03 80 04", 13, nullptr}, {"03 60 03", 15, "E3"},   {"03 60 01", 16, "E1"},
        {"03 60 02", 16, "E1"},    {"03 15 02", 17, "E0"},    {"03 44 01", 18, "E9"},   {"03 44 02", 18, "E9"},
        {"03 44 03", 19, "E7"},    {"03 44 04", 20, "C0"},    {"03 44 05", 20, "C0"},   {"03 12 34", 21, "FD"},
        {"0B 80 02", 5, nullptr},  {"01 80 02", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sense);
        // The fault fires twice because rows with characters read twice, and the second read must
        // meet the same condition.
        AttachUnit("", std::string("[fault]\nkind = check\ncommand = A8\ntimes = 2\nsense = ") + c.sense + "\n");
        ASSERT_EQ(wendlwc_Open(kName), 1);
        uint8_t record[255];
        ASSERT_EQ(Lumarc().ReadData(record, kMaintenanceItem, sizeof record), 1) << "a condition is no failure";
        EXPECT_EQ(Lumarc().Status(), c.status);
        const std::vector<ControlExchange> sends = Sends(Traced(), 0xE0);
        if (c.characters) {
            ASSERT_EQ(sends.size(), 1u);
            // The two characters follow the four-byte payload header.
            EXPECT_EQ(std::string(sends[0].payload.begin() + 4, sends[0].payload.begin() + 6), c.characters);
            const std::vector<uint8_t> errors = ErrorRecord();
            EXPECT_EQ(std::string(errors.begin(), errors.begin() + 2), c.characters);
            // Clears the first send from the trace, so only a repeated one could be found after
            // the second read.
            ClearTrace();
            ASSERT_EQ(Lumarc().ReadData(record, kMaintenanceItem, sizeof record), 1);
            EXPECT_TRUE(Sends(Traced(), 0xE0).empty()) << "the same status again sends nothing";
        } else {
            EXPECT_TRUE(sends.empty());
        }
        EXPECT_EQ(wendlwc_Close(), 1);
    }
}

TEST_F(ControlModel, ASenseThatCannotBeReadFailsTheCommand) {
    // The first fault makes the read end in a condition, the second lets the sense request E3 time
    // out. Without a sense the read returns 0 with status 8, whereas a condition that could be
    // read returns 1.
    AttachUnit("", "[fault]\nkind = check\ncommand = A8\n[fault]\nkind = timeout\ncommand = E3\n");
    ASSERT_EQ(wendlwc_Open(kName), 1);
    uint8_t record[255];
    EXPECT_EQ(Lumarc().ReadData(record, kMaintenanceItem, sizeof record), 0);
    EXPECT_EQ(Lumarc().Status(), 8);
    EXPECT_EQ(wendlwc_Close(), 1);
}

// Writes images of different lengths and checks that only fields lying wholly inside the given
// length are acted on. The steps share one unit, so each starts from what the previous write left
// behind.
TEST_F(ControlModel, WritesSendWhatTheImageCovers) {
    AttachUnit("ctl_c3 = 1000\nctl_c4 = 2000\nctl_sleep = 30\nctl_power_off = 60\n"
               "ctl_error_record = 00 00 00 00 45 31 07 00 00 00 00 00 00 00 00 00");
    ASSERT_EQ(wendlwc_Open(kName), 1);
    // The filler is not zero, so only the pairs zeroed below ask for a counter to be cleared.
    std::vector<uint8_t> image(353, 0x11);
    // Bytes 60 and 61 stand for C4, bytes 124 and 125 for C3.
    image[60] = image[61] = image[124] = image[125] = 0;
    image[64] = 0;      // sleep 0: 15 minutes
    image[280] = 0x7E;  // power-off 1 minute
    image[352] = 0x42;
    // 352 bytes cover offsets 0 to 351, so the byte set at 352 is not part of this write.
    EXPECT_EQ(Lumarc().SetEEPROMData(image.data(), 352, 0), 0);
    std::vector<ControlExchange> blocks = Traced();
    EXPECT_EQ(Sends(blocks, 5).at(0).payload.back(), 15);
    EXPECT_EQ(Sends(blocks, 6).at(0).payload.back(), 1);
    EXPECT_EQ(Sends(blocks, 4).size(), 1u) << "C4 cleared";
    EXPECT_EQ(Sends(blocks, 3).size(), 1u) << "C3 cleared";
    EXPECT_TRUE(Sends(blocks, 0xE0).empty()) << "352 bytes: no error-code record";
    std::vector<uint8_t> record = Record();
    // Both times are stored in minutes as big-endian pairs: sleep at 74, power-off at 126.
    EXPECT_EQ((Bytes{record[74], record[75], record[126], record[127]}), (Bytes{0, 15, 0, 1}));

    ClearTrace();
    EXPECT_EQ(Lumarc().SetEEPROMData(image.data(), 353, 0), 0);
    blocks = Traced();
    ASSERT_EQ(Sends(blocks, 0xE0).size(), 1u);
    // Index 2 held 07 in the scenario, after the two characters 45 31. Only that byte is replaced.
    EXPECT_EQ(ErrorRecord()[2], 0x42) << "byte 352 in the error-code record";
    EXPECT_EQ(ErrorRecord()[0], 'E') << "the rest as read";
    EXPECT_TRUE(Sends(blocks, 4).empty()) << "nothing to clear once C4 is zero";

    ClearTrace();
    // With the top bit set, the other seven bits count units of five minutes: 0x7F is 127, and 127
    // * 5 = 635.
    image[64] = 0xFF;  // 635 minutes
    EXPECT_EQ(Lumarc().SetEEPROMData(image.data(), 353, 0), 2);
    EXPECT_EQ(Lumarc().Status(), 6);
    EXPECT_TRUE(Traced().empty()) << "nothing sent for a time out of range";
    image[64] = 0x02;
    // Power-off counts in units of 15 minutes, so 40 means 600. The sleep time is sent before this
    // value is refused, so a result of 2 can follow a partly applied write.
    image[280] = 40;  // 600 minutes
    ClearTrace();
    EXPECT_EQ(Lumarc().SetEEPROMData(image.data(), 353, 0), 2);
    EXPECT_EQ(Sends(Traced(), 6).size(), 0u);
    EXPECT_EQ(Sends(Traced(), 5).size(), 1u) << "the sleep time before it went";

    ClearTrace();
    // 61 bytes contain offset 60 but not 61. The image is all zero, so acting on half a pair would
    // show up as a clear.
    std::vector<uint8_t> shortImage(61, 0);
    EXPECT_EQ(Lumarc().SetEEPROMData(shortImage.data(), shortImage.size(), 0), 0);
    EXPECT_TRUE(Traced().empty()) << "fewer than 62 bytes change nothing";
    EXPECT_EQ(wendlwc_Close(), 1);
}

// Feeds a hand-made record to the image builder and checks the conversions without attaching a
// unit.
TEST_F(ControlModel, ImageBytes) {
    uint8_t record[255] = {};
    // Stores a 32-bit value high byte first, the byte order of the record's counters.
    auto be32 = [&record](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) record[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    be32(4, 1500);   // C3
    be32(8, 1000);   // A, first part
    be32(12, 234);   // A, second part
    be32(16, 777);   // B
    be32(77, 2500);  // C4
    // Month 5 and day 7 are big-endian pairs. Of the year only the low byte is set: 0xE8 less
    // 0xD0, the low byte of 2000, is 24.
    record[38] = 0; record[39] = 5; record[40] = 0; record[41] = 7; record[43] = 0xE8;
    std::memcpy(record + 50, "WXYZA12345", 10);
    record[126] = 0; record[127] = 240;
    const uint8_t area[16] = {'E', '1', 0x42};
    struct SleepCase {
        uint16_t minutes;
        uint8_t code;
    } sleeps[] = {{90, 0x92}, {58, 58}, {61, 60}, {0, 0x83}, {481, 0xE0}};
    // Up to 60 the code is plain minutes: 58 stays 58, and 61 drops to 60. Above that it is 0x80
    // plus units of five minutes: 90 / 5 = 18 gives 0x92, and 481 gives 0xE0, which is 480. Zero
    // becomes 0x83, 15 minutes.
    for (const SleepCase& c : sleeps) {
        record[74] = static_cast<uint8_t>(c.minutes >> 8);
        record[75] = static_cast<uint8_t>(c.minutes);
        EXPECT_EQ(BuildControlImage(record, area)[64], c.code) << c.minutes;
    }
    const EmulatedImage image = BuildControlImage(record, area);
    // The two parts of A add up to 1234 = 2 * 500 + 23 * 10 + 4. The image keeps the 500s at 46,
    // the tens at 38 and the units at 294.
    EXPECT_EQ(image[38], 23);
    EXPECT_EQ(image[294], 4);
    EXPECT_EQ(image[46] | image[47] << 8, 2);
    // B is split the same way: 777 = 1 * 500 + 27 * 10 + 7.
    EXPECT_EQ(image[39], 27);
    EXPECT_EQ(image[295], 7);
    EXPECT_EQ(image[44] | image[45] << 8, 1);
    // C4 and C3 are kept in whole 500s: 2500 gives 5 and 1500 gives 3.
    EXPECT_EQ(image[60], 5);
    EXPECT_EQ(image[124], 3);
    EXPECT_EQ((Bytes{image[41], image[42]}), (Bytes{20, 3}));
    EXPECT_EQ((Bytes{image[96], image[97], image[98]}), (Bytes{24, 5, 7})) << "2024, May 7th";
    // The tail "A12345" becomes one number with A counting as 10: 10 * 100000 + 12345 = 1012345 =
    // 0x0F7279. The four letters before it are stored as text at 284.
    EXPECT_EQ((Bytes{image[100], image[101], image[102]}), (Bytes{0x0F, 0x72, 0x79}));
    EXPECT_EQ(std::string(image.begin() + 284, image.begin() + 288), "WXYZ");
    // 240 minutes in units of 15 give 16.
    EXPECT_EQ(image[280], 16);
    EXPECT_EQ(image[352], 0x42);
}

TEST_F(ControlModel, ErrorLogReply) {
    // Bytes 4 and 5 are 43 30, the characters "C0" that the reply carries at 9 and 10.
    AttachUnit("ctl_error_record = 00 00 00 00 43 30 00 00 00 00 00 00 00 00 00 00");
    unsigned char frame[16];
    std::memcpy(frame, "ERROR LOG       ", 16);
    ASSERT_EQ(wendlwc_SendDiagnostic(kName, frame, 16), 1);
    unsigned char reply[16];
    ASSERT_EQ(wendlwc_ReceiveDiagnosticResult(kName, reply, 16), 1);
    EXPECT_EQ(reply[1], 16);
    EXPECT_EQ(reply[9], 'C');
    EXPECT_EQ(reply[10], '0');
    EXPECT_EQ(reply[0], 0);
}

TEST_F(ControlModel, ExportsAgainstTheUnit) {
    // The image shows these in its own units: 1000 / 500 = 2 for the counters, 90 minutes as 0x92,
    // 240 / 15 = 16.
    AttachUnit("ctl_a1 = 1000\nctl_sleep = 90\nctl_power_off = 240\nctl_revision = 0302\nctl_c4 = 1000");
    ASSERT_NE(wendlwc_GetMultiModelInfo(kName), nullptr);
    unsigned char image[512];
    ASSERT_EQ(wendlwc_GetEEPROM(kName, image, sizeof image), 1);
    EXPECT_EQ(image[46], 2);
    EXPECT_EQ(image[64], 0x92);
    EXPECT_EQ(image[280], 16);
    EXPECT_EQ(image[60], 2);

    // 0x84 is four units of five minutes.
    image[64] = 0x84;  // 20 minutes
    // A zeroed pair asks for C4 to be cleared in the same write.
    image[60] = image[61] = 0;
    ASSERT_EQ(wendlwc_WriteEEPROM(kName, image, 512, 0), 1);
    std::vector<uint8_t> record = Record();
    EXPECT_EQ((Bytes{record[74], record[75]}), (Bytes{0, 20}));
    EXPECT_EQ((Bytes{record[77], record[78], record[79], record[80]}), (Bytes{0, 0, 0, 0})) << "C4 cleared";
    ASSERT_EQ(wendlwc_GetEEPROM(kName, image, sizeof image), 1);
    EXPECT_EQ(image[64], 0x84) << "the write invalidated the cached image";

    unsigned char version[16];
    ASSERT_EQ(wendlwc_GetFirmVersion(kName, version, sizeof version), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(version), 4), "0302");
    // The version fills four bytes, and the rest of the caller's buffer is set to 0xFF.
    for (int i = 4; i < 16; ++i) EXPECT_EQ(version[i], 0xFF) << i;
    EXPECT_EQ(wendlwc_ModeSelect_LongTimer(kName, version, 12), 1);
    // The trace has not been cleared since the unit was attached, so this covers every export
    // called above.
    for (const std::string& line : TraceLines()) {
        EXPECT_EQ(line.find("OUT 43"), std::string::npos) << "no command wrapper reaches the unit: " << line;
    }
}

// Returns an empty string when the file cannot be opened, so a missing log fails the searches for
// its entries.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(ControlModel, LogWithTimeLinesStartsAfreshAndFollowsNoLink) {
    TESTKIT_REQUIRE_ISOLATION();
    const std::vector<std::string> folders = {DRAVO_QORNV_LOG_DIR};
    // The body writes to the real log folder's path, so it runs only in isolation. It returns an
    // int, which rules out the ASSERT macros, hence EXPECT throughout.
    EXPECT_ISOLATED(folders, [this] {
        const std::string log = std::string(DRAVO_QORNV_LOG_DIR) + "/NV-7106.log";
        std::ofstream(log) << "old entries\n";
        // Set before the unit is attached, because the mode has to be in place when the log is
        // started.
        setenv("LOG_MODE", "6", 1);
        AttachUnit("", "[fault]\nkind = wrong_echo\ncommand = A8\n");
        unsigned char inquiry[96];
        EXPECT_EQ(wendlwc_Inquiry(kName, inquiry), 1);
        uint8_t record[255];
        EXPECT_EQ(wendlwc_Open(kName), 1);
        EXPECT_EQ(Lumarc().ReadData(record, kMaintenanceItem, sizeof record), 0) << "a wrong link id";
        EXPECT_EQ(Lumarc().Status(), 8);
        EXPECT_EQ(wendlwc_Close(), 1);
        const std::string text = ReadText(log);
        EXPECT_EQ(text.find("old entries"), std::string::npos) << "a fresh log at load";
        EXPECT_NE(text.find("[Time:"), std::string::npos);
        EXPECT_NE(text.find("-In Inquiry-\n"), std::string::npos);
        EXPECT_NE(text.find("DoIo return FALSE 5"), std::string::npos) << text;
        // Counts line ends and time stamps separately. Every entry is one line under its own time
        // line, so there are twice as many lines as stamps.
        std::size_t entries = 0, times = 0;
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) ++entries;
        for (std::size_t at = text.find("[Time:"); at != std::string::npos; at = text.find("[Time:", at + 1)) ++times;
        EXPECT_EQ(entries, 2 * times) << "each entry after its time line";
        struct stat info;
        EXPECT_EQ(stat(log.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0644u);
        EXPECT_EQ(stat(DRAVO_QORNV_LOG_DIR, &info), 0);
        EXPECT_EQ(info.st_mode & 0002, 0u) << "the folder is never world-writable";

        // A link planted at the log's name is not followed.
        unlink(log.c_str());
        const std::string target = Path("elsewhere.txt");
        std::ofstream(target) << "keep\n";
        EXPECT_EQ(symlink(target.c_str(), log.c_str()), 0);
        setenv("LOG_MODE", "4", 1);
        AttachUnit();
        EXPECT_EQ(wendlwc_Inquiry(kName, inquiry), 1);
        // The target keeps its text, so the log was neither truncated nor appended to through the
        // link.
        EXPECT_EQ(ReadText(target), "keep\n");
        unsetenv("LOG_MODE");
        // Drops the application object that was created with logging on, before the body ends.
        SetTheAppForTesting(nullptr);
        return 0;
    });
}

}  // namespace
}  // namespace wendlwatch::testing
