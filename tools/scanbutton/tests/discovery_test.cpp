/*
 * Checks how configured USB ids and simulated attached scanners become the list of active devices.
 * SaveConfigFile turns the lines of dravo.conf into vendor and product pairs; GetDeviceList keeps
 * the attached scanners that match a pair and a usable row of the supported-device table, and puts
 * them in g_taActiveDevList. The list carries over from one GetDeviceList call to the next, so the
 * order in which scenarios are loaded is part of what is tested. The configuration is looked for
 * in DRAVO_CONFIG_DIR, in the folder PWD names and in some fixed folders.
 */
#include "scanbutton_fixture.h"

#include <unistd.h>

#include "dravo_paths.h"
#include "testkit/namespace.h"

namespace scanbutton_testing {
namespace {

using Discovery = ScanButtonTest;

int Count() {
    // Starting at -1 makes a call that never writes its result differ from a true count of 0.
    int count = -1;
    GetDeviceNumber(&count);
    return count;
}

TEST_F(Discovery, ConfigurationLines) {
    WriteFile("dravo.conf",
              "# comment\n"
              "usb 0xda70 0x1000\n"
              "  usb\t0xda70    0x1001  trailing words\n"
              "usb 0xda7 0x1002\n"      // three digits: skipped
              "usb 0xda70\n"            // no product: skipped
              "usbx 0xda70 0x1003\n"    // not the keyword
              "usb 0xDA71 0x1054\n");
    std::vector<qor_cfg_info> pairs;
    EXPECT_EQ(SaveConfigFile(&pairs), 1);
    // Of the seven lines three survive. Leading blanks, tabs, trailing words and capital hex
    // digits are accepted, so 0xDA71 is read as 0xda71.
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].vendor, 0xda70);
    EXPECT_EQ(pairs[0].product, 0x1000);
    EXPECT_EQ(pairs[1].product, 0x1001);
    EXPECT_EQ(pairs[2].vendor, 0xda71);
    EXPECT_EQ(SaveConfigFile(nullptr), 0);

    char text[] = " \t trimmed text \n";
    EXPECT_STREQ(StrTrim(text), "trimmed text");
    char empty[] = "";
    EXPECT_STREQ(StrTrim(empty), "");
    EXPECT_EQ(StrTrim(nullptr), nullptr);
}

TEST_F(Discovery, ConfigDirWithoutTheFileFallsBackToTheWorkingFolder) {
    const std::string work = Path("work");
    std::filesystem::create_directories(work);
    std::ofstream(work + "/dravo.conf") << UsbLine(DRAVO_USB_PID_QX_3706WU);
    setenv("DRAVO_CONFIG_DIR", Path("empty").c_str(), 1);
    const char* oldPwd = getenv("PWD");
    // The value is copied because the setenv below may invalidate the pointer that getenv
    // returned.
    const std::string saved = oldPwd ? oldPwd : "";
    setenv("PWD", work.c_str(), 1);
    std::vector<qor_cfg_info> pairs;
    EXPECT_EQ(SaveConfigFile(&pairs), 1);
    EXPECT_EQ(pairs.size(), 1u);
    setenv("PWD", saved.c_str(), 1);
}

TEST_F(Discovery, NamesListedScannersAndCountsThem) {
    // A scanner has to be attached, configured and known to the table. Four are attached here, and
    // two meet all three conditions.
    LoadScenario(Scanner(DRAVO_USB_PID_QX_3706WU, 1, 5) + Scanner(DRAVO_USB_PID_QX_8734, 2, 17) +
                 Scanner(DRAVO_USB_PID_QX_3794WU, 1, 6) +  // attached but not configured
                 Scanner(0x7777, 1, 7));                   // configured but no table row
    WriteFile("dravo.conf", UsbLine(DRAVO_USB_PID_QX_3706WU) + UsbLine(DRAVO_USB_PID_QX_8734) + UsbLine(0x7777) +
                                UsbLine(DRAVO_USB_PID_QX_3706WU));  // listed twice: one device
    int count = -1;
    EXPECT_EQ(GetDeviceList(&count), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(g_iDeviceNum, 2);
    // A name is the model, the bus and the address, both numbers padded to three digits: bus 2,
    // address 17 gives ":002:017".
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"qx-8734:002:017", "qx-3706wu:001:005"}))
        << "the last found comes first";
    EXPECT_EQ(Count(), 2) << "counted as listed, the duplicated line once";
    // Index 1 is the qx-3706wu, which was found first and then pushed back by the qx-8734.
    const ACTIVE_DEVICE_INFO& e = g_taActiveDevList[1];
    EXPECT_EQ(e.iBulkOut, 0x02);
    // The top bit of a USB endpoint address marks the direction towards the host, so 0x81 and 0x83
    // are inputs 1 and 3 while 0x02 is output 2.
    EXPECT_EQ(e.iBulkIn, 0x81);
    EXPECT_EQ(e.iInterruptIn, 0x83);
    // Listing keeps a device pointer but opens nothing, so the handle is still null.
    EXPECT_EQ(e.handle, nullptr);
    EXPECT_NE(e.device, nullptr);
    EXPECT_STREQ(e.pszManufacturer, "TORMELA");
    EXPECT_EQ(e.iDevType, 0);
    EXPECT_EQ(GetDeviceList(nullptr), 0);
    EXPECT_EQ(GetDeviceNumber(nullptr), 0);
}

