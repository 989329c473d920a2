/*
 * Checks how the texts of optdefault.xml become option values for one scanner model. The
 * parameterised cases call the conversion directly with one text and one descriptor, while the
 * OptDefault fixture writes an XML file, reads it back and applies it to a model. Both routes end
 * in the same recording setter, and the tests then compare its calls and the captured log lines
 * with what they expect. The call list is static and shared by the tests, so it has to be cleared
 * before each one.
 */
#include <gtest/gtest.h>
#include <strings.h>

#include <map>
#include <string>
#include <vector>

#include "device_table.h"
#include "optdefault.h"
#include "test_support.h"

namespace {

// A small stand-in for the option model: descriptors of the kinds the
// defaults meet, and a setter that records what it was given.
const SANE_String_Const kSourceList[] = {"Flatbed", "Adf-front", "Adf-back", "Adf-duplex",
                                         nullptr};
const SANE_String_Const kModeList[] = {"Lineart", "Gray", "Color", "Auto-color-detect",
                                       "Multi-image-output", nullptr};
const SANE_Range kResolutionRange = {50, 600, 1};
// SANE fixed-point words carry 16 fraction bits, so 500 << 16 is 500.0.
const SANE_Range kLengthRange = {0, 500 << 16, 0};
// The leading 2 is the length of the word list; the values are 10 and 20.
const SANE_Word kOverlapWords[] = {2, 10, 20};

// The braces zero the fields that are not set here. The size of 20 is deliberately smaller than
// the 29 characters of the long name in ListNameLongerThanDescriptorSize, so that case meets a
// text which does not fit.
SANE_Option_Descriptor StringList(const char* name, const SANE_String_Const* list) {
    SANE_Option_Descriptor d{};
    d.name = name;
    d.type = SANE_TYPE_STRING;
    d.size = 20;
    d.constraint_type = SANE_CONSTRAINT_STRING_LIST;
    d.constraint.string_list = list;
    return d;
}

SANE_Option_Descriptor Plain(const char* name, SANE_Value_Type type) {
    SANE_Option_Descriptor d{};
    d.name = name;
    d.type = type;
    d.size = sizeof(SANE_Word);
    d.constraint_type = SANE_CONSTRAINT_NONE;
    return d;
}

SANE_Option_Descriptor Ranged(const char* name, SANE_Value_Type type, const SANE_Range* range) {
    SANE_Option_Descriptor d = Plain(name, type);
    d.constraint_type = SANE_CONSTRAINT_RANGE;
    d.constraint.range = range;
    return d;
}

// Keys are option indexes, which have gaps. The map is built once and not changed afterwards, so
// the pointers GetDescriptor hands out stay valid.
std::map<int, SANE_Option_Descriptor>& Descriptors() {
    static std::map<int, SANE_Option_Descriptor> descriptors = [] {
        std::map<int, SANE_Option_Descriptor> d;
        d[2] = StringList("source", kSourceList);
        d[3] = StringList("mode", kModeList);
        d[4] = Ranged("resolution", SANE_TYPE_INT, &kResolutionRange);
        d[13] = Plain("page-auto", SANE_TYPE_BOOL);
        d[16] = Plain("edge-repair", SANE_TYPE_BOOL);
        d[46] = Plain("multifeed-detection", SANE_TYPE_INT);
        SANE_Option_Descriptor overlap = Plain("mf-overlapping", SANE_TYPE_INT);
        overlap.constraint_type = SANE_CONSTRAINT_WORD_LIST;
        overlap.constraint.word_list = kOverlapWords;
        d[47] = overlap;
        d[48] = Ranged("mf-length", SANE_TYPE_FIXED, &kLengthRange);
        return d;
    }();
    return descriptors;
}

// Looks up with find because operator[] would insert an empty descriptor for an unknown index.
// Null stands for an option the model lacks, as with rotation.
const SANE_Option_Descriptor* GetDescriptor(int index) {
    auto it = Descriptors().find(index);
    return it == Descriptors().end() ? nullptr : &it->second;
}

// One accepted value: list options fill text and leave word at 0, the others fill word and leave
// text empty.
struct SetCall {
    int index;
    SANE_Word word;
    std::string text;
};

// The setter is passed as a plain function and has no context argument, so its record has to live
// in static storage.
std::vector<SetCall>& Calls() {
    static std::vector<SetCall> calls;
    return calls;
}

// Accepts list names without regard to case, like the option model does,
// and refuses everything for option 16.
SANE_Status RecordingSetter(int index, void* value, SANE_Int* info) {
    // The defaults are applied without asking for the info flags, so the pointer must be null.
    EXPECT_EQ(info, nullptr);
    const SANE_Option_Descriptor* d = GetDescriptor(index);
    if (d == nullptr || index == 16) return SANE_STATUS_INVAL;
    if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
        const char* text = static_cast<const char*>(value);
        for (const SANE_String_Const* p = d->constraint.string_list; *p; ++p) {
            if (strcasecmp(*p, text) == 0) {
                // Keeps the text as it was given, not the spelling in the list: "gRAY" is recorded
                // as "gRAY".
                Calls().push_back({index, 0, text});
                return SANE_STATUS_GOOD;
            }
        }
        return SANE_STATUS_INVAL;
    }
    // Ranges are not checked here, so an out-of-range number is recorded like any other.
    Calls().push_back({index, *static_cast<SANE_Word*>(value), ""});
    return SANE_STATUS_GOOD;
}

