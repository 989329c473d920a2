// The merge of one layout: which bits of the fresh device image a raised
// flag member (and the layout's always-copied bytes) take from the working
// image.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "family_maps.h"

namespace korb::testing {
namespace {

using ByteMasks = std::map<int, uint8_t>;

// The always-copied bytes of each layout, spelled out here on their own.
ByteMasks Runs(std::initializer_list<std::pair<int, int>> runs, ByteMasks extra = {}) {
    ByteMasks out;
    for (const auto& run : runs) {
        // Both ends of a run are included, so {230, 230} gives one byte and {267, 268} gives two.
        for (int n = run.first; n <= run.second; ++n) out[n] = 0xFF;
    }
    // Extras are assigned last, not ORed, so an extra for a byte inside a run replaces its 0xFF
    // with the narrower mask.
    for (const auto& e : extra) out[e.first] = e.second;
    return out;
}

const ByteMasks kRtosCopied = Runs({{230, 230}, {267, 268}, {298, 298}, {352, 352}});
const ByteMasks kQx3794Copied = Runs({{64, 64}, {230, 230}, {248, 248}, {280, 280}, {335, 335}});
// Byte 181 takes 0xBF, 1011 1111 in binary: bit 6 stays as it is in the fresh image and the other
// seven bits are copied.
const ByteMasks kQx3244Copied = Runs({{60, 65},
                                      {70, 72},
                                      {86, 86},
                                      {117, 117},
                                      {122, 125},
                                      {183, 192},
                                      {194, 202},
                                      {204, 206},
                                      {208, 208},
                                      {212, 212},
                                      {218, 218},
                                      {220, 221},
                                      {223, 223},
                                      {328, 328}},
                                     {{181, 0xBF}});
// The same bytes as kQx3244Copied plus byte 203: one run from 194 to 206 stands where that list
// has 194 to 202 and 204 to 206.
const ByteMasks kHestralCopied = Runs({{60, 65},
                                       {70, 72},
                                       {86, 86},
                                       {117, 117},
                                       {122, 125},
                                       {183, 192},
                                       {194, 206},
                                       {208, 208},
                                       {212, 212},
                                       {218, 218},
                                       {220, 221},
                                       {223, 223},
                                       {328, 328}},
                                      {{181, 0xBF}});
const ByteMasks kTolvekMe2Copied = Runs({{86, 86}, {183, 183}, {202, 202}, {328, 328}});

struct MergeCase {
    std::string name;
    const FamilyLayout* layout;
    const ByteMasks* copied;
    // Index of the flag byte in the set. For a word member it is the first of four, so 56 covers
    // bytes 56 to 59.
    int flagByte;
    uint32_t value;  // raised bits, or the word of a 32-bit member
    bool word;
    ByteMasks fields;  // EEPROM byte -> bits taken from the working image
};

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

// The fresh image after a merge of `working` into `fresh`, both uniform.
std::vector<uint8_t> Merged(const MergeCase& c, uint8_t fresh, uint8_t working) {
    // The set is built anew for each merge, so no flag raised in one pass leaks into the next. The
    // NothingRaised cases rely on a new set having no member up.
    ModFlags flags(*c.layout);
    if (c.word) {
        flags.SetWord(c.flagByte, c.value);
    } else {
        flags.Raise(c.flagByte, static_cast<uint8_t>(c.value));
    }
    EEPROM_IMAGE a, b;
    std::fill(std::begin(a.byte), std::end(a.byte), fresh);
    std::fill(std::begin(b.byte), std::end(b.byte), working);
    // The first argument is both the fresh image and the result; bits come into it from the
    // second.
    flags.copy(a, b);
    return std::vector<uint8_t>(std::begin(a.byte), std::end(a.byte));
}

TEST_P(MergeTest, OnlyTheMembersBitsAndTheAlwaysCopiedBytesComeFromTheWorkingImage) {
    const MergeCase& c = GetParam();
    // A 1 bit here means taken from the working image. The loop below indexes the merged vectors
    // up to 511 as well, so EEPROM_IMAGE::byte must hold at least 512 entries.
    std::vector<uint8_t> expected(512, 0);
    for (const auto& e : *c.copied) expected[e.first] |= e.second;
    for (const auto& e : c.fields) expected[e.first] |= e.second;

    // With a fresh image of zeros and a working image of ones, each 1 in the result came from the
    // working image, so the result is the mask itself. The second pass swaps the fillings and must
    // give the complement. It catches a bit that the merge merely sets to 1, which the first pass
    // would accept.
    const std::vector<uint8_t> ones = Merged(c, 0x00, 0xFF);
    const std::vector<uint8_t> zeros = Merged(c, 0xFF, 0x00);
    for (int n = 0; n < 512; ++n) {
        EXPECT_EQ(ones[n], expected[n]) << "byte " << n;
        // The ~ works on an int, so the cast back to eight bits is needed: a mask of 0x0F gives
        // 0xFFFFFFF0 before it and 0xF0 after.
        EXPECT_EQ(zeros[n], static_cast<uint8_t>(~expected[n])) << "byte " << n;
    }
}

// One flag bit may stand for several bits or bytes. Raising 0x04 in RTOS byte 20 takes 0xC0 of
// byte 220, while the word at 44 with 0x01000000 takes the five bytes 53 to 57. Flags raised
// together add up: 0x07 in byte 2 gives 0x1B. Rows with an empty last list expect the
// always-copied bytes and nothing else.
INSTANTIATE_TEST_SUITE_P(
    Layouts, MergeTest,
    ::testing::Values(
        MergeCase{"RtosNothingRaised", &kRtosLayout, &kRtosCopied, 0, 0, false, {}},
        MergeCase{"RtosDeleteFrameLowNibble", &kRtosLayout, &kRtosCopied, 0, 0x01, false, {{266, 0x0F}}},
        MergeCase{"RtosDoubleFeedThreeMembers", &kRtosLayout, &kRtosCopied, 2, 0x07, false, {{271, 0x1B}}},
        MergeCase{"RtosPowerSwitchUpperBitOnly", &kRtosLayout, &kRtosCopied, 20, 0x04, false, {{220, 0xC0}}},
        MergeCase{"RtosManualTimeoutWholeField", &kRtosLayout, &kRtosCopied, 18, 0x01, false, {{295, 0x1F}}},
        MergeCase{"RtosUsbSpeed", &kRtosLayout, &kRtosCopied, 52, 0x01, false, {{328, 0x01}}},
        MergeCase{"RtosCounterBytes", &kRtosLayout, &kRtosCopied, 40, 0x0F, false,
                  {{400, 0xFF}, {401, 0xFF}, {402, 0xFF}, {403, 0xFF}}},
        MergeCase{"RtosWordMember", &kRtosLayout, &kRtosCopied, 44, 0x01000000, true,
                  {{53, 0xFF}, {54, 0xFF}, {55, 0xFF}, {56, 0xFF}, {57, 0xFF}}},
        MergeCase{"RtosWordAt56GuardsNothing", &kRtosLayout, &kRtosCopied, 56, 0xFFFFFFFF, true, {}},
        MergeCase{"RtosNoMemberByte43", &kRtosLayout, &kRtosCopied, 43, 0xFF, false, {}},
        MergeCase{"RtosPartialMemberBits", &kRtosLayout, &kRtosCopied, 62, 0x10, false, {{505, 0x1F}}},
        MergeCase{"Qx3794NothingRaised", &kQx3794Layout, &kQx3794Copied, 0, 0, false, {}},
        MergeCase{"Qx3794PowerSwitchUpperBitOnly", &kQx3794Layout, &kQx3794Copied, 19, 0x04, false, {{220, 0xC0}}},
        MergeCase{"Qx3794MultifeedIgnore", &kQx3794Layout, &kQx3794Copied, 13, 0x01, false, {{328, 0x06}}},
        MergeCase{"Qx3794OffsetWord", &kQx3794Layout, &kQx3794Copied, 28, 0x00000100, true, {{359, 0xFF}}},
        MergeCase{"Qx3794NoMemberByte23", &kQx3794Layout, &kQx3794Copied, 23, 0xFF, false, {}},
        MergeCase{"Qx3244Byte181KeepsBit6", &kQx3244Layout, &kQx3244Copied, 0, 0, false, {}},
        MergeCase{"Qx3244DetectionLevelTwoBits", &kQx3244Layout, &kQx3244Copied, 17, 0x02, false, {{353, 0x03}}},
        MergeCase{"Qx3244StackingEmphasis", &kQx3244Layout, &kQx3244Copied, 34, 0x04, false, {{331, 0x30}}},
        MergeCase{"Qx3244PanelButtonBit7", &kQx3244Layout, &kQx3244Copied, 32, 0x80, false, {{177, 0x80}}},
        MergeCase{"TolvekMe2Member21", &kTolvekMe2Layout, &kTolvekMe2Copied, 21, 0x0B, false, {{180, 0xC3}}},
        MergeCase{"TolvekMe2InkLevel", &kTolvekMe2Layout, &kTolvekMe2Copied, 29, 0x01, false, {{204, 0xFF}}},
        MergeCase{"TolvekMe2DropoutBits", &kTolvekMe2Layout, &kTolvekMe2Copied, 6, 0x02, false, {{210, 0x70}}},
        MergeCase{"HestralNothingRaised", &kHestralLayout, &kHestralCopied, 0, 0, false, {}},
        MergeCase{"HestralLowSpeedBit", &kHestralLayout, &kHestralCopied, 8, 0x02, false, {{210, 0x08}}},
        MergeCase{"HestralOverscan", &kHestralLayout, &kHestralCopied, 12, 0x01, false, {{79, 0xFF}}},
        MergeCase{"Qx3244CustomColour", &kQx3244Layout, &kQx3244Copied, 24, 0x01, false, {{376, 0xFF}}}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return info.param.name; });

TEST(FlagSets, ClearingLowersMembersOnly) {
    ModFlags rtos(kRtosLayout);
    rtos.Raise(0, 0xFF);   // bits 0-1 are members
    rtos.Raise(43, 0xFF);  // no member
    // This word copies nothing in a merge, yet it counts as a member when clearing, so its four
    // bytes must go back to 0.
    rtos.SetWord(56, 0xFFFFFFFF);
    rtos.Clear();
    // Only the two member bits drop: 0xFF without 0x03 is 0xFC.
    EXPECT_EQ(rtos[0], 0xFC);
    EXPECT_EQ(rtos[43], 0xFF);
    for (int k = 56; k < 60; ++k) EXPECT_EQ(rtos[k], 0) << k;

    ModFlags qx3794(kQx3794Layout);
    qx3794.Raise(23, 0x81);
    qx3794.Raise(19, 0x0F);
    qx3794.Clear();
    EXPECT_EQ(qx3794[23], 0x81);
    EXPECT_EQ(qx3794[19], 0);
}

TEST(FlagSets, SizesOfTheSets) {
    EXPECT_EQ(g_RTOSmodFlags.size(), 68u);
    EXPECT_EQ(g_qx3794modFlags.size(), 32u);
    EXPECT_EQ(g_qx3244modFlags.size(), 35u);
    EXPECT_EQ(g_qx3884modFlags.size(), 32u);
    EXPECT_EQ(g_qx6544modFlags.size(), 13u);
    EXPECT_EQ(g_qx6564modFlags.size(), 13u);
}

}  // namespace
}  // namespace korb::testing
