// The device list built at load: built-in rows, devicetable.xml, dravo.conf
// and the USB enumeration, and the lookup of devices by name.
#include <cstring>
#include <set>

#include "dravo_paths.h"
#include "testkit/namespace.h"
#include "wendlwatch_fixture.h"

namespace wendlwatch::testing {
namespace {

using DeviceList = WendlwatchTest;

// Copies the names, so the result can be compared after the list has changed. A string cannot be
// built from a null pointer, so the loop has to stop below the count, where GetDeviceName starts
// to return null.
std::vector<std::string> ListedNames() {
    std::vector<std::string> names;
    for (int i = 0; i < wendlwc_GetDeviceTotalNum(); ++i) names.push_back(wendlwc_GetDeviceName(i));
    return names;
}

// The fixed indexes pin the order of the table, so a row inserted in the middle fails here. The
// loop then checks that no vendor and product pair and no product name occurs twice: the second
// member returned by the set is false for a repeated entry.
TEST_F(DeviceList, BuiltInRowsInTableOrderWithTheirIds) {
    const DEVICE_OPTION_CONTROL* rows = BuiltinRows();
    EXPECT_STREQ(rows[0].pszProduct, "qx-3706wu");
    EXPECT_STREQ(rows[39].pszProduct, "qx-2414");
    EXPECT_EQ(rows[39].dwVendorId, DRAVO_USB_VID_SECOND);
    EXPECT_STREQ(rows[40].pszProduct, "NV-7704");
    EXPECT_EQ(rows[40].dwProductId, DRAVO_USB_PID_NV7704) << "the id of the backend's NV7704";
    EXPECT_EQ(rows[41].dwProductId, DRAVO_USB_PID_NV7706);
    EXPECT_EQ(rows[42].dwProductId, DRAVO_USB_PID_NV7794);
    EXPECT_STREQ(rows[49].pszProduct, "NV-7106");
    EXPECT_EQ(rows[49].dwProductId, DRAVO_USB_PID_NV7106);
    EXPECT_STREQ(rows[kBuiltinRowCount - 1].pszProduct, "qx-2244F");
    std::set<std::pair<uint32_t, uint32_t>> ids;
    std::set<std::string> names;
    for (std::size_t i = 0; i < kBuiltinRowCount; ++i) {
        EXPECT_STREQ(rows[i].pszManufacturer, "TORMELA");
        EXPECT_STREQ(rows[i].pszType, "scanner");
        EXPECT_EQ(rows[i].iDevType, 0);
        EXPECT_TRUE(ids.emplace(rows[i].dwVendorId, rows[i].dwProductId).second) << rows[i].pszProduct;
        EXPECT_TRUE(names.insert(rows[i].pszProduct).second);
    }
}

TEST_F(DeviceList, NamesAndReverseDiscoveryOrder) {
    Attach(Scanner(DRAVO_USB_PID_QX_8734, 1, 2) + Scanner(DRAVO_USB_PID_QX_2414, 12, 105, "", DRAVO_USB_VID_SECOND),
           UsbLine(DRAVO_USB_PID_QX_8734) + UsbLine(DRAVO_USB_PID_QX_2414, DRAVO_USB_VID_SECOND));
    // A name is the product, the bus and the address, the numbers padded to three digits: bus 12
    // and address 105 give 012:105. The scanner found last stands first.
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"qx-2414:012:105", "qx-8734:001:002"}));
    EXPECT_EQ(wendlwc_GetDeviceName(2), nullptr) << "the count as index";
    EXPECT_EQ(wendlwc_GetDeviceName(-1), nullptr);
    EXPECT_STREQ(wendlwc_GetCurrentDeviceName(), "qx-2414:012:105") << "slot 0 until a lookup";
    const DeviceRecord* record = Controller().GetCurrentActiveDevice();
    // Endpoint addresses as USB gives them: the top bit of 0x81 marks the direction towards the
    // host.
    EXPECT_EQ(record->dwBulkOut, 0x02u);
    EXPECT_EQ(record->dwBulkIn, 0x81u);
    EXPECT_STREQ(record->pszManufacturer, "TORMELA");
}

