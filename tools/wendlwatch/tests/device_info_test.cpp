// Status, inquiry, firmware, self diagnostic, restart and pass-through
// exports, and the common course every device export takes.
#include <cstring>
#include <functional>

#include "tool_sleep.h"
#include "wendlwatch_fixture.h"

namespace wendlwatch::testing {
namespace {

// The second scanner of AttachDevices, at bus 1 and address 3. Its scenario says claim_busy, so it
// is listed like the other one, but opening it ends in WENDLWC_ERR_OPEN.
const char kBusyDevice[] = "qx-8724:001:003";

// Gives each byte as two uppercase digits and a space, so "XX" becomes "58 58 ". The loop variable
// is unsigned because a negative char would print as eight digits and be cut off by the four-byte
// buffer.
std::string HexOf(const std::string& text) {
    std::string hex;
    char b[4];
    for (unsigned char c : text) {
        std::snprintf(b, sizeof b, "%02X ", c);
        hex += b;
    }
    return hex;
}

class DeviceExports : public WendlwatchTest {
protected:
    // The sleep hook only adds up the milliseconds asked for, so a test of a waiting export costs
    // no real time. The counter is static, which lets the lambda do without a capture, and for
    // that reason it has to be reset before each test.
    void SetUp() override {
        WendlwatchTest::SetUp();
        SetSleepForTesting([](unsigned ms) { g_slept += ms; });
        g_slept = 0;
    }
    // The hook is taken out before the base class tears down, the reverse of the order in SetUp.
    // Left in place, it would go on swallowing the sleeps of later tests.
    void TearDown() override {
        SetSleepForTesting(nullptr);
        WendlwatchTest::TearDown();
    }
    // The device of the tests (W class, F1 flash) beside one whose interface is busy.
    void AttachDevices(const std::string& extra = "") {
        // Sixty-four bytes, as many as the GetFLASHROM row of kExports asks for.
        WriteFile("flash.bin", std::string(64, 'F'));
        // The 48 bytes of inquiry_ex match the length 0x30 that InquiryEX puts in its command, and
        // accept_frame names the block ClearInk sends. The extra text lands after the second
        // scanner, so callers pass a whole [fault] section and not further keys for the first
        // scanner.
        Attach(Scanner(DRAVO_USB_PID_QX_8734, 1, 2,
                       "eeprom = eeprom.bin\nflash = flash.bin\nfirm_version = 0207\naccept_frame = INK CLEAR\n"
                       "inquiry_ex = " + HexOf(std::string(48, 'X'))) +
                   Scanner(DRAVO_USB_PID_QX_8724, 1, 3, "claim_busy = 1") + extra,
               UsbLine(DRAVO_USB_PID_QX_8734) + UsbLine(DRAVO_USB_PID_QX_8724));
    }
    static unsigned g_slept;
};
unsigned DeviceExports::g_slept = 0;

// Global so that the lambdas of kExports reach it without a capture, and larger than the 512 bytes
// of the longest request there. What one call leaves in it stays for the next: the WriteEEPROM row
// sends whatever its first 8 bytes hold.
unsigned char g_entryBuffer[600];

// One row of the table that EveryExportTakesTheCommonCourse walks. The device name is a parameter
// of the good call, so the same call can be aimed at a working, an unlisted and a busy device.
struct ExportCase {
    const char* name;
    std::function<int(const char*)> call;  // good arguments
    std::function<int()> badArguments;     // the device of the tests, one argument bad
    // The error word after badArguments, which starts from a word of 0. InquiryEX has 0 here: it
    // refuses its null buffer without setting a word.
    int badArgumentsWord;
    // The word after a name that is not in the device list. The exports do not agree on it: some
    // rows have 1, others 4.
    int unknownWord;
    // DeviceRestart has null because it ignores the answer to its command, as
    // RestartIgnoresTheAnswerAndWaits shows.
    const char* failingCommand;  // CDB prefix whose CHECK CONDITION gives word 8; null: none does
    // Such an export also fails on a word left by an earlier call: with WENDLWC_ERR_COMMAND
    // already set it returns 0 and leaves that word standing.
    bool keepsWord;              // does not clear the error word on entry
    int success;
};

// The result of the send is dropped, so a failure shows only through the receive and the word left
// after both calls. The name is copied as exactly 16 bytes, without the terminator of the literal.
int SendThenReceive(const char* device) {
    unsigned char frame[16];
    std::memcpy(frame, "GET FIRMVERSION ", 16);
    wendlwc_SendDiagnostic(device, frame, 16);
    return wendlwc_ReceiveDiagnosticResult(device, g_entryBuffer, 16);
}

// Nine letters and spaces padded with blanks to the 16 bytes of a command name. AttachDevices
// lists INK CLEAR under accept_frame for this block.
int ClearInk(const char* device) {
    unsigned char frame[16];
    std::memcpy(frame, "INK CLEAR       ", 16);
    return wendlwc_ClearRemainInk(device, frame, 16);
}

// The values follow the member order of ExportCase. Exports that take only a device name get a
// null name as their bad argument; the others get a null buffer or a length out of range, such as
// 15 for GetEEPROM, one less than its 16-byte command name.
const ExportCase kExports[] = {
    {"GetStatus", [](const char* d) { return wendlwc_GetStatus(d, g_entryBuffer); },
     [] { return wendlwc_GetStatus(kDevice, nullptr); }, 9, 1, "C2", false, 1},
    {"GetStatus2", [](const char* d) { return wendlwc_GetStatus2(d, g_entryBuffer, 12); },
     [] { return wendlwc_GetStatus2(kDevice, g_entryBuffer, 0); }, 9, 4, "C2", false, 1},
    {"GetStatus4", [](const char* d) { return wendlwc_GetStatus4(d, g_entryBuffer); },
     [] { return wendlwc_GetStatus4(kDevice, nullptr); }, 9, 1, "C5", false, 1},
    {"Inquiry", [](const char* d) { return wendlwc_Inquiry(d, g_entryBuffer); },
     [] { return wendlwc_Inquiry(kDevice, nullptr); }, 9, 4, "12 00", false, 1},
    {"Inquiry2", [](const char* d) { return wendlwc_Inquiry2(d, g_entryBuffer); },
     [] { return wendlwc_Inquiry2(kDevice, nullptr); }, 9, 4, "12 00", false, 1},
    {"InquiryEX", [](const char* d) { return wendlwc_InquiryEX(d, g_entryBuffer); },
     [] { return wendlwc_InquiryEX(kDevice, nullptr); }, 0, 1, "12 01", true, 1},
    {"GetFirmVersion", [](const char* d) { return wendlwc_GetFirmVersion(d, g_entryBuffer, 16); },
     [] { return wendlwc_GetFirmVersion(kDevice, nullptr, 16); }, 9, 4, "1C", false, 1},
    {"DeviceRestart", [](const char* d) { return wendlwc_DeviceRestart(d); },
     [] { return wendlwc_DeviceRestart(nullptr); }, 9, 1, nullptr, false, 1},
    {"PrepareDiagnostic", [](const char* d) { return wendlwc_PrepareDiagnostic(d); },
     [] { return wendlwc_PrepareDiagnostic(nullptr); }, 9, 4, nullptr, true, 1},
    {"CleanupDiagnostic", [](const char* d) { return wendlwc_CleanupDiagnostic(d); },
     [] { return wendlwc_CleanupDiagnostic(nullptr); }, 9, 4, nullptr, true, 1},
    {"SendDiagnostic+ReceiveDiagnosticResult", SendThenReceive,
     [] { return wendlwc_ReceiveDiagnosticResult(kDevice, g_entryBuffer, 0); }, 9, 4, "1C", false, 1},
    {"ClearRemainInk", ClearInk, [] { return wendlwc_ClearRemainInk(kDevice, nullptr, 16); }, 9, 4, "1D", true, 1},
    {"WriteEEPROM", [](const char* d) { return wendlwc_WriteEEPROM(d, g_entryBuffer, 8, 0); },
     [] { return wendlwc_WriteEEPROM(kDevice, g_entryBuffer, 0, 0); }, 9, 4, "1D", false, 1},
    {"LockEEPROM", [](const char* d) { return wendlwc_LockEEPROM(d); }, [] { return wendlwc_LockEEPROM(nullptr); },
     9, 4, "1D", false, 1},
    {"GetEEPROM", [](const char* d) { return wendlwc_GetEEPROM(d, g_entryBuffer, 512); },
     [] { return wendlwc_GetEEPROM(kDevice, g_entryBuffer, 15); }, 9, 4, "1C", false, 1},
    {"GetEEPROM_Element", [](const char* d) { return wendlwc_GetEEPROM_Element(d, g_entryBuffer, 512); },
     [] { return wendlwc_GetEEPROM_Element(kDevice, nullptr, 512); }, 9, 4, "1C", false, 1},
    {"GetDefaultEEPROM", [](const char* d) { return wendlwc_GetDefaultEEPROM(d, g_entryBuffer, 512); },
     [] { return wendlwc_GetDefaultEEPROM(kDevice, nullptr, 512); }, 9, 4, "1C", true, 1},
    {"GetFLASHROMLength", [](const char* d) { return wendlwc_GetFLASHROMLength(d, g_entryBuffer); },
     [] { return wendlwc_GetFLASHROMLength(kDevice, nullptr); }, 9, 4, "1C", true, 1},
    {"GetFLASHROM", [](const char* d) { return wendlwc_GetFLASHROM(d, g_entryBuffer, 64); },
     [] { return wendlwc_GetFLASHROM(kDevice, g_entryBuffer, 16); }, 9, 4, "1C", true, 1},
};

TEST_F(DeviceExports, EveryExportTakesTheCommonCourse) {
    for (const ExportCase& e : kExports) {
        SCOPED_TRACE(e.name);
        // Each row starts from a fresh attach because the row before ended with a fault in the
        // scenario and an error word set. With that word still there, the first call of a
        // keepsWord export would fail.
        AttachDevices();
        EXPECT_EQ(e.call(kDevice), e.success);
        EXPECT_EQ(wendlwc_GetErrorInfo(), 0);
        EXPECT_FALSE(Controller().IsDeviceOpen()) << "closed again";

        EXPECT_EQ(e.badArguments(), 0);
        EXPECT_EQ(wendlwc_GetErrorInfo(), e.badArgumentsWord);

        // The word is cleared by hand because a keepsWord export would otherwise stop at the word
        // of the previous step and not get as far as looking up the device.
        App().m_iErrorWord = 0;
        EXPECT_EQ(e.call("qx-1111:001:001"), 0);
        EXPECT_EQ(wendlwc_GetErrorInfo(), e.unknownWord);

        App().m_iErrorWord = 0;
        EXPECT_EQ(e.call(kBusyDevice), 0);
        EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_OPEN);

        // With an earlier word set, the two kinds of export part ways: one that clears on entry
        // succeeds and leaves 0, one that keeps the word returns 0 without changing it.
        App().m_iErrorWord = WENDLWC_ERR_COMMAND;
        EXPECT_EQ(e.call(kDevice), e.keepsWord ? 0 : e.success);
        EXPECT_EQ(wendlwc_GetErrorInfo(), e.keepsWord ? WENDLWC_ERR_COMMAND : 0);

        if (e.failingCommand) {
            // In SCSI terms the sense is ILLEGAL REQUEST, invalid field in CDB. The command fails
            // after the device was opened, so this step also checks that the failure path closes
            // it.
            AttachDevices(std::string("[fault]\nkind = check\nsense = 05 24 00\ntimes = 9\ncommand = ") +
                          e.failingCommand + "\n");
            EXPECT_EQ(e.call(kDevice), 0);
            EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_COMMAND);
            EXPECT_FALSE(Controller().IsDeviceOpen());
        }
    }
}

