// The write-back of the working EEPROM image, over the stand-in of
// libwendlwatch: which family reads and writes how much, the merge with the
// device's fresh image, the commit and read-back, the ink clear and the
// restart.
#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dev_set_ctrl.h"
#include "family_maps.h"
#include "korb_fixture.h"

namespace korb::testing {
namespace {

// Shared setup for the write-back tests. The device and the working image get different fill
// bytes, so that after SetEEPROMData() the value of a byte tells which side it came from.
class WriteBackTest : public KorbTest {
protected:
    // A device whose EEPROM holds `device` everywhere and a working image of
    // `working` everywhere, with a change to write.
    bool Prepare(const std::string& model, uint8_t device = 0x11, uint8_t working = 0x22,
                 WENDLWC_MULTI_MODEL_INFO record = {0, 0, 0}) {
        // Passes a failed activation on to the test, which is why callers wrap Prepare in
        // ASSERT_TRUE: going on would test a model that is not active.
        if (!Activate(model, record)) return false;
        dev().eeprom.assign(512, device);
        std::memset(g_byEEPData, working, sizeof g_byEEPData);
        // Without this mark, or g_bDevSetEdit, SetEEPROMData() returns 1 and sends nothing.
        g_CDevSetCtrl.SetModified(1);
        return true;
    }

