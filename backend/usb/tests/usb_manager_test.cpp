// The USB manager against the simulated scanners: enumeration, naming,
// open/close under the exclusive-access table, and exact-length transfers.
#include "qor_manager_usb.h"

#include "dravo_usb_ids.h"
#include "dravosim/simulator.h"
#include "testkit/namespace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kNoPaths;

// Gives each test its own configuration folder. A test writes dravo.conf and loads a scenario
// first, then lets a manager enumerate, since both are looked at during GetDeviceList.
class UsbManager : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/dravo-usb-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        setenv("DRAVO_CONFIG_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        dravosim::Simulator::Reload("");
        unsetenv("DRAVO_CONFIG_DIR");
        fs::remove_all(dir_);
    }

    void WriteConf(const std::string& text) { std::ofstream(dir_ / "dravo.conf") << text; }

    void LoadScenario(const std::string& text) {
        // The temporary stream closes at the end of this statement, so the scenario is complete on
        // disk when Reload gets its path.
        std::ofstream(dir_ / "scenario.ini") << text;
        dravosim::Simulator::Reload((dir_ / "scenario.ini").string(), (dir_ / "trace.txt").string());
    }

    // Builds one scenario section; joining several results with + gives several scanners. The
    // inquiry product is the same in each, so the differing model names the tests expect come from
    // the device table row for the product id.
    static std::string Scanner(int product, int bus, int address, int vendor = DRAVO_USB_VID_MAKER) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "[scanner]\nvendor = 0x%04x\nproduct = 0x%04x\nbus = %d\naddress = %d\n"
                      "inquiry_product = qx-3706wu\n",
                      vendor, product, bus, address);
        return text;
    }

    fs::path dir_;
};