class OptDefault : public testing::Test {
protected:
    // The list outlives a test, so calls left by an earlier one would spoil the counts.
    void SetUp() override { Calls().clear(); }

    // Runs the whole path for one model: write the XML into the temporary folder, open a reader on
    // it and apply what it finds.
    void Apply(const std::string& xml, const char* model) {
        ParseXMLFile reader(dir.Write("optdefault.xml", xml).c_str());
        ApplyOptDefaultsFromXml(reader, model, &GetDescriptor, &RecordingSetter);
    }

    TempDir dir;
    LogCapture log;
};

TEST(OptDefaultOptions, TheTwentyTwoOverridableOptions) {
    const std::vector<std::pair<std::string, int>> want = {
        {"source", 2}, {"mode", 3}, {"resolution", 4}, {"paper-size", 12}, {"page-auto", 13},
        {"page-auto-priority", 14}, {"cropping", 15}, {"bw-mode", 30},
        {"multifeed-detection", 46}, {"mf-overlapping", 47}, {"mf-length", 48},
        {"tone-adjustment", 23}, {"edge-repair", 16}, {"paper-protection", 60},
        {"hole-punch-removal", 17}, {"hole-punch-removal-fillcolor", 18},
        {"hole-punch-removal-mode", 19}, {"rotation", 74}, {"color-cleanup", 57},
        {"stapled-documents-detection", 61}, {"automatic-skew-correction", 62},
        {"multi-image-output-list", 88}};
    // Must stop the test on a mismatch, because the loop below indexes the table by the size of
    // this list.
    ASSERT_EQ(want.size(), QOR_OPT_DEFAULT_OPTION_COUNT);
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(QOR_OPT_DEFAULT_OPTIONS[i].pszName, want[i].first);
        EXPECT_EQ(QOR_OPT_DEFAULT_OPTIONS[i].iIndex, want[i].second);
        EXPECT_EQ(FindOptDefaultOptionIndex(want[i].first.c_str()), want[i].second);
    }
    // Names match without regard to case but otherwise exactly: a trailing space is enough to
    // miss. An unknown or null name gives -1.
    EXPECT_EQ(FindOptDefaultOptionIndex("MODE"), 3);
    EXPECT_EQ(FindOptDefaultOptionIndex("brightness"), -1);
    EXPECT_EQ(FindOptDefaultOptionIndex("mode "), -1);
    EXPECT_EQ(FindOptDefaultOptionIndex(nullptr), -1);
}

// One conversion: the option and text that go in, and the result, setter value and log text that
// must come out. For list options the word is not compared.
struct ValueCase {
    const char* name;
    int index;
    const char* text;
    OptDefaultResult result;
    SANE_Word word;     // the value given to the setter when set
    const char* log;    // a log text expected, or nullptr for none
};