TEST_F(Discovery, KnownScannersKeepTheirPlaces) {
    const std::string a = Scanner(DRAVO_USB_PID_QX_3706WU, 1, 5);
    const std::string b = Scanner(DRAVO_USB_PID_QX_8734, 1, 6);
    const std::string c = Scanner(DRAVO_USB_PID_QX_8724, 1, 7);
    WriteFile("dravo.conf", UsbLine(DRAVO_USB_PID_QX_3706WU) + UsbLine(DRAVO_USB_PID_QX_8734) +
                                UsbLine(DRAVO_USB_PID_QX_8724));
    int count = 0;
    LoadScenario(a + b);
    ASSERT_EQ(GetDeviceList(&count), 1);
    const std::vector<std::string> before = ListedNames();
    ASSERT_EQ(before, (std::vector<std::string>{"qx-8734:001:006", "qx-3706wu:001:005"}));
    LoadScenario(c + a + b);  // one plugged in, found first
    ASSERT_EQ(GetDeviceList(&count), 1);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"qx-8734:001:006", "qx-3706wu:001:005", "qx-8724:001:007"}));
    LoadScenario(a + c);  // the first one unplugged: the others move up
    ASSERT_EQ(GetDeviceList(&count), 1);
    // A list built from nothing would start with qx-8724, the last one found. The expected order
    // shows that entries already known stay ahead of newcomers.
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"qx-3706wu:001:005", "qx-8724:001:007"}));
    EXPECT_EQ(count, 2);
    LoadScenario("");
    // With nothing attached the call returns 0, as it does for a null argument, but it still sets
    // the count to 0.
    EXPECT_EQ(GetDeviceList(&count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Count(), 0);
}

TEST_F(Discovery, DeviceTableModelsAndLongNames) {
    const std::string longModel(40, 'm');
    WriteFile("devicetable.xml",
              "<devices><device><vendorid>0xda70</vendorid><productid>0x7001</productid><manufacturer/>"
              "<type>scanner</type><product>" + longModel + "</product><devtype>1002</devtype></device>"
              "<device><vendorid>0xda70</vendorid><productid>0x7002</productid><manufacturer>A</manufacturer>"
              "<product>no-type</product></device>"
              "<device><vendorid>0xda70</vendorid><productid>0x7003</productid><manufacturer>A</manufacturer>"
              "<type>scanner</type></device></devices>");
    ParseXMLFile file(Path("devicetable.xml").c_str());
    file.GetDevCtlListFromXML();
    LoadScenario(Scanner(0x7001, 3, 9) + Scanner(0x7002, 3, 10) + Scanner(0x7003, 3, 11));
    WriteFile("dravo.conf", UsbLine(0x7001) + UsbLine(0x7002) + UsbLine(0x7003));
    int count = 0;
    ASSERT_EQ(GetDeviceList(&count), 1);
    // The cut applies to the model alone: 32 letters plus the eight characters of ":003:009" make
    // a name of 40.
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{std::string(32, 'm') + ":003:009"}))
        << "the model cut to 32; no type, or no model: not a device";
    EXPECT_EQ(g_taActiveDevList[0].iDevType, 1002);
    EXPECT_EQ(Count(), 1);
}

TEST_F(Discovery, NoConfigurationFileNoDevices) {
    TESTKIT_REQUIRE_ISOLATION();
    LoadScenario(Scanner(DRAVO_USB_PID_QX_3706WU, 1, 5));
    // Both environment settings lead to a place without the file, which leaves the fixed folders.
    // Those may hold a real configuration on the test machine, hence the isolated run.
    setenv("DRAVO_CONFIG_DIR", Path("empty").c_str(), 1);
    setenv("PWD", Path("empty").c_str(), 1);
    // Every fixed place covered by an empty folder.
    const std::vector<std::string> fixed = {"/etc/sane.d", "/usr/local/etc/sane.d", DRAVO_ETC_DIR};
    EXPECT_ISOLATED(fixed, [] {
        // The -1 shows that GetDeviceList writes a 0 even when it fails.
        int count = -1;
        std::vector<qor_cfg_info> pairs;
        EXPECT_EQ(SaveConfigFile(&pairs), 0);
        EXPECT_EQ(GetDeviceList(&count), 0);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(GetDeviceNumber(&count), 0);
        EXPECT_EQ(count, 0);
        return 0;
    });
}

}  // namespace
}  // namespace scanbutton_testing
