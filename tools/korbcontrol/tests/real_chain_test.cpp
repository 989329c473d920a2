// The settings library over the installed libwendlwatch, against simulated
// scanners: the probe runs with the simulator preloaded.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dravo_usb_ids.h"
#include "dravosim/eeprom_fixture.h"
#include "testkit/simulated_run.h"

namespace {

// Each test works in its own temporary folder: Attach writes the simulator's configuration into
// it, the test adds images such as eeprom.bin, and Probe runs the tool over that folder. The files
// outlive a probe run while process state does not, which is why the tests read the stored EEPROM
// back afterwards.
class RealChain : public ::testing::Test {
protected:
    // One simulated scanner of that product id at bus 1, address 2.
    void Attach(int product, const std::string& extra = "") {
        char text[256];
        std::snprintf(text, sizeof text,
                      "[scanner]\nvendor = 0x%04x\nproduct = 0x%04x\nbus = 1\naddress = 2\neeprom = eeprom.bin\n",
                      DRAVO_USB_VID_MAKER, product);
        // The format ends inside the [scanner] section, so the extra lines become further keys of
        // that scanner. The text has to be written out before the buffer is reused for dravo.conf.
        dir_.Write("scenario.ini", text + extra);
        std::snprintf(text, sizeof text, "usb 0x%04x 0x%04x\n", DRAVO_USB_VID_MAKER, product);
        dir_.Write("dravo.conf", text);
    }

    // The commands of one call run in order in a single probe process and give one output line
    // each. Both XML paths are passed even when a test has not written the files.
    std::vector<std::string> Probe(const std::vector<std::string>& commands) {
        std::vector<std::string> argv = {KORBCONTROL_PROBE, dir_ / "devicetable.xml", dir_ / "tvpsettings.xml"};
        argv.insert(argv.end(), commands.begin(), commands.end());
        // Starts at a failing value, so a run that reports no status is not taken for success.
        int status = -1;
        const std::string output = testkit::RunOverSimulator(argv, dir_, DRAVOSIM_LIBRARY, &status);
        EXPECT_EQ(status, 0) << output;
        return testkit::Lines(output);
    }