class OptDefaultValue : public testing::TestWithParam<ValueCase> {};

TEST_P(OptDefaultValue, ConvertsTheTextByTheDescriptor) {
    const ValueCase& c = GetParam();
    // This fixture has no SetUp of its own, so the shared list is cleared here.
    Calls().clear();
    LogCapture log;
    EXPECT_EQ(SetOptDefaultValue(GetDescriptor(c.index), c.text, c.index, &RecordingSetter),
              c.result);
    if (c.result == OptDefaultResult::Set) {
        // Stops here if nothing was recorded, since the next lines read the first call.
        ASSERT_EQ(Calls().size(), 1u);
        EXPECT_EQ(Calls()[0].index, c.index);
        if (GetDescriptor(c.index)->constraint_type == SANE_CONSTRAINT_STRING_LIST)
            EXPECT_EQ(Calls()[0].text, c.text);
        else
            EXPECT_EQ(Calls()[0].word, c.word);
    } else {
        // An accepted call is recorded, so an empty list means that no value took effect, whether
        // the conversion or the setter turned it down.
        EXPECT_TRUE(Calls().empty());
    }
    if (c.log) {
        EXPECT_TRUE(log.Contains(c.log)) << c.log;
    } else {
        // Silence is part of the contract: values that are set or skipped leave no log line.
        EXPECT_TRUE(log.lines().empty());
    }
}

// The start of the refusal message, for cases where the option and value that follow are not
// checked.
const char* const kFailed = "Failed to set option value.\nOptionName:";

// Numbers must be used up to the last character, so "300dpi" and "12,5" are refused. Fixed values
// are scaled by 65536: 12.5 becomes 819200, -0.00001 becomes about -0.66 and is cut to 0, and
// 40000 would be 2621440000, beyond a 32-bit signed word. The resolution -20 counts as set
// although the range starts at 50, because the conversion leaves range checks to the setter. The
// name in each row becomes part of the test name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptDefaultValue,
    testing::Values(
        ValueCase{"Resolution", 4, "300", OptDefaultResult::Set, 300, nullptr},
        ValueCase{"ResolutionWithUnit", 4, "300dpi", OptDefaultResult::Refused, 0,
                  "Failed to set option value.\nOptionName:resolution,Value:300dpi."},
        ValueCase{"ResolutionReal", 4, "300.5", OptDefaultResult::Refused, 0, kFailed},
        ValueCase{"ResolutionHex", 4, "0x12C", OptDefaultResult::Refused, 0, kFailed},
        ValueCase{"ResolutionNegative", 4, "-20", OptDefaultResult::Set, -20, nullptr},
        ValueCase{"ResolutionPlus", 4, "+300", OptDefaultResult::Set, 300, nullptr},
        ValueCase{"ResolutionTooLarge", 4, "99999999999", OptDefaultResult::Refused, 0, kFailed},
        ValueCase{"FixedWhole", 48, "100", OptDefaultResult::Set, 100 << 16, nullptr},
        ValueCase{"FixedReal", 48, "12.5", OptDefaultResult::Set, (25 << 16) / 2, nullptr},
        ValueCase{"FixedTruncatesTowardZero", 48, "-0.00001", OptDefaultResult::Set, 0, nullptr},
        ValueCase{"FixedExponent", 48, "1e2", OptDefaultResult::Set, 100 << 16, nullptr},
        ValueCase{"FixedWithUnit", 48, "12mm", OptDefaultResult::Refused, 0, kFailed},
        ValueCase{"FixedDecimalComma", 48, "12,5", OptDefaultResult::Refused, 0, kFailed},
        ValueCase{"FixedNotANumber", 48, "nan", OptDefaultResult::Refused, 0, kFailed},
        ValueCase{"FixedOverflow", 48, "40000", OptDefaultResult::Refused, 0, kFailed},
        ValueCase{"ListName", 3, "Gray", OptDefaultResult::Set, 0, nullptr},
        ValueCase{"ListNameAnyCase", 3, "gRAY", OptDefaultResult::Set, 0, nullptr},
        ValueCase{"ListNameUnknown", 3, "Sepia", OptDefaultResult::Refused, 0,
                  "Failed to set option value.\nOptionName:mode,Value:Sepia."},
        ValueCase{"ListNameLongerThanDescriptorSize", 2, "Adf-duplex-and-some-more-text",
                  OptDefaultResult::Refused, 0, kFailed},
        ValueCase{"BoolYes", 13, "Yes", OptDefaultResult::Set, 1, nullptr},
        ValueCase{"BoolNo", 13, "NO", OptDefaultResult::Set, 0, nullptr},
        ValueCase{"BoolOther", 13, "1", OptDefaultResult::Refused, 0, kFailed},
        ValueCase{"SetterRefuses", 16, "yes", OptDefaultResult::Refused, 0,
                  "Failed to set option value.\nOptionName:edge-repair,Value:yes."},
        ValueCase{"WordListSkipped", 47, "10", OptDefaultResult::Skipped, 0, nullptr},
        ValueCase{"PlainIntegerSkipped", 46, "1", OptDefaultResult::Skipped, 0, nullptr},
        ValueCase{"Empty", 3, "", OptDefaultResult::Empty, 0,
                  "The option value is empty in the XML file.\nOptionName:mode."},
        ValueCase{"Missing", 3, nullptr, OptDefaultResult::Empty, 0,
                  "The option value is empty in the XML file."}),
    [](const testing::TestParamInfo<ValueCase>& info) { return info.param.name; });

