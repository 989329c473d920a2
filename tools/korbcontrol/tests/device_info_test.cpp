// The device information, serial numbers, error code, dump file and the
// offset record, over the stand-in of libwendlwatch.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "family_maps.h"
#include "korb_fixture.h"
#include "offset_data.h"
#include "product_tables.h"
#include "qor_dev_info.h"

namespace korb::testing {
namespace {

// Eight different bytes, so the dump test can see the order in which the time is stored.
long long FixedClock() { return 0x0102030405060708LL; }

class DeviceInfoTest : public KorbTest {
protected:
    void SetUp() override {
        // The base class goes first because dir_ is needed for the dump folder.
        KorbTest::SetUp();
        dumps_ = dir_ + "/dump";
        mkdir(dumps_.c_str(), 0755);
        QorDevInfo::SetDumpFolderForTesting(dumps_.c_str());
        QorDevInfo::SetClockForTesting(FixedClock);
    }
    void TearDown() override {
        // Both overrides are static, so they are taken back here or they would carry over into
        // later tests.
        QorDevInfo::SetDumpFolderForTesting(nullptr);
        QorDevInfo::SetClockForTesting(nullptr);
        KorbTest::TearDown();
    }
    // A scanner: INQUIRY product text, EEPROM bytes and VPD bytes.
    bool Scanner(const std::string& model, const std::string& product = "SIMPRODUCT",
                 std::vector<std::pair<int, uint8_t>> eeprom = {}, std::vector<std::pair<int, uint8_t>> vpd = {}) {
        // INQUIRY holds the vendor in bytes 8-15, the product in 16-31 and the revision in 32-35.
        // The product is padded with spaces, or cut, to exactly 16 characters, which matters to
        // tests that look at its last characters.
        dev().inquiry.assign(128, 0);
        std::memcpy(dev().inquiry.data() + 8, "DRAVO   ", 8);
        std::string id = product;
        id.resize(16, ' ');
        std::memcpy(dev().inquiry.data() + 16, id.data(), 16);
        std::memcpy(dev().inquiry.data() + 32, "1.23", 4);
        dev().eeprom.assign(512, 0);
        for (const auto& b : eeprom) dev().eeprom[b.first] = b.second;
        dev().vpd.assign(255, 0);
        for (const auto& b : vpd) dev().vpd[b.first] = b.second;
        // Flash contents set before the call are kept, which the serial number tests rely on; only
        // an empty image is replaced by zeros.
        if (dev().flash.empty()) dev().flash.assign(512, 0);
        return Activate(model);
    }
    qor_dev_info Read(int expected = 1) {
        qor_dev_info r;
        // The record starts as garbage, so an empty text or a null pointer in the result was put
        // there by OnInitDialog.
        std::memset(&r, 0x5A, sizeof r);
        EXPECT_EQ(OnInitDialog(&r), expected);
        return r;
    }
    // A missing file gives an empty vector, which is how the tests recognise that no dump was
    // written.
    std::vector<uint8_t> Dump(const std::string& device) {
        std::ifstream in(dumps_ + "/EEP" + device + ".bin", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string dumps_;
};

// The identification is cut at the first hash, so "AB#CD" gives "AB" and a leading hash gives an
// empty text. The vendor keeps its padding spaces.
TEST_F(DeviceInfoTest, ProductIdentificationEndsAtTheHash) {
    ASSERT_TRUE(Scanner("qx-344M", "AB#CD"));
    qor_dev_info r = Read();
    EXPECT_STREQ(r.product_id, "AB");
    EXPECT_STREQ(r.vendor, "DRAVO   ");
    EXPECT_STREQ(r.product_revision, "1.23") << "from INQUIRY outside the firmware rows";
    EXPECT_STREQ(r.revision_sdc, "");
    ASSERT_TRUE(Scanner("qx-344M", "#ABC"));
    EXPECT_STREQ(Read().product_id, "");
}

// The date bytes depend on the model. On qx-3794wu 0x60, 0x61 and 0x62 hold year, month and day,
// so 0x19, 0x0C, 0x1F gives 25/12/31. On qx-6476wu the month is at 0x23, the day at 0x25 and the
// year at 0x27. A zero month or day means "Not Registered", and a model without a date gives
// "UNKNOWN".
TEST_F(DeviceInfoTest, DatesOfFirstUse) {
    ASSERT_TRUE(Scanner("qx-3794wu", "X", {{0x60, 0x19}, {0x61, 0x0C}, {0x62, 0x1F}}));
    EXPECT_STREQ(Read().initial_use, "25/12/31");
    ASSERT_TRUE(Scanner("qx-3794wu", "X", {{0x60, 0x19}, {0x62, 0x1F}}));
    EXPECT_STREQ(Read().initial_use, "Not Registered");
    ASSERT_TRUE(Scanner("qx-344M"));
    EXPECT_STREQ(Read().initial_use, "UNKNOWN");
    ASSERT_TRUE(Scanner("qx-6476wu", "X", {{0x23, 12}, {0x25, 31}, {0x27, 25}}));
    EXPECT_STREQ(Read().initial_use, "25/12/31");
    ASSERT_TRUE(Scanner("qx-6476wu", "X", {{0x23, 12}, {0x27, 25}}));
    EXPECT_STREQ(Read().initial_use, "Not Registered");
}

TEST_F(DeviceInfoTest, FirmwareRows) {
    // The version answer is a row of four-character texts. Which of them reaches which field
    // depends on the model: Qx-6544wu shows the first text again as the third revision, qx-3884wu
    // repeats it as the second, and qx-8734 uses it as the product revision.
    dev().firmware = {'S', 'D', 'C', '1', 'M', 'D', 'C', '2', 0, 0, 0, 0, 'U', 'N', 'T', '1'};
    ASSERT_TRUE(Scanner("Qx-6544wu"));
    qor_dev_info r = Read();
    EXPECT_STREQ(r.revision_sdc, "SDC1");
    EXPECT_STREQ(r.revision_mdc, "MDC2");
    EXPECT_STREQ(r.revision_third, "SDC1");
    EXPECT_STREQ(r.product_revision, "");
    EXPECT_EQ(dev().CallsOf("wendlwc_GetFirmVersion"), std::vector<std::string>{"wendlwc_GetFirmVersion(Qx-6544wu, 24)"});

    ASSERT_TRUE(Scanner("qx-3884wu"));
    r = Read();
    EXPECT_STREQ(r.revision_sdc, "SDC1");
    EXPECT_STREQ(r.revision_mdc, "SDC1");
    EXPECT_STREQ(r.revision_third, "");

    ASSERT_TRUE(Scanner("qx-8734"));
    r = Read();
    EXPECT_STREQ(r.product_revision, "SDC1");
    EXPECT_STREQ(r.revision_sdc, "");

    // A version that does not come leaves the texts empty.
    ASSERT_TRUE(Scanner("qx-8734"));
    // The INQUIRY data still says "1.23", so the empty text shows that a firmware row does not
    // fall back to it.
    dev().fixed["wendlwc_GetFirmVersion"] = 0;
    EXPECT_STREQ(Read().product_revision, "");
}

TEST_F(DeviceInfoTest, MemoryStepsAndIpcTexts) {
    // VPD 34-37: 01 20 00 00 -> memory size 18 MB, memory text 0x0120 >> 4.
    ASSERT_TRUE(Scanner("qx-3244wu", "PRODUCTi", {}, {{34, 0x01}, {35, 0x20}, {82, 0}, {83, 0}, {84, 9}, {89, 0x20}}));
    qor_dev_info r = Read();
    EXPECT_STREQ(r.memory_size, "18 MB");
    EXPECT_STREQ(r.memory_text, "18 MB");
    EXPECT_STREQ(r.steps_text[0], "No");
    EXPECT_STREQ(r.steps_text[1], "No");
    EXPECT_STREQ(r.steps_text[2], "9 Steps");
    EXPECT_STREQ(r.ipc_text, "No") << "space-padded identification";

    // This model shows "Use LUT" for the first and third entries although bytes 82-84 are zero.
    // The identification fills all 16 characters, so the "i" is really at the end and not followed
    // by padding.
    ASSERT_TRUE(Scanner("qx-3794wu", "ABCDEFGHIJKLMNai", {}, {{89, 0x20}}));
    r = Read();
    EXPECT_STREQ(r.steps_text[0], "Use LUT");
    EXPECT_STREQ(r.steps_text[1], "No");
    EXPECT_STREQ(r.steps_text[2], "Use LUT");
    EXPECT_STREQ(r.ipc_text, "Yes(IPC3/IPC3d)");
    EXPECT_STREQ(r.memory_size, "");
    EXPECT_STREQ(r.memory_text, "") << "v = 0";

    ASSERT_TRUE(Scanner("qx-3794wu", "ABCDEFGHIJKLMNia"));
    EXPECT_STREQ(Read().ipc_text, "Yes(IPC2/IPC2d)");
    // The "i" is third from the end here, one place too early to count.
    ASSERT_TRUE(Scanner("qx-3794wu", "ABCDEFGHIJKLMiAa"));
    EXPECT_STREQ(Read().ipc_text, "No") << "only the last two characters are examined";
}

TEST_F(DeviceInfoTest, InterfaceUsbAndPower) {
    // The low nibble of byte 98 selects the USB text: 0x15 gives entry 5, which is empty, and 0x02
    // gives "USB 2.0". An empty text and a null pointer are different results, as the power text
    // shows.
    ASSERT_TRUE(Scanner("qx-8734", "X", {}, {{98, 0x15}}));
    qor_dev_info r = Read();
    EXPECT_STREQ(r.interface_text, "USB");
    ASSERT_NE(r.usb_text, nullptr);
    EXPECT_STREQ(r.usb_text, "") << "nibble 5 has the empty text";
    EXPECT_EQ(r.power_text, nullptr) << "no power-source function";

    ASSERT_TRUE(Scanner("qx-8734", "X", {}, {{98, 0x02}}));
    EXPECT_STREQ(Read().usb_text, "USB 2.0");

    ASSERT_TRUE(Scanner("qx-3244wu"));
    EXPECT_STREQ(Read().interface_text, "SCSI/USB");

    // A row without the interface flag ends the record before the interface.
    ASSERT_TRUE(Scanner("qx-8734", "X", {}, {{98, 0x02}, {111, 9}, {120, 0x08}}));
    const ProductRows rows8734 = FindProductRows("qx-8734");
    ASSERT_NE(rows8734.extended, nullptr);
    const_cast<_PRODUCTTABLEEX*>(rows8734.extended)->dwFlags &= ~kExInterfaceValid;
    r = Read();
    EXPECT_EQ(r.interface_text, nullptr);
    EXPECT_EQ(r.usb_text, nullptr);
    EXPECT_STREQ(r.error_code, "");

    // Interface type 0 in a row that has the flag.
    ASSERT_TRUE(Scanner("qx-344M"));
    const ProductRows rows = FindProductRows("qx-344M");
    ASSERT_NE(rows.extended, nullptr);
    const_cast<_PRODUCTTABLEEX*>(rows.extended)->sInterfaceType = 0;
    EXPECT_EQ(Read().interface_text, nullptr);
}

TEST_F(DeviceInfoTest, UnitsPerFamily) {
    // Two revisions for units are supplied, "UNT8" at bytes 8-11 and "UNTC" at 12-15, so the test
    // can tell which one a family picks.
    dev().firmware = {'A', 'A', 'A', 'A', 'B', 'B', 'B', 'B', 'U', 'N', 'T', '8', 'U', 'N', 'T', 'C'};
    // Byte 93 is split by bits: 0xA3 gives 0x80 for the first flag, 0x20 for the third and 3 for
    // the mode, while the second flag stays 0.
    ASSERT_TRUE(Scanner("qx-3244wu", "X", {}, {{93, 0xA3}, {92, 0x10}}));
    qor_dev_info r = Read();
    EXPECT_EQ(r.unit[0].present, 1);
    EXPECT_EQ(r.unit[0].flags[0], 0x80);
    EXPECT_EQ(r.unit[0].flags[1], 0);
    EXPECT_EQ(r.unit[0].flags[2], 0x20);
    EXPECT_EQ(r.unit[0].mode, 3);
    EXPECT_STREQ(r.unit[0].revision, "UNTC");
    EXPECT_EQ(r.unit[1].present, 0);

    ASSERT_TRUE(Scanner("qx-8734", "X", {}, {{92, 0x45}}));
    r = Read();
    EXPECT_EQ(r.unit[0].present, 1);
    EXPECT_EQ(r.unit[0].mode, 5);
    EXPECT_STREQ(r.unit[0].revision, "UNT8") << "set F models get the revision";

    // The same byte 92 as for qx-8734, but this model's unit gets no revision text.
    ASSERT_TRUE(Scanner("qx-3794QHTwu", "X", {}, {{92, 0x45}}));
    r = Read();
    EXPECT_EQ(r.unit[0].present, 1);
    EXPECT_STREQ(r.unit[0].revision, "");

    // The 128-byte page decides on this family.
    dev().vpd.assign(255, 0);
    // Here 0x21 in byte 92 stands for the second unit in mode 1, and the first unit is reported as
    // absent.
    ASSERT_TRUE(Scanner("qx-2564", "X", {}, {{92, 0x21}, {119, 0x00}}));
    r = Read();
    EXPECT_EQ(r.unit[0].present, 0);
    EXPECT_EQ(r.unit[1].present, 1);
    EXPECT_EQ(r.unit[1].mode, 1);
}

TEST_F(DeviceInfoTest, ReadFailuresLeaveTheRecordZeroAndNoDump) {
    // Any one of the three reads failing is enough to return 0 with the whole record zeroed.
    // Scanner runs again for each, so just one call fails per round.
    for (const char* failing : {"wendlwc_Inquiry2", "wendlwc_InquiryVPD", "wendlwc_GetEEPROM"}) {
        ASSERT_TRUE(Scanner("qx-8734"));
        dev().Script(failing, {0});
        qor_dev_info r = Read(0);
        const qor_dev_info zero = {};
        EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0) << failing;
        EXPECT_TRUE(Dump("qx-8734").empty()) << failing;
    }
    // Only the 128-byte page counts on this family.
    ASSERT_TRUE(Scanner("qx-2564"));
    // The first VPD read fails and the second succeeds; the record still counts as read, so the
    // second is the one that decides.
    dev().Script("wendlwc_InquiryVPD", {0, 1});
    Read(1);
}

// The dump is a fixed 2312-byte record. The time is at 0, the EEPROM length at 20, the VPD length
// at 52, the EEPROM bytes from 260, the INQUIRY data from 1284 and the VPD bytes from 1540.
// Comparing the whole buffer also requires everything between these parts to be zero.
TEST_F(DeviceInfoTest, DumpRecord) {
    ASSERT_TRUE(Scanner("qx-34MT", "DUMPED", {{0, 0xAA}, {255, 0xBB}, {300, 0xCC}}, {{0, 0x11}, {99, 0x22}}));
    Read();
    const std::vector<uint8_t> dump = Dump("qx-34MT");
    ASSERT_EQ(dump.size(), 2312u);
    std::vector<uint8_t> golden(2312, 0);
    // The time is stored low byte first, so byte 0 is 0x08 and byte 7 is 0x01.
    for (int i = 0; i < 8; ++i) golden[i] = static_cast<uint8_t>(0x0102030405060708LL >> (8 * i));
    golden[20] = 0x00;
    golden[21] = 0x01;  // 256
    golden[52] = 100;
    golden[260] = 0xAA;
    golden[260 + 255] = 0xBB;  // byte 300 was not read: 516-771 stay zero
    std::memcpy(golden.data() + 1284, dev().inquiry.data(), 96);
    golden[1540] = 0x11;
    golden[1540 + 99] = 0x22;
    EXPECT_EQ(dump, golden);
    struct stat info;
    ASSERT_EQ(stat((dumps_ + "/EEPqx-34MT.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(DeviceInfoTest, DumpIsNeverWrittenThroughAPathOrALink) {
    // Read still expects 1: a dump that cannot be written does not make reading the device
    // information fail.
    QorDevInfo::SetDumpFolderForTesting((dir_ + "/missing").c_str());
    ASSERT_TRUE(Scanner("qx-8734"));
    Read(1);
    EXPECT_NE(access((dir_ + "/missing").c_str(), F_OK), 0) << "the folder is never created";

    QorDevInfo::SetDumpFolderForTesting(dumps_.c_str());
    dev().inquiry.assign(128, 0);
    ASSERT_EQ(initlibrary("qx-8734:../../x", 0), 1);
    Read(1);
    EXPECT_NE(access((dir_ + "/x.bin").c_str(), F_OK), 0);

    const std::string target = dir_ + "/target";
    WriteFile("target", "keep");
    // The link has exactly the name the next dump would use. Creating it succeeds only if the
    // reads above left no file of that name.
    ASSERT_EQ(symlink(target.c_str(), (dumps_ + "/EEPqx-8734.bin").c_str()), 0);
    ASSERT_TRUE(Scanner("qx-8734"));
    Read(1);
    std::ifstream in(target);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
}

// The letters skip some that are easily misread: 18 is J, not I, 23 is P, not O, and 24 is R, not
// Q. Values outside 10-29 have no letter and give 0.
TEST_F(DeviceInfoTest, SerialLettersAndNumbers) {
    ASSERT_TRUE(Scanner("qx-8734"));  // prefix and letter supported
    qor_dev_info record;
    QorDevInfo info(&record);
    EXPECT_EQ(info.ConvertSerialSEQTop(10), 'A');
    EXPECT_EQ(info.ConvertSerialSEQTop(18), 'J');
    EXPECT_EQ(info.ConvertSerialSEQTop(23), 'P');
    EXPECT_EQ(info.ConvertSerialSEQTop(24), 'R');
    EXPECT_EQ(info.ConvertSerialSEQTop(25), 'T');
    EXPECT_EQ(info.ConvertSerialSEQTop(29), 'Y');
    EXPECT_EQ(info.ConvertSerialSEQTop(9), 0);
    EXPECT_EQ(info.ConvertSerialSEQTop(30), 0);
    char out[16];
    // Up to 999999 the number is six digits with leading zeros. Above that the hundred-thousands
    // become one letter: 1234567 is 12 and 34567, so "C34567". 3000000 would need the letter for
    // 30, which does not exist, so the text is empty.
    struct {
        unsigned n;
        const char* text;
    } sequences[] = {{999999, "999999"}, {1234567, "C34567"}, {2999999, "Y99999"}, {3000000, ""}, {7, "000007"}};
    for (const auto& s : sequences) {
        std::memset(out, 'x', sizeof out);
        info.ConvertSerialSEQ(out, s.n);
        EXPECT_STREQ(out, s.text) << s.n;
    }
    // Prefix and letter are put in front only if both are present; otherwise the number stands
    // alone. A number too large for the letter form is written in plain digits here instead of
    // becoming empty. An unprintable prefix character turns into a dollar sign. The literal with
    // \x07 is split because the C would otherwise be read as part of the hex escape.
    struct {
        const char* prefix;
        char letter;
        unsigned n;
        const char* text;
    } serials[] = {{"ABC", 'K', 123456, "ABCK123456"}, {"ABC", 'K', 1234567, "ABCKC34567"},
                   {"ABC", 'K', 3000000, "ABCK3000000"}, {"A\x07" "C", 'K', 5, "A$CK000005"},
                   {"", 'K', 42, "000042"}, {"ABC", 0, 42, "000042"}};
    for (const auto& s : serials) {
        // Zeroed, so the three prefix characters are followed by a terminator.
        char prefix[4] = {};
        std::memcpy(prefix, s.prefix, std::strlen(s.prefix));
        char letter = s.letter;
        info.ConvertSerial(out, prefix, &letter, s.n);
        EXPECT_STREQ(out, s.text);
    }
    EXPECT_EQ(info.ConvertSerialASCII('\x7F'), '$');
    EXPECT_EQ(info.ConvertSerialASCII(' '), ' ');
}

// cur is the serial number in the EEPROM and orig the one in the flash image; with prefixes set,
// both images carry the same prefix and letter.
struct SerialCase {
    std::string name;
    std::string model;
    unsigned cur, orig;
    bool prefixes;
    std::string text;
};

// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const SerialCase& c, std::ostream* out) { *out << c.name; }

class SerialRules : public DeviceInfoTest, public ::testing::WithParamInterface<SerialCase> {};

TEST_P(SerialRules, ChooseTheText) {
    const SerialCase& c = GetParam();
    // The prefix at device value 3 (92 here), the letter at value 4 (120).
    std::vector<std::pair<int, uint8_t>> eeprom = {{0x64, uint8_t(c.cur >> 16)}, {0x65, uint8_t(c.cur >> 8)},
                                                   {0x66, uint8_t(c.cur)}};
    // Filled before Scanner, which leaves an image alone that is not empty.
    dev().flash.assign(512, 0);
    dev().flash[100] = uint8_t(c.orig >> 16);
    dev().flash[101] = uint8_t(c.orig >> 8);
    dev().flash[102] = uint8_t(c.orig);
    if (c.prefixes) {
        for (auto b : std::vector<std::pair<int, uint8_t>>{{92, 'A'}, {93, 'B'}, {94, 'C'}, {120, 'K'}}) {
            eeprom.push_back(b);
            dev().flash[b.first] = b.second;
        }
    }
    ASSERT_TRUE(Scanner(c.model, "X", eeprom));
    EXPECT_STREQ(Read().serial_number, c.text.c_str());
}

// When the two numbers differ, the original one is shown with a star: 123 and 456 give "000456 *".
// An original of 0xFFFFFF is erased flash, so the current number is used without a star. Two zeros
// read "Not Defined", even if a prefix is there.
INSTANTIATE_TEST_SUITE_P(
    Rules, SerialRules,
    ::testing::Values(SerialCase{"BothZero", "qx-8734", 0, 0, false, "Not Defined"},
                      SerialCase{"EqualWithoutPrefixes", "qx-8734", 123, 123, false, "000123"},
                      SerialCase{"DifferentWithoutPrefixes", "qx-3794wu", 123, 456, false, "000456 *"},
                      SerialCase{"OriginalErased", "qx-8734", 123, 0xFFFFFF, false, "000123"},
                      SerialCase{"EqualTexts", "qx-8734", 123, 123, true, "ABCK000123"},
                      SerialCase{"OriginalZeroCurrentZero", "qx-8734", 0, 0, true, "Not Defined"},
                      SerialCase{"DifferentWithPrefixes", "qx-8734", 123, 456, true, "ABCK000456 *"}),
    [](const ::testing::TestParamInfo<SerialCase>& info) { return info.param.name; });

TEST_F(DeviceInfoTest, FlashLengthEndsTheRecordAndShortImagesHaveNoOriginal) {
    // This model asks the device for the flash length.
    ASSERT_TRUE(Scanner("Qx-6564wu", "X", {{0x66, 5}}, {{98, 0x02}}));
    // A failed length query stops the record at the serial number, yet the read as a whole still
    // returns 1.
    dev().Script("wendlwc_GetFLASHROMLength", {0});
    qor_dev_info r = Read(1);
    EXPECT_STREQ(r.serial_number, "");
    EXPECT_STREQ(r.memory_size, "0 MB") << "fields before the serial are filled";
    EXPECT_STREQ(r.resolution_text[0], "") << "the record ends at the serial";

    ASSERT_TRUE(Scanner("Qx-6564wu", "X", {{0x66, 5}}));
    // Fifty bytes end before offset 100, so there is no original number to compare and the current
    // one is shown without a star.
    dev().flash.assign(50, 0xFF);  // shorter than the serial field
    EXPECT_STREQ(Read().serial_number, "000005");
}

// A code is shown only if bit 0x08 of VPD byte 120 is set and the count in byte 111 is in range: 9
// and 20 are accepted, 0, 8 and 144 are not. The two characters come from bytes 9 and 10 of the
// log, with a zero byte shown as "0". The "%d" case checks that they are copied as text and not
// used as a format.
TEST_F(DeviceInfoTest, ErrorCodes) {
    struct Case {
        uint8_t count;
        uint8_t flag;
        uint8_t a, b;
        const char* code;
    } cases[] = {{9, 0x08, 'E', '3', "E3"}, {9, 0x08, 0, 0, "00"}, {20, 0x08, '%', 'd', "%d"},
                 {0, 0x08, 'E', '3', ""},   {8, 0x08, 'E', '3', ""}, {144, 0x08, 'E', '3', ""},
                 {9, 0x00, 'E', '3', ""}};
    for (const Case& c : cases) {
        dev().errorLog.assign(32, 0);
        dev().errorLog[9] = c.a;
        dev().errorLog[10] = c.b;
        ASSERT_TRUE(Scanner("qx-8734", "X", {}, {{111, c.count}, {120, c.flag}}));
        EXPECT_STREQ(Read().error_code, c.code) << int(c.count);
    }
    ASSERT_TRUE(Scanner("qx-8734", "X", {}, {{111, 9}, {120, 0x08}}));
    HideWendlNameForTesting("wendlwc_GetErrorCodeData");
    EXPECT_STREQ(Read().error_code, "");
}

// Offsets.

TEST(OffsetCodes, PairsAndMagnifications) {
    // Each nibble is a sign bit and three bits of magnitude, the first value in the low nibble. -3
    // is 8 + 3 = 0xB and 2 is 0x2, which makes 0x2B. A magnification uses bit 7 as the sign, and
    // the decoder's mask sets the width: 0xA5 with 0x1F keeps 5 and gives -5, while 0x25 with 0x3F
    // gives 37.
    EXPECT_EQ(EncodeOffsetPair(-3, 2), 0x2B);
    EXPECT_EQ(DecodeOffsetLow(0x2B), -3);
    EXPECT_EQ(DecodeOffsetHigh(0x2B), 2);
    EXPECT_EQ(EncodeOffsetPair(-7, -7), 0xFF);
    EXPECT_EQ(EncodeOffsetPair(7, 0), 0x07);
    EXPECT_EQ(EncodeMagnification(-5), 0x85);
    EXPECT_EQ(EncodeMagnification(63), 0x3F);
    EXPECT_EQ(DecodeMagnification(0xA5, 0x1F), -5);
    EXPECT_EQ(DecodeMagnification(0x25, 0x3F), 37);
}

// GetOffSetData decodes g_byEEPData, so the tests put raw codes there after Scanner and compare
// the fields. The fill pattern of Get exposes fields that a model's layout leaves alone.
class OffsetTest : public DeviceInfoTest {
protected:
    // Fields a layout does not fill keep `fill`.
    OffsetData Get(uint8_t fill = 0x77) {
        OffsetData d;
        std::memset(&d, fill, sizeof d);
        GetOffSetData(&d);
        return d;
    }
    // A record as the tool keeps it: zero, then read.
    OffsetData Current() { return Get(0); }
};

TEST_F(OffsetTest, StandardLayoutDecodes) {
    ASSERT_TRUE(Scanner("qx-8734"));
    g_byEEPData[53] = 0x2B;
    g_byEEPData[54] = 0xFF;
    g_byEEPData[55] = 0x12;
    // The same byte 0x25 gives two results. The feeder value is decoded as 37 and limited to 31,
    // while the flatbed value keeps only five bits and becomes 5.
    g_byEEPData[56] = 0x25;
    g_byEEPData[57] = 0x25;
    OffsetData d = Get();
    EXPECT_EQ(d.feederFrontMain, -3);
    EXPECT_EQ(d.feederFrontSub, 2);
    EXPECT_EQ(d.feederBackMain, -7);
    EXPECT_EQ(d.flatbedMain, 2);
    EXPECT_EQ(d.flatbedSub, 1);
    EXPECT_EQ(d.feederMagnification, 31);
    EXPECT_EQ(d.flatbedMagnification, 5);
    EXPECT_EQ(d.offsetsSupported, 1);
    EXPECT_EQ(d.hasFlatbed, 0);
    EXPECT_EQ(d.endOfPageSupported, 0);
    g_byEEPData[56] = 0xA5;
    EXPECT_EQ(Get().feederMagnification, -31);

    // Set before Scanner, because the panel settings are read when the device is activated. With
    // it this model's feeder limit rises to 40, so 37 passes and 63 is cut to 40.
    dev().xmlSettings["ExtendScalingCorrection"] = 1;
    ASSERT_TRUE(Scanner("qx-2754"));
    g_byEEPData[56] = 0x25;
    EXPECT_EQ(Get().feederMagnification, 37);
    g_byEEPData[56] = 0x3F;
    EXPECT_EQ(Get().feederMagnification, 40);
}

// The flags come from the model, the multi-model record and the password setting together.
// qx-3774wu loses its end-of-page support when the password is on, and for the unlisted qx-9999
// only the record decides whether there is a flatbed.
TEST_F(OffsetTest, FlagsPerGroup) {
    struct Case {
        const char* model;
        WENDLWC_MULTI_MODEL_INFO record;
        int pwd;
        uint8_t flatbed, only, endOfPage, supported, returnPath;
    } cases[] = {{"qx-3774wu", {0, 0, 0}, 0, 0, 0, 1, 1, 0}, {"qx-3774wu", {0, 0, 0}, 1, 0, 0, 0, 1, 0},
                 {"qx-244L", {0, 0, 0}, 0, 0, 0, 0, 1, 1},   {"qx-144M", {0, 0, 0}, 0, 1, 1, 0, 1, 0},
                 {"qx-9999", {1009, 0, 0}, 0, 0, 0, 0, 0, 0}, {"qx-9999", {1009, 0, 1}, 0, 1, 0, 0, 0, 0},
                 {"qx-9999", {3, 0, 0}, 0, 1, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        dev().multiModel = c.record;
        ASSERT_EQ(initlibrary(c.model, c.pwd), 1);
        const OffsetData d = Get();
        EXPECT_EQ(d.hasFlatbed, c.flatbed) << c.model;
        EXPECT_EQ(d.flatbedOnly, c.only) << c.model;
        EXPECT_EQ(d.endOfPageSupported, c.endOfPage) << c.model << " " << c.pwd;
        EXPECT_EQ(d.offsetsSupported, c.supported) << c.model;
        EXPECT_EQ(d.returnPathModel, c.returnPath) << c.model;
    }
}

TEST_F(OffsetTest, OtherLayouts) {
    ASSERT_TRUE(Scanner("qx-3774wu"));
    // The low nibble 0xA is -2 for the front and the high nibble 0x9 is -1 for the back.
    g_byEEPData[55] = 0x9A;
    OffsetData d = Get();
    EXPECT_EQ(d.endOfPageFront, -2);
    EXPECT_EQ(d.endOfPageBack, -1);
    EXPECT_EQ(d.flatbedMain, 0x77777777) << "not filled";

    ASSERT_TRUE(Scanner("qx-3884wu"));
    g_byEEPData[220] = 0x2B;
    g_byEEPData[218] = 0x25;
    d = Get();
    EXPECT_EQ(d.feederFrontMain, -3);
    EXPECT_EQ(d.feederMagnification, 5) << "five bits";

    ASSERT_TRUE(Scanner("qx-244L"));
    g_byEEPData[374] = 0x21;
    // Byte 57, the flatbed magnification in the standard layout, holds the return path's
    // magnification on this model; 0x83 is -3.
    g_byEEPData[57] = 0x83;
    d = Get();
    EXPECT_EQ(d.returnBackMain, 1);
    EXPECT_EQ(d.returnBackSub, 2);
    EXPECT_EQ(d.returnMagnification, -3);

    ASSERT_TRUE(Scanner("qx-6476wu"));
    // This layout has no nibble codes: offsets are differences between stored positions, divided
    // by 12.
    g_byEEPData[16] = 0x00;
    g_byEEPData[17] = 100;
    g_byEEPData[77] = 76;  // (100 - 76) / 12 = 2
    g_byEEPData[23] = 36;  // -((36 - 0) / 12)
    d = Get();
    EXPECT_EQ(d.flatbedSub, 2);
    EXPECT_EQ(d.feederFrontMain, -3);

    // An unlisted model gets zeros instead of the fill pattern, so its offset fields are cleared
    // and not left alone.
    ASSERT_TRUE(Scanner("qx-9999"));
    d = Get();
    EXPECT_EQ(d.feederFrontMain, 0);
    EXPECT_EQ(d.returnMagnification, 0);
}

// Each entry of writes is the length and the start offset of one expected EEPROM write: "5, 53"
// covers bytes 53-57.
struct WriteCase {
    std::string name;
    std::string model;
    std::vector<std::string> writes;
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class OffsetWrites : public OffsetTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(OffsetWrites, SequenceByModel) {
    const WriteCase& c = GetParam();
    ASSERT_TRUE(Scanner(c.model));
    // Started from zero, so fields the layout does not fill stay within the range that
    // SetOffSetData accepts.
    OffsetData d = Current();
    d.feederFrontMain = -3;
    d.feederFrontSub = 2;
    EXPECT_EQ(SetOffSetData(&d), 1);
    std::vector<std::string> expected;
    for (const std::string& w : c.writes) expected.push_back("wendlwc_WriteEEPROM(" + c.model + ", " + w + ")");
    EXPECT_EQ(dev().CallsOf("wendlwc_WriteEEPROM"), expected);
    // One lock per save, also for the models that need two writes.
    EXPECT_EQ(dev().CallsOf("wendlwc_LockEEPROM").size(), 1u);
    // -3 and 2 encode to 0x2B. On qx-3244wu the front pair is the third byte of the block at 218,
    // on the others the first byte at 53.
    EXPECT_EQ(g_byEEPData[c.model == "qx-3244wu" ? 220 : 53], 0x2B);
}

INSTANTIATE_TEST_SUITE_P(
    Models, OffsetWrites,
    ::testing::Values(WriteCase{"Brandor3", "qx-8494", {"5, 53", "1, 359"}},
                      WriteCase{"Nurvio", "qx-244L", {"5, 53", "1, 374"}},
                      WriteCase{"Ostrel", "qx-8944GO", {"5, 53"}},
                      WriteCase{"Brandor4", "qx-2414", {"5, 53", "1, 359"}},
                      WriteCase{"Fendri", "qx-3244wu", {"5, 218"}},
                      WriteCase{"Standard", "qx-8734", {"5, 53"}}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

TEST_F(OffsetTest, StatusAndFailures) {
    ASSERT_TRUE(Scanner("qx-8944GO"));
    OffsetData d = Current();
    d.feederFrontMain = -3;
    // With this status set the save returns 2 before locking or writing anything. The new codes
    // are already in g_byEEPData by then, so a caller must not take the image as proof of a write.
    dev().status[20] = 1;
    EXPECT_EQ(SetOffSetData(&d), 2);
    EXPECT_TRUE(dev().CallsOf("wendlwc_WriteEEPROM").empty());
    EXPECT_TRUE(dev().CallsOf("wendlwc_LockEEPROM").empty());
    EXPECT_EQ(g_byEEPData[53] & 0x0F, 0x0B) << "the image holds the new codes";

    dev().status[20] = 0;
    HideWendlNameForTesting("wendlwc_GetStatus2");
    EXPECT_EQ(SetOffSetData(&d), 0);
    EXPECT_TRUE(dev().CallsOf("wendlwc_WriteEEPROM").empty());
    ClearHiddenWendlNamesForTesting();

    // This model normally makes two writes, so a single recorded call shows that the save stops at
    // the first failure.
    ASSERT_TRUE(Scanner("qx-8494"));
    d = Current();
    dev().Script("wendlwc_WriteEEPROM", {0});
    EXPECT_EQ(SetOffSetData(&d), 0);
    EXPECT_EQ(dev().CallsOf("wendlwc_WriteEEPROM").size(), 1u) << "a failed first write skips the second";

    HideWendlNameForTesting("wendlwc_WriteEEPROM");
    EXPECT_EQ(SetOffSetData(&d), 0);
}

TEST_F(OffsetTest, RefusedRecordsAndModelsChangeNothing) {
    ASSERT_TRUE(Scanner("qx-8734"));
    OffsetData d = Current();
    // Filled after the record was read, so any byte encoded before the refusal would show up as a
    // change from 0x11.
    std::memset(g_byEEPData + 53, 0x11, 5);
    // One past the largest magnitude three bits can hold, just as -64 below is one past what six
    // bits can hold. The first field is put back to 0 so that the second refusal is due to the
    // magnification alone.
    d.feederFrontMain = 8;
    EXPECT_EQ(SetOffSetData(&d), 0);
    d.feederFrontMain = 0;
    d.feederMagnification = -64;
    EXPECT_EQ(SetOffSetData(&d), 0);
    for (int n = 53; n < 58; ++n) EXPECT_EQ(g_byEEPData[n], 0x11);
    // qx-3884wu and qx-6476wu have layouts that can be decoded, but being readable does not make a
    // model writable.
    for (const char* model : {"qx-1704wu", "qx-3884wu", "qx-6476wu"}) {
        ASSERT_TRUE(Scanner(model));
        d = Current();
        EXPECT_EQ(SetOffSetData(&d), 0) << model;
        EXPECT_TRUE(dev().CallsOf("wendlwc_WriteEEPROM").empty()) << model;
    }
}

}  // namespace
}  // namespace korb::testing
