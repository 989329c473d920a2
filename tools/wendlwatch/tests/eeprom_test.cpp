// EEPROM, factory-default and FLASH ROM exports: the frames of each model
// class on the wire, the one-byte frames split and bounded, the no-I/O models,
// and an EEPROM round trip through a second process.
#include <cstring>

#include "model_classes.h"
#include "wendlwatch_fixture.h"

namespace wendlwatch::testing {
namespace {

// devicetable.xml rows for models the built-in table does not have.
const char kExtraModels[] =
    "<devices>"
    "<device><vendorid>0xda70</vendorid><productid>0x3100</productid><manufacturer>X</manufacturer>"
    "<type>scanner</type><product>Qx-1554</product></device>"
    "<device><vendorid>0xda70</vendorid><productid>0x3101</productid><manufacturer>X</manufacturer>"
    "<type>scanner</type><product>qx-6476</product></device>"
    "<device><vendorid>0xda70</vendorid><productid>0x3102</productid><manufacturer>X</manufacturer>"
    "<type>scanner</type><product>qx-6494</product></device>"
    "<device><vendorid>0xda70</vendorid><productid>0x3103</productid><manufacturer>X</manufacturer>"
    "<type>scanner</type><product>qx-new</product><devtype>1003</devtype></device>"
    "</devices>";

class EepromExports : public WendlwatchTest {
protected:
    // One scanner of the product at bus 1 and `address`, with a persisted EEPROM.
    void AttachModel(int product, int bus, int address, const std::string& extra = "") {
        // The table has to be in place before Attach, which builds the device list from it;
        // otherwise products such as 0x3100 would have no row.
        WriteFile("devicetable.xml", kExtraModels);
        Attach(Scanner(product, bus, address, "eeprom = eeprom.bin\nflash = flash.bin\n" + extra), UsbLine(product));
        WriteFile("flash.bin", "FLASHIMAGE");
        // Drops the traffic of the attach, so that Sent returns only what the exports under test
        // send.
        ClearTrace();
    }
    std::vector<Bytes> Sent() { return SentDiagnostics(TraceLines()); }
};

// Bytes that count up from the first value and wrap after 255: five from 0xA1 end in 0xA5, and 256
// from 1 end in 0.
Bytes Sequence(std::size_t n, unsigned char first = 1) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(first + i);
    return b;
}

// After the 16-byte name come the offset and the length. Offset 53 is 0x35: the newer set writes
// each number as two bytes, high byte first, giving 00 35 00 05, and the others as one byte,
// giving 35 05. With the five data bytes the frames are 25 and 23 bytes long.
TEST_F(EepromExports, WriteFramesByModelClass) {
    Bytes five = Sequence(5, 0xA1);
    struct Case {
        const char* what;
        int product;
        const char* device;
        bool lookUpType;
        std::string name;
        Bytes fields;
    } cases[] = {
        {"newer command set", DRAVO_USB_PID_QX_2054, "qx-2054:002:003", false, "DEBUG,E2T,WRT  W", {0x00, 0x35, 0x00, 0x05}},
        {"plain", DRAVO_USB_PID_QX_3794CWU, "qx-3794Cwu:002:003", false, "DEBUG,E2T,WRT   ", {0x35, 0x05}},
        {"H class", 0x3100, "Qx-1554:002:003", false, "DEBUG,H3T,WRT   ", {0x35, 0x05}},
        {"device type 1003", 0x3103, "qx-new:002:003", true, "DEBUG,E2T,WRT  W", {0x00, 0x35, 0x00, 0x05}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AttachModel(c.product, 2, 3);
        // The type 1003 of this row reaches the choice of frame through the lookup, so the lookup
        // has to come before the write.
        if (c.lookUpType) {
            ASSERT_NE(wendlwc_GetMultiModelInfo(c.device), nullptr);
        }
        EXPECT_EQ(wendlwc_WriteEEPROM(c.device, five.data(), 5, 53), 1);
        const std::vector<Bytes> sent = Sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].size(), 16 + c.fields.size() + 5);
        EXPECT_EQ(Text(sent[0], 0, 16), c.name);
        EXPECT_EQ(Bytes(sent[0].begin() + 16, sent[0].end() - 5), c.fields);
        EXPECT_EQ(Bytes(sent[0].end() - 5, sent[0].end()), five);
        // Index 57 is the last of the five bytes written from 53 on, so it holds the 0xA5 that
        // ends the sequence.
        EXPECT_EQ(dravosim::Simulator::Instance().device(0)->eeprom()[57], 0xA5) << "the device took it";
    }
}