    testkit::TempFolder dir_{"korbcontrol-chain"};
};

TEST_F(RealChain, SimulatedScannerBecomesTheActiveDevice) {
    Attach(DRAVO_USB_PID_QX_8734);
    // The simulated scanner sits at address 2. Nothing is attached at address 9, so the second
    // init has to give 0, and so does the eeprom command after it.
    EXPECT_EQ(Probe({"init:qx-8734:001:002", "eeprom", "exit", "init:qx-8734:001:009", "eeprom"}),
              (std::vector<std::string>{"1 0 0 0", "1", "done", "0", "0"}));
}

TEST_F(RealChain, PanelSettingsComeFromTheFileThroughTheToolLibrary) {
    Attach(DRAVO_USB_PID_QX_8734);
    dir_.Write("tvpsettings.xml",
          "<?xml version=\"1.0\"?>\n<settings>\n"
          "  <qx-2064><PowerSaving>0</PowerSaving></qx-2064>\n"
          "  <QX-8734><powersaving>1x</powersaving><TotalCounter>1</TotalCounter><PowerOffTimer>0</PowerOffTimer>"
          "</QX-8734>\n</settings>\n");
    EXPECT_EQ(Probe({"init:qx-8734:001:002", "tvp"}), (std::vector<std::string>{"1 0 0 0", "1 1 0 0 0 0 0 0"}));
    std::filesystem::remove(dir_ / "tvpsettings.xml");
    // Without the file the first two values fall to 0 and the fifth turns to 1, so the line
    // expected above depends on the QX-8734 section, found although its case differs from the
    // device name.
    EXPECT_EQ(Probe({"init:qx-8734:001:002", "tvp"}), (std::vector<std::string>{"1 0 0 0", "0 0 0 0 1 0 0 0"}));
}

TEST_F(RealChain, WriteBackMergesFlaggedFieldsIntoWhatTheDeviceHoldsNow) {
    Attach(DRAVO_USB_PID_QX_8734);
    std::string image(512, '\0');
    // Wraps modulo 256, so neighbouring bytes differ. Byte 300 starts as 2100 - 2048 = 52, which
    // makes the poke to 90 a real change.
    for (int n = 0; n < 512; ++n) image[n] = static_cast<char>(n * 7);
    dir_.Write("eeprom.bin", image);
    const std::string file = dir_ / "eeprom.bin";
    // Read, then a change on the panel (byte 300), then edits in the working
    // image: the double-feed length field (flagged), byte 270 (not flagged)
    // and byte 230 (always copied).
    EXPECT_EQ(Probe({"init:qx-8734:001:002", "read", "poke:" + file + ":300:90", "set:271:255", "set:270:238",
                     "set:230:153", "raise-rtos:2:1", "write"}),
              (std::vector<std::string>{"1 0 0 0", "0", "ok", "ok", "ok", "ok", "ok", "0"}));
    std::ifstream in(file, std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(stored.size(), 512u);
    std::string expected = image;
    expected[300] = 90;
    // Only the two flagged bits are merged: byte 271 starts as 1897 - 1792 = 105 (0x69), and
    // setting 255 stores 0x6B, not 0xFF.
    expected[271] = static_cast<char>(image[271] | 0x03);
    expected[230] = static_cast<char>(153);
    for (int n = 0; n < 512; ++n) EXPECT_EQ(stored[n], expected[n]) << "byte " << n;
}

TEST_F(RealChain, ConsumablesOfAScannerAndABrakeResetReachingItsEeprom) {
    std::string vpd;
    for (int n = 0; n < 143; ++n) {
        const int byte = n == 32 ? 0x40 : n == 92 ? 0x20 : n == 118 ? 0x80 : 0;
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", byte);
        vpd += hex;
    }
    Attach(DRAVO_USB_PID_QX_8734, "vpd_f0 = " + vpd + "\nhardware_status = 10=32\n");
    dravosim::EepromFixture fixture;
    fixture.RtosTotals(12345, 0).RtosRollers(195312, 1000).PowerOff(230, 0x08).SleepMinutes(298, 30);
    ASSERT_TRUE(fixture.Write(dir_ / "eeprom.bin"));
    EXPECT_EQ(Probe({"init:qx-8734:001:002", "marlix"}),
              (std::vector<std::string>{
                  "1 0 0 0",
                  "1 feeder 12345 roller 195312 Brake Roller: near 1 limit 0 pick 1000 sleep 1-47 6 off 1 1 1 ink 1 50"}));

    EXPECT_EQ(Probe({"init:qx-8734:001:002", "reset-brake", "write"}),
              (std::vector<std::string>{"1 0 0 0", "ok", "0"}));
    std::ifstream in(dir_ / "eeprom.bin", std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(stored.size(), 512u);
    for (int n = 0; n < 512; ++n) {
        // Bytes 400 to 403 go to 0 together as one field. The rest, byte 230 included, must come
        // back as the fixture wrote it.
        const uint8_t want = n >= 400 && n <= 403 ? 0 : fixture.image()[n];
        EXPECT_EQ(static_cast<uint8_t>(stored[n]), want) << "byte " << n;
    }
}

TEST_F(RealChain, DeviceInformationAndAFeederOffsetOfAScanner) {
    std::string vpd;
    for (int n = 0; n < 143; ++n) {
        const int byte = n == 111 ? 9 : n == 120 ? 0x08 : 0;
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", byte);
        vpd += hex;
    }
    Attach(DRAVO_USB_PID_QX_8734, "inquiry_product = qx-8734\nfirm_version = 0207\nvpd_f0 = " + vpd +
                                      "\nflash = flash.bin\nerror_log = errors.bin\n");
    // Serial 123456 with prefix ABC and letter K, the same in the flash ROM.
    dravosim::EepromFixture fixture;
    // The serial number is big-endian in bytes 0x64 to 0x66: 0x01E240 = 65536 + 57856 + 64 =
    // 123456. Bytes 0x60 to 0x62 come out as the 25/12/31 of the devinfo line.
    fixture.Byte(0x60, 25).Byte(0x61, 12).Byte(0x62, 31).Byte(0x64, 0x01).Byte(0x65, 0xE2).Byte(0x66, 0x40)
        .Serial(92, "ABC").Serial(120, "K");
    ASSERT_TRUE(fixture.Write(dir_ / "eeprom.bin"));
    std::string flash(fixture.image().begin(), fixture.image().end());
    // Offsets 100 to 102 are 0x64 to 0x66 in decimal.
    flash[100] = 0x01;
    flash[101] = static_cast<char>(0xE2);
    flash[102] = 0x40;
    dir_.Write("flash.bin", flash);
    std::string errors(16, '\0');
    // Positions 9 and 10 give the E3 that ends the devinfo line.
    errors[9] = 'E';
    errors[10] = '3';
    dir_.Write("errors.bin", errors);
    const std::string dumps = dir_ / "dumps";
    ASSERT_EQ(mkdir(dumps.c_str(), 0755), 0);

    EXPECT_EQ(Probe({"init:qx-8734:001:002", "dump:" + dumps, "devinfo", "eeprom", "offset:-3:2"}),
              (std::vector<std::string>{"1 0 0 0", "ok", "1 qx-8734         |0207|25/12/31|ABCK123456|E3", "1", "1"}));
    struct stat info;
    ASSERT_EQ(stat((dumps + "/EEPqx-8734:001:002.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 2312);
    std::ifstream in(dir_ / "eeprom.bin", std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(stored.size(), 512u);
    // Each nibble is sign and magnitude: -3 becomes sign bit 8 plus 3 = 0xB in the low nibble, and
    // 2 fills the high one. Two's complement would give 0x2D.
    EXPECT_EQ(static_cast<uint8_t>(stored[53]), 0x2B);
}

}  // namespace