// The fault answers TEST UNIT READY with the SCSI sense key NOT READY. The caller sees a return of
// 0 with an error word of 0, so the word alone does not tell this case from success.
TEST_F(DeviceExports, UnitNotReadyEndsQuietly) {
    // The exports that test the unit first stop there without an error word.
    AttachDevices("[fault]\nkind = check\nsense = 02 04 00\ntimes = 99\ncommand = 00\n");
    EXPECT_EQ(wendlwc_GetEEPROM(kDevice, g_entryBuffer, 512), 0);
    EXPECT_EQ(wendlwc_GetErrorInfo(), 0);
    EXPECT_EQ(wendlwc_WriteEEPROM(kDevice, g_entryBuffer, 4, 0), 0);
    EXPECT_EQ(wendlwc_GetFirmVersion(kDevice, g_entryBuffer, 16), 0);
    EXPECT_EQ(wendlwc_GetErrorInfo(), 0);
    // The trace is not cleared between the three calls, so the empty list covers all of them.
    EXPECT_TRUE(SentDiagnostics(TraceLines()).empty()) << "nothing past the test unit ready";
}

TEST_F(DeviceExports, StatusOfTheModelsWithoutOneIsRefusedUnsent) {
    WriteConf(UsbLine(DRAVO_USB_PID_NV94M));
    LoadScenario(Scanner(DRAVO_USB_PID_NV94M, 1, 3));
    StartApp();
    // Cleared after the start of the application, so that anything found below could only come
    // from GetStatus.
    ClearTrace();
    // Filled with ones so that an untouched buffer can be told from one that was zeroed.
    unsigned char status[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(wendlwc_GetStatus("NV94M:001:003", status), 0);
    EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_COMMAND);
    EXPECT_TRUE(TraceWithNotes().empty()) << "not even opened";
    EXPECT_EQ(status[0], 1);
}

