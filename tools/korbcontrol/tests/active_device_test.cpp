// initlibrary and exitlibrary, the panel settings and the EEPROM read, over
// the stand-in of libwendlwatch.
#include <cstring>
#include <string>
#include <vector>

#include "korb_fixture.h"

namespace korb::testing {
namespace {

// The model is the text up to the first colon, so "qx-8734:001:002" gives "qx-8734", while the
// full name is kept in a separate buffer. The second argument of initlibrary ends up in
// g_bPwdProtect.
TEST_F(KorbTest, ActiveDeviceIsTheNameAndItsModelBeforeTheFirstColon) {
    const std::string device = "qx-8734:001:002";
    dev().multiModel = {0, 1, 1};
    ASSERT_EQ(initlibrary(device.c_str(), 1), 1);
    EXPECT_STREQ(g_cpActiveScanner, "qx-8734:001:002");
    EXPECT_NE(g_cpActiveScanner, device.c_str());  // a copy
    EXPECT_STREQ(g_cpActiveScannerName, "qx-8734");
    EXPECT_EQ(g_bPwdProtect, 1);
    ASSERT_NE(g_tpMultiModelInfo, nullptr);
    EXPECT_EQ(g_tpMultiModelInfo->iIsNet, 1);
    EXPECT_NE(g_vpwendlWatch, nullptr);
    // The multi-model query takes the full device name, not the model, and is made once per start.
    EXPECT_EQ(dev().CallsOf("wendlwc_GetMultiModelInfo"),
              std::vector<std::string>{"wendlwc_GetMultiModelInfo(qx-8734:001:002)"});

    // Without a colon the whole name is the model.
    ASSERT_TRUE(Activate("qx-8734"));
    EXPECT_STREQ(g_cpActiveScannerName, "qx-8734");
}

// The third argument of each call is the default for that key, which is 1 for PowerOffTimer. Keys
// are looked up by the model alone, so units of one model share their settings.
TEST_F(KorbTest, PanelSettingsAreReadPerKeyForTheModel) {
    dev().xmlSettings = {{"PowerSaving", 1}, {"IgnoreEnergyStar3", 1}};
    ASSERT_EQ(initlibrary("qx-8734:001:002", 0), 1);
    EXPECT_EQ(g_cIniInfo.TotalCounter, 0);
    EXPECT_EQ(g_cIniInfo.PowerSaving, 1);
    EXPECT_EQ(g_cIniInfo.PowerOffTimer, 1);
    EXPECT_EQ(g_cIniInfo.IgnoreEnergyStar3, 1);
    const std::vector<std::string> reads = dev().CallsOf("wendlwc_GetXMLSettings");
    // Eight keys are read in a fixed order; entries 0, 4 and 7 pin its start, middle and end.
    ASSERT_EQ(reads.size(), 8u);
    const std::string path = dir_ + "/tvpsettings.xml";
    EXPECT_EQ(reads[0], "wendlwc_GetXMLSettings(qx-8734, TotalCounter, 0, " + path + ")");
    EXPECT_EQ(reads[4], "wendlwc_GetXMLSettings(qx-8734, PowerOffTimer, 1, " + path + ")");
    EXPECT_EQ(reads[7], "wendlwc_GetXMLSettings(qx-8734, ExtendScalingCorrection, 0, " + path + ")");
}

TEST_F(KorbTest, WithoutTheSettingsFunctionTheDefaultsApply) {
    HideWendlNameForTesting("wendlwc_GetXMLSettings");
    // The sevens show that the defaults are really written: a field left alone would stay 7 and
    // fail the comparison.
    g_cIniInfo = {7, 7, 7, 7, 7, 7, 7, 7};
    ASSERT_TRUE(Activate("qx-8734:001:002"));
    const CIniInfo expected = {0, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&g_cIniInfo, &expected, sizeof expected), 0);
}

// The steps run in order on the same globals, so each one starts from what the step before it left
// behind.
TEST_F(KorbTest, FailedStartsLeaveWhatTheyBuiltForExitlibrary) {
    // Null: nothing changes.
    ASSERT_TRUE(Activate("qx-8734:001:002"));
    EXPECT_EQ(initlibrary(nullptr, 0), 0);
    EXPECT_STREQ(g_cpActiveScanner, "qx-8734:001:002");
    EXPECT_EQ(GetEEPROMData(), 1);

    // A name without a model name.
    EXPECT_EQ(initlibrary(":001:002", 0), 0);
    EXPECT_STREQ(g_cpActiveScanner, "qx-8734:001:002");

    // Not in the device list: the library stays open until exitlibrary.
    dev().devices = {"qx-2064:001:005"};
    EXPECT_EQ(initlibrary("qx-8734:001:002", 0), 0);
    EXPECT_NE(g_vpwendlWatch, nullptr);
    EXPECT_STREQ(g_cpActiveScannerName, "qx-8734");
    EXPECT_EQ(g_tpMultiModelInfo, nullptr);
    // Cleared so that the list shows only what GetEEPROMData does: after a failed start it returns
    // 0 without calling the library.
    calls().clear();
    EXPECT_EQ(GetEEPROMData(), 0);
    EXPECT_TRUE(calls().empty());
    exitlibrary();
    EXPECT_EQ(g_vpwendlWatch, nullptr);
    EXPECT_EQ(g_cpActiveScannerName, nullptr);
    EXPECT_EQ(g_cpActiveScanner, nullptr);
    exitlibrary();  // a second one does nothing

    // The multi-model function missing.
    dev().devices.clear();
    HideWendlNameForTesting("wendlwc_GetMultiModelInfo");
    EXPECT_EQ(initlibrary("qx-8734:001:002", 0), 0);
    // Names must be visible again, or the next start could fail for this reason instead of the
    // missing library.
    ClearHiddenWendlNamesForTesting();

    // The library cannot be loaded: the defaults still apply.
    SetWendlLibraryPathForTesting((dir_ + "/missing.so").c_str());
    g_cIniInfo = {};
    EXPECT_EQ(initlibrary("qx-8734:001:002", 0), 0);
    EXPECT_EQ(g_vpwendlWatch, nullptr);
    EXPECT_EQ(g_cIniInfo.PowerOffTimer, 1);
    EXPECT_STREQ(g_cpActiveScannerName, "qx-8734");
    exitlibrary();
    EXPECT_EQ(g_cpActiveScannerName, nullptr);
}

TEST_F(KorbTest, FirmwareVersionIsCopiedAndNullKeepsIt) {
    // The zero at index 4 is followed by more bytes, so comparing all 16 tells a fixed-size copy
    // from a string copy that would stop after "0C30".
    const unsigned char version[16] = {'0', 'C', '3', '0', 0, 'x', 'y'};
    SetFirmVersion(version);
    EXPECT_EQ(std::memcmp(g_Zavrin3FirmVer, version, 16), 0);
    SetFirmVersion(nullptr);
    EXPECT_EQ(std::memcmp(g_Zavrin3FirmVer, version, 16), 0);
}

TEST_F(KorbTest, ExclusiveBracketsDoNothing) {
    EXPECT_EQ(StartDeviceExclusive(nullptr), 1);
    EXPECT_EQ(EndDeviceExclusive("qx-8734:001:002"), 1);
}

TEST_F(KorbTest, EepromImageIsReadWhole) {
    EXPECT_EQ(GetEEPROMData(), 0);  // no active device
    ASSERT_TRUE(Activate("qx-8734:001:002"));
    // The first and last bytes of the 512-byte image show that one call fetches all of it.
    dev().eeprom[0] = 0x11;
    dev().eeprom[511] = 0x22;
    EXPECT_EQ(GetEEPROMData(), 1);
    EXPECT_EQ(g_byEEPData[0], 0x11);
    EXPECT_EQ(g_byEEPData[511], 0x22);
    EXPECT_EQ(calls(), std::vector<std::string>{"wendlwc_GetEEPROM(qx-8734:001:002, 512)"});

    // The device byte changes before the failing read, so a g_byEEPData[0] still at 0x11 proves
    // that a failed read copies nothing into the image.
    dev().eeprom[0] = 0x33;
    dev().Script("wendlwc_GetEEPROM", {0});
    EXPECT_EQ(GetEEPROMData(), 0);
    EXPECT_EQ(g_byEEPData[0], 0x11);  // unchanged
    HideWendlNameForTesting("wendlwc_GetEEPROM");
    EXPECT_EQ(GetEEPROMData(), 0);
}

}  // namespace
}  // namespace korb::testing