// Two device blocks whose ids differ only in case both count for the model, and their settings
// arrive in file order. Blanks around 300 are trimmed, and the XML comment is not taken for a
// setting.
TEST_F(OptDefault, SettingsOfTheModelAreAppliedInOrder) {
    Apply(R"(<optdefault>
        <device id="qx-8714"><MODE>Gray</MODE><resolution> 300 </resolution>
          <page-auto>Yes</page-auto><!-- note --></device>
        <device id="qx-8014"><mode>Lineart</mode></device>
        <device id="QX-8714"><mf-length>12.5</mf-length></device>
      </optdefault>)",
          "qx-8714");
    ASSERT_EQ(Calls().size(), 4u);
    EXPECT_EQ(Calls()[0].index, 3);
    EXPECT_EQ(Calls()[0].text, "Gray");
    EXPECT_EQ(Calls()[1].index, 4);
    EXPECT_EQ(Calls()[1].word, 300);
    EXPECT_EQ(Calls()[2].index, 13);
    EXPECT_EQ(Calls()[2].word, 1);
    EXPECT_EQ(Calls()[3].index, 48);
    EXPECT_EQ(Calls()[3].word, (25 << 16) / 2);
    EXPECT_TRUE(log.lines().empty());
}

// One reader serves three models in turn, so the options collected for one must not leak into the
// next.
TEST_F(OptDefault, EachModelGetsOnlyItsOwnSettings) {
    std::string xml = R"(<optdefault>
        <device id="qx-8714"><mode>Gray</mode></device>
        <device id="qx-8014"><mode>Lineart</mode></device></optdefault>)";
    std::string path = dir.Write("optdefault.xml", xml);
    ParseXMLFile reader(path.c_str());
    ApplyOptDefaultsFromXml(reader, "qx-8714", &GetDescriptor, &RecordingSetter);
    ApplyOptDefaultsFromXml(reader, "qx-8014", &GetDescriptor, &RecordingSetter);
    ApplyOptDefaultsFromXml(reader, "qx-2054", &GetDescriptor, &RecordingSetter);
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0].text, "Gray");
    EXPECT_EQ(Calls()[1].text, "Lineart");
    // The last model has no block in the file, and its empty result has replaced the options of
    // the model before it.
    EXPECT_TRUE(reader.GetOptionValues().empty());
}

