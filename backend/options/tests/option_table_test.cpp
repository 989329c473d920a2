// The option table: a golden dump per option set, conformance over every
// model, and the table's own edge cases.
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "option_ranges.h"
#include "option_test_support.h"

namespace {

// The returned code goes straight into the golden text, so changing one changes the expected
// content of every golden file that holds that type.
const char* TypeName(SANE_Value_Type t) {
    switch (t) {
    case SANE_TYPE_BOOL: return "B";
    case SANE_TYPE_INT: return "I";
    case SANE_TYPE_FIXED: return "F";
    case SANE_TYPE_STRING: return "S";
    case SANE_TYPE_BUTTON: return "button";
    case SANE_TYPE_GROUP: return "G";
    }
    // Reached only by a value outside the enumerators above; the dump then shows "?" and goes on.
    return "?";
}

// Every unit other than millimetres and dpi is dumped as "-", so a change among those other units
// does not show in a golden file.
const char* UnitName(SANE_Unit u) {
    switch (u) {
    case SANE_UNIT_MM: return "mm";
    case SANE_UNIT_DPI: return "dpi";
    default: return "-";
    }
}

// Builds one text line per option from g_OptList and g_OptSelected, in index order. The table must
// already have been created, because name and the constraint pointers are used without a null
// check.
std::string Dump() {
    std::ostringstream out;
    for (int n = 0; n < OPTION_TOTAL_NUM; ++n) {
        const SANE_Option_Descriptor& d = g_OptList[n];
        out << n << " name=\"" << d.name << "\" type=" << TypeName(d.type)
            << " unit=" << UnitName(d.unit) << " size=" << d.size << " cap=" << d.cap;
        switch (d.constraint_type) {
        case SANE_CONSTRAINT_RANGE:
            // Bounds are printed as raw words. A fixed-point millimetre value carries 16
            // fractional bits, so a maximum of 216 mm appears as 14155776.
            out << " range=" << d.constraint.range->min << ".." << d.constraint.range->max << "/"
                << d.constraint.range->quant;
            break;
        case SANE_CONSTRAINT_STRING_LIST: {
            out << " list=";
            // Empty before the first entry and a comma afterwards, which gives list="Off","On"
            // with no leading or trailing comma.
            const char* sep = "";
            for (const SANE_String_Const* p = d.constraint.string_list; *p; ++p) {
                out << sep << '"' << *p << '"';
                sep = ",";
            }
            break;
        }
        default: out << " none"; break;
        }
        out << " value=" << g_OptSelected[n];
        // The stored word alone does not show what a string option reads as, so its text is
        // fetched as well. The imprinter string is named separately so that its text is dumped
        // whatever its constraint type.
        if (d.constraint_type == SANE_CONSTRAINT_STRING_LIST || n == OPTION_IMPRINTER_STRING) {
            std::vector<char> text(256, '\0');
            // A refused read leaves the text field out, so the golden file also records whether
            // the option could be read.
            if (GetControlOption(n, text.data()) == SANE_STATUS_GOOD)
                out << " text=\"" << text.data() << '"';
        }
        out << "\n";
    }
    return out.str();
}

// One model per option set of the device table.
struct GoldenModel {
    // Only labels the golden file and the test; devType is what gets opened. {3, 24} opens type 24
    // and compares it with golden/set3_devtype24.txt.
    int set;
    int devType;
};
// Each set number may appear once, because it becomes the test name suffix and googletest rejects
// duplicate parameter names.
const GoldenModel kGoldenModels[] = {{1, 30},  {2, 4},  {3, 24}, {4, 22},  {5, 33}, {6, 32},
                                     {7, 25},  {8, 44}, {9, 88}, {10, 51}, {11, 49}};

class GoldenTest : public OptionsTest, public ::testing::WithParamInterface<GoldenModel> {};

TEST_P(GoldenTest, DescriptorsMatchTheGoldenDump) {
    const GoldenModel m = GetParam();
    // Has to be fatal: Dump would otherwise walk a table that was not built for this model.
    ASSERT_EQ(Open(m.devType), SANE_STATUS_GOOD);
    const std::string path = std::string(DRAVO_OPTIONS_TEST_DIR) + "/golden/set" +
                             std::to_string(m.set) + "_devtype" + std::to_string(m.devType) +
                             ".txt";
    const std::string actual = Dump();
    // The temporary stream is closed at the end of this statement, so the read below sees the new
    // content. With the variable set, a successful write therefore makes the comparison pass; the
    // variable is for regenerating files, not for checking them.
    if (std::getenv("DRAVO_UPDATE_GOLDEN")) std::ofstream(path) << actual;
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(actual, expected.str());
}

INSTANTIATE_TEST_SUITE_P(OptionSets, GoldenTest, ::testing::ValuesIn(kGoldenModels),
                         [](const auto& info) {
                             // Googletest accepts only letters, digits and underscores here, hence
                             // "set3" with no separator.
                             return "set" + std::to_string(info.param.set);
                         });

// Accepts lower-case letters, digits and hyphens, so "reserved-49" passes. An empty name passes
// too, which is why the caller tests the first character on its own.
bool NameIsConforming(const char* name) {
    for (const char* p = name; *p; ++p) {
        const char c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    return true;
}

// What SANE front-ends rely on in a descriptor and in the refusals of
// ControlOptionForFrontEnd, for one option.
void CheckOptionConformance(int n, std::set<std::string>& names, std::set<std::string>& groupTitles) {
    SCOPED_TRACE("option " + std::to_string(n));
    const SANE_Option_Descriptor& d = g_OptList[n];
    // A fatal assertion leaves only this function; the loop in CheckConformance still goes on to
    // the next option.
    ASSERT_NE(d.name, nullptr);
    ASSERT_NE(d.title, nullptr);
    ASSERT_NE(d.desc, nullptr);
    // At least 4 bytes even for an option of size 0, because a whole word is copied in and out
    // below; the extra byte leaves room past the declared size.
    std::vector<char> buffer(std::max<SANE_Int>(d.size, 4) + 1, '\0');
    // Unlike a group, this option goes on to the constraint and refusal checks. Its empty name
    // keeps it out of the uniqueness check.
    if (n == OPTION_NUM) {
        // The option count: an integer every front-end can read, never set.
        EXPECT_STREQ(d.name, "");
        EXPECT_EQ(d.type, SANE_TYPE_INT);
        EXPECT_EQ(d.size, static_cast<SANE_Int>(sizeof(SANE_Word)));
        EXPECT_EQ(d.cap, SANE_CAP_SOFT_DETECT);
        EXPECT_EQ(ControlOptionForFrontEnd(n, SANE_ACTION_GET_VALUE, buffer.data(), nullptr), SANE_STATUS_GOOD);
        EXPECT_EQ(*reinterpret_cast<SANE_Word*>(buffer.data()), OPTION_TOTAL_NUM);
    } else if (d.type == SANE_TYPE_GROUP) {
        EXPECT_STREQ(d.name, "");
        EXPECT_FALSE(d.cap & SANE_CAP_INACTIVE);
        // insert reports false in second when the title is already there. The set is shared by the
        // options of one model only, so two models may use the same title.
        EXPECT_TRUE(groupTitles.insert(d.title).second) << "group title repeated: " << d.title;
        // A group holds no value, so the constraint and refusal checks do not apply to it.
        return;
    } else {
        EXPECT_NE(d.name[0], '\0');
        EXPECT_TRUE(NameIsConforming(d.name)) << d.name;
        EXPECT_TRUE(names.insert(d.name).second) << "name repeated: " << d.name;
    }
    switch (d.constraint_type) {
    case SANE_CONSTRAINT_RANGE: {
        ASSERT_TRUE(d.type == SANE_TYPE_INT || d.type == SANE_TYPE_FIXED);
        const SANE_Range* r = d.constraint.range;
        EXPECT_LE(r->min, r->max);
        // A step of 0 is legal and means that the range has no step.
        EXPECT_GE(r->quant, 0);
        // The current value must lie within the range even while the option is inactive.
        EXPECT_GE(g_OptSelected[n], r->min);
        EXPECT_LE(g_OptSelected[n], r->max);
        break;
    }
    case SANE_CONSTRAINT_STRING_LIST: {
        ASSERT_EQ(d.type, SANE_TYPE_STRING);
        // Strictly less, because size counts the terminating null: "Flatbed" has 7 characters and
        // needs a size of at least 8.
        for (const SANE_String_Const* p = d.constraint.string_list; *p; ++p)
            EXPECT_LT(static_cast<SANE_Int>(std::strlen(*p)), d.size) << *p;
        std::vector<char> text(d.size + 1, '\0');
        // This internal read must work for inactive options too, whereas ControlOptionForFrontEnd
        // has to refuse them further down.
        ASSERT_EQ(GetControlOption(n, text.data()), SANE_STATUS_GOOD);
        std::vector<std::string> list = ListOf(n);
        // An inactive option may hold a text that its list does not offer; only an active one must
        // match an entry.
        if (!(d.cap & SANE_CAP_INACTIVE)) {
            EXPECT_NE(std::find(list.begin(), list.end(), text.data()), list.end()) << text.data() << " not offered";
        }
        break;
    }
    case SANE_CONSTRAINT_NONE:
        // Inactive switches are exempt because a placeholder can hold -1, as the background option
        // of device type 24 does.
        if (d.type == SANE_TYPE_BOOL && !(d.cap & SANE_CAP_INACTIVE)) {
            EXPECT_TRUE(g_OptSelected[n] == 0 || g_OptSelected[n] == 1);
        }
        break;
    default:
        ADD_FAILURE() << "unexpected constraint type";
    }

    // Refusals: what the capabilities do not allow changes nothing.
    const SANE_Word before = g_OptSelected[n];
    std::memcpy(buffer.data(), &g_OptSelected[n], 4);
    if (!(d.cap & SANE_CAP_AUTOMATIC)) {
        EXPECT_EQ(ControlOptionForFrontEnd(n, SANE_ACTION_SET_AUTO, nullptr, nullptr), SANE_STATUS_INVAL);
    }
    // Inactive is tested first because it outranks the other capabilities: both reading and
    // writing are refused, even if the option is otherwise settable.
    if (d.cap & SANE_CAP_INACTIVE) {
        EXPECT_EQ(ControlOptionForFrontEnd(n, SANE_ACTION_GET_VALUE, buffer.data(), nullptr), SANE_STATUS_INVAL);
        EXPECT_EQ(ControlOptionForFrontEnd(n, SANE_ACTION_SET_VALUE, buffer.data(), nullptr), SANE_STATUS_INVAL);
    } else if (!(d.cap & SANE_CAP_SOFT_SELECT)) {
        EXPECT_TRUE(d.cap & SANE_CAP_SOFT_DETECT) << "an active option is readable";
        EXPECT_EQ(ControlOptionForFrontEnd(n, SANE_ACTION_SET_VALUE, buffer.data(), nullptr), SANE_STATUS_INVAL);
    }
    EXPECT_EQ(g_OptSelected[n], before);
}

void CheckConformance(int devType) {
    SCOPED_TRACE("device type " + std::to_string(devType));
    // Fresh sets for each call, so names and titles must be unique within a model but can recur in
    // the next.
    std::set<std::string> names;
    std::set<std::string> groupTitles;
    for (int n = 0; n < OPTION_TOTAL_NUM; ++n) CheckOptionConformance(n, names, groupTitles);
    // Status read from the device is shown and never set.
    for (int n : {39, 40, 41, 42, 82, 83}) EXPECT_EQ(g_OptList[n].cap, SANE_CAP_SOFT_DETECT) << n;
    // The area is always offered: front-ends set it whatever the paper size.
    for (int n = OPTION_TL_X; n <= OPTION_BR_Y; ++n) EXPECT_FALSE(IsInactive(n)) << n;
}

TEST_F(OptionsTest, EveryModelConforms) {
    // Must come before the loop, so that the added device types are walked along with the built-in
    // ones.
    AddXmlDeviceTypes();
    std::set<int> seen;
    for (const DEVICE_OPTION_CONTROL& row : g_taSupportDevList) {
        // Several rows can share a device type; only the first row of each is opened and checked.
        if (!seen.insert(row.iDevType).second) continue;
        ResetOptionStateForTesting();
        ASSERT_EQ(CreateOptList(row.iVendorId, row.iProductId), SANE_STATUS_GOOD) << row.iDevType;
        CheckConformance(row.iDevType);
    }
    // Guards the coverage of the loop: the built-in types plus eight more. A type lost from the
    // table, or a number used twice, makes the count fall short.
    EXPECT_EQ(seen.size(), QOR_BUILTIN_DEVICE_COUNT + 8);
}

TEST_F(OptionsTest, EveryModelConformsUnderXsaneWithoutImageLibrary) {
    // The flags are set before Open so that they are in force while the table is built.
    g_bIsXsane = 1;
    g_bImageLibraryLoaded = 0;
    g_bHasBPDFunction = 0;
    for (int t : {0, 30, 33, 45, 70, 85, 88}) {
        ASSERT_EQ(Open(t), SANE_STATUS_GOOD);
        CheckConformance(t);
    }
}

TEST_F(OptionsTest, UnknownIdsGiveStatusOne) {
    EXPECT_EQ(CreateOptList(0x1, 0x2), SANE_STATUS_UNSUPPORTED);
}

TEST_F(OptionsTest, DescriptorIndexOutsideTheTableIsNull) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    // Valid indexes run from 0 to OPTION_TOTAL_NUM - 1, so these two calls probe just outside each
    // end.
    EXPECT_EQ(GetOptionDescriptor(-1), nullptr);
    EXPECT_EQ(GetOptionDescriptor(OPTION_TOTAL_NUM), nullptr);
    // The result is the address of the table entry itself, not of a copy.
    EXPECT_EQ(GetOptionDescriptor(0), &g_OptList[0]);
    EXPECT_EQ(Word(OPTION_NUM), OPTION_TOTAL_NUM);
}

TEST_F(OptionsTest, GroupsAreTitledApart) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    EXPECT_STREQ(g_OptList[OPTION_STANDARD_GROUP].title, "Standard");
    EXPECT_STREQ(g_OptList[OPTION_GEOMETRY_GROUP].title, "Geometry");
    EXPECT_STREQ(g_OptList[OPTION_ENHANCEMENT_GROUP].title, "Enhancement");
    EXPECT_STREQ(g_OptList[OPTION_ADVANCED_GROUP].title, "Advanced");
}

