// wendlwc_Open and wendlwc_Close: lookup, open and claim, and the unit
// reservation of networked models with its refusal.
#include <algorithm>

#include "wendlwatch_fixture.h"

namespace wendlwatch::testing {
namespace {

using OpenClose = WendlwatchTest;

// Compares whole lines, so a frame with the same beginning but other bytes does not count.
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

const std::string kModeSelect = CommandLine("15 10 00 00 0C 00");
// This payload and the release one below are both 12 bytes and differ in the seventh: 06 reserves
// the unit, 07 releases it.
const std::string kReservePageTrace = "OUT 00 00 00 00 2C 06 06 00 00 00 00 00";
const std::string kReleasePage = "OUT 00 00 00 00 2C 06 07 00 00 00 00 00";

// Each row is one open and close. A reserved unit must show in the simulator's state and on the
// wire, and the release must show up exactly where a reservation was made. The name qx-2064F
// starts with the same characters as qx-2064 and still gets no reservation.
TEST_F(OpenClose, ReservationByNamePrefixOrNetworkedDeviceType) {
    // Both added products set isnet to 1 and differ in devtype, 1000 against 1001. The first is
    // reserved and the second is not, so the network flag alone does not decide.
    WriteFile("devicetable.xml",
              "<devices><device><vendorid>0xda70</vendorid><productid>0x3000</productid><manufacturer>X</manufacturer>"
              "<type>scanner</type><product>net-1000</product><devtype>1000</devtype><isnet>1</isnet></device>"
              "<device><vendorid>0xda70</vendorid><productid>0x3001</productid><manufacturer>X</manufacturer>"
              "<type>scanner</type><product>net-1001</product><devtype>1001</devtype><isnet>1</isnet></device>"
              "</devices>");
    struct Case {
        int product;
        const char* name;
        bool reserved;
    } cases[] = {
        {DRAVO_USB_PID_QX_2064F, "qx-2064F:001:005", false},
        {DRAVO_USB_PID_QX_2764F, "qx-2764F:001:005", false},
        {DRAVO_USB_PID_QX_2064, "qx-2064:001:005", true},
        {DRAVO_USB_PID_QX_2754, "qx-2754:001:005", true},
        {DRAVO_USB_PID_QX_8734, "qx-8734:001:005", false},
        {0x3000, "net-1000:001:005", true},
        {0x3001, "net-1001:001:005", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One scanner is attached for each row, which is why device(0) below is the scanner of
        // that row.
        Attach(Scanner(c.product, 1, 5), UsbLine(c.product));
        ASSERT_NE(wendlwc_GetMultiModelInfo(c.name), nullptr);
        EXPECT_EQ(wendlwc_Open(c.name), 1);
        EXPECT_EQ(wendlwc_GetErrorInfo(), 0);
        EXPECT_EQ(dravosim::Simulator::Instance().device(0)->unit_reserved(), c.reserved);
        EXPECT_EQ(HasLine(TraceLines(), kReservePageTrace), c.reserved);
        EXPECT_EQ(wendlwc_Close(), 1);
        // Holds for each row, reserved before or not: no reservation may outlive the handle.
        EXPECT_FALSE(dravosim::Simulator::Instance().device(0)->unit_reserved());
        EXPECT_EQ(HasLine(TraceLines(), kReleasePage), c.reserved);
        EXPECT_FALSE(Controller().IsDeviceOpen());
    }
}

// The open itself succeeds here and the reservation after it fails. The call must then undo the
// open and report 0, with the general word in one place and the reason, a unit held by another, in
// the sticky one.
TEST_F(OpenClose, RefusedReservationClosesAndLeavesTheStickyWord) {
    Attach(Scanner(DRAVO_USB_PID_QX_2064, 1, 5) + "[fault]\nkind = check\ncommand = 15\nsense = 03 00 34\n",
           UsbLine(DRAVO_USB_PID_QX_2064));
    EXPECT_EQ(wendlwc_Open("qx-2064:001:005"), 0);
    EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_OPEN);
    EXPECT_EQ(wendlwc_GetLastErrorInfo(), WENDLWC_LAST_ERR_UNIT_HELD);
    EXPECT_FALSE(Controller().IsDeviceOpen());
    const std::vector<std::string> notes = TraceWithNotes();
    // The last event in the trace is the close, so nothing is sent to the device after it.
    EXPECT_EQ(notes.back(), "# close 001:005");
    EXPECT_TRUE(HasLine(TraceLines(), CommandLine("03 00 00 00 12 00"))) << "the sense was asked for";

    // The word stays for later calls, a later good open included.
    EXPECT_EQ(wendlwc_Open("qx-2064:001:005"), 1);
    EXPECT_EQ(wendlwc_GetLastErrorInfo(), WENDLWC_LAST_ERR_UNIT_HELD);
    EXPECT_EQ(wendlwc_Close(), 1);
    EXPECT_EQ(wendlwc_GetLastErrorInfo(), WENDLWC_LAST_ERR_UNIT_HELD);
}

TEST_F(OpenClose, OtherRefusalsLeaveTheStickyWordAlone) {
    // Neighbours of the sense 03 00 34 that sets the sticky word: 03 00 36 differs in the last
    // byte alone and 02 00 34 in the first alone, so all of it has to match.
    const char* senses[] = {"05 24 00", "03 00 36", "02 00 34"};
    for (const char* sense : senses) {
        SCOPED_TRACE(sense);
        Attach(Scanner(DRAVO_USB_PID_QX_2064, 1, 5) + "[fault]\nkind = check\ncommand = 15\nsense = " + sense + "\n",
               UsbLine(DRAVO_USB_PID_QX_2064));
        EXPECT_EQ(wendlwc_Open("qx-2064:001:005"), 0);
        EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_OPEN);
        // No row sets the word, so it is still 0 after the last one as well.
        EXPECT_EQ(wendlwc_GetLastErrorInfo(), 0);
    }
}

TEST_F(OpenClose, FailuresAndTheirErrorWords) {
    // The second scanner is listed like the first, but its interface is already claimed, so it can
    // be found and not opened.
    Attach(Scanner(DRAVO_USB_PID_QX_8734, 1, 2) + Scanner(DRAVO_USB_PID_QX_8724, 1, 3, "claim_busy = 1"),
           UsbLine(DRAVO_USB_PID_QX_8734) + UsbLine(DRAVO_USB_PID_QX_8724));
    EXPECT_EQ(wendlwc_Open(nullptr), 0);
    EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_ARGUMENT);
    // 260 characters are too long for a device name. That is reported as a bad argument, before
    // the question of whether the name is listed.
    EXPECT_EQ(wendlwc_Open(std::string(260, 'q').c_str()), 0);
    EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_ARGUMENT);
    EXPECT_EQ(wendlwc_Open("qx-1111:001:002"), 0);
    EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_NOT_LISTED);
    // DoDeviceOpen takes no name: it opens the device that Find has just selected, so the two
    // calls must stay in this order.
    ASSERT_GE(Controller().Find("qx-8724:001:003"), 0);
    // The controller tells a busy interface apart from other failures. The exported call below
    // folds it into the general open error.
    EXPECT_EQ(Controller().DoDeviceOpen(), kOpenBusy) << "a held interface";
    EXPECT_EQ(wendlwc_Open("qx-8724:001:003"), 0);
    EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_OPEN);
    EXPECT_EQ(wendlwc_Close(), 1) << "nothing held, nothing to close";

    // A good open does not clear an earlier error word.
    EXPECT_EQ(wendlwc_Open("qx-8734:001:002"), 1);
    // The word still describes the earlier failure, so a caller has to look at the return value
    // first and read the word after a 0.
    EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_OPEN);
    EXPECT_EQ(wendlwc_Close(), 1);
}