TEST_F(DeviceExports, StatusReplies) {
    AttachDevices();
    App().m_iErrorWord = 0;
    unsigned char status[8];
    ASSERT_EQ(wendlwc_GetStatus(kDevice, status), 1);
    EXPECT_EQ(status[3], 0x00) << "no paper in the feeder";
    ClearTrace();
    ASSERT_EQ(wendlwc_GetStatus4(kDevice, status), 1);
    // The first traced line is the status command itself, so no TEST UNIT READY goes before it.
    // Byte 8 of the command carries the length, 8, which is the size of the status buffer.
    EXPECT_EQ(TraceLines().at(0), CommandLine("C5 00 02 00 00 00 00 00 08 00"));

    AttachDevices("[fault]\nkind = check\nsense = 05 24 00\ncommand = C2\n");
    unsigned char twelve[12];
    // The 0xEE filling makes the zeros below proof that GetStatus2 cleared the buffer, since the
    // failed command brings no data. Callers therefore lose the old contents even when the call
    // fails.
    std::memset(twelve, 0xEE, sizeof twelve);
    EXPECT_EQ(wendlwc_GetStatus2(kDevice, twelve, 12), 0);
    EXPECT_EQ(std::count(twelve, twelve + 12, 0), 12) << "zeroed before the command";
    // 255 is the largest value a length byte holds; 256 would go out as 0, so it is refused as an
    // argument.
    EXPECT_EQ(wendlwc_GetStatus2(kDevice, twelve, 256), 0) << "one length byte";
    EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_ARGUMENT);
}