TEST_F(OptionsTest, ModelWithoutBackgroundShowsAPlaceholder) {
    ASSERT_EQ(Open(24), SANE_STATUS_GOOD);  // option set 3: no background
    // The slot stays in the table under a conforming name, inactive and with the value -1, so the
    // indexes of the options after it do not shift.
    EXPECT_STREQ(g_OptList[OPTION_BGCOLOR].name, "reserved-49");
    EXPECT_EQ(g_OptList[OPTION_BGCOLOR].type, SANE_TYPE_BOOL);
    EXPECT_TRUE(IsInactive(OPTION_BGCOLOR));
    EXPECT_EQ(g_OptSelected[OPTION_BGCOLOR], -1);
    EXPECT_EQ(g_PropInfo.ucBackground, 255);  // feeder source, no background option
}

TEST_F(OptionsTest, NarrowModelAfterWideModelGetsNarrowMaxima) {
    // The order matters: the ranges are globals that outlive an Open, so the wide model goes first
    // to show that the narrow one lowers them again. 19975373 is 304.8 mm in 1/65536 mm, and
    // 14155776 is 216 mm.
    ASSERT_EQ(Open(45), SANE_STATUS_GOOD);
    EXPECT_EQ(g_rPageWidth.max, 19975373);
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    EXPECT_EQ(g_rPageWidth.max, 14155776);
    EXPECT_EQ(g_rTopLeftX.max, QOR_MM(190));
}