// The first model is one that gets reserved, so the test also shows that the implicit close goes
// through the release and does not just drop the handle.
TEST_F(OpenClose, ASecondOpenClosesTheFirst) {
    Attach(Scanner(DRAVO_USB_PID_QX_2064, 1, 2) + Scanner(DRAVO_USB_PID_QX_8724, 1, 3),
           UsbLine(DRAVO_USB_PID_QX_2064) + UsbLine(DRAVO_USB_PID_QX_8724));
    ASSERT_EQ(wendlwc_Open("qx-2064:001:002"), 1);
    EXPECT_TRUE(dravosim::Simulator::Instance().device(0)->unit_reserved());
    ASSERT_EQ(wendlwc_Open("qx-8724:001:003"), 1);
    EXPECT_FALSE(dravosim::Simulator::Instance().device(0)->unit_reserved()) << "released with the first handle";
    std::vector<std::string> notes = TraceWithNotes();
    // One close, not two: the later wendlwc_Close must end the second handle and leave the first,
    // already closed one alone.
    EXPECT_EQ(std::count(notes.begin(), notes.end(), "# close 001:002"), 1);
    EXPECT_EQ(wendlwc_Close(), 1);
    notes = TraceWithNotes();
    EXPECT_EQ(notes.back(), "# close 001:003");
}

}  // namespace
}  // namespace wendlwatch::testing