// A device is listed when three things meet: it is on the bus, a usb line of the configuration
// names its ids, and a row of the table has them. The same scanner is on the bus in each case, so
// the counts depend on the lines alone.
TEST_F(DeviceList, ConfigurationLinesDecideWhatIsListed) {
    const std::string scanner = Scanner(DRAVO_USB_PID_QX_8734, 1, 2);
    struct Case {
        const char* what;
        std::string conf;
        int count;
    } cases[] = {
        {"one line", UsbLine(DRAVO_USB_PID_QX_8734), 1},
        {"a duplicated line gives two records", UsbLine(DRAVO_USB_PID_QX_8734) + UsbLine(DRAVO_USB_PID_QX_8734), 2},
        {"no line for the device", UsbLine(DRAVO_USB_PID_QX_8724), 0},
        {"a line whose ids are not in any row", UsbLine(0x7777), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Attach(scanner, c.conf);
        EXPECT_EQ(wendlwc_GetDeviceTotalNum(), c.count);
        // With a count of 0 the loop has nothing to check; with a duplicated line both records
        // must carry the same name.
        for (const std::string& name : ListedNames()) EXPECT_EQ(name, "qx-8734:001:002");
    }
}

TEST_F(DeviceList, EveryUsbLineIsReadAndOneHundredRecordsAreKept) {
    std::string conf;
    // These ids run from 0x7000 to 0x7077 and belong to no scanner of the scenario, so the single
    // device counted below can only come from the last line.
    for (int i = 0; i < 120; ++i) conf += UsbLine(0x7000 + i);
    conf += UsbLine(DRAVO_USB_PID_QX_8734);  // line 121
    Attach(Scanner(DRAVO_USB_PID_QX_8734, 1, 2), conf);
    EXPECT_EQ(wendlwc_GetDeviceTotalNum(), 1) << "a line past the 109th still counts";

    conf.clear();
    // Each line that matches adds a record for the same scanner, so 101 lines ask for one record
    // more than the list holds, and the last one is dropped.
    for (int i = 0; i < 101; ++i) conf += UsbLine(DRAVO_USB_PID_QX_8734);
    Attach(Scanner(DRAVO_USB_PID_QX_8734, 1, 2), conf);
    EXPECT_EQ(wendlwc_GetDeviceTotalNum(), kMaxDeviceRecords);
}

TEST_F(DeviceList, NoConfigurationMeansAnEmptyList) {
    TESTKIT_REQUIRE_ISOLATION();
    // Every place dravo.conf is looked for is empty.
    const std::vector<std::string> folders = {DRAVO_SANE_CONFIG_DIR, "/usr/local/etc/sane.d", DRAVO_ETC_DIR};
    EXPECT_ISOLATED(folders, [this] {
        // Both variables can lead to a configuration outside the emptied folders, so they are
        // unset as well.
        unsetenv("DRAVO_CONFIG_DIR");
        unsetenv("PWD");
        // A supported scanner is on the bus, so the empty list is due to the missing configuration
        // and not to a missing device.
        LoadScenario(Scanner(DRAVO_USB_PID_QX_8734, 1, 2));
        StartApp();
        EXPECT_EQ(wendlwc_GetDeviceTotalNum(), 0);
        EXPECT_EQ(wendlwc_ListupScanner(), 0);
        EXPECT_EQ(wendlwc_OpenFirstDevice(), 0);
        // With no record at all the current name is an empty string, while GetDeviceName answers
        // null for an index out of range.
        EXPECT_STREQ(wendlwc_GetCurrentDeviceName(), "");
        SetTheAppForTesting(nullptr);
        return 0;
    });
}

std::string DeviceXml(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<devices>\n" + body + "</devices>\n";
}

TEST_F(DeviceList, DeviceTableRowsAreAddedOrIgnored) {
    // All three added ids have both a usb line and a scanner, so a device absent from the list is
    // absent because of its row.
    const std::string conf = UsbLine(DRAVO_USB_PID_QX_8734) + UsbLine(0x3001) + UsbLine(0x3002) + UsbLine(0x3003);
    const std::string scenario = Scanner(DRAVO_USB_PID_QX_8734, 1, 2) + Scanner(0x3001, 1, 3) +
                                 Scanner(0x3002, 1, 4) + Scanner(0x3003, 1, 5);
    WriteFile("devicetable.xml",
              DeviceXml("<device><vendorid>0xda70</vendorid><productid>0x101c</productid>"  // built-in ids
                        "<manufacturer>X</manufacturer><type>scanner</type><product>shadowed</product></device>"
                        "<device><vendorid>0xda70</vendorid><productid>0x3001</productid><manufacturer/>"
                        "<type>scanner</type><product>qx-added</product><devtype>1000</devtype>"
                        "<isnet>1</isnet><isflatbed>1</isflatbed><unknown>7</unknown></device>"
                        "<device><vendorid>0xda70</vendorid><productid>0x3002</productid>"
                        "<type>scanner</type><product>no-maker</product></device>"
                        "<device><vendorid>0xda70</vendorid><productid>0x3003</productid>"
                        "<manufacturer>X</manufacturer><product>no-type</product></device>"
                        "<other><vendorid>0xda70</vendorid></other>"));
    Attach(scenario, conf);
    // The four device elements are all counted, even the incomplete ones and the one with built-in
    // ids; the element called other is not. Listing is stricter: it drops the rows without a
    // manufacturer or type element, and for shared ids the built-in row wins over "shadowed".
    EXPECT_EQ(Controller().SupportDevices().size(), kBuiltinRowCount + 4);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"qx-added:001:003", "qx-8734:001:002"}));
    WENDLWC_MULTI_MODEL_INFO* info = wendlwc_GetMultiModelInfo("qx-added:001:003");
    ASSERT_NE(info, nullptr);
    // The answer is the address of one global, not a copy made for the caller.
    EXPECT_EQ(info, &g_tMultiModelInfo);
    EXPECT_EQ(info->iDevType, 1000);
    EXPECT_EQ(info->iIsNet, 1);
    EXPECT_EQ(info->iIsFlatbed, 1);
    // The lookup above made qx-added the current device. Its manufacturer element is present but
    // empty, which is enough to be listed, unlike the row that lacks the element.
    EXPECT_STREQ(Controller().GetCurrentActiveDevice()->pszManufacturer, "") << "an empty element names nobody";
}