// The fifth byte of an INQUIRY is the allocation length: 0x60 is 96, 0x80 is 128 and 0x30 is 48
// bytes. InquiryEX also sets the bit for a vital product data page and asks for page E0.
TEST_F(DeviceExports, InquiriesCarryTheirLengths) {
    AttachDevices();
    struct Case {
        std::function<int()> call;
        std::string cdb;
    } cases[] = {
        {[] { return wendlwc_Inquiry(kDevice, g_entryBuffer); }, "12 00 00 00 60 00"},
        {[] { return wendlwc_Inquiry2(kDevice, g_entryBuffer); }, "12 00 00 00 80 00"},
        {[] { return wendlwc_InquiryEX(kDevice, g_entryBuffer); }, "12 01 E0 00 30 00"},
    };
    for (const Case& c : cases) {
        ClearTrace();
        EXPECT_EQ(c.call(), 1) << c.cdb;
        EXPECT_EQ(TraceLines().at(0), CommandLine(c.cdb));
    }
    // This relies on InquiryEX being the last case, as the cases share one buffer. Index 47 is the
    // last of the 48 bytes AttachDevices gave the page.
    EXPECT_EQ(g_entryBuffer[47], 'X') << "the INQUIRY EX page";
}

// The last argument picks the mode. With 0 the export opens the named device and closes it again;
// with 1 it works on the device the caller has already opened and leaves it open.
TEST_F(DeviceExports, VpdReadsOpenOrUseTheOpenDevice) {
    // Page F0 has five bytes and ends in 8B, while a request for page F1 is answered with CHECK
    // CONDITION, so one device serves both the good and the failing read.
    Attach(Scanner(DRAVO_USB_PID_QX_8734, 1, 2, "vpd_f0 = 06 F0 02 00 8B") +
               "[fault]\nkind = check\nsense = 05 24 00\ncommand = 12 01 F1\n",
           UsbLine(DRAVO_USB_PID_QX_8734));
    unsigned char vpd[300];
    std::memset(vpd, 0xEE, sizeof vpd);
    EXPECT_EQ(wendlwc_InquiryVPD(kDevice, vpd, 5, 0), 1);
    EXPECT_EQ(vpd[4], 0x8B);
    EXPECT_EQ(vpd[5], 0xEE) << "only the length asked";
    EXPECT_FALSE(Controller().IsDeviceOpen());
    // The buffer has 300 bytes, so it is the length itself that is refused: the 256 does not fit
    // the length byte.
    EXPECT_EQ(wendlwc_InquiryVPD(kDevice, vpd, 256, 0), 0);
    EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_ARGUMENT);

    ASSERT_EQ(wendlwc_Open(kDevice), 1);
    ClearTrace();
    // A failed read must not close a device it did not open. The 16 bytes asked for appear as 0x10
    // in the command, and the read after this one shows the device still answers.
    EXPECT_EQ(wendlwc_InquiryVPD2(kDevice, 0xF1, vpd, 16, 1), 0);
    EXPECT_EQ(TraceLines().at(0), CommandLine("12 01 F1 00 10 00"));
    EXPECT_TRUE(Controller().IsDeviceOpen()) << "the caller's open device stays open";
    EXPECT_EQ(wendlwc_InquiryVPD(kDevice, vpd, 5, 1), 1);
    EXPECT_TRUE(Controller().IsDeviceOpen());
    EXPECT_EQ(wendlwc_Close(), 1);
}