TEST_F(UsbManager, ListsOnlyDevicesInBothConfAndTable) {
    // Each id is six characters wide as the parser demands. 0x7777 is listed although the device
    // table has no row for it, so conf and table are tested separately.
    WriteConf("usb 0xda70 0x1000\nusb 0xda70 0x1001\nusb 0xda70 0x7777\n");
    LoadScenario(Scanner(DRAVO_USB_PID_QX_3706WU, 1, 5) +   // conf and table
                 Scanner(0x7777, 1, 6) +                     // conf only
                 Scanner(DRAVO_USB_PID_QX_3714WU, 2, 7) +    // table only
                 Scanner(DRAVO_USB_PID_QX_3794WU, 3, 12));   // conf and table
    QorManagerUsb manager;
    // Starts at -1 so that the expected count can only come from the call.
    int count = -1;
    ASSERT_EQ(manager.GetDeviceList(&count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(manager.GetDevice(0)->name, "qx-3706wu:001:005");
    EXPECT_EQ(manager.GetDevice(1)->name, "qx-3794wu:003:012");
    EXPECT_STREQ(manager.GetDevice(0)->type, "scanner");
    EXPECT_EQ(manager.GetDevice(1)->productId, DRAVO_USB_PID_QX_3794WU);
    EXPECT_EQ(manager.GetDevice(0)->outEndpoint, 0x02u);
    EXPECT_EQ(manager.GetDevice(0)->inEndpoint, 0x81u);
    EXPECT_EQ(manager.GetDevice(2), nullptr) << "the count as index is out of range";
    EXPECT_EQ(manager.GetDevice(-1), nullptr);
    EXPECT_EQ(manager.SwitchScanner("qx-3794wu:003:012"), DRAVO_USB_PID_QX_3794WU);
    // An unlisted name gives product id 0 and not the id of the current device.
    EXPECT_EQ(manager.SwitchScanner("qx-9999:001:001"), 0);
    EXPECT_EQ(manager.GetDeviceList(nullptr), 4);
}

// Records are pushed to the front, giving 2:9, 1:6, 1:5, and the final reversal turns that into
// 1:5, 1:6, 2:9.
TEST_F(UsbManager, TableListsTheOldestSeenDeviceFirst) {
    WriteConf("usb 0xda70 0x1000\nusb 0xda70 0x1001\nusb 0xda70 0x1002\n");
    const std::string first = Scanner(DRAVO_USB_PID_QX_3706WU, 1, 5) + Scanner(DRAVO_USB_PID_QX_3794WU, 1, 6) +
                              Scanner(DRAVO_USB_PID_QX_3706WU, 2, 9);
    LoadScenario(first);
    // One manager has to serve both enumerations, as the order of first sight lives in its
    // records.
    QorManagerUsb manager;
    int count = 0;
    ASSERT_EQ(manager.GetDeviceList(&count), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(manager.GetDevice(0)->name, "qx-3706wu:001:005");
    EXPECT_EQ(manager.GetDevice(1)->name, "qx-3794wu:001:006") << "the middle of an odd count stays";
    EXPECT_EQ(manager.GetDevice(2)->name, "qx-3706wu:002:009");

    // Plugged in later, though the bus lists it first: listed last.
    LoadScenario(Scanner(DRAVO_USB_PID_QX_3794WU, 3, 2) + first);
    ASSERT_EQ(manager.GetDeviceList(&count), 0);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(manager.GetDevice(0)->name, "qx-3706wu:001:005");
    EXPECT_EQ(manager.GetDevice(2)->name, "qx-3706wu:002:009");
    // The three known records kept their places and the new one went to the front, so after the
    // reversal it stands at index 3.
    EXPECT_EQ(manager.GetDevice(3)->name, "qx-3794wu:003:002");
}

TEST_F(UsbManager, NothingQualifies) {
    WriteConf("usb 0xda70 0x1003\n");
    LoadScenario(Scanner(DRAVO_USB_PID_QX_3706WU, 1, 5));
    QorManagerUsb manager;
    int count = -1;
    // A readable conf with no matching device is still reported as 4, with the count written as 0.
    EXPECT_EQ(manager.GetDeviceList(&count), 4);
    EXPECT_EQ(count, 0);
}

TEST_F(UsbManager, KeepsOrderAcrossEnumerationsAndDropsUnpluggedDevices) {
    WriteConf("usb 0xda70 0x1000\nusb 0xda70 0x1001\n");
    LoadScenario(Scanner(DRAVO_USB_PID_QX_3706WU, 1, 5) + Scanner(DRAVO_USB_PID_QX_3794WU, 1, 6) +
                 "[fault]\nscanner = scanner1\nkind = vanish\ncommand = 00\n");
    // The body uses EXPECT_ checks throughout: ASSERT_ contains a bare return, which does not
    // compile in a lambda returning int.
    EXPECT_ISOLATED(kNoPaths, [] {
        QorManagerUsb manager;
        int count = 0;
        EXPECT_EQ(manager.GetDeviceList(&count), 0);
        EXPECT_EQ(count, 2);
        // Has to come before Open, which starts by taking a slot for the device name.
        EXPECT_TRUE(manager.InitShareMemory());
        // Unplug the first scanner: it vanishes at its first command.
        EXPECT_EQ(manager.Open("qx-3706wu:001:005"), 0);
        // The remaining 30 bytes are zero, so the command byte at offset 19 is 00, the one the
        // vanish fault waits for.
        const unsigned char testUnitReady[31] = {'C'};
        EXPECT_EQ(manager.RawWriteData(testUnitReady, sizeof testUnitReady), -1);
        // Closing clears the handle, which lets the next enumeration erase the record of the
        // missing device instead of keeping it as still open.
        manager.Close();
        EXPECT_EQ(manager.GetDeviceList(&count), 0);
        EXPECT_EQ(count, 1);
        // The remaining scanner moves up from index 1 to 0, so an index must not be kept across
        // enumerations.
        EXPECT_EQ(manager.GetDevice(0)->name, "qx-3794wu:001:006");
        return 0;
    });
}

TEST_F(UsbManager, ExactLengthTransfers) {
    WriteConf("usb 0xda70 0x1000\n");
    LoadScenario(Scanner(DRAVO_USB_PID_QX_3706WU, 1, 5) +
                 "[fault]\nkind = short_transfer\ncommand = 12\nbytes = 10\n");
    EXPECT_ISOLATED(kNoPaths, [] {
        QorManagerUsb manager;
        int count = 0;
        EXPECT_EQ(manager.GetDeviceList(&count), 0);
        EXPECT_TRUE(manager.InitShareMemory());
        EXPECT_EQ(manager.Open("qx-3706wu:001:005"), 0);
        // Inquiry of 36 bytes: the device sends 10, which is a failure.
        unsigned char block[31] = {'C'};
        // Offset 19 is where the command starts in the 31-byte block; 0x12 is INQUIRY, the command
        // the short_transfer fault is tied to.
        block[19] = 0x12;
        // Byte 4 of the INQUIRY command, at 19 + 4 = 23, is the allocation length, here the size
        // of the reply buffer.
        block[23] = 36;
        EXPECT_EQ(manager.RawWriteData(block, sizeof block), 0);
        unsigned char reply[36];
        uint32_t got = 0;
        EXPECT_EQ(manager.RawReadData(reply, sizeof reply, &got), -1);
        // Null arguments are refused before any transfer starts, even though the device is open.
        EXPECT_EQ(manager.RawWriteData(nullptr, 31), -1);
        EXPECT_EQ(manager.RawReadData(reply, sizeof reply, nullptr), -1);
        manager.Close();
        // Close emptied m_openEntry, so the write fails without reaching libusb.
        EXPECT_EQ(manager.RawWriteData(block, sizeof block), -1) << "closed";
        return 0;
    });
}

// Open takes the slot before it looks the name up, so an unknown name holds a slot for a moment
// and has to return it on the way out.
TEST_F(UsbManager, OpenOfAnUnknownNameFailsAndGivesTheSlotBack) {
    WriteConf("usb 0xda70 0x1000\n");
    LoadScenario(Scanner(DRAVO_USB_PID_QX_3706WU, 1, 5));
    EXPECT_ISOLATED(kNoPaths, [] {
        QorManagerUsb manager;
        int count = 0;
        EXPECT_EQ(manager.GetDeviceList(&count), 0);
        EXPECT_TRUE(manager.InitShareMemory());
        EXPECT_EQ(manager.Open("qx-3706wu:001:005"), 0);
        manager.Close();
        EXPECT_EQ(manager.Open("qx-0000:009:009"), 9) << "never falls back on the previous device";
        // The slot taken for the unknown name was given back: a fresh table
        // finds it released.
        bool held = false;
        for (std::size_t i = 0; i < exclusive::kSlotCount; ++i) {
            const exclusive::SlotView slot = exclusive::ReadSlot(manager.ExclusiveTable().Slots()[i]);
            // A slot counts as still held only if it is valid, carries the unknown name and
            // belongs to this process.
            if (slot.valid && slot.name == "qx-0000:009:009" && slot.pid == getpid()) held = true;
        }
        EXPECT_FALSE(held);
        EXPECT_EQ(manager.Open("qx-3706wu:001:005"), 0) << "the real device opens again";
        manager.Close();
        return 0;
    });
}

TEST_F(UsbManager, SecondProcessIsBusyUntilTheHolderIsKilled) {
    WriteConf("usb 0xda70 0x1000\n");
    LoadScenario(Scanner(DRAVO_USB_PID_QX_3706WU, 1, 5));
    EXPECT_ISOLATED(kNoPaths, [] {
        // The pipe puts the two processes in order: the parent's read blocks until the child has
        // tried to open the scanner, so the child is the first to take it.
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        // The fork comes before either manager exists, so each process starts its own libusb
        // context and opens its own handle.
        const pid_t holder = fork();
        if (holder == 0) {
            QorManagerUsb manager;
            int count = 0;
            int result = manager.GetDeviceList(&count);
            if (result == 0 && manager.InitShareMemory()) result = manager.Open("qx-3706wu:001:005");
            (void)!write(ready[1], &result, sizeof result);
            // The child never leaves this loop, so its manager is not destroyed and the scanner
            // stays open until the kill.
            for (;;) pause();
        }
        int holderResult = -1;
        EXPECT_EQ(read(ready[0], &holderResult, sizeof holderResult), static_cast<ssize_t>(sizeof holderResult));
        EXPECT_EQ(holderResult, 0);

        QorManagerUsb manager;
        int count = 0;
        EXPECT_EQ(manager.GetDeviceList(&count), 0);
        EXPECT_TRUE(manager.InitShareMemory());
        EXPECT_EQ(manager.Open("qx-3706wu:001:005"), 3) << "busy while the holder lives";
        // SIGKILL cannot be caught, so neither Close nor the destructor runs in the child and its
        // slot is not given back in the normal way.
        kill(holder, SIGKILL);
        // Reaps the child. Until then its process id still exists as a zombie, so the next Open
        // comes only after the id is really gone.
        waitpid(holder, nullptr, 0);
        EXPECT_EQ(manager.Open("qx-3706wu:001:005"), 0) << "taken once the holder died";
        manager.Close();
        return 0;
    });
}

}  // namespace