TEST_F(EepromExports, OneByteFramesSplitLongWritesAndRefuseHighOffsets) {
    AttachModel(DRAVO_USB_PID_QX_3794CWU, 1, 2);
    const Bytes data = Sequence(256);
    // One length byte reaches 255, so the write goes out as 255 bytes at offset 0 and one byte at
    // offset 255. The cast is there because the export takes a pointer to non-const bytes.
    EXPECT_EQ(wendlwc_WriteEEPROM("qx-3794Cwu:001:002", const_cast<unsigned char*>(data.data()), 256, 0), 1);
    std::vector<Bytes> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].size(), 18u + 255);
    EXPECT_EQ(sent[0][16], 0);
    EXPECT_EQ(sent[0][17], 255);
    EXPECT_EQ(sent[1].size(), 18u + 1);
    EXPECT_EQ(sent[1][16], 255);
    EXPECT_EQ(sent[1][17], 1);
    const dravosim::EepromImage image = dravosim::Simulator::Instance().device(0)->eeprom();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), image.begin())) << "all 256 bytes in place";

    ClearTrace();
    const Bytes more = Sequence(300);
    // The second piece would start at 200 + 255 = 455, which does not fit one offset byte. The
    // whole range is checked before the first piece is sent, so no half-finished write is left in
    // the device.
    EXPECT_EQ(wendlwc_WriteEEPROM("qx-3794Cwu:001:002", const_cast<unsigned char*>(more.data()), 300, 200), 0);
    EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_ARGUMENT);
    EXPECT_TRUE(TraceWithNotes().empty()) << "refused before anything was sent";
}

// The two exports differ in the name they send, E2T for the first and E2P for the element, except
// in the H class, where both send the same frame. The W at the end marks the newer command set, as
// in the write frames.
TEST_F(EepromExports, ReadFramesByModelClass) {
    struct Case {
        int product;
        const char* device;
        std::string read;
        std::string element;
    } cases[] = {
        {0x3100, "Qx-1554:001:007", "DEBUG,H3T,RED   ", "DEBUG,H3T,RED   "},
        {DRAVO_USB_PID_QX_8734, "qx-8734:001:007", "DEBUG,E2T,RED  W", "DEBUG,E2P,RED  W"},
        {DRAVO_USB_PID_QX_3794CWU, "qx-3794Cwu:001:007", "DEBUG,E2T,RED   ", "DEBUG,E2P,RED   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        AttachModel(c.product, 1, 7);
        unsigned char image[512];
        EXPECT_EQ(wendlwc_GetEEPROM(c.device, image, sizeof image), 1);
        EXPECT_EQ(wendlwc_GetEEPROM_Element(c.device, image, sizeof image), 1);
        const std::vector<Bytes> sent = Sent();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0], Bytes(c.read.begin(), c.read.end()));
        EXPECT_EQ(sent[1], Bytes(c.element.begin(), c.element.end()));
        const std::vector<std::string> lines = TraceLines();
        // The reply is fetched with the full size of the buffer: 02 00 is 512, high byte first.
        EXPECT_NE(std::find(lines.begin(), lines.end(), CommandLine("1C 00 00 02 00 00")), lines.end());
    }
}

TEST_F(EepromExports, ReadsReachTheCallerOnlyWhenTheReplyCame) {
    AttachModel(DRAVO_USB_PID_QX_8734, 1, 2, "eeprom_default = default.bin");
    WriteFile("default.bin", std::string(512, 'D'));
    unsigned char image[512];
    std::memset(image, 0xEE, sizeof image);
    ASSERT_EQ(wendlwc_GetDefaultEEPROM("qx-8734:001:002", image, sizeof image), 1);
    EXPECT_EQ(image[511], 'D');
    EXPECT_EQ(Text(Sent().at(0), 0, 16), "GET TVP DEFAULT ");

    // Filled again because the successful read above overwrote the marker that has to survive the
    // failing one.
    std::memset(image, 0xEE, sizeof image);
    Attach(Scanner(DRAVO_USB_PID_QX_8734, 1, 2) + "[fault]\nkind = short_transfer\ncommand = 1C\n",
           UsbLine(DRAVO_USB_PID_QX_8734));
    EXPECT_EQ(wendlwc_GetEEPROM("qx-8734:001:002", image, sizeof image), 0);
    EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_COMMAND);
    EXPECT_EQ(image[0], 0xEE) << "a failed receive leaves the buffer";
}