TEST_F(OptionsTest, GeometryMaximaFollowTheModel) {
    struct Case {
        int devType;
        // In each row tlX is 26 mm below width: 216 - 190, or 304.8 - 278.8 for 19975373 and
        // 18271437. tlY is either 26 mm below brY, as in 297 - 271, or 3200 mm. width is checked
        // against both the page width and the bottom-right x.
        SANE_Word pageHeight, brY, tlY, width, tlX;
    };
    const Case cases[] = {
        {0, QOR_MM(3175), QOR_MM(3175), QOR_MM(3149), QOR_MM(216), QOR_MM(190)},
        {30, QOR_MM(5588), QOR_MM(5588), QOR_MM(3200), QOR_MM(216), QOR_MM(190)},
        {32, QOR_MM(3175), QOR_MM(297), QOR_MM(271), QOR_MM(216), QOR_MM(190)},
        {33, QOR_MM(356), QOR_MM(356), QOR_MM(330), QOR_MM(216), QOR_MM(190)},
        {51, QOR_MM(5588), QOR_MM(5588), QOR_MM(5562), QOR_MM(216), QOR_MM(190)},
        {70, QOR_MM(5588), QOR_MM(5588), QOR_MM(5562), 19975373, 18271437},
        {80, QOR_MM(6096), QOR_MM(6096), QOR_MM(3200), QOR_MM(216), QOR_MM(190)},
        {86, QOR_MM(6096), QOR_MM(6096), QOR_MM(3200), 19975373, 18271437},
        {89, QOR_MM(5588), QOR_MM(5588), QOR_MM(3200), 19975373, 18271437},
        {1000, QOR_MM(6096), QOR_MM(6096), QOR_MM(3200), QOR_MM(216), QOR_MM(190)},
        {1007, QOR_MM(3175), QOR_MM(297), QOR_MM(271), QOR_MM(216), QOR_MM(190)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.devType);
        ResetOptionStateForTesting();
        // Repeated in every round after the reset, so that the row lookup below runs with the
        // added types in place.
        AddXmlDeviceTypes();
        const DEVICE_OPTION_CONTROL* row = RowOfDevType(c.devType);
        ASSERT_NE(row, nullptr);
        // Called directly rather than through Open, so only the maxima are tested here and no
        // option table is needed.
        SetGeometryMaxima(c.devType);
        EXPECT_EQ(g_rPageHeight.max, c.pageHeight);
        EXPECT_EQ(g_rBottomRightY.max, c.brY);
        EXPECT_EQ(g_rTopLeftY.max, c.tlY);
        EXPECT_EQ(g_rPageWidth.max, c.width);
        EXPECT_EQ(g_rBottomRightX.max, c.width);
        EXPECT_EQ(g_rTopLeftX.max, c.tlX);
    }
}