// None of these texts yields a row: the first breaks off, the second is empty, and the third has
// an external entity but no device element. The built-in rows must keep working in each case.
TEST_F(DeviceList, UnusableDeviceTablesAddNothing) {
    const char* files[] = {
        "<devices><device><vendorid>0xda70</vendorid>",          // not well formed
        "",                                                       // empty
        "<!DOCTYPE d [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><d>&e;</d>",
    };
    for (const char* text : files) {
        SCOPED_TRACE(text);
        // Written before Attach, because the table is read when the list is built.
        WriteFile("devicetable.xml", text);
        Attach(Scanner(DRAVO_USB_PID_QX_8734, 1, 2), UsbLine(DRAVO_USB_PID_QX_8734));
        EXPECT_EQ(Controller().SupportDevices().size(), kBuiltinRowCount);
        EXPECT_EQ(wendlwc_GetDeviceTotalNum(), 1);
    }
}

// The record's name has to be a prefix of the name asked for, not the other way round: a trailing
// "x" still matches, while a name without the address does not. A successful lookup also changes
// the current device, so asking for model data has a side effect.
TEST_F(DeviceList, LookupByPrefixMakesTheDeviceCurrent) {
    Attach(Scanner(DRAVO_USB_PID_QX_8734, 1, 2) + Scanner(DRAVO_USB_PID_QX_8724, 1, 3),
           UsbLine(DRAVO_USB_PID_QX_8734) + UsbLine(DRAVO_USB_PID_QX_8724));
    EXPECT_STREQ(wendlwc_GetCurrentDeviceName(), "qx-8724:001:003");
    EXPECT_NE(wendlwc_GetMultiModelInfo("qx-8734:001:002x"), nullptr);
    EXPECT_STREQ(wendlwc_GetCurrentDeviceName(), "qx-8734:001:002");
    EXPECT_EQ(wendlwc_GetMultiModelInfo("qx-8734:001"), nullptr) << "shorter than a record's name";
    EXPECT_EQ(wendlwc_GetMultiModelInfo(nullptr), nullptr);
    EXPECT_STREQ(wendlwc_GetCurrentDeviceName(), "qx-8734:001:002") << "a failed lookup moves nothing";
}

TEST_F(DeviceList, ListupScannerSeesTheChangedBus) {
    Attach(Scanner(DRAVO_USB_PID_QX_8734, 1, 2), UsbLine(DRAVO_USB_PID_QX_8734) + UsbLine(DRAVO_USB_PID_QX_8724));
    EXPECT_EQ(wendlwc_GetDeviceTotalNum(), 1);
    // Changes the bus under a running application. The configuration already has lines for both
    // models, so only the enumeration is out of date until ListupScanner runs it again.
    LoadScenario(Scanner(DRAVO_USB_PID_QX_8734, 1, 2) + Scanner(DRAVO_USB_PID_QX_8724, 3, 9));
    EXPECT_EQ(wendlwc_GetDeviceTotalNum(), 1) << "the list is built at load";
    EXPECT_EQ(wendlwc_ListupScanner(), 1);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"qx-8724:003:009", "qx-8734:001:002"}));
    EXPECT_EQ(wendlwc_OpenFirstDevice(), 1);
    EXPECT_TRUE(Controller().IsDeviceOpen());
    EXPECT_EQ(wendlwc_Close(), 1);
}

TEST_F(DeviceList, ErrorWordsAsTheExportsLeaveThem) {
    Attach(Scanner(DRAVO_USB_PID_QX_8734, 1, 2), UsbLine(DRAVO_USB_PID_QX_8734));
    EXPECT_EQ(wendlwc_GetErrorInfo(), 0);
    EXPECT_EQ(wendlwc_IsErrorStatus(), 0);
    EXPECT_EQ(wendlwc_Open("qx-9999:001:001"), 0);
    EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_NOT_LISTED);
    EXPECT_EQ(wendlwc_IsErrorStatus(), 1);
    // A signed test for a word above 0 would miss -1; read as unsigned it is the largest value and
    // counts as an error.
    App().m_iErrorWord = -1;
    EXPECT_EQ(wendlwc_IsErrorStatus(), 1) << "taken unsigned";
    // This export does not report the error word, which is still -1 here.
    EXPECT_EQ(wendlwc_GetLastErrorInfo(), 0);
}

}  // namespace
}  // namespace wendlwatch::testing
