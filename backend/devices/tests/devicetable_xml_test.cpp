/*
 * Feeds small devicetable.xml texts through ParseXMLFile and checks the rows that this appends to
 * the global device table, along with the log lines. Read writes the text into a temporary
 * directory, lets a short-lived reader parse it and returns pointers to all rows behind the
 * built-in ones. Those pointers lead into the table and hold until the next read or
 * RemoveAddedDevices call. The fixture clears the added rows before and after each test, so that
 * no test sees those of another.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "added_device.h"
#include "device_table.h"
#include "dravo_usb_ids.h"
#include "parse_xml_file.h"
#include "test_support.h"

namespace {

class DeviceTableXml : public testing::Test {
protected:
    // Clearing on both sides also covers rows left by tests outside this fixture, and keeps the
    // rows added here away from them.
    void SetUp() override { RemoveAddedDevices(); }
    void TearDown() override { RemoveAddedDevices(); }

    // Reads a devicetable.xml with the given text; returns the rows it added.
    std::vector<const DEVICE_OPTION_CONTROL*> Read(const std::string& xml) {
        // The reader and its XML document are gone when Read returns, so the texts checked later
        // must belong to the rows and not to the document.
        ParseXMLFile reader(dir.Write("devicetable.xml", xml).c_str());
        reader.GetDevCtlListFromXML();
        return Added();
    }
    static std::vector<const DEVICE_OPTION_CONTROL*> Added() {
        std::vector<const DEVICE_OPTION_CONTROL*> rows;
        // The built-in rows come first and are never removed, so each row from this index on was
        // added by a read.
        for (std::size_t i = QOR_BUILTIN_DEVICE_COUNT; i < g_taSupportDevList.size(); ++i)
            rows.push_back(&g_taSupportDevList[i]);
        return rows;
    }
    static std::vector<std::string> Names(const OPT_INFO& info) {
        std::vector<std::string> names;
        for (const char* const* p = OptInfoNames(info); p && *p; ++p) names.emplace_back(*p);
        return names;
    }

    TempDir dir;
    // Collects the log lines of one test, so a test can also demand that nothing was logged.
    LogCapture log;
};

std::string Devices(const std::string& body) { return "<devices>" + body + "</devices>"; }

// Supplies the product name, because a device without one is not added at all.
std::string Device(const std::string& body) {
    return "<device><product>extra</product>" + body + "</device>";
}

TEST_F(DeviceTableXml, CompleteDeviceBecomesARowBehindTheBuiltinOnes) {
    auto rows = Read(Devices(R"(
      <device>
        <vendorid>0x1234</vendorid><productid>0x5678</productid>
        <manufacturer>Maker</manufacturer><type>scanner</type><product>qx-9999</product>
        <devtype>1000</devtype><isnet>1</isnet><isimprinter>1</isimprinter>
        <commonoption>
          <option id="source"><support>1</support><listnum>2</listnum>
            <list>Adf-front</list><list>Adf-duplex</list><default>3</default></option>
          <option id="background"><support>1</support><list>White</list><list>Black</list>
            <default>0</default></option>
          <option id="prepick"><support>1</support></option>
        </commonoption>
      </device>)"));
    ASSERT_EQ(rows.size(), 1u);
    const DEVICE_OPTION_CONTROL& row = *rows[0];
    EXPECT_EQ(row.iVendorId, 0x1234);
    EXPECT_EQ(row.iProductId, 0x5678);
    EXPECT_STREQ(row.pszManufacturer, "Maker");
    EXPECT_STREQ(row.pszType, "scanner");
    EXPECT_STREQ(row.pszModelName, "qx-9999");
    EXPECT_EQ(row.iDevType, 1000);
    EXPECT_EQ(row.iIsNet, 1);
    EXPECT_EQ(row.iIsImprinter, 1);
    EXPECT_EQ(row.tSource.iSupport, 1);
    EXPECT_EQ(Names(row.tSource), (std::vector<std::string>{"Adf-front", "Adf-duplex"}));
    // The default is kept as the file gives it. It is a source code, so 3 is valid for a list of
    // two names.
    EXPECT_EQ(row.tSource.iDefault, 3);
    EXPECT_EQ(row.tBackground.iSupport, 1);
    // The background option needs no listnum, unlike the source option.
    EXPECT_EQ(Names(row.tBackground), (std::vector<std::string>{"White", "Black"}));
    EXPECT_EQ(row.tBackground.iDefault, 0);
    EXPECT_EQ(row.tPrepick.iSupport, 1);
    // The file has no sleep option, so this one stays unsupported and without a list.
    EXPECT_EQ(row.tSleepMode.iSupport, 0);
    EXPECT_EQ(row.tSleepMode.pvList, nullptr);
    EXPECT_EQ(row.pszIccProfile, nullptr);
    // Compares addresses: the lookup must return the appended row itself.
    EXPECT_EQ(GetDevCtlByDevInfo(0x1234, 0x5678), &row);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(DeviceTableXml, NumbersAreReadWithAutomaticBase) {
    // All five spell 31: 0x1F is 16 + 15, 037 is octal for 3 * 8 + 7, a leading blank is skipped
    // and the case of the prefix and digits does not matter.
    for (const char* text : {"0x1F", "31", "037", " 31", "0X1f"}) {
        SCOPED_TRACE(text);
        std::string n = text;
        auto rows = Read(Devices(Device("<vendorid>" + n + "</vendorid><productid>" + n +
                                        "</productid><devtype>" + n + "</devtype><isnet>" + n +
                                        "</isnet><isimprinter>" + n + "</isimprinter>")));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]->iVendorId, 31);
        EXPECT_EQ(rows[0]->iProductId, 31);
        EXPECT_EQ(rows[0]->iDevType, 31);
        // The two flags are stored as plain numbers and are not reduced to 1.
        EXPECT_EQ(rows[0]->iIsNet, 31);
        EXPECT_EQ(rows[0]->iIsImprinter, 31);
    }
}

TEST_F(DeviceTableXml, BuiltinRowWinsOverXmlRowWithTheSameIds) {
    auto rows = Read(Devices("<device><vendorid>" + std::to_string(DRAVO_USB_VID_MAKER) +
                             "</vendorid><productid>" + std::to_string(DRAVO_USB_PID_QX_8844N) +
                             "</productid><product>impostor</product><devtype>1001</devtype>"
                             "</device>"));
    // The row with the taken ids is still appended; it is the lookup that prefers the built-in
    // row.
    ASSERT_EQ(rows.size(), 1u);
    const DEVICE_OPTION_CONTROL* found = GetDevCtlByDevInfo(DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_8844N);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->pszModelName, "qx-8844N");
    EXPECT_EQ(found->iDevType, 49);
}

TEST_F(DeviceTableXml, DevicesAreAppendedInFileOrderAndOtherElementsSkipped) {
    // The name of the root element does not matter, but the names below it are case-sensitive:
    // Product with a capital does not replace second.
    auto rows = Read(R"(<anything>
        <device><product>first</product><devtype>1003</devtype></device>
        <printer><product>not a device</product></printer>
        <!-- a comment -->
        <device><product>second</product><devtype>1004</devtype><Product>ignored</Product>
          <color>skipped</color></device>
      </anything>)");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_STREQ(rows[0]->pszModelName, "first");
    EXPECT_EQ(rows[0]->iDevType, 1003);
    EXPECT_STREQ(rows[1]->pszModelName, "second");
    EXPECT_EQ(rows[1]->iDevType, 1004);
}

TEST_F(DeviceTableXml, MissingFieldsStayZeroAndTextsNull) {
    auto rows = Read(Devices(Device("")));
    ASSERT_EQ(rows.size(), 1u);
    const DEVICE_OPTION_CONTROL& row = *rows[0];
    EXPECT_EQ(row.iVendorId, 0);
    EXPECT_EQ(row.iProductId, 0);
    // An absent text is null here, while the built-in rows hold an empty manufacturer text, so
    // code that reads these fields must cope with both.
    EXPECT_EQ(row.pszManufacturer, nullptr);
    EXPECT_EQ(row.pszType, nullptr);
    EXPECT_EQ(row.iDevType, 0);
    EXPECT_EQ(row.tSource.iSupport, 0);
    EXPECT_EQ(row.tSource.pvList, nullptr);
    EXPECT_EQ(row.tBackground.iSupport, 0);
    EXPECT_EQ(row.tPrepick.iSupport, 0);
    EXPECT_EQ(row.iIsNet, 0);
    EXPECT_EQ(row.iIsImprinter, 0);
}

TEST_F(DeviceTableXml, EmptyManufacturerElementGivesEmptyText) {
    auto rows = Read(Devices(Device("<manufacturer/>")));
    ASSERT_EQ(rows.size(), 1u);
    // A present but empty element must give an empty text, which keeps it apart from an absent
    // one, where the pointer is null.
    ASSERT_NE(rows[0]->pszManufacturer, nullptr);
    EXPECT_STREQ(rows[0]->pszManufacturer, "");
}

// A list and a matching listnum do not make the option available when support is 0.
TEST_F(DeviceTableXml, SourceWithoutSupportIsNotOffered) {
    auto rows = Read(Devices(Device(R"(<commonoption><option id="source"><support>0</support>
        <listnum>1</listnum><list>Adf-front</list></option></commonoption>)")));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->tSource.iSupport, 0);
}

// Position decides: in the first device support is the second child, so its 1 is not taken; in the
// second device it comes first and counts.
TEST_F(DeviceTableXml, PrepickCountsOnlyWhenItsFirstChildIsSupport) {
    auto rows = Read(Devices(
        Device(R"(<commonoption><option id="prepick"><other>1</other><support>1</support>
            </option></commonoption>)") +
        Device(R"(<commonoption><option id="prepick"><support>1</support></option>
            </commonoption>)")));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->tPrepick.iSupport, 0);
    EXPECT_EQ(rows[1]->tPrepick.iSupport, 1);
}

TEST_F(DeviceTableXml, FlatbedOnlyType1007) {
    auto rows = Read(Devices(Device(R"(<devtype>1007</devtype><commonoption>
        <option id="source"><support>1</support><listnum>1</listnum><list>Flatbed</list>
        <default>0</default></option><option id="sleep"><support>1</support></option>
        </commonoption>)")));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->iDevType, 1007);
    EXPECT_EQ(Names(rows[0]->tSource), (std::vector<std::string>{"Flatbed"}));
    EXPECT_EQ(rows[0]->tSource.iDefault, 0);
    // The file asks for a sleep option with support 1, yet the row must keep it off: this option
    // is not taken from the XML file.
    EXPECT_EQ(rows[0]->tSleepMode.iSupport, 0);
}

struct OversizedCase {
    // Becomes the end of the test name, so it must be unique among the cases and made of letters,
    // digits or underscores.
    const char* name;
    const char* option;
    // The names that must remain in the list, in file order, after the surplus ones are dropped.
    std::vector<std::string> names;
    int support;
    // A fragment of the expected log line; the rest of that line is not checked.
    const char* logText;
};

class OversizedLists : public DeviceTableXml,
                       public testing::WithParamInterface<OversizedCase> {};

// Dropped names must leave a trace in the log, and an option that ends up without names must be
// reported as unsupported, whatever the file says.
TEST_P(OversizedLists, NeverHoldMoreThanAllocatedAndLogTheRest) {
    const OversizedCase& c = GetParam();
    auto rows = Read(Devices(Device(std::string("<commonoption>") + c.option + "</commonoption>")));
    ASSERT_EQ(rows.size(), 1u);
    // Each case holds one option, so the quoted id in its text tells which field of the row to
    // look at.
    const OPT_INFO& info =
        std::string(c.option).find("\"source\"") != std::string::npos ? rows[0]->tSource
                                                                       : rows[0]->tBackground;
    EXPECT_EQ(Names(info), c.names);
    EXPECT_EQ(info.iSupport, c.support);
    EXPECT_TRUE(log.Contains(c.logText)) << c.logText;
}

// The first listnum fixes the room for source names. With listnum 2 and four names, the first two
// stay. A name before listnum has no room yet, so Flatbed is lost and Adf-front takes the single
// place. Zero, negative or absent numbers leave no names and turn support 1 into 0. The huge
// number is out of range, yet Flatbed is kept. A second listnum does not enlarge the list, so
// Adf-front finds no place after Flatbed. The background list has two fixed places, so Gray is
// dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, OversizedLists,
    testing::Values(
        OversizedCase{"MoreSourceItemsThanListnum",
                      R"(<option id="source"><support>1</support><listnum>2</listnum>
                         <list>Flatbed</list><list>Adf-front</list><list>Adf-back</list>
                         <list>Adf-duplex</list></option>)",
                      {"Flatbed", "Adf-front"}, 1, "more <list> items"},
        OversizedCase{"SourceItemsBeforeListnum",
                      R"(<option id="source"><support>1</support><list>Flatbed</list>
                         <listnum>1</listnum><list>Adf-front</list></option>)",
                      {"Adf-front"}, 1, "<list> before <listnum>"},
        OversizedCase{"SourceItemsWithoutListnum",
                      R"(<option id="source"><support>1</support><list>Flatbed</list></option>)",
                      {}, 0, "<list> before <listnum>"},
        OversizedCase{"ListnumZero",
                      R"(<option id="source"><support>1</support><listnum>0</listnum>
                         <list>Flatbed</list></option>)",
                      {}, 0, "more <list> items"},
        OversizedCase{"NegativeListnum",
                      R"(<option id="source"><support>1</support><listnum>-5</listnum>
                         <list>Flatbed</list></option>)",
                      {}, 0, "out of 0 to"},
        OversizedCase{"HugeListnum",
                      R"(<option id="source"><support>1</support><listnum>0x7fffffff</listnum>
                         <list>Flatbed</list></option>)",
                      {"Flatbed"}, 1, "out of 0 to"},
        OversizedCase{"RepeatedListnum",
                      R"(<option id="source"><support>1</support><listnum>1</listnum>
                         <list>Flatbed</list><listnum>3</listnum><list>Adf-front</list></option>)",
                      {"Flatbed"}, 1, "repeated <listnum>"},
        OversizedCase{"ThreeBackgroundItems",
                      R"(<option id="background"><support>1</support><list>White</list>
                         <list>Black</list><list>Gray</list></option>)",
                      {"White", "Black"}, 1, "more <list> items"}),
    [](const testing::TestParamInfo<OversizedCase>& info) { return info.param.name; });

// The nested 5 is not searched for: the field reads 0 with a log line, and the elements after it
// are still read.
TEST_F(DeviceTableXml, NumericElementHoldingAnElementReadsZero) {
    auto rows = Read(Devices(Device("<vendorid><x>5</x></vendorid><productid>7</productid>")));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->iVendorId, 0);
    EXPECT_EQ(rows[0]->iProductId, 7);
    EXPECT_TRUE(log.Contains("element <vendorid> holds no text"));
}

TEST_F(DeviceTableXml, DeviceWithoutProductIsNotAdded) {
    // An absent product and an empty one are treated alike, and neither stops the reading of the
    // devices that follow.
    auto rows = Read(Devices("<device><vendorid>1</vendorid></device>"
                             "<device><product></product></device>"
                             "<device><product>kept</product></device>"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows[0]->pszModelName, "kept");
    EXPECT_TRUE(log.Contains("without <product> ignored"));
}

TEST_F(DeviceTableXml, MalformedFilesAddNothingAndLog) {
    const char* broken[] = {
        "<devices><device><product>x</product></device>",  // unclosed root
        "<devices><device><product>x</devices>",          // mismatched tags
        "",                                              // empty
        "not xml at all",
        "<?xml version=\"1.0\"?>",                       // no element
        "<a>&undefined;</a>",
        "\xff\xfe<\x00",
    };
    // Each entry is read as a C string, so the last one ends at its zero byte and three bytes
    // reach the file.
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        // A capture for each text keeps the log line of an earlier one from satisfying the check.
        LogCapture capture;
        EXPECT_TRUE(Read(text).empty());
        EXPECT_TRUE(capture.Contains("Failed to parse XML file.\nFileName:"));
    }
}

// The file is optional, so its absence is a normal state and must leave both the table and the log
// untouched.
TEST_F(DeviceTableXml, AbsentFileAddsNothingWithoutALogLine) {
    ParseXMLFile reader(dir.Path("missing.xml").c_str());
    reader.GetDevCtlListFromXML();
    EXPECT_TRUE(Added().empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(DeviceTableXml, SomethingOtherThanAFileIsRefusedWithoutBlocking) {
    std::string fifo = dir.Path("fifo.xml");
    // A plain open of a FIFO for reading waits for a writer. None exists here, so a reader that
    // did not refuse it would hang this test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string& path : {fifo, dir.Path("")}) {
        SCOPED_TRACE(path);
        LogCapture capture;
        ParseXMLFile reader(path.c_str());
        reader.GetDevCtlListFromXML();
        EXPECT_TRUE(Added().empty());
        // Refused paths have a message of their own, different from the one for text that fails to
        // parse.
        EXPECT_TRUE(capture.Contains("The XML file cannot access.\nFileName:" + path + "."));
    }
}

TEST_F(DeviceTableXml, ReadingAgainReplacesTheRowsOfTheEarlierRead) {
    // These two rows must be gone after the second read; the table then holds the built-in rows
    // plus one, not plus three.
    Read(Devices(Device("<devtype>1000</devtype>") + Device("<devtype>1001</devtype>")));
    auto rows = Read(Devices(Device("<devtype>1002</devtype>")));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->iDevType, 1002);
    EXPECT_EQ(g_taSupportDevList.size(), QOR_BUILTIN_DEVICE_COUNT + 1);
}

TEST_F(DeviceTableXml, RemovingTheOpenedRowForgetsTheOpenedDevice) {
    auto rows = Read(Devices(Device("<devtype>1000</devtype><isnet>1</isnet>")));
    ASSERT_EQ(rows.size(), 1u);
    g_tpDevCtlInfo = rows[0];
    g_iDevType = rows[0]->iDevType;
    // This points inside the row, so it would dangle along with g_tpDevCtlInfo once the row is
    // removed.
    g_tpOptListInfo = &rows[0]->tSource;
    RemoveAddedDevices();
    // The old row may no longer be touched at this point, so the checks look at the globals alone.
    EXPECT_EQ(g_tpDevCtlInfo, nullptr);
    EXPECT_EQ(g_iDevType, -1);
    EXPECT_EQ(g_tpOptListInfo, nullptr);
}

TEST_F(DeviceTableXml, InstalledFileIsWellFormed) {
    ParseXMLFile reader(DRAVO_SOURCE_DIR "/conf/etc/devicetable.xml");
    // Parsing and appending are called separately here, because the combined call returns nothing
    // and a failed parse would look like a file without devices.
    EXPECT_EQ(reader.InitXMLFile(), 1);
    reader.AppendDevicesFromDocument();
    EXPECT_TRUE(log.lines().empty());
    // A file without devices passes as well. Any row it adds must have a type from the range set
    // aside for XML devices, apart from the built-in types 0 to 89.
    for (const DEVICE_OPTION_CONTROL* row : Added()) {
        EXPECT_GE(row->iDevType, QOR_DEVTYPE_XML_FIRST);
        EXPECT_LE(row->iDevType, QOR_DEVTYPE_XML_LAST);
    }
}

}  // namespace