// A flash frame is the 16-byte name and one more byte. NV94M differs in that byte and also in the
// last character of the name.
TEST_F(EepromExports, FlashFramesByClass) {
    struct Case {
        int product;
        const char* device;
        std::string frame;  // empty: nothing sent
    } cases[] = {
        {DRAVO_USB_PID_QX_8734, "qx-8734:001:002", std::string("TESTMODE        \x15", 17)},
        {DRAVO_USB_PID_NV94M, "NV94M:001:002", std::string("TESTMODE       Z\x1B", 17)},
        {0x3101, "qx-6476:001:002", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        AttachModel(c.product, 1, 2);
        unsigned char flash[32];
        std::memset(flash, 0xEE, sizeof flash);
        EXPECT_EQ(wendlwc_GetFLASHROM(c.device, flash, 32), 1);
        const std::vector<Bytes> sent = Sent();
        if (c.frame.empty()) {
            EXPECT_TRUE(sent.empty());
            // The call still returned 1, so for this model success does not mean that the buffer
            // was filled.
            EXPECT_EQ(flash[0], 0xEE) << "untouched";
        } else {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0], Bytes(c.frame.begin(), c.frame.end()));
            EXPECT_EQ(std::string(reinterpret_cast<char*>(flash), 10), "FLASHIMAGE");
        }
    }
    // The loop ended on a model that sends nothing, so a working one is attached again.
    AttachModel(DRAVO_USB_PID_QX_8734, 1, 2);
    unsigned char length[2] = {0xEE, 0xEE};
    // The length comes back in two bytes, high byte first: the 10 characters of FLASHIMAGE give 00
    // 0A.
    EXPECT_EQ(wendlwc_GetFLASHROMLength("qx-8734:001:002", length), 1);
    EXPECT_EQ(length[0], 0);
    EXPECT_EQ(length[1], 10);
    EXPECT_EQ(Sent().at(0), Bytes({'T', 'E', 'S', 'T', ' ', 'L', 'E', 'N', 'G', 'T', 'H', ' ', ' ', ' ', ' ', ' ', 0x15}));
    EXPECT_EQ(wendlwc_GetFLASHROM("qx-8734:001:002", length, 16), 0) << "below the 17-byte frame";
    EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_ARGUMENT);
}

// For this model the exports report success without any traffic. The reads still clear the buffer,
// so the caller gets 64 zeros and cannot tell them from real contents by the return value.
TEST_F(EepromExports, NoIoModelsSendNothingAndReadZeros) {
    AttachModel(0x3102, 1, 2);
    EXPECT_EQ(wendlwc_LockEEPROM("qx-6494:001:002"), 1);
    EXPECT_FALSE(Controller().IsDeviceOpen());
    unsigned char image[64];
    std::memset(image, 0xEE, sizeof image);
    EXPECT_EQ(wendlwc_GetEEPROM("qx-6494:001:002", image, sizeof image), 1);
    EXPECT_EQ(std::count(image, image + sizeof image, 0), 64) << "zeros, not the command name";
    EXPECT_EQ(wendlwc_GetEEPROM_Element("qx-6494:001:002", image, sizeof image), 1);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(EepromExports, CommitOnlyForTheNewerCommandSet) {
    AttachModel(DRAVO_USB_PID_QX_8734, 1, 2);
    // The commit is a frame with a name and no fields. A plain model also returns 1, but nothing
    // goes out for it.
    EXPECT_EQ(wendlwc_LockEEPROM("qx-8734:001:002"), 1);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Text(Sent()[0], 0, 16), "DEBUG,E2P,WRT   ");
    // Attaching the second model clears the trace, so the empty list below speaks for that model
    // alone.
    AttachModel(DRAVO_USB_PID_QX_3794CWU, 1, 2);
    EXPECT_EQ(wendlwc_LockEEPROM("qx-3794Cwu:001:002"), 1);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(EepromExports, ModelClassTables) {
    // The first field is the device type. With 0 the product name alone decides the class; 1000
    // lets a name that is in no table still count as one of the newer set.
    const WENDLWC_MULTI_MODEL_INFO none{0, 0, 0};
    const WENDLWC_MULTI_MODEL_INFO newer{1000, 0, 0};
    EXPECT_EQ(EepromClassOf("Z1455W:001:002", newer), EepromClass::kH) << "the H test comes first";
    EXPECT_EQ(EepromClassOf("Drumvel Yoz+:001:002", none), EepromClass::kW);
    EXPECT_EQ(EepromClassOf("qx-244L:001:002", none), EepromClass::kW);
    // The same unlisted name lands in the newer class of both tables, kW for the EEPROM and kF1
    // for the flash, on the strength of type 1000.
    EXPECT_EQ(EepromClassOf("qx-9999:001:002", newer), EepromClass::kW);
    EXPECT_EQ(EepromClassOf("qx-3794Cwu:001:002", none), EepromClass::kPlain);
    EXPECT_EQ(FlashClassOf("qx-2244F:001:002", none), FlashClass::kF1);
    EXPECT_EQ(FlashClassOf("qx-3774wu:001:002", none), FlashClass::kF2);
    EXPECT_EQ(FlashClassOf("qx-9999:001:002", newer), FlashClass::kF1);
    EXPECT_EQ(FlashClassOf("NV-7704:001:002", none), FlashClass::kNone);
}

}  // namespace
}  // namespace wendlwatch::testing
