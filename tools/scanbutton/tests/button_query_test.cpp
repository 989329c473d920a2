/*
 * Runs CheckButtonStatus against simulated scanners and checks both its answer (1 pressed, 0 not
 * pressed, -1 failed) and the traffic in the simulator's trace. Most tests call Hold, which lists,
 * opens and claims the scanner as entry 0 of the global g_taActiveDevList and then empties the
 * trace, so that later checks see the query's traffic alone. Tests that loop over cases close the
 * handle, null it and end the discovery before the next case lists its scanner into the same
 * entry.
 */
#include "scanbutton_fixture.h"

#include "button_query.h"

#include <chrono>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace scanbutton_testing {
namespace {

class ButtonQuery : public ScanButtonTest {
protected:
    // Lists the scenario's scanners and opens entry 0 as the daemon holds it.
    void Hold(const std::string& scenario, const std::string& conf) {
        // The scenario and dravo.conf must be in place before GetDeviceList looks for scanners. A
        // failed ASSERT in this helper leaves only Hold, not the calling test, which then goes on
        // to its own checks.
        LoadScenario(scenario);
        WriteFile("dravo.conf", conf);
        int count = 0;
        ASSERT_EQ(GetDeviceList(&count), 1);
        ASSERT_EQ(libusb_open(g_taActiveDevList[0].device, &g_taActiveDevList[0].handle), 0);
        ASSERT_EQ(libusb_claim_interface(g_taActiveDevList[0].handle, 0), 0);
        ClearTrace();
    }
};

const std::string kTestUnitReadyBlock = "OUT 43" + std::string(18 * 3, ' ');

// Returns the first CDB byte of each command block, as two hex digits, in the order sent. In a
// trace line "OUT " takes 4 characters and each byte 3, so byte 19 starts at 4 + 19 * 3 = 61. The
// length test asks for 31 bytes (4 + 31 * 3 - 1 = 96 characters), the 19 before the CDB and its
// 12; shorter blocks are passed over.
std::vector<std::string> CdbsSent(const std::vector<std::string>& wire) {
    std::vector<std::string> cdbs;
    for (const std::string& line : wire) {
        // A command block: "OUT 43 00 ... " with the CDB from byte 19.
        if (line.rfind("OUT 43 ", 0) == 0 && line.size() >= 4 + 31 * 3 - 1) cdbs.push_back(line.substr(4 + 19 * 3, 2));
    }
    return cdbs;
}

TEST_F(ButtonQuery, BulkQueryPerModel) {
    const struct {
        const char* what;
        int product;
        std::string extraXml;
        std::vector<std::string> cdbs;
    } cases[] = {
        {"qx-3794wu: status only", DRAVO_USB_PID_QX_3794WU, "", {"C2"}},
        {"qx-8734: a Test Unit Ready first", DRAVO_USB_PID_QX_8734, "", {"00", "C2"}},
        {"a devicetable.xml device of type 1002", 0x7001,
         "<devices><device><vendorid>0xda70</vendorid><productid>0x7001</productid><manufacturer>A</manufacturer>"
         "<type>scanner</type><product>qx-file</product><devtype>1002</devtype></device></devices>",
         {"00", "C2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetTables();
        if (!c.extraXml.empty()) {
            WriteFile("devicetable.xml", c.extraXml);
            static std::vector<std::unique_ptr<ParseXMLFile>> keep;  // its strings outlive the case
            keep.push_back(std::make_unique<ParseXMLFile>(Path("devicetable.xml").c_str()));
            keep.back()->GetDevCtlListFromXML();
        }
        // Pressed from the start and held for 100 seconds, so the button cannot be let go before
        // the query, even on a slow machine.
        Hold(Scanner(c.product, 1, 5, "[button]\nafter_ms = 0\nhold_ms = 100000\n"), UsbLine(c.product));
        EXPECT_EQ(CheckButtonStatus(0), 1) << "pressed";
        // Comparing the whole list also fixes the order and rules out extra commands: a model with
        // {"00", "C2"} must send Test Unit Ready exactly once, before the status request.
        EXPECT_EQ(CdbsSent(WireLines()), c.cdbs);
        const std::vector<std::string> wire = WireLines();
        ASSERT_FALSE(wire.empty());
        EXPECT_NE(std::find(wire.begin(), wire.end(),
                            "OUT 43 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 C2 00 00 00 00 00 00 00 0C 00 "
                            "00 00"),
                  wire.end())
            << "Get Hardware Status with 12 bytes asked";
        libusb_close(g_taActiveDevList[0].handle);
        // Entry 0 must not keep a pointer to the closed handle; Hold opens a new one for the next
        // case.
        g_taActiveDevList[0].handle = nullptr;
        EndDeviceDiscovery();
    }
}

// The scenario has no [button] section, so the query succeeds and reports 0, which is distinct
// from the -1 of a failed query.
TEST_F(ButtonQuery, ReleasedButtonReadsZero) {
    Hold(Scanner(DRAVO_USB_PID_QX_3794WU, 1, 5), UsbLine(DRAVO_USB_PID_QX_3794WU));
    EXPECT_EQ(CheckButtonStatus(0), 0);
}

TEST_F(ButtonQuery, TriggerFilePressesOnce) {
    Hold(Scanner(DRAVO_USB_PID_QX_3794WU, 1, 5, "[button]\ntrigger = press\nhold_ms = 200\n"),
         UsbLine(DRAVO_USB_PID_QX_3794WU));
    EXPECT_EQ(CheckButtonStatus(0), 0);
    WriteFile("press", "");
    EXPECT_EQ(CheckButtonStatus(0), 1);
    EXPECT_FALSE(std::filesystem::exists(Path("press"))) << "the simulator takes the trigger away";
    // 300 ms outlasts the 200 ms hold, which began no later than the query that saw the press.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(CheckButtonStatus(0), 0) << "let go after the hold";
}

// Each fault hits a command that the chosen model does send: C2 for the qx-3794wu, and 00 for the
// qx-8734, which starts with Test Unit Ready. The short reply brings 6 of the 12 bytes asked. All
// must give -1, so that a failed read is not taken for a released button.
TEST_F(ButtonQuery, FailuresAnswerMinusOne) {
    const struct {
        const char* what;
        int product;
        const char* fault;
    } cases[] = {
        {"a short reply", DRAVO_USB_PID_QX_3794WU, "[fault]\nkind = short_transfer\ncommand = C2\nbytes = 6\n"},
        {"a busy Test Unit Ready", DRAVO_USB_PID_QX_8734, "[fault]\nkind = busy\ncommand = 00\n"},
        {"a bad status block", DRAVO_USB_PID_QX_3794WU, "[fault]\nkind = bad_status\ncommand = C2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Hold(Scanner(c.product, 1, 5) + c.fault, UsbLine(c.product));
        EXPECT_EQ(CheckButtonStatus(0), -1);
        libusb_close(g_taActiveDevList[0].handle);
        g_taActiveDevList[0].handle = nullptr;
        EndDeviceDiscovery();
    }
}

// The scanner is listed but never opened, so entry 0 has no handle. The empty trace at the end
// shows that the calls gave up before any transfer; RawReadStatus reports this with 0, not -1.
TEST_F(ButtonQuery, NoHandleNoTransfer) {
    LoadScenario(Scanner(DRAVO_USB_PID_QX_3794WU, 1, 5));
    WriteFile("dravo.conf", UsbLine(DRAVO_USB_PID_QX_3794WU));
    int count = 0;
    ASSERT_EQ(GetDeviceList(&count), 1);
    ClearTrace();
    EXPECT_EQ(CheckButtonStatus(0), -1);
    EXPECT_EQ(CheckButtonStatus(5), -1) << "an unused entry";
    EXPECT_EQ(CheckButtonStatus(-1), -1);
    unsigned char buffer[13];
    EXPECT_EQ(RawReadStatus(buffer, 0), 0);
    EXPECT_TRUE(WireLines().empty());
}

TEST_F(ButtonQuery, InterruptReportsOfTheSecondBackendsModels) {
    // The daemon knows these models only through devicetable.xml.
    WriteFile("devicetable.xml", Nv7704DeviceTable());
    // Loaded before Hold, because GetDeviceList has to recognise the model; the object stays in
    // scope to the end of the test, as its strings must outlive their use.
    ParseXMLFile table(Path("devicetable.xml").c_str());
    table.GetDevCtlListFromXML();
    // Three triggers give three reports: the first button's default, 0A 01, then 0A 00 and 0B 01.
    // Only the first counts as a press, so both bytes matter.
    Hold(Scanner(DRAVO_USB_PID_NV7704, 1, 5,
                 "[button]\ntrigger = press\n\n[button]\ntrigger = other\nreport = 0A 00\n\n"
                 "[button]\ntrigger = foreign\nreport = 0B 01\n"),
         UsbLine(DRAVO_USB_PID_NV7704));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CheckButtonStatus(0), 0) << "idle: the read times out";
    const auto waited = std::chrono::steady_clock::now() - start;
    // The bound is 100 ms below the time-out, so small timing differences do not fail the test
    // while a read that returns at once still does.
    EXPECT_GE(waited, std::chrono::milliseconds(900)) << "after the 1 s time-out";
    WriteFile("press", "");
    EXPECT_EQ(CheckButtonStatus(0), 1);
    WriteFile("other", "");
    EXPECT_EQ(CheckButtonStatus(0), 0) << "0A 00";
    WriteFile("foreign", "");
    EXPECT_EQ(CheckButtonStatus(0), 0) << "another first byte";
    EXPECT_EQ(CdbsSent(WireLines()), std::vector<std::string>{}) << "nothing on the bulk endpoints";
    EXPECT_NE(Trace().find("INT 0A 01 00 00 00 00 00 00"), std::string::npos) << Trace();
}

TEST_F(ButtonQuery, SharedClaimIsRefusedToAnotherHolder) {
    LoadScenario(Scanner(DRAVO_USB_PID_QX_3794WU, 1, 5, "exclusive_claim = claim.lock\n"));
    WriteFile("dravo.conf", UsbLine(DRAVO_USB_PID_QX_3794WU));
    int count = 0;
    ASSERT_EQ(GetDeviceList(&count), 1);
    libusb_device_handle* first = nullptr;
    libusb_device_handle* second = nullptr;
    ASSERT_EQ(libusb_open(g_taActiveDevList[0].device, &first), 0);
    ASSERT_EQ(libusb_open(g_taActiveDevList[0].device, &second), 0);
    ASSERT_EQ(libusb_claim_interface(first, 0), 0);
    EXPECT_EQ(libusb_claim_interface(second, 0), LIBUSB_ERROR_BUSY) << "held elsewhere";
    // Another process is refused the same way.
    const pid_t child = fork();
    // The child reports through its exit status, 0 when refused. _exit keeps it from running the
    // exit handlers and flushing the buffers copied from the test process.
    if (child == 0) {
        libusb_device_handle* own = nullptr;
        const bool refused = libusb_open(g_taActiveDevList[0].device, &own) == 0 &&
                             libusb_claim_interface(own, 0) == LIBUSB_ERROR_BUSY;
        _exit(refused ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WIFEXITED comes first because the exit status means something only after a normal exit; a
    // child ended by a signal fails the test.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process was not refused";
    EXPECT_NE(Trace().find("claim refused"), std::string::npos);
    ASSERT_EQ(libusb_release_interface(first, 0), 0);
    EXPECT_EQ(libusb_claim_interface(second, 0), 0) << "free once released";
    libusb_close(first);
    libusb_close(second);
}

}  // namespace
}  // namespace scanbutton_testing