TEST_F(OptionsTest, XsaneGetsShortDescriptions) {
    g_bIsXsane = 1;
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    EXPECT_STREQ(g_OptList[OPTION_THRESHOLD].desc, "Select minimum-brightness to get a white point");
    // Changing the flag is not enough; the descriptions follow it when the next Open rebuilds the
    // table.
    g_bIsXsane = 0;
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    EXPECT_STREQ(g_OptList[OPTION_THRESHOLD].desc,
                 "Select minimum-brightness to get a white point. Before setting this option, "
                 "specify Threshold for --bw-mode.");
    // The exceptions keep the short text for every front-end.
    ASSERT_EQ(Open(44), SANE_STATUS_GOOD);
    EXPECT_STREQ(g_OptList[OPTION_QOR_CROPPING].desc, "Specify how to crop the output image.");
    ASSERT_EQ(Open(85), SANE_STATUS_GOOD);
    EXPECT_STREQ(g_OptList[OPTION_HOLE_PUNCH_REMOVE].desc,
                 "Fill the holes on the image if there are punched holes in the document.");
}

TEST_F(OptionsTest, ModelListsFollowTheDeviceType) {
    // The models are opened one after another in a single test, so each step also shows that lists
    // and defaults of the previous model are replaced, such as the dropout colour going from Green
    // to White.
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    EXPECT_EQ(ListOf(OPTION_PAPER_SIZE).size(), 11u);
    EXPECT_EQ(ListOf(OPTION_IMPRINTER), (std::vector<std::string>{"Off", "Back-side"}));
    EXPECT_EQ(Text("paper-protection"), "Hardware-setting");
    ASSERT_EQ(Open(45), SANE_STATUS_GOOD);
    EXPECT_EQ(ListOf(OPTION_PAPER_SIZE).size(), 14u);
    EXPECT_EQ(ListOf(OPTION_IMPRINTER),
              (std::vector<std::string>{"Off", "Front-side", "Back-side"}));
    ASSERT_EQ(Open(70), SANE_STATUS_GOOD);
    EXPECT_EQ(ListOf(OPTION_PAPER_PROTECTION), (std::vector<std::string>{"Off", "On"}));
    EXPECT_EQ(Text("paper-protection"), "On");
    EXPECT_EQ(Text("dropoutcolor"), "Green");
    ASSERT_EQ(Open(51), SANE_STATUS_GOOD);
    EXPECT_EQ(Text("multifeed-detection"), "Stop");
    EXPECT_EQ(Text("dropoutcolor"), "White");
    EXPECT_EQ(g_OptSelected[OPTION_BLANK_PAGE_SKIP], 1);
}

