// The command set on the wire: the bytes every command sends, the data phase
// it runs, how it takes each kind of status, and the time-outs it sets.
#include <cstring>
#include <functional>
#include <memory>

#include "canned_blocks.h"
#include "wendlwatch_fixture.h"

namespace wendlwatch::testing {
namespace {

using Command = std::function<int(CKorbScannerCtrl&)>;

// One row describes a command for several tests. The full cdb is compared with the trace, while
// faultCdb is only long enough to pick out the command: "12 00" and "12 01" keep Inquiry and
// InquiryEX apart, though both start with 12.
struct CommandCase {
    const char* name;
    Command run;
    std::string cdb;       // as traced
    std::string faultCdb;  // prefix a fault matches
    int dataOut;           // bytes of the data-out phase
    int dataIn;            // bytes of the data-in phase
};

// Shared target of the data-in commands in the table. The longest reads 96 bytes, and the table
// tests never look at the contents.
unsigned char g_buffer[512];

const unsigned char kGetFirstDate[16] = {'G', 'E', 'T', ' ', 'F', 'I', 'R', 'S', 'T', ' ', 'D', 'A', 'T', 'E', ' ', ' '};
// The ModeSelect row expects 12 bytes of data out (0x0C in its cdb), four more than this page
// holds: the command puts a four-byte header in front of it.
const unsigned char kReservePage[8] = {0x2C, 0x06, 0x06, 0, 0, 0, 0, 0};

// The order matters: TimeOutsOfEachCommand picks rows 0, 1, 6, 7 and 8 by index. Insert new
// commands at the end, or adjust those indexes. The lengths appear in hex in the cdb, such as 96
// as 60 and 18 as 12.
const CommandCase kCommands[] = {
    {"TestUnitReady", [](CKorbScannerCtrl& c) { return c.TestUnitReady(); }, "00 00 00 00 00 00", "00", 0, 0},
    {"Inquiry", [](CKorbScannerCtrl& c) { return c.Inquiry(g_buffer, static_cast<unsigned char>(96)); },
     "12 00 00 00 60 00", "12 00", 0, 96},
    {"InquiryEX", [](CKorbScannerCtrl& c) { return c.InquiryEX(g_buffer, 48); }, "12 01 E0 00 30 00", "12 01", 0, 48},
    {"RequestSense", [](CKorbScannerCtrl& c) { return c.RequestSense(g_buffer, 18); }, "03 00 00 00 12 00", "03", 0,
     18},
    {"GetHardwareStatus", [](CKorbScannerCtrl& c) { return c.GetHardwareStatus(g_buffer, 8); },
     "C2 00 00 00 00 00 00 00 08 00", "C2", 0, 8},
    {"GetHardwareStatus4", [](CKorbScannerCtrl& c) { return c.GetHardwareStatus4(g_buffer, 8); },
     "C5 00 02 00 00 00 00 00 08 00", "C5", 0, 8},
    {"SendDiagnostic",
     [](CKorbScannerCtrl& c) {
         unsigned char frame[16];
         std::memcpy(frame, kGetFirstDate, 16);
         return c.SendDiagnostic(frame, 16);
     },
     "1D 00 00 00 10 00", "1D", 16, 0},
    {"ModeSelect", [](CKorbScannerCtrl& c) { return c.ModeSelect(kReservePage); }, "15 10 00 00 0C 00", "15", 12, 0},
    {"DeviceRestart", [](CKorbScannerCtrl& c) { return c.DeviceRestart(); }, "F2 01 00 00 00 00 00 00 00 00", "F2",
     0, 0},
};

class CommandWire : public WendlwatchTest {
protected:
    // One scanner with `extra` scenario lines, opened.
    void OpenScanner(const std::string& extra) {
        // The extra text goes after the scanner's own settings, because a "[fault]" header in it
        // starts a new section.
        Attach(Scanner(DRAVO_USB_PID_QX_8734, 1, 2, "inquiry_ex = " + Hex48()) + extra, UsbLine(DRAVO_USB_PID_QX_8734));
        ASSERT_EQ(Controller().DoDeviceOpen(), 0);
        // Drops what attaching and opening traced, so the first line a test sees belongs to its
        // own first command.
        ClearTrace();
    }
    // Builds 48 bytes of AB as scenario text, the length that InquiryEX asks for in these tests.
    static std::string Hex48() {
        std::string s;
        for (int i = 0; i < 48; ++i) s += "AB ";
        return s;
    }
    void TearDown() override {
        // Closes the device while the controller still exists, before the base class tears down.
        // The check spares tests that leave no application object behind.
        if (HasApp()) Controller().DoDeviceClose();
        WendlwatchTest::TearDown();
    }
};

TEST_F(CommandWire, EachCommandSendsItsBytesAndItsDataPhase) {
    for (const CommandCase& c : kCommands) {
        SCOPED_TRACE(c.name);
        // Attaching again for every row gives each command a new device and an empty trace.
        OpenScanner("");
        EXPECT_EQ(c.run(Controller()), 1);
        const std::vector<std::string> lines = TraceLines();
        // A command and a status are always expected, plus one line for a data phase:
        // TestUnitReady gives 2 lines, Inquiry 3.
        ASSERT_EQ(lines.size(), 2u + (c.dataOut ? 1 : 0) + (c.dataIn ? 1 : 0));
        EXPECT_EQ(lines[0], CommandLine(c.cdb));
        if (c.dataOut) {
            EXPECT_EQ(lines[1].rfind("OUT ", 0), 0u);
            // "OUT" takes 3 characters and each byte adds a space and two digits, so 16 bytes make
            // 3 + 48 = 51.
            EXPECT_EQ(lines[1].size(), 3u + 3u * c.dataOut);
        }
        if (c.dataIn) {
            // "IN" is one character shorter: 96 bytes make 2 + 288 = 290.
            EXPECT_EQ(lines[1].size(), 2u + 3u * c.dataIn);
        }
        // The status read has to be the last line, whichever data phase ran before it.
        EXPECT_EQ(lines.back(), "IN 53" + Zeros(12));
    }
}

// Crosses every command with every kind of bad status. Each one has to come back as 0, so callers
// see one failure value whatever went wrong.
TEST_F(CommandWire, OnlyAGoodStatusCounts) {
    struct Fault {
        const char* kind;
        const char* extra;
    } faults[] = {
        {"check condition", "kind = check\nsense = 05 24 00\n"},
        {"short status", "kind = short_status\nbytes = 12\n"},
        {"bad status block", "kind = bad_status\n"},
        {"busy", "kind = busy\n"},
        {"no answer", "kind = timeout\n"},
    };
    for (const CommandCase& c : kCommands) {
        for (const Fault& f : faults) {
            SCOPED_TRACE(std::string(c.name) + ": " + f.kind);
            OpenScanner("[fault]\ncommand = " + c.faultCdb + "\n" + f.extra);
            EXPECT_EQ(c.run(Controller()), 0);
        }
        // Only commands that read data can receive too little of it. Here it is the data phase
        // that falls short, not the status as in the table above.
        if (c.dataIn) {
            SCOPED_TRACE(std::string(c.name) + ": short data");
            OpenScanner("[fault]\ncommand = " + c.faultCdb + "\nkind = short_transfer\n");
            EXPECT_EQ(c.run(Controller()), 0);
        }
    }
}

// Checks that a caller's buffer is written only once the status is known to be good. The fault
// applies to one command, so the second identical call succeeds and fills the buffer.
TEST_F(CommandWire, DataReachesTheCallerOnlyWithAGoodStatus) {
    OpenScanner("error_byte = 0x5A\n[fault]\ncommand = C2\nkind = check\nsense = 05 24 00\n");
    unsigned char status[8];
    // The fill value differs from the configured error byte 0x5A, so an early copy would show in
    // the last byte.
    std::memset(status, 0xEE, sizeof status);
    EXPECT_EQ(Controller().GetHardwareStatus(status, 8), 0);
    EXPECT_EQ(status[7], 0xEE) << "untouched after CHECK CONDITION";
    EXPECT_EQ(Controller().GetHardwareStatus(status, 8), 1);
    EXPECT_EQ(status[7], 0x5A);

    unsigned char inquiry[96];
    EXPECT_EQ(Controller().Inquiry(inquiry, static_cast<unsigned char>(96)), 1);
    // In standard INQUIRY data the vendor name starts at byte 8.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(inquiry) + 8, 5), "DRAVO");
    unsigned char ex[48] = {};
    EXPECT_EQ(Controller().InquiryEX(ex, 48), 1);
    // The last byte shows that all 48 arrived.
    EXPECT_EQ(ex[47], 0xAB);
}

TEST_F(CommandWire, HardwareStatusLongerThanOneLengthByteIsRefused) {
    OpenScanner("");
    unsigned char big[300];
    // 256 is the first length that does not fit in one byte. It is refused before any transfer,
    // not cut down to 0.
    EXPECT_EQ(Controller().GetHardwareStatus(big, 256), 0);
    EXPECT_EQ(Controller().GetHardwareStatus4(big, 300), 0);
    EXPECT_TRUE(TraceLines().empty()) << "nothing sent";
}

TEST_F(CommandWire, ReceiveDiagnosticReadsStraightIntoTheBuffer) {
    OpenScanner("");
    unsigned char frame[16];
    std::memcpy(frame, kGetFirstDate, 16);
    ASSERT_EQ(Controller().SendDiagnostic(frame, 16), 1);
    unsigned char reply[4] = {9, 9, 9, 9};
    EXPECT_EQ(Controller().ReceiveDiagnosticResult(reply, 4), 1);
    EXPECT_EQ(reply[0], 0);
    EXPECT_EQ(TraceLines().at(3), CommandLine("1C 00 00 00 04 00"));
}

TEST_F(CommandWire, ForwardingDiagnosticsSendTheSameCommands) {
    OpenScanner("");
    unsigned char frame[16];
    std::memcpy(frame, kGetFirstDate, 16);
    ASSERT_EQ(Controller().SuperSendDiagnostic(frame, 16), 1);
    unsigned char reply[4] = {9, 9, 9, 9};
    EXPECT_EQ(Controller().SuperReceiveDiagnosticResult(reply, 4), 1);
    // The third argument must not change the bytes sent, as the comparison with the first pair
    // shows.
    ASSERT_EQ(Controller().SendDiagnostic(frame, 16, 77), 1);
    EXPECT_EQ(Controller().ReceiveDiagnosticResult(reply, 4, 77), 1);
    const std::vector<std::string> lines = TraceLines();
    // Each of the four commands traces three lines, so they start at 0, 3, 6 and 9.
    ASSERT_EQ(lines.size(), 12u) << "two pairs of command, data and status";
    EXPECT_EQ(lines[0], CommandLine("1D 00 00 00 10 00"));
    EXPECT_EQ(lines[3], CommandLine("1C 00 00 00 04 00"));
    EXPECT_EQ(lines[6], lines[0]);
    EXPECT_EQ(lines[9], lines[3]);
    // The two modes: kept as set, read by nothing else.
    EXPECT_EQ(Controller().GetSpotMode(), 0);
    EXPECT_EQ(Controller().GetLegacyMode(), 1);
    Controller().SetSpotMode(3);
    Controller().SetLegacyMode(0);
    EXPECT_EQ(Controller().GetSpotMode(), 3);
    EXPECT_EQ(Controller().GetLegacyMode(), 0);
}

// This Inquiry overload takes a selector first: 1 gives the standard data with the names, 0 the
// other block. Both come from memory, and the names are padded with spaces to their fixed widths.
TEST_F(CommandWire, CannedInquiryNamesTheCurrentDevice) {
    Attach(Scanner(DRAVO_USB_PID_NV7704, 1, 4), UsbLine(DRAVO_USB_PID_NV7704));
    ASSERT_STREQ(wendlwc_GetCurrentDeviceName(), "NV-7704:001:004");
    unsigned char block[96] = {};
    EXPECT_EQ(Controller().Inquiry(1, block, sizeof block), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block) + 16, 16), "NV-7704         ");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block) + 8, 8), "TORMELA ");
    EXPECT_EQ(block[44], 0x03);
    unsigned char vpd[200];
    std::memset(vpd, 0xEE, sizeof vpd);
    EXPECT_EQ(Controller().Inquiry(0, vpd, 144), 1);
    EXPECT_EQ(vpd[0], 0x06);
    EXPECT_EQ(vpd[1], 0xF0);
    EXPECT_EQ(vpd[143], 0x00);
    // The byte after the 144 requested keeps its fill value, so the copy stops at the requested
    // length.
    EXPECT_EQ(vpd[144], 0xEE);
    EXPECT_TRUE(TraceLines().empty()) << "canned data needs no I/O";
}

