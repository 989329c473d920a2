// The settings model beside the write-back: the re-read, the firmware-level
// test, the default reloads and the panel-settings files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dev_set_ctrl.h"
#include "family_maps.h"
#include "korb_fixture.h"

namespace korb::testing {
namespace {

using FileBytes = std::vector<uint8_t>;

// Tests that the settings image, its flags and the panel-settings files change as expected against
// a scripted device. A test activates a model by name, fills the device's bytes or the global
// image g_byEEPData, makes one or more calls, then compares results, image, flag sets and the
// logged device calls. The image, flag sets and read count are globals, so a test sets the ones it
// depends on, and some steps build on what an earlier step left. The file tests go through real
// files under dir_, with byte vectors as the expected content.
class SettingsModelTest : public KorbTest {
protected:
    // A path that can't be opened yields an empty vector, so a missing file shows up as a mismatch
    // in the comparison and not as an error here.
    FileBytes ReadBack(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return FileBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Opening truncates, so a shorter file fully replaces a longer one at the same path. The
    // temporary stream closes at the end of the statement, so the bytes are in the file before the
    // caller restores from it.
    void WriteBytes(const std::string& path, const FileBytes& data) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
    }
    // Values wrap modulo 256. Counting(8, 0xA0) gives 0xA0 to 0xA7, so a shifted or swapped byte
    // is noticed.
    static FileBytes Counting(std::size_t size, uint8_t start) {
        FileBytes out(size);
        for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(start + i);
        return out;
    }
};

// The device holds 0x33 throughout and the image 0x99, so each byte shows where it came from. With
// readBefore 256 the call still asks the device for all 512 bytes, but bytes 0 to 255 must stay
// 0x99 and only 256 to 511 become 0x33.
struct ReadCase {
    int readBefore;
    std::string eepromRead;  // "": no EEPROM read
    int keptBytes;           // leading image bytes that keep their content
};

class ReRead : public SettingsModelTest, public ::testing::WithParamInterface<ReadCase> {};

// A re-read drops the modified flag and the pending counter reset, but must leave raised field
// flags alone. With all 512 bytes already read it skips the EEPROM call, yet both inquiries are
// still made.
TEST_P(ReRead, OnlyTheBytesNotReadYetAreRefreshed) {
    const ReadCase& c = GetParam();
    ASSERT_TRUE(Activate("qx-8734"));
    dev().eeprom.assign(512, 0x33);
    std::memset(g_byEEPData, 0x99, sizeof g_byEEPData);
    // This count decides which bytes are refreshed: those below it count as already read and keep
    // their content.
    g_nReadEEPSize = c.readBefore;
    g_CDevSetCtrl.SetModified(1);
    g_CDevSetCtrl.SetEndorserCounterReset();
    g_RTOSmodFlags.Raise(0, 0x01);
    EXPECT_EQ(g_CDevSetCtrl.readDevSetting(), 0);
    EXPECT_EQ(dev().CallsOf("wendlwc_GetEEPROM"),
              c.eepromRead.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.eepromRead});
    for (int n = 0; n < 512; ++n) ASSERT_EQ(g_byEEPData[n], n < c.keptBytes ? 0x99 : 0x33) << n;
    EXPECT_EQ(g_nReadEEPSize, 512);
    EXPECT_EQ(g_CDevSetCtrl.IsSettingChanged(), 0);
    EXPECT_EQ(g_CDevSetCtrl.GetEndorserCounterReset(), 0);
    EXPECT_EQ(g_RTOSmodFlags[0], 0x01) << "flags raised before a re-read stay raised";
    EXPECT_EQ(dev().CallsOf("wendlwc_Inquiry2").size(), 1u);
    EXPECT_EQ(dev().CallsOf("wendlwc_InquiryVPD"), std::vector<std::string>{"wendlwc_InquiryVPD(qx-8734, 100, 0)"});
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReRead,
                         ::testing::Values(ReadCase{0, "wendlwc_GetEEPROM(qx-8734, 512)", 0},
                                           ReadCase{256, "wendlwc_GetEEPROM(qx-8734, 512)", 256},
                                           ReadCase{512, "", 512}));

// These two models need a second inquiry page after page 100: 128 for one, 143 for the other. Byte
// 32 of the page data then decides the flatbed answer, 0x40 giving 1 and 0 giving 0.
TEST_F(SettingsModelTest, ReReadFetchesTheExtendedPagesOfSomeFamilies) {
    ASSERT_TRUE(Activate("qx-8944GO"));
    dev().vpd[32] = 0x40;
    ASSERT_EQ(g_CDevSetCtrl.readDevSetting(), 0);
    EXPECT_EQ(dev().CallsOf("wendlwc_Inquiry2").size(), 2u);
    EXPECT_EQ(dev().CallsOf("wendlwc_InquiryVPD"), (std::vector<std::string>{"wendlwc_InquiryVPD(qx-8944GO, 100, 0)",
                                                                             "wendlwc_InquiryVPD(qx-8944GO, 128, 0)"}));
    EXPECT_EQ(g_CDevSetCtrl.IsExistFlatbet(), 1);

    ASSERT_TRUE(Activate("qx-2244F"));
    dev().vpd[32] = 0;
    ASSERT_EQ(g_CDevSetCtrl.readDevSetting(), 0);
    EXPECT_EQ(dev().CallsOf("wendlwc_InquiryVPD"), (std::vector<std::string>{"wendlwc_InquiryVPD(qx-2244F, 100, 0)",
                                                                             "wendlwc_InquiryVPD(qx-2244F, 143, 0)"}));
    EXPECT_EQ(g_CDevSetCtrl.IsExistFlatbet(), 0);
}

// A failure of any of the three device reads must come back as -1, whether the call reports 0 or
// its name can't be found.
TEST_F(SettingsModelTest, ReReadFailures) {
    ASSERT_TRUE(Activate("qx-8734"));
    dev().Script("wendlwc_GetEEPROM", {0});
    EXPECT_EQ(g_CDevSetCtrl.readDevSetting(), -1);
    // The count must stay 0 after a failed read. Otherwise the next re-read would take the stale
    // image bytes as already read and keep them.
    EXPECT_EQ(g_nReadEEPSize, 0);
    dev().Script("wendlwc_Inquiry2", {0});
    EXPECT_EQ(g_CDevSetCtrl.readDevSetting(), -1);
    HideWendlNameForTesting("wendlwc_InquiryVPD");
    EXPECT_EQ(g_CDevSetCtrl.readDevSetting(), -1);
}

// Three questions lead to two fetches: the first fails and is not remembered, the second succeeds,
// and the third is answered from g_byFirmVersion.
TEST_F(SettingsModelTest, FirmwareLevelTestIsFetchedOnceItIsKnown) {
    ASSERT_TRUE(Activate("qx-3884wu"));
    // A scripted result is used up by one call, after which the device answers normally again.
    // That is why the next question can succeed.
    dev().Script("wendlwc_GetFirmVersion", {0});
    EXPECT_EQ(g_CDevSetCtrl.IsFirmwareLevelH00(), 0);
    dev().firmware = {'0', 'H', '0', '0', '1'};
    EXPECT_EQ(g_CDevSetCtrl.IsFirmwareLevelH00(), 1);
    EXPECT_EQ(g_CDevSetCtrl.IsFirmwareLevelH00(), 1);
    EXPECT_EQ(dev().CallsOf("wendlwc_GetFirmVersion"),
              (std::vector<std::string>{"wendlwc_GetFirmVersion(qx-3884wu, 16)", "wendlwc_GetFirmVersion(qx-3884wu, 16)"}));

    // Zeroing the stored version forces a new fetch. Without it the answer would still come from
    // the version read above.
    std::memset(g_byFirmVersion, 0, sizeof g_byFirmVersion);
    dev().firmware = {'0', 'H', '0', '0' - 1};  // one less than "0H00"
    EXPECT_EQ(g_CDevSetCtrl.IsFirmwareLevelH00(), 0);
    std::memset(g_byFirmVersion, 0, sizeof g_byFirmVersion);
    // The first character decides: '1' is above '0', so the level counts as reached although the
    // second character '0' is below 'H'.
    dev().firmware = {'1', '0', '0', '0'};
    EXPECT_EQ(g_CDevSetCtrl.IsFirmwareLevelH00(), 1);
}

TEST_F(SettingsModelTest, DefaultReloadByFamily) {
    // CGA reload: byte 181 bit 0 set for the read, then cleared.
    ASSERT_TRUE(Activate("Qx-3884Twu"));
    dev().eeprom.assign(512, 0x44);
    EXPECT_EQ(g_CDevSetCtrl.initDevSet2Info(), 1);
    EXPECT_EQ(dev().CallsOf("wendlwc_WriteEEPROM"),
              (std::vector<std::string>{"wendlwc_WriteEEPROM(Qx-3884Twu, 1, 181)", "wendlwc_WriteEEPROM(Qx-3884Twu, 1, 181)"}));
    // The device byte is 0x44, yet 0x01 and 0x00 are written and not 0x45 and 0x44, so the other
    // bits of byte 181 are not carried over from the device.
    EXPECT_EQ(dev().eepromWrites.at(0), FileBytes{0x01});
    EXPECT_EQ(dev().eepromWrites.at(1), FileBytes{0x00});
    EXPECT_EQ(g_byEEPData[180], 0x44);
    EXPECT_EQ(g_qx3884modFlags[21], 0x0B);

    // Standard reload: the default image, with bytes 48, 49 and 202 adjusted.
    ASSERT_TRUE(Activate("qx-3864wu"));
    dev().defaultEeprom.assign(512, 0xFF);
    std::memset(g_byEEPData, 0, sizeof g_byEEPData);
    // The default image is all 0xFF, so these two values show what survives the reload. Byte 48
    // keeps 0x12, and byte 49 keeps its old value without bit 7: 0xC5 & 0x7F = 0x45. Byte 202
    // takes the default without bit 3: 0xFF becomes 0xF7.
    g_byEEPData[48] = 0x12;
    g_byEEPData[49] = 0xC5;
    EXPECT_EQ(g_CDevSetCtrl.initDevSet2Info(), 1);
    EXPECT_EQ(dev().CallsOf("wendlwc_GetDefaultEEPROM"),
              std::vector<std::string>{"wendlwc_GetDefaultEEPROM(qx-3864wu, 512)"});
    EXPECT_EQ(g_byEEPData[48], 0x12);
    EXPECT_EQ(g_byEEPData[49], 0x45);
    EXPECT_EQ(g_byEEPData[202], 0xF7);
    EXPECT_EQ(g_byEEPData[203], 0xFF);

    // Families that need no reload.
    ASSERT_TRUE(Activate("qx-3794wu"));
    std::memset(g_byEEPData, 0x5A, sizeof g_byEEPData);
    EXPECT_EQ(g_CDevSetCtrl.initDevSet2Info(), 1);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(g_byEEPData[210], 0x5A);

    // Any other device: the Hestral reload, no traffic.
    ASSERT_TRUE(Activate("Qx-6544wu"));
    EXPECT_EQ(g_CDevSetCtrl.initDevSet2Info(), 1);
    EXPECT_TRUE(calls().empty());
    // The 0x5A filled in for the previous device is still in the image after Activate. The reload
    // clears bit 1 of byte 210: 0x5A & 0xFD = 0x58.
    EXPECT_EQ(g_byEEPData[210], 0x58);
}

TEST_F(SettingsModelTest, TolvekMe2ReloadsRaiseTheirFlagsOnlyOnSuccess) {
    // Expected flag byte for each index of the 3884 set. Indexes 22 to 29 must stay 0, and 30 and
    // 31 are raised again.
    const uint8_t kReloadFlags[32] = {0x07, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x01, 0x01, 0x04, 0x1F,
                                      0x07, 0x01, 0x01, 0x3F, 0x01, 0x03, 0x01, 0x03, 0x03, 0x01, 0x0B,
                                      0,    0,    0,    0,    0,    0,    0,    0,    0x01, 0x01};
    ASSERT_TRUE(Activate("qx-3884wu"));
    EXPECT_EQ(g_CDevSetCtrl.reloadTolvekMe2Std(), 1);
    for (int k = 0; k < 32; ++k) EXPECT_EQ(g_qx3884modFlags[k], kReloadFlags[k]) << k;

    // CGA reload failing at the read or at the second write: nothing changes;
    // after a failed read the device keeps bit 0 of byte 181.
    for (int failingCall : {2, 3}) {
        // The successful reload above raised these flags. They must be cleared first, or the check
        // for zeros below would fail on old bits.
        g_qx3884modFlags.Clear();
        dev().Reset();
        ASSERT_TRUE(Activate("Qx-3384Twu"));
        std::memset(g_byEEPData, 0x66, sizeof g_byEEPData);
        if (failingCall == 2) dev().Script("wendlwc_GetEEPROM", {0});
        // The first write succeeds and the second is refused, so the reload gets as far as its
        // last step.
        if (failingCall == 3) dev().Script("wendlwc_WriteEEPROM", {1, 0});
        EXPECT_EQ(g_CDevSetCtrl.reloadTolvekMe2CGA(), 0);
        EXPECT_EQ(g_byEEPData[0], 0x66);
        for (int k = 0; k < 32; ++k) EXPECT_EQ(g_qx3884modFlags[k], 0) << k;
        // This holds in both cases: neither a failed read nor a refused second write gets the bit
        // cleared on the device.
        EXPECT_EQ(dev().eeprom[181] & 0x01, 1);
    }

    dev().Script("wendlwc_GetDefaultEEPROM", {0});
    EXPECT_EQ(g_CDevSetCtrl.reloadTolvekMe2Std(), 0);
    // The 0x66 is left from the last pass of the loop, so a refused default read must not have
    // touched the image.
    EXPECT_EQ(g_byEEPData[0], 0x66);
}

TEST_F(SettingsModelTest, HestralReloadClearsItsFieldsAndRaisesBothSets) {
    ASSERT_TRUE(Activate("Qx-6564wu"));
    std::memset(g_byEEPData, 0xFF, sizeof g_byEEPData);
    EXPECT_EQ(g_CDevSetCtrl.reloadHestral(), 1);
    // Starting from 0xFF, each value shows which bits the reload clears. Byte 210 loses bit 1
    // (0xFD), byte 207 its low five bits (0xE0), and byte 162 bits 0 to 2 and 7 (0x78).
    const struct {
        int byte;
        uint8_t value;
    } kCleared[] = {{210, 0xFD}, {182, 0x7F}, {207, 0xE0}, {161, 0x0F}, {162, 0x78}, {180, 0xFD}, {216, 0},
                    {217, 0},    {211, 0},    {184, 0},    {185, 0},    {194, 0},    {79, 0}};
    for (const auto& c : kCleared) EXPECT_EQ(g_byEEPData[c.byte], c.value) << c.byte;
    // Byte 181 lies between two changed bytes, 180 and 182, and must not be touched.
    EXPECT_EQ(g_byEEPData[181], 0xFF);
    const uint8_t kRaised[13] = {0x02, 0, 0, 0, 0x02, 0x03, 0x01, 0x20, 0x01, 0x03, 0x03, 0x03, 0x01};
    for (int k = 0; k < 13; ++k) {
        EXPECT_EQ(g_qx6544modFlags[k], kRaised[k]) << k;
        EXPECT_EQ(g_qx6564modFlags[k], kRaised[k]) << k;
    }
}

// Panel-settings files.

TEST_F(SettingsModelTest, SavedSettingsFileIsTheLengthBytesAndTheData) {
    ASSERT_TRUE(Activate("qx-8734"));
    dev().panel = Counting(8, 0xA0);
    dev().panelHeader[0] = 0x5C;
    dev().panelHeader[1] = 0x01;
    const std::string path = dir_ + "/panel.bin";
    EXPECT_EQ(SaveEEPROMData(path.c_str()), 0);
    // The length comes first with its high byte leading, so 8 is stored as 0x00 0x08. The two
    // panel header bytes follow unchanged, then the data.
    FileBytes expected = {0x00, 0x08, 0x5C, 0x01};
    const FileBytes data = Counting(8, 0xA0);
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(ReadBack(path), expected);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(SettingsModelTest, SavedPatternFileCarriesTheTagAndThePatternValue) {
    ASSERT_TRUE(Activate("qx-8734"));
    dev().panel = Counting(8, 0xA0);
    dev().pattern = Counting(52, 0);
    dev().pattern[46] = 0x12;
    dev().pattern[47] = 0x34;
    const std::string path = dir_ + "/pattern.bin";
    // On success the result is the pattern value itself, taken from pattern bytes 46 and 47 with
    // the high byte first: 0x12 and 0x34 give 0x1234.
    EXPECT_EQ(SaveEEPROMData2(path.c_str()), 0x1234);
    const FileBytes file = ReadBack(path);
    // The settings take 4 + 8 = 12 bytes, the tag 4, and the pattern 4 header bytes plus 52 of
    // data. Pattern data therefore starts at 20, and its byte 46 lands at 66, which is 8 + 58.
    ASSERT_EQ(file.size(), 12u + 4u + 56u);
    EXPECT_EQ(std::string(file.begin() + 12, file.begin() + 16), "QZRT");
    EXPECT_EQ(file[16], 0);
    EXPECT_EQ(file[17], 52);
    EXPECT_EQ(file[8 + 58], 0x12);  // the pattern value at n + 58
    EXPECT_EQ(file[8 + 59], 0x34);
}

// A device function that can't be found gives -4, one that reports 0 gives -1. Even when the
// pattern read fails after the settings were available, no partial file may remain.
TEST_F(SettingsModelTest, SaveFailuresLeaveNoFile) {
    const std::string path = dir_ + "/failed.bin";
    struct Case {
        const char* hidden;
        const char* failing;
        int result;
    } cases[] = {{"wendlwc_GetTVPSettingsLength", nullptr, -4},
                 {"wendlwc_GetTVPSettingsData", nullptr, -4},
                 {nullptr, "wendlwc_GetTVPSettingsLength", -1},
                 {nullptr, "wendlwc_GetTVPSettingsData", -1},
                 {nullptr, "wendlwc_GetQZRTPatternData", -1}};
    for (const Case& c : cases) {
        // Hidden names last until cleared. Without this the cases with a scripted failure would
        // end in -4 from an earlier hidden name.
        ClearHiddenWendlNamesForTesting();
        ASSERT_TRUE(Activate("qx-8734"));
        dev().panel = Counting(8, 0);
        dev().pattern = Counting(52, 0);
        if (c.hidden) HideWendlNameForTesting(c.hidden);
        if (c.failing) dev().Script(c.failing, {0});
        EXPECT_EQ(SaveEEPROMData2(path.c_str()), c.result) << (c.hidden ? c.hidden : c.failing);
        EXPECT_NE(access(path.c_str(), F_OK), 0);
    }
    ClearHiddenWendlNamesForTesting();
    EXPECT_EQ(SaveEEPROMData((dir_ + "/missing/dir/file").c_str()), -2);
}

TEST_F(SettingsModelTest, SaveDoesNotFollowALinkAtThePath) {
    ASSERT_TRUE(Activate("qx-8734"));
    dev().panel = Counting(8, 0);
    const std::string target = dir_ + "/target";
    WriteFile("target", "keep");
    const std::string link = dir_ + "/link.bin";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // A link gives the same -2 as a path that can't be created, and the file it points to must
    // keep its text.
    EXPECT_EQ(SaveEEPROMData(link.c_str()), -2);
    std::ifstream in(target);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
}

TEST_F(SettingsModelTest, NetScannerWithAPendingConditionRefusesFiles) {
    ASSERT_TRUE(Activate("qx-8944GO"));
    dev().panel = Counting(8, 0);
    const std::string path = dir_ + "/panel.bin";
    dev().status[16] = 0x80;  // not a pending condition
    // This save also leaves a well-formed file at the path, so the restores below are refused for
    // the device's condition and not for a missing file.
    EXPECT_EQ(SaveEEPROMData(path.c_str()), 0);
    dev().status[16] = 0x01;
    EXPECT_EQ(SaveEEPROMData(path.c_str()), -6);
    EXPECT_EQ(RestoreEEPROMData2(const_cast<char*>(path.c_str())), -6);
    // Byte 16 is back to 0, so the refusal here comes from byte 20 alone.
    dev().status[16] = 0;
    dev().status[20] = 1;
    EXPECT_EQ(RestoreEEPROMData(const_cast<char*>(path.c_str())), -6);
    EXPECT_TRUE(dev().CallsOf("wendlwc_SetTVPSettingsData").empty());
    HideWendlNameForTesting("wendlwc_GetStatus2");
    // When the status can't be asked for at all, saving and restoring report different codes, -4
    // and -5.
    EXPECT_EQ(SaveEEPROMData(path.c_str()), -4);
    EXPECT_EQ(RestoreEEPROMData(const_cast<char*>(path.c_str())), -5);
}

// Builds a well-formed settings file: length with the high byte first, two fixed header bytes,
// then n counting bytes. For n = 8 that is 00 08 5C 01 followed by 00 to 07, 12 bytes in all.
FileBytes SettingsFile(std::size_t n) {
    FileBytes file = {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n), 0x5C, 0x01};
    for (std::size_t i = 0; i < n; ++i) file.push_back(static_cast<uint8_t>(i));
    return file;
}

TEST_F(SettingsModelTest, RestoreSendsTheFileCommitsAndRestarts) {
    ASSERT_TRUE(Activate("qx-244L"));  // a restart family
    const std::string path = dir_ + "/panel.bin";
    FileBytes file = SettingsFile(8);
    WriteBytes(path, file);
    EXPECT_EQ(RestoreEEPROMData(const_cast<char*>(path.c_str())), 0);
    // The upload includes the four leading bytes, not just the data.
    EXPECT_EQ(dev().lastPanelWrite, file);
    EXPECT_EQ(dev().CallsOf("wendlwc_LockEEPROM").size(), 1u);
    EXPECT_EQ(dev().CallsOf("wendlwc_GetEEPROM_Element").size(), 1u);
    EXPECT_EQ(dev().CallsOf("wendlwc_DeviceRestart").size(), 1u);
    EXPECT_TRUE(Sleeps().empty());

    // With a pattern part: the pattern is sent too, and the restart waits.
    FileBytes pattern(52, 0);
    pattern[46] = 0x02;
    pattern[47] = 0x9A;
    file.insert(file.end(), {'Q', 'Z', 'R', 'T', 0x00, 52, 0x00, 0x00});
    file.insert(file.end(), pattern.begin(), pattern.end());
    WriteBytes(path, file);
    calls().clear();
    EXPECT_EQ(RestoreEEPROMData2(const_cast<char*>(path.c_str())), 0x029A);
    // The settings upload must stop at the end of its own part. The pattern goes separately,
    // without its tag: 4 header bytes plus 52 of data make 56.
    EXPECT_EQ(dev().lastPanelWrite, SettingsFile(8));
    EXPECT_EQ(dev().lastPatternWrite.size(), 56u);
    EXPECT_EQ(Sleeps(), std::vector<unsigned>{10000000u});
}

TEST_F(SettingsModelTest, RestoreWithoutPatternTagSendsOnlyTheSettings) {
    ASSERT_TRUE(Activate("qx-2564"));  // a net function scanner
    const std::string path = dir_ + "/panel.bin";
    FileBytes file = SettingsFile(8);
    // One wrong letter in the tag makes the rest of the file ignored. The settings are still sent
    // and the restore succeeds with 0.
    file.insert(file.end(), {'X', 'Z', 'R', 'T', 0, 4, 0, 0, 1, 2, 3, 4});
    WriteBytes(path, file);
    EXPECT_EQ(RestoreEEPROMData2(const_cast<char*>(path.c_str())), 0);
    EXPECT_EQ(dev().lastPanelWrite, SettingsFile(8));
    EXPECT_TRUE(dev().CallsOf("wendlwc_SetQZRTPatternData").empty());

    // A short pattern has the value 0.
    WriteBytes(path, [] {
        FileBytes f = SettingsFile(8);
        f.insert(f.end(), {'Q', 'Z', 'R', 'T', 0, 4, 0, 0, 1, 2, 3, 4});
        return f;
    }());
    // The value sits in pattern bytes 46 and 47, which a 4-byte pattern doesn't have, so the
    // result is 0 although the pattern is sent.
    EXPECT_EQ(RestoreEEPROMData2(const_cast<char*>(path.c_str())), 0);
    EXPECT_EQ(dev().lastPatternWrite, (FileBytes{0, 4, 0, 0, 1, 2, 3, 4}));
}

TEST_F(SettingsModelTest, RestoreOutsideTheRestartFamiliesIsRefusedAfterCommit) {
    ASSERT_TRUE(Activate("qx-8734"));
    const std::string path = dir_ + "/panel.bin";
    WriteBytes(path, SettingsFile(8));
    // Here -5 doesn't mean that nothing happened: the settings were already sent and committed,
    // and just the restart is left out.
    EXPECT_EQ(RestoreEEPROMData2(const_cast<char*>(path.c_str())), -5);
    EXPECT_EQ(dev().CallsOf("wendlwc_SetTVPSettingsData").size(), 1u);
    EXPECT_EQ(dev().CallsOf("wendlwc_LockEEPROM").size(), 1u);
    EXPECT_EQ(dev().CallsOf("wendlwc_GetEEPROM_Element").size(), 1u);
    EXPECT_TRUE(dev().CallsOf("wendlwc_DeviceRestart").empty());
    EXPECT_TRUE(Sleeps().empty());
}

TEST_F(SettingsModelTest, RestoreUploadResults) {
    ASSERT_TRUE(Activate("qx-244L"));
    const std::string path = dir_ + "/panel.bin";
    WriteBytes(path, SettingsFile(8));
    // Upload results -1 and -2 end the restore and are passed to the caller. The -3 below does not
    // stop it, and the restore returns 0.
    for (int refused : {-1, -2}) {
        dev().Script("wendlwc_SetTVPSettingsData", {refused});
        EXPECT_EQ(RestoreEEPROMData(const_cast<char*>(path.c_str())), refused);
    }
    dev().Script("wendlwc_SetTVPSettingsData", {-3});
    EXPECT_EQ(RestoreEEPROMData(const_cast<char*>(path.c_str())), 0);
    HideWendlNameForTesting("wendlwc_LockEEPROM");
    EXPECT_EQ(RestoreEEPROMData(const_cast<char*>(path.c_str())), -5);
}

TEST_F(SettingsModelTest, RestoreRefusesFilesWhoseLengthsDoNotFit) {
    ASSERT_TRUE(Activate("qx-244L"));
    const std::string path = dir_ + "/bad.bin";
    FileBytes longPattern = SettingsFile(8);
    // The settings part is sound. The pattern claims 0x0100 = 256 bytes, but 2 follow.
    longPattern.insert(longPattern.end(), {'Q', 'Z', 'R', 'T', 0x01, 0x00, 0, 0, 1, 2});
    const std::vector<FileBytes> bad = {
        {},
        {0x00},
        {0x01, 0x00, 0, 0, 1, 2, 3},  // settings length past the end
        {0xFF, 0xFF, 0, 0},
        longPattern,                  // pattern length past the end
        SettingsFile(513),            // more than one upload holds
    };
    for (const FileBytes& file : bad) {
        WriteBytes(path, file);
        EXPECT_EQ(RestoreEEPROMData2(const_cast<char*>(path.c_str())), -3) << file.size();
        // The size serves to recognise longPattern, as no other entry has 22 bytes. The plain
        // restore is not tried on it because only its pattern length is wrong.
        if (file.size() != longPattern.size()) {
            EXPECT_EQ(RestoreEEPROMData(const_cast<char*>(path.c_str())), -3) << file.size();
        }
    }
    // Lengths must be checked before anything is sent. Even longPattern, whose settings part fits,
    // must not lead to a settings upload.
    EXPECT_TRUE(dev().CallsOf("wendlwc_SetTVPSettingsData").empty());
    EXPECT_EQ(RestoreEEPROMData(const_cast<char*>((dir_ + "/none").c_str())), -3);
}

}  // namespace
}  // namespace korb::testing