TEST_F(OptionsTest, HelpersRefuseBadArguments) {
    EXPECT_EQ(GetMaxLength(nullptr), 0);
    const char* const empty[] = {nullptr};
    EXPECT_EQ(GetMaxLength(empty), 1);
    const char* const two[] = {"ab", "abcd", nullptr};
    // The result is one more than the longest string with its terminator: "abcd" takes 5 bytes,
    // giving 6. With no strings only that extra 1 remains, as in the empty list above.
    EXPECT_EQ(GetMaxLength(two), 6);
    // Starts as neither 0 nor 1, so the expected 1 can only come from the call.
    int32_t flag = 7;
    EXPECT_EQ(IsHasFlatbed(nullptr, &flag), SANE_STATUS_INVAL);
    const char* const fb[] = {"Adf-front", "Flatbed", nullptr};
    EXPECT_EQ(IsHasFlatbed(fb, &flag), SANE_STATUS_GOOD);
    EXPECT_EQ(flag, 1);
    // The match is case-sensitive, and a list without a flatbed is a normal answer of 0, not an
    // error.
    const char* const lower[] = {"flatbed", nullptr};
    EXPECT_EQ(IsHasFlatbed(lower, &flag), SANE_STATUS_GOOD);
    EXPECT_EQ(flag, 0);
    int32_t id = -1;
    // The id comes back through the last argument; the status only tells whether the text was
    // found. Unknown and null texts are both refused.
    EXPECT_EQ(SetOptValue("a4", QOR_PAPERSIZE, 15, &id), SANE_STATUS_GOOD);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(SetOptValue("A7", QOR_PAPERSIZE, 15, &id), SANE_STATUS_INVAL);
    EXPECT_EQ(SetOptValue(nullptr, QOR_PAPERSIZE, 15, &id), SANE_STATUS_INVAL);
    EXPECT_EQ(GetOptValue(3, nullptr, 1), nullptr);
    EXPECT_EQ(LoadPaperSize(99, QOR_DEFAULT_PAPER_SIZE, 15), SANE_STATUS_INVAL);
    EXPECT_EQ(LoadPaperSize(2, nullptr, 15), SANE_STATUS_INVAL);
    SANE_Option_Descriptor d{};
    // 4 lies past the last SANE constraint type, so the call must be refused although the
    // descriptor pointer is valid. The next call reverses this, with a valid constraint type and a
    // null descriptor.
    EXPECT_EQ(SetOption(&d, "x", "x", "x", SANE_TYPE_INT, SANE_UNIT_NONE, 4, 5,
                        static_cast<SANE_Constraint_Type>(4), nullptr),
              SANE_STATUS_INVAL);
    EXPECT_EQ(SetOption(nullptr, "x", "x", "x", SANE_TYPE_INT, SANE_UNIT_NONE, 4, 5,
                        SANE_CONSTRAINT_NONE, nullptr),
              SANE_STATUS_INVAL);
}

TEST_F(OptionsTest, LegalPaperRoundsToTheNearestFixedValue) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    // Index 14 is accepted with a count of 15, while the helper test above has 99 refused.
    ASSERT_EQ(LoadPaperSize(14, QOR_DEFAULT_PAPER_SIZE, 15), SANE_STATUS_GOOD);
    EXPECT_EQ(g_OptSelected[OPTION_PAGE_WIDTH], QOR_MM(216));
    // 355.6 mm is 23304601.6 in units of 1/65536 mm, so it has no exact fixed-point form: the
    // nearest value is 23304602, while truncation would give 23304601. The width of 216 mm is
    // exact.
    EXPECT_EQ(g_OptSelected[OPTION_PAGE_HEIGHT], QOR_FIX_355_6MM);
}

}  // namespace