    // Pulls the 16 characters after the opening quote out of each logged ink call, in call order.
    // This relies on the log form: name, quoted block, length. Trailing spaces are part of the
    // frame and are kept.
    std::vector<std::string> Frames() {
        std::vector<std::string> out;
        for (const std::string& call : dev().CallsOf("wendlwc_ClearRemainInk")) {
            const std::size_t open = call.find('"');
            out.push_back(call.substr(open + 1, 16));
        }
        return out;
    }
};

// One model with the lengths its traffic must show. readEepSize is put into g_nReadEEPSize before
// the write-back; it matters for a model whose write length follows that global.
struct GroupCase {
    std::string model;
    int readLength;  // 0: no fresh read before the write
    int writeLength;
    int readEepSize;
};

class WriteBackGroups : public WriteBackTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(WriteBackGroups, EachFamilyReadsAndWritesItsLengths) {
    const GroupCase& c = GetParam();
    ASSERT_TRUE(Prepare(c.model));
    g_nReadEEPSize = c.readEepSize;
    EXPECT_EQ(SetEEPROMData(), 0);
    // CallsOf compares up to the opening bracket, so calls of wendlwc_GetEEPROM_Element are not
    // counted here.
    const std::vector<std::string> reads = dev().CallsOf("wendlwc_GetEEPROM");
    ASSERT_FALSE(reads.empty());
    if (c.readLength) {
        EXPECT_EQ(reads.front(), "wendlwc_GetEEPROM(" + c.model + ", " + std::to_string(c.readLength) + ")");
    }
    // The rest are the read-back of the whole EEPROM.
    const std::size_t readBacks = reads.size() - (c.readLength ? 1 : 0);
    // One read is left after taking off the fresh read, if the family makes one. A case with
    // readLength 0 therefore expects a single read in total, and any extra read fails the test.
    EXPECT_EQ(readBacks, 1u);
    // Comparing the whole list also proves that there was just one write and that it started at
    // offset 0.
    EXPECT_EQ(dev().CallsOf("wendlwc_WriteEEPROM"),
              std::vector<std::string>{"wendlwc_WriteEEPROM(" + c.model + ", " + std::to_string(c.writeLength) + ", 0)"});
    EXPECT_EQ(dev().CallsOf("wendlwc_LockEEPROM").size(), 1u);
}

// The lengths pair up by family, for example 512 read and 384 written, or 255 both ways. The last
// case has no length of its own: with g_nReadEEPSize at 300 it writes 300 bytes.
INSTANTIATE_TEST_SUITE_P(
    Families, WriteBackGroups,
    ::testing::Values(GroupCase{"Qx-6544wu", 512, 384, 0}, GroupCase{"Qx-6564wu", 512, 384, 0},
                      GroupCase{"qx-3244wu", 512, 512, 0}, GroupCase{"qx-8544", 512, 512, 0},
                      GroupCase{"qx-3884wu", 512, 384, 0}, GroupCase{"Qx-3384wu", 512, 384, 0},
                      GroupCase{"qx-3794wu", 512, 384, 0}, GroupCase{"qx-3794QHTwu", 512, 384, 0},
                      GroupCase{"NV94", 512, 384, 0}, GroupCase{"qx-3774wu", 512, 384, 0},
                      GroupCase{"qx-34MT", 255, 255, 0}, GroupCase{"qx-36M", 255, 255, 0},
                      GroupCase{"qx-6694R2dj", 255, 255, 0}, GroupCase{"qx-6476wu", 0, 128, 0},
                      GroupCase{"Vandrell N7944", 0, 255, 0}, GroupCase{"Vandrell N7644", 0, 255, 0},
                      GroupCase{"Vandrell eO644", 0, 512, 0}, GroupCase{"Vandrell NS344", 0, 512, 0},
                      GroupCase{"NV-7106", 0, 512, 0}, GroupCase{"NV-7704", 0, 512, 0},
                      GroupCase{"qx-8734", 512, 512, 0}, GroupCase{"qx-244L", 512, 512, 0},
                      GroupCase{"qx-6864wu", 0, 300, 300}),
    [](const ::testing::TestParamInfo<GroupCase>& info) {
        // GoogleTest does not accept spaces or dashes in a parameter name, so "Vandrell N7944"
        // becomes "Vandrell_N7944". The resulting names must stay different from each other within
        // the suite.
        std::string name = info.param.model;
        for (char& ch : name) {
            // The cast is needed because isalnum is undefined for negative values, which a plain
            // char can hold.
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

TEST_F(WriteBackTest, UnlistedModelWithNothingReadFailsAtTheWrite) {
    ASSERT_TRUE(Prepare("qx-6864wu"));
    EXPECT_EQ(SetEEPROMData(), -1);
    EXPECT_EQ(dev().CallsOf("wendlwc_WriteEEPROM"), std::vector<std::string>{"wendlwc_WriteEEPROM(qx-6864wu, 0, 0)"});
    EXPECT_EQ(g_CDevSetCtrl.IsSettingChanged(), 1);
}

// The empty call log matters as much as the -1: a failure after a first read would give the same
// result. The direct read is held to the same rule.
TEST_F(WriteBackTest, ModelWithoutAnEepromSizeFailsBeforeAnyTraffic) {
    ASSERT_TRUE(Prepare("qx-6694R2"));  // no device values
    EXPECT_EQ(SetEEPROMData(), -1);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(g_CDevSetCtrl.readDevSetting(), -1);
    EXPECT_TRUE(calls().empty());
}

// A field flagged on a QX3794 device: byte 41 (member 6).
constexpr int kFlaggedByte = 41;

// The expectations are separate because a write-back gives up its state in stages. The field flags
// go once the write is accepted, but the modified mark goes only at the very end, so a failed
// commit leaves the mark set with the flags already cleared.
struct OutcomeCase {
    std::string name;
    std::function<void(WendlDouble&)> script;
    int result;
    int modifiedAfter;
    bool flagsKept;        // member 6 still raised
    bool written;          // the device holds the working byte
    std::size_t sleeps;
};

class WriteBackOutcomes : public WriteBackTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(WriteBackOutcomes, ResultAndWhatSurvives) {
    const OutcomeCase& c = GetParam();
    ASSERT_TRUE(Prepare("qx-3794wu", 0x11, 0x22));
    // 0x5A is neither fill value, so finding it in the device can only mean that the edit was
    // written.
    g_byEEPData[kFlaggedByte] = 0x5A;
    g_qx3794modFlags.Raise(6, 0x01);
    // Runs after Prepare, so that the scripted results meet the calls of the write-back and not
    // calls made during activation.
    c.script(dev());
    EXPECT_EQ(SetEEPROMData(), c.result);
    EXPECT_EQ(g_CDevSetCtrl.IsSettingChanged(), c.modifiedAfter);
    EXPECT_EQ(g_qx3794modFlags[6] != 0, c.flagsKept);
    EXPECT_EQ(dev().eeprom[kFlaggedByte] == 0x5A, c.written);
    EXPECT_EQ(Sleeps().size(), c.sleeps);
    // Each wait between verify attempts is two seconds, given in microseconds. The waits are
    // recorded by the fixture and read back through Sleeps().
    for (unsigned us : Sleeps()) EXPECT_EQ(us, 2000000u);
    if (c.result != 0) {
        EXPECT_EQ(g_byEEPData[kFlaggedByte], 0x5A) << "the working image keeps the change";
    }
}

// An element image that matches the device fill except at byte 328. With a value of 1 there it
// disagrees with the 0x11 the device holds, so the verify step has to try again.
std::vector<uint8_t> ImageWith328(uint8_t value) {
    std::vector<uint8_t> image(512, 0x11);
    image[328] = value;
    return image;
}

// In ReadBackFails the script {1, 0} lets the fresh read through and fails the second read, the
// read-back. Up to a refused write the flags survive and the device is unchanged; from the commit
// on the device already has the byte and the flags are gone, although the result is still -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteBackOutcomes,
    ::testing::Values(
        OutcomeCase{"Written", [](WendlDouble&) {}, 0, 0, false, true, 0},
        OutcomeCase{"FreshReadFails", [](WendlDouble& d) { d.Script("wendlwc_GetEEPROM", {0}); }, -1, 1, true, false,
                    0},
        OutcomeCase{"WriteFails", [](WendlDouble& d) { d.Script("wendlwc_WriteEEPROM", {0}); }, -1, 1, true, false,
                    0},
        OutcomeCase{"CommitFails", [](WendlDouble& d) { d.Script("wendlwc_LockEEPROM", {0}); }, -1, 1, false, true,
                    0},
        OutcomeCase{"ReadBackFails", [](WendlDouble& d) { d.Script("wendlwc_GetEEPROM", {1, 0}); }, -1, 1, false,
                    true, 0},
        OutcomeCase{"ElementReadFails", [](WendlDouble& d) { d.Script("wendlwc_GetEEPROM_Element", {0}); }, -1, 1,
                    false, true, 0},
        OutcomeCase{"VerifyByteNeverMatches",
                    [](WendlDouble& d) {
                        // Three images for three attempts, each followed by a wait. The mismatch
                        // does not turn into an error: the result is 0 and the change counts as
                        // done. With a single image, the second attempt reads the real EEPROM and
                        // matches after one wait.
                        d.elementReplies = {ImageWith328(1), ImageWith328(1), ImageWith328(1)};
                    },
                    0, 0, false, true, 3},
        OutcomeCase{"VerifyByteMatchesAtTheSecondAttempt",
                    [](WendlDouble& d) { d.elementReplies = {ImageWith328(1)}; }, 0, 0, false, true, 1}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; });

// The result 1 sets "nothing to do" apart from 0, which means written.
TEST_F(WriteBackTest, NothingToWriteSendsNothing) {
    ASSERT_TRUE(Prepare("qx-3794wu"));
    g_CDevSetCtrl.SetModified(0);
    EXPECT_EQ(SetEEPROMData(), 1);
    EXPECT_TRUE(calls().empty());
}

// g_bDevSetEdit alone is enough to start the write-back, and success clears it together with the
// modified mark.
TEST_F(WriteBackTest, CounterEditAloneRunsTheWriteBackAndIsCleared) {
    ASSERT_TRUE(Prepare("qx-3794wu"));
    g_CDevSetCtrl.SetModified(0);
    g_bDevSetEdit = 1;
    EXPECT_EQ(SetEEPROMData(), 0);
    EXPECT_EQ(g_bDevSetEdit, 0);
    EXPECT_EQ(g_CDevSetCtrl.IsSettingChanged(), 0);
    EXPECT_EQ(dev().CallsOf("wendlwc_WriteEEPROM").size(), 1u);
}

TEST_F(WriteBackTest, AFailedWriteIsCarriedByTheNextWriteBack) {
    ASSERT_TRUE(Prepare("qx-3794wu", 0x11, 0x22));
    g_byEEPData[kFlaggedByte] = 0x5A;
    g_qx3794modFlags.Raise(6, 0x01);
    // Scripts a single refusal, so the second write-back gets the normal result.
    dev().Script("wendlwc_WriteEEPROM", {0});
    ASSERT_EQ(SetEEPROMData(), -1);
    // Byte 100 carries no flag. The second write-back reads the device again, so its merge keeps
    // this 0x77 and does not put back the 0x22 of the working image. The read-back then brings
    // 0x77 into g_byEEPData.
    dev().eeprom[100] = 0x77;  // changed on the panel meanwhile
    EXPECT_EQ(SetEEPROMData(), 0);
    EXPECT_EQ(dev().eeprom[kFlaggedByte], 0x5A);
    EXPECT_EQ(dev().eeprom[100], 0x77);
    EXPECT_EQ(g_byEEPData[100], 0x77);
    EXPECT_EQ(g_qx3794modFlags[6], 0);
}

// A function that cannot be looked up gives -5, apart from the -1 of a call that failed. The
// change stays pending.
TEST_F(WriteBackTest, MissingReadBackGivesMinusFiveAndKeepsTheChange) {
    ASSERT_TRUE(Prepare("qx-3794wu"));
    HideWendlNameForTesting("wendlwc_GetEEPROM_Element");
    EXPECT_EQ(SetEEPROMData(), -5);
    EXPECT_EQ(g_CDevSetCtrl.IsSettingChanged(), 1);
}

TEST_F(WriteBackTest, MergeCarriesOnlyFlaggedFieldsAndAlwaysCopiedBytes) {
    ASSERT_TRUE(Prepare("qx-3794wu", 0x11, 0x22));
    g_qx3794modFlags.Raise(22, 0x01);  // byte 124
    ASSERT_EQ(SetEEPROMData(), 0);
    const std::vector<uint8_t>& written = dev().eepromWrites.at(0);
    ASSERT_EQ(written.size(), 384u);
    for (int n = 0; n < 384; ++n) {
        // Byte 124 is here because of the raised flag. The other five are copied from the working
        // image with no flag raised, and every remaining byte must come from the device's fresh
        // image.
        const bool fromWorking = n == 124 || n == 64 || n == 230 || n == 248 || n == 280 || n == 335;
        EXPECT_EQ(written[n], fromWorking ? 0x22 : 0x11) << "byte " << n;
    }
    EXPECT_EQ(g_qx3794modFlags[22], 0);
}

// Both flag sets count for this model: a member raised in either one carries its byte, and success
// clears the member in both.
TEST_F(WriteBackTest, HestralMemberRaisedInEitherSetIsCarried) {
    for (ModFlags* set : {&g_qx6544modFlags, &g_qx6564modFlags}) {
        // Prepared again for each set, because the first pass leaves written values in the device
        // and in the working image.
        ASSERT_TRUE(Prepare("Qx-6544wu", 0x11, 0x22));
        set->Raise(12, 0x01);  // byte 79
        ASSERT_EQ(SetEEPROMData(), 0);
        EXPECT_EQ(dev().eepromWrites.back()[79], 0x22);
        EXPECT_EQ(dev().eepromWrites.back()[78], 0x11);
        EXPECT_EQ(dev().eepromWrites.back()[60], 0x22);  // always copied
        EXPECT_EQ(g_qx6544modFlags[12], 0);
        EXPECT_EQ(g_qx6564modFlags[12], 0);
    }
}

// This model writes 255 bytes but reads back 256. Bytes 0 to 254 return as the 0xAA just written,
// byte 255 returns as the device's own 0x11, and the upper 256 bytes of the working image must not
// be touched by the shorter read.
TEST_F(WriteBackTest, SmallEepromReadBackKeepsTheUpperHalfOfTheImage) {
    ASSERT_TRUE(Prepare("Vandrell N7944", 0x11, 0xAA));
    ASSERT_EQ(SetEEPROMData(), 0);
    EXPECT_EQ(dev().CallsOf("wendlwc_GetEEPROM"), std::vector<std::string>{"wendlwc_GetEEPROM(Vandrell N7944, 256)"});
    for (int n = 0; n < 255; ++n) ASSERT_EQ(g_byEEPData[n], 0xAA) << n;
    EXPECT_EQ(g_byEEPData[255], 0x11);  // not written, read back
    for (int n = 256; n < 512; ++n) ASSERT_EQ(g_byEEPData[n], 0xAA) << n;
}

// The remaining-ink clear after a write-back.
struct InkCase {
    std::string model;
    std::vector<std::string> frames;  // empty: the device does not qualify
};

class InkClear : public WriteBackTest, public ::testing::WithParamInterface<InkCase> {};

TEST_P(InkClear, QualifyingDevicesGetTheirFrames) {
    const InkCase& c = GetParam();
    ASSERT_TRUE(Prepare(c.model));
    g_CDevSetCtrl.RequestInkReset();
    EXPECT_EQ(SetEEPROMData(), 0);
    // Order counts in this comparison: the clear frame has to come before the query frame.
    EXPECT_EQ(Frames(), c.frames);
    // A device that does not qualify gets no frames and keeps the request raised, yet the
    // write-back still succeeds.
    EXPECT_EQ(g_CDevSetCtrl.InkResetRequested(), c.frames.empty() ? 1 : 0);
}

// Each frame is exactly 16 characters, padded with spaces. "GET IMP-LIFE 1" has 14, so two spaces
// follow; shortening the padding breaks the comparison with the logged block.
const std::vector<std::string> kFramesOne = {"CLEAR INK-LIFE 1", "GET IMP-LIFE 1  "};
const std::vector<std::string> kFramesOther = {"CLEAR INK-LIFE  ", "GET IMP-LIFE    "};

INSTANTIATE_TEST_SUITE_P(Models, InkClear,
                         ::testing::Values(InkCase{"qx-3244wu", kFramesOne}, InkCase{"Qx-6564wu", kFramesOne},
                                           InkCase{"qx-8544", kFramesOne}, InkCase{"qx-2564", kFramesOne},
                                           InkCase{"qx-8734", kFramesOther}, InkCase{"qx-3794wu", kFramesOther},
                                           InkCase{"qx-3884wu", kFramesOther}, InkCase{"qx-2754", kFramesOther},
                                           InkCase{"qx-6476wu", {}}, InkCase{"qx-244L", {}}),
                         [](const ::testing::TestParamInfo<InkCase>& info) {
                             std::string name = info.param.model;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

// Calls the clear directly, so no working image is needed. Counter 2 appears in the frames, while
// 7 gives the frames without a number.
TEST_F(WriteBackTest, ClearFramesByCounter) {
    ASSERT_TRUE(Activate("qx-8734"));
    EXPECT_EQ(g_CDevSetCtrl.ClearRemainingInk("qx-8734", 2), 1);
    EXPECT_EQ(g_CDevSetCtrl.ClearRemainingInk("qx-8734", 7), 1);
    EXPECT_EQ(Frames(), (std::vector<std::string>{"CLEAR INK-LIFE 2", "GET IMP-LIFE 2  ", "CLEAR INK-LIFE  ",
                                                   "GET IMP-LIFE    "}));
    for (const std::string& call : dev().CallsOf("wendlwc_ClearRemainInk")) EXPECT_NE(call.find(", 16)"), std::string::npos);
    // The first frame is accepted and the second refused, which makes the whole clear fail with 0.
    // A missing function gives the same 0.
    dev().Script("wendlwc_ClearRemainInk", {1, 0});
    EXPECT_EQ(g_CDevSetCtrl.ClearRemainingInk("qx-8734", 1), 0);
    HideWendlNameForTesting("wendlwc_ClearRemainInk");
    EXPECT_EQ(g_CDevSetCtrl.ClearRemainingInk("qx-8734", 1), 0);
}

// The EEPROM write itself succeeds here, but the refused second frame keeps the request, the
// modified mark and the edit mark. The script is then used up, so a repeated write-back completes
// and clears them.
TEST_F(WriteBackTest, FailedInkClearKeepsTheRequestAndTheEdit) {
    ASSERT_TRUE(Prepare("qx-8734"));
    g_bDevSetEdit = 1;
    g_CDevSetCtrl.RequestInkReset();
    dev().Script("wendlwc_ClearRemainInk", {1, 0});
    EXPECT_EQ(SetEEPROMData(), -1);
    EXPECT_EQ(g_CDevSetCtrl.InkResetRequested(), 1);
    EXPECT_EQ(g_CDevSetCtrl.IsSettingChanged(), 1);
    EXPECT_EQ(g_bDevSetEdit, 1);
    EXPECT_EQ(SetEEPROMData(), 0);
    EXPECT_EQ(g_CDevSetCtrl.InkResetRequested(), 0);
    EXPECT_EQ(g_bDevSetEdit, 0);
}

TEST_F(WriteBackTest, InkLevelOfOneModelIsWrittenIntoTheImage) {
    ASSERT_TRUE(Prepare("Qx-3384wu", 0x11, 0x22));
    g_CDevSetCtrl.RequestInkReset();
    EXPECT_EQ(SetEEPROMData(), 0);
    // 100 is neither 0x11 nor 0x22, so the write-back must have put it there. This model handles
    // the request through its image, with no ink frames sent.
    EXPECT_EQ(dev().eeprom[204], 100);
    EXPECT_EQ(g_CDevSetCtrl.InkResetRequested(), 0);
    EXPECT_TRUE(Frames().empty());
}

struct RestartCase {
    std::string model;
    bool byte328Differs;
    bool restarted;
};

class RestartAfterWrite : public WriteBackTest, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(RestartAfterWrite, OnlyNamedRtosModelsWithAChangedByte328) {
    const RestartCase& c = GetParam();
    // Both sides start out equal, so byte 328 differs only where the next line changes it.
    ASSERT_TRUE(Prepare(c.model, 0x11, 0x11));
    if (c.byte328Differs) g_byEEPData[328] = 0x10;
    // Raised in every case, also the one without a change, which shows that the flag by itself
    // does not cause a restart.
    g_RTOSmodFlags.Raise(52, 0x01);
    EXPECT_EQ(SetEEPROMData(), 0);
    EXPECT_EQ(dev().CallsOf("wendlwc_DeviceRestart").size(), c.restarted ? 1u : 0u);
    // The changed byte reaches the device whether or not the model is restarted.
    EXPECT_EQ(dev().eeprom[328], c.byte328Differs ? 0x10 : 0x11);
}

INSTANTIATE_TEST_SUITE_P(Models, RestartAfterWrite,
                         ::testing::Values(RestartCase{"qx-2764F", true, true}, RestartCase{"qx-2764F", false, false},
                                           RestartCase{"qx-2244", true, true}, RestartCase{"qx-244L", true, true},
                                           RestartCase{"qx-8734", true, false}, RestartCase{"qx-2754", true, false}));

// A missing restart function is not an error, unlike a missing element read, which gives -5.
TEST_F(WriteBackTest, MissingRestartFunctionStillSucceeds) {
    ASSERT_TRUE(Prepare("qx-2764F", 0x11, 0x10));
    HideWendlNameForTesting("wendlwc_DeviceRestart");
    EXPECT_EQ(SetEEPROMData(), 0);
}

}  // namespace
}  // namespace korb::testing