// The version takes two steps on the wire: a block naming the request goes out, then the reply is
// fetched with command 1C. The four characters checked are the firm_version of AttachDevices.
TEST_F(DeviceExports, FirmVersionReply) {
    AttachDevices();
    unsigned char version[16];
    ASSERT_EQ(wendlwc_GetFirmVersion(kDevice, version, sizeof version), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(version), 4), "0207");
    const std::vector<Bytes> sent = SentDiagnostics(TraceLines());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Text(sent[0], 0, 16), "GET FIRMVERSION ");
    EXPECT_EQ(wendlwc_GetFirmVersion(kDevice, version, 129), 0) << "at most 128";

    // A reply shorter than asked counts as a failed command, although the device itself reported
    // no error.
    AttachDevices("[fault]\nkind = short_transfer\ncommand = 1C\n");
    EXPECT_EQ(wendlwc_GetFirmVersion(kDevice, version, sizeof version), 0);
    EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_COMMAND);
}

// The return value is the sense key, the first byte of the sense, so 0B comes back as 11. A return
// of -1 means the test could not be run. A null name gives 0 like a passed test, so only the error
// word tells those two apart.
TEST_F(DeviceExports, SelfDiagnosticGivesTheSenseKey) {
    struct Case {
        const char* sense;
        int expected;
    } cases[] = {{"04 00 00", 4}, {"00 00 00", 0}, {"0B 00 00", 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sense);
        Attach(Scanner(DRAVO_USB_PID_QX_8734, 1, 2, std::string("self_test_sense = ") + c.sense),
               UsbLine(DRAVO_USB_PID_QX_8734));
        EXPECT_EQ(wendlwc_DoSelfDiagnostic(kDevice), c.expected);
        EXPECT_FALSE(Controller().IsDeviceOpen());
    }
    const std::vector<std::string> lines = TraceLines();
    // The self test bit makes the second byte 04. The sense is then fetched with REQUEST SENSE,
    // whose 0x12 asks for 18 bytes.
    EXPECT_EQ(lines.at(2), CommandLine("1D 04 00 00 00 00"));
    EXPECT_EQ(lines.at(4), CommandLine("03 00 00 00 12 00"));
    EXPECT_EQ(wendlwc_DoSelfDiagnostic("qx-1111:001:001"), -1);
    EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_OPEN);
    EXPECT_EQ(wendlwc_DoSelfDiagnostic(nullptr), 0);
    EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_ARGUMENT);
    // A timeout brings no sense key, so the result is -1 and not a key.
    Attach(Scanner(DRAVO_USB_PID_QX_8734, 1, 2) + "[fault]\nkind = timeout\ncommand = 1D 04\n",
           UsbLine(DRAVO_USB_PID_QX_8734));
    EXPECT_EQ(wendlwc_DoSelfDiagnostic(kDevice), -1);
}