TEST_F(CommandWire, TimeOutsOfEachCommand) {
    WriteConf(UsbLine(DRAVO_USB_PID_QX_8734));
    // The controllers are built with this variable, so it is declared before them and outlives
    // them.
    int lastError = 0;
    // A device that saw a transfer fail mid-command is confused: each try
    // gets a freshly attached one.
    auto fresh = [&]() {
        LoadScenario(Scanner(DRAVO_USB_PID_QX_8734, 1, 2));
        auto c = std::make_unique<RecordingController>(lastError, Path("devicetable.xml"));
        EXPECT_EQ(c->DoDeviceOpen(), 0);
        return c;
    };
    using Transfers = std::vector<std::pair<int, unsigned>>;
    // Each expected pair is an endpoint and its time-out, in the order of the transfers. Bit 0x80
    // marks an IN endpoint, so 0x81 reads and 0x02 writes.
    struct Case {
        const char* name;
        Command run;
        Transfers expected;
    } cases[] = {
        {"TestUnitReady", kCommands[0].run, {{0x02, 15000}, {0x81, 15000}}},
        {"Inquiry", kCommands[1].run, {{0x02, 15000}, {0x81, 15000}, {0x81, 15000}}},
        {"SendDiagnostic", kCommands[6].run, {{0x02, 120000}, {0x02, 120000}, {0x81, 15000}}},
        {"ModeSelect", kCommands[7].run, {{0x02, 120000}, {0x02, 120000}, {0x81, 120000}}},
        {"DeviceRestart", kCommands[8].run, {{0x02, 15000}, {0x81, 15000}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = fresh();
        EXPECT_EQ(k.run(*c), 1);
        EXPECT_EQ(c->transfers, k.expected);
        EXPECT_EQ(c->GetTimeOut(), k.expected.back().second) << "the status read's time-out stays";
        // Fails each transfer in turn on a new controller. With three expected transfers and fail
        // = 1, the command and the failed data phase are recorded, 2 in all, and the status is
        // never read.
        for (int fail = 0; fail < static_cast<int>(k.expected.size()); ++fail) {
            c = fresh();
            c->failAt = fail;
            EXPECT_EQ(k.run(*c), 0) << "time-out at transfer " << fail;
            EXPECT_EQ(c->transfers.size(), static_cast<std::size_t>(fail + 1)) << "nothing after a failed transfer";
        }
    }
}

TEST_F(CommandWire, NothingGoesWithoutAnOpenDevice) {
    OpenScanner("");
    // The trace is not cleared after closing, so the final check also covers the close itself.
    Controller().DoDeviceClose();
    EXPECT_EQ(Controller().TestUnitReady(), 0);
    unsigned char frame[16] = {};
    EXPECT_EQ(Controller().SendControlMsg(frame, 12), 0);
    EXPECT_TRUE(TraceLines().empty());
}

}  // namespace
}  // namespace wendlwatch::testing