// Five settings fail in five ways: an unknown name, a number with a unit, an empty text, an option
// without a descriptor, and a bool that is neither yes nor no. The second resolution comes last,
// so its 400 shows that the loop went on past all of them.
TEST_F(OptDefault, UnsupportedAndRefusedSettingsDoNotStopTheOthers) {
    Apply(R"(<optdefault><device id="qx-8714">
        <brightness>10</brightness><resolution>300dpi</resolution><mode></mode>
        <rotation>90</rotation><page-auto>true</page-auto><resolution>400</resolution>
      </device></optdefault>)",
          "qx-8714");
    EXPECT_TRUE(log.Contains("The option setting is not supported.\nOptionName:brightness."));
    EXPECT_TRUE(log.Contains("Failed to set option value.\nOptionName:resolution,Value:300dpi."));
    EXPECT_TRUE(log.Contains("The option value is empty in the XML file.\nOptionName:mode."));
    // No descriptor for "rotation" in this model: refused, not a crash.
    EXPECT_TRUE(log.Contains("OptionName:rotation,Value:90."));
    EXPECT_TRUE(log.Contains("Value:true."));
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].index, 4);
    EXPECT_EQ(Calls()[0].word, 400);
}

TEST_F(OptDefault, NamesAndValuesAreCutAt255CharactersAndTrimmed) {
    // 300 characters is well past the limit, so the second value must come back as exactly 255,
    // still terminated.
    std::string longValue(300, 'x');
    std::string xml = "<optdefault><device id=\"m\"><mode>\n\t Gray \n</mode><mode>" + longValue +
                      "</mode></device></optdefault>";
    ParseXMLFile reader(dir.Write("optdefault.xml", xml).c_str());
    // The id in the file is "m", so asking for "M" also checks that case is ignored here.
    ASSERT_EQ(reader.GetDevOptInfoFromXML("M"), 1);
    ASSERT_EQ(reader.GetOptionValues().size(), 2u);
    EXPECT_STREQ(reader.GetOptionValues()[0].szName, "mode");
    EXPECT_STREQ(reader.GetOptionValues()[0].szValue, "Gray");
    EXPECT_EQ(std::string(reader.GetOptionValues()[1].szValue), std::string(255, 'x'));
}

// The block without an id must neither match the model nor end the search, so the second block
// still sets Color.
TEST_F(OptDefault, DeviceWithoutIdIsIgnored) {
    Apply(R"(<optdefault><device><mode>Gray</mode></device>
        <device id="m"><mode>Color</mode></device></optdefault>)",
          "m");
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].text, "Color");
    EXPECT_TRUE(log.Contains("device without id ignored"));
}

TEST_F(OptDefault, AbsentOrBrokenFileChangesNothing) {
    ParseXMLFile absent(dir.Path("none.xml").c_str());
    // A missing file is a normal state: the result is 0 and nothing is logged.
    EXPECT_EQ(absent.GetDevOptInfoFromXML("m"), 0);
    ApplyOptDefaultsFromXml(absent, "m", &GetDescriptor, &RecordingSetter);
    EXPECT_TRUE(log.lines().empty());

    // The closing optdefault tag is left out. The device block before it is complete, yet none of
    // its settings may be applied from a file that does not parse.
    Apply("<optdefault><device id=\"m\"><mode>Gray</mode></device>", "m");
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(log.Contains("Failed to parse XML file."));
}

TEST_F(OptDefault, NothingOpenedNothingApplied) {
    // The precondition of this test: the global device pointer is null, so there is no model to
    // look up and the call must return without using the setter.
    ASSERT_EQ(g_tpDevCtlInfo, nullptr);
    SetOptDefaultValueFromXmlFile(&GetDescriptor, &RecordingSetter);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(OptDefault, InstalledFileIsWellFormedAndSetsNothing) {
    ParseXMLFile reader(DRAVO_SOURCE_DIR "/conf/etc/optdefault.xml");
    // The result is 1 although no option is collected, so 1 must not be read as a sign that
    // settings were found.
    EXPECT_EQ(reader.GetDevOptInfoFromXML("qx-8714"), 1);
    EXPECT_TRUE(reader.GetOptionValues().empty());
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
