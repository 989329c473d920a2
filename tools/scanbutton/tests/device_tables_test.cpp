/*
 * Checks the table of supported scanners and the list of applications, both of which can be filled
 * from XML files. The built-in scanner rows are compared in place, then device tables written to
 * the test folder go through ParseXMLFile and must either append rows to g_taSupportDevList or
 * leave it as it was. Application tables take the same way into the global cppAppList, an array
 * that ends with a null pointer and lasts no longer than the reader that filled it.
 */
#include "scanbutton_fixture.h"

#include <cstring>
#include <set>

namespace scanbutton_testing {
namespace {

using DeviceTables = ScanButtonTest;

TEST_F(DeviceTables, BuiltInRowsInTableOrder) {
    const DEVICE_OPTION_CONTROL* rows = QOR_DEVICE_OPTION_CONTROL;
    EXPECT_STREQ(rows[0].pszModel, "qx-3706wu");
    EXPECT_EQ(rows[0].iProductId, DRAVO_USB_PID_QX_3706WU);
    EXPECT_EQ(rows[0].iDevType, 0);
    EXPECT_STREQ(rows[22].pszModel, "qx-8724");
    EXPECT_EQ(rows[22].iDevType, 25);
    EXPECT_STREQ(rows[37].pszModel, "qx-8714HT");
    EXPECT_EQ(rows[37].iDevType, 75);
    EXPECT_STREQ(rows[77].pszModel, "qx-2064F");
    EXPECT_EQ(rows[77].iVendorId, DRAVO_USB_VID_MAKER);
    EXPECT_STREQ(rows[83].pszModel, "qx-2244F");
    EXPECT_EQ(rows[83].iDevType, 89);
    std::set<int> ids;
    for (int i = 0; i < kBuiltinDeviceRows; ++i) {
        SCOPED_TRACE(rows[i].pszModel);
        EXPECT_STREQ(rows[i].pszManufacturer, "TORMELA");
        EXPECT_STREQ(rows[i].pszType, "scanner");
        // Rows 0 to 77 carry the first vendor and 78 to 83 the second, so a row inserted in the
        // middle shifts this border as well as the indices probed above.
        EXPECT_EQ(rows[i].iVendorId, i >= 78 ? DRAVO_USB_VID_SECOND : DRAVO_USB_VID_MAKER) << "the last six: second vendor";
        // The insertion reports false for a repeated value, so product ids must be unique across
        // both vendors together.
        EXPECT_TRUE(ids.insert(rows[i].iProductId).second);
    }
    EXPECT_EQ(g_taSupportDevList.size(), 84u);
}

TEST_F(DeviceTables, DeviceTableRowsFollowTheBuiltInOnes) {
    WriteFile("devicetable.xml",
              "<devices>\n"
              " <device><vendorid>0xda70</vendorid><productid>0x7001</productid><manufacturer/>"
              "<type>scanner</type><product>qx-9999</product><devtype>1002</devtype><isnet>0</isnet></device>\n"
              " <other/>\n"
              " <device><vendorid>0xda70</vendorid><productid>0x7002</productid>"
              "<manufacturer>ACME</manufacturer><product>qx-9998</product><devtype>0x3eb</devtype></device>\n"
              " <device><vendorid>0xda70</vendorid><productid>0x1000</productid><manufacturer>ACME</manufacturer>"
              "<type>other</type><product>qx-clone</product><devtype>1000</devtype></device>\n"
              "</devices>\n");
    ParseXMLFile file(Path("devicetable.xml").c_str());
    file.GetDevCtlListFromXML();
    // 84 built-in rows plus three device elements make 87; the unknown element between them adds
    // nothing.
    ASSERT_EQ(g_taSupportDevList.size(), 87u);
    const DEVICE_OPTION_CONTROL& first = g_taSupportDevList[84];
    EXPECT_EQ(first.iProductId, 0x7001);
    EXPECT_STREQ(first.pszManufacturer, "") << "an empty manufacturer still counts";
    EXPECT_STREQ(first.pszType, "scanner");
    EXPECT_STREQ(first.pszModel, "qx-9999");
    EXPECT_EQ(first.iDevType, 1002);
    const DEVICE_OPTION_CONTROL& second = g_taSupportDevList[85];
    EXPECT_EQ(second.pszType, nullptr) << "no type: listed, never a device";
    // The type number is read in decimal and in hexadecimal: 0x3eb is 3*256 + 14*16 + 11 = 1003.
    EXPECT_EQ(second.iDevType, 1003);
    // The lookup must give the built-in name and not the qx-clone row, which was appended at index
    // 86.
    const DEVICE_OPTION_CONTROL* found = FindSupportedDevice(DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_3706WU);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->pszModel, "qx-3706wu") << "the built-in row wins";
}

TEST_F(DeviceTables, MissingOrMalformedDeviceTableLeavesTheBuiltInRows) {
    for (const char* text : {"", "<devices><device>", "not xml"}) {
        SCOPED_TRACE(text);
        WriteFile("devicetable.xml", text);
        ParseXMLFile file(Path("devicetable.xml").c_str());
        file.GetDevCtlListFromXML();
        EXPECT_EQ(g_taSupportDevList.size(), 84u);
    }
    ParseXMLFile missing(Path("none.xml").c_str());
    EXPECT_EQ(missing.InitXMLFile(), 0);
}

std::vector<std::string> AppList() {
    std::vector<std::string> list;
    // A null pointer gets a marker of its own, so the cases can tell "no list at all" from a list
    // without entries.
    if (!cppAppList) return {"(no list)"};
    for (char** entry = cppAppList; *entry; ++entry) list.emplace_back(*entry);
    return list;
}

TEST_F(DeviceTables, ApplicationTable) {
    // The announced number must come first and limits the list: entries ahead of it are skipped,
    // and with listnum 1 the second entry is dropped. A later listnum changes nothing.
    const struct {
        const char* what;
        const char* xml;
        std::vector<std::string> list;
    } cases[] = {
        {"two entries", "<x><apps><listnum>2</listnum><list>/usr/bin/scanimage</list><list>/usr/bin/simple-scan</list></apps></x>",
         {"/usr/bin/scanimage", "/usr/bin/simple-scan"}},
        {"a nested entry ends the list",
         "<x><apps><listnum>2</listnum><list><b>x</b></list><list>/usr/bin/xsane</list></apps></x>", {}},
        {"list before listnum", "<x><apps><list>/bin/a</list><listnum>1</listnum><list>/bin/b</list></apps></x>",
         {"/bin/b"}},
        {"more entries than announced",
         "<x><apps><listnum>1</listnum><list>/bin/a</list><list>/bin/b</list></apps></x>", {"/bin/a"}},
        {"a repeated listnum", "<x><apps><listnum>1</listnum><list>/bin/a</list><listnum>5</listnum></apps></x>",
         {"/bin/a"}},
        {"no apps first", "<x><other/><apps><listnum>1</listnum><list>/bin/a</list></apps></x>", {"(no list)"}},
        {"an absurd size", "<x><apps><listnum>99999999</listnum><list>/bin/a</list></apps></x>", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("apptable.xml", c.xml);
        // The reader lives for one pass of the loop, so AppList has to copy the strings before the
        // closing brace destroys it.
        ParseXMLFile file(Path("apptable.xml").c_str());
        file.GetAppListFromXML();
        EXPECT_EQ(AppList(), c.list);
    }
    EXPECT_EQ(cppAppList, nullptr) << "freed with its reader";
}

}  // namespace
}  // namespace scanbutton_testing