// A device that is restarting may not answer properly, so even a CHECK CONDITION to F2 still gives
// 1. The one second of waiting is seen through the sleep hook.
TEST_F(DeviceExports, RestartIgnoresTheAnswerAndWaits) {
    AttachDevices("[fault]\nkind = check\nsense = 05 24 00\ncommand = F2\n");
    EXPECT_EQ(wendlwc_DeviceRestart(kDevice), 1);
    EXPECT_EQ(g_slept, 1000u);
    const std::vector<std::string> lines = TraceLines();
    EXPECT_EQ(lines.at(2), CommandLine("F2 01 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(TraceWithNotes().back(), "# close 001:002") << "closed after the wait";
}

// The failed status leaves WENDLWC_ERR_COMMAND behind, and ClearRemainInk returns 0 because of it
// even though the device took the block. A return of 0 is thus no proof that nothing was sent.
// Repeating the call does not help; it gives 1 only once the word is cleared.
TEST_F(DeviceExports, InkCommandsDoNotClearAnEarlierWord) {
    AttachDevices("[fault]\nkind = check\nsense = 05 24 00\ncommand = C2\n");
    EXPECT_EQ(wendlwc_GetStatus2(kDevice, g_entryBuffer, 12), 0);
    ASSERT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_COMMAND);
    EXPECT_EQ(ClearInk(kDevice), 0);
    const auto frames = dravosim::Simulator::Instance().device(0)->accepted_frames();
    ASSERT_EQ(frames.size(), 1u) << "the block still went, without a test unit ready";
    EXPECT_EQ(Text(Bytes(frames[0].begin(), frames[0].end()), 0, 9), "INK CLEAR");
    EXPECT_EQ(ClearInk(kDevice), 0);
    App().m_iErrorWord = 0;
    EXPECT_EQ(ClearInk(kDevice), 1);
}

}  // namespace
}  // namespace wendlwatch::testing
