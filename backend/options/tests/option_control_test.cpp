// Setting and reading options: round trips, info flags, the dependent
// ranges and capabilities, and the options that act on the device.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <fstream>

#include "fake_option_device.h"
#include "optdefault.h"
#include "option_ranges.h"
#include "option_test_support.h"

namespace {

// The pair of flags that many of the sets below report together.
constexpr SANE_Int kReload = SANE_INFO_RELOAD_OPTIONS | SANE_INFO_RELOAD_PARAMS;

// Traces the estimate of GetParameters: 210 mm is 9922 units and 9922 * 200 / 1200 gives 1653
// pixels; 297 mm is 14033 units and gives 2338 lines. Three bytes a pixel make 4959 bytes a line.
TEST_F(OptionsTest, A4At200DpiOnDeviceType30) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    ASSERT_EQ(SetText("source", "Adf-duplex"), SANE_STATUS_GOOD);
    ASSERT_EQ(SetText("mode", "Color"), SANE_STATUS_GOOD);
    ASSERT_EQ(SetText("paper-size", "A4"), SANE_STATUS_GOOD);
    ASSERT_EQ(SetWord("resolution", 200), SANE_STATUS_GOOD);
    SANE_Parameters p{};
    ASSERT_EQ(GetParameters(&p), SANE_STATUS_GOOD);
    EXPECT_EQ(p.pixels_per_line, 1653);
    EXPECT_EQ(p.lines, 2338);
    EXPECT_EQ(p.bytes_per_line, 4959);
    EXPECT_EQ(p.depth, 8);
    EXPECT_EQ(p.format, SANE_FRAME_RGB);
    EXPECT_EQ(p.last_frame, SANE_TRUE);
    EXPECT_EQ(Text("paper-size"), "A4");
    EXPECT_EQ(Word(OPTION_RESOLUTION), 200);
}

// Gray takes one byte per pixel, so the line size equals the width. Lineart packs eight pixels
// into a byte and gives 207, a sum that holds whether or not FrontGeometry rounds the width up to
// 1656.
TEST_F(OptionsTest, GrayAndLineartFrames) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    ASSERT_EQ(SetText("mode", "Gray"), SANE_STATUS_GOOD);
    SANE_Parameters p{};
    ASSERT_EQ(GetParameters(&p), SANE_STATUS_GOOD);
    EXPECT_EQ(p.bytes_per_line, 1653);
    EXPECT_EQ(p.format, SANE_FRAME_GRAY);
    ASSERT_EQ(SetText("mode", "Lineart"), SANE_STATUS_GOOD);
    ASSERT_EQ(GetParameters(&p), SANE_STATUS_GOOD);
    EXPECT_EQ(p.depth, 1);
    EXPECT_EQ(p.bytes_per_line, (1653 + 7) / 8);
    EXPECT_EQ(GetParameters(nullptr), SANE_STATUS_INVAL);
    // Written straight into the record, because the source option offers no such value; it reaches
    // the default branch of GetParameters.
    g_PropInfo.ucSource = 4;
    EXPECT_EQ(GetParameters(&p), SANE_STATUS_INVAL);
}

// At 600 dpi this model keeps at most 2700 mm, so a request for 3175 mm is shortened rather than
// refused.
TEST_F(OptionsTest, CustomHeightFollowsTheLongPageRule) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    ASSERT_EQ(SetText("paper-size", "Custom"), SANE_STATUS_GOOD);
    ASSERT_EQ(SetWord("resolution", 600), SANE_STATUS_GOOD);
    // Starts at a value that no set reports, so a set that left it untouched would fail the check.
    SANE_Int info = -1;
    ASSERT_EQ(SetWord("page-height", QOR_MM(3175), &info), SANE_STATUS_GOOD);
    EXPECT_EQ(Word(OPTION_PAGE_HEIGHT), QOR_MM(2700));
    // The first page-height set in the process adds no reload flags of its
    // own, but the lowered height is reported as inexact.
    EXPECT_EQ(info, SANE_INFO_INEXACT);
    EXPECT_EQ(g_rBottomRightY.max, QOR_MM(2700));
    // The top edge may go no further than 26 mm above the largest bottom edge: 2700 - 26 = 2674.
    EXPECT_EQ(g_rTopLeftY.max, QOR_MM(2674));
    ASSERT_EQ(SetWord("page-height", QOR_MM(1000), &info), SANE_STATUS_GOOD);
    EXPECT_EQ(info, kReload);
    EXPECT_EQ(Word(OPTION_PAGE_HEIGHT), QOR_MM(1000));
    // Beyond the model's range the height is clamped first.
    ASSERT_EQ(SetWord("page-height", QOR_MM(9000), &info), SANE_STATUS_GOOD);
    EXPECT_EQ(info, kReload | SANE_INFO_INEXACT);
    EXPECT_EQ(Word(OPTION_PAGE_HEIGHT), QOR_MM(2700));
}

// Calls the rule directly, with no device open. Each row gives the model, merging, resolution and
// wanted height, then the highest resolution still offered and the height that is kept. On type
// 30, for example, 5588 mm at 300 dpi is cut to 357892096, which is 5461 mm, and at 400 dpi 5000
// mm becomes 266338304, or 4064 mm.
TEST_F(OptionsTest, LongPageRuleTable) {
    struct Case {
        int devType;
        bool merging;
        int resolution;
        SANE_Word height;
        SANE_Int maxResolution;
        SANE_Word stored;
    };
    // The two heights at which some models change their limits. Rows one step to either side pin
    // down which side the limit itself belongs to: type 0 still offers 600 dpi at exactly 863.6
    // mm, while type 70 already drops to 400 at exactly 431.8 mm.
    const SANE_Word k431 = QOR_FIX_431_8MM, k863 = QOR_FIX_863_6MM;
    const Case cases[] = {
        {30, false, 200, QOR_MM(2700), 600, QOR_MM(2700)},
        {30, false, 200, QOR_MM(2701), 400, QOR_MM(2701)},
        {30, false, 200, QOR_MM(5000), 300, QOR_MM(5000)},
        {30, false, 200, QOR_MM(5588), 200, QOR_MM(5588)},
        {30, false, 300, QOR_MM(5588), 300, 357892096},
        {30, false, 400, QOR_MM(5000), 400, 266338304},
        {30, false, 600, QOR_MM(3175), 600, QOR_MM(2700)},
        {0, false, 200, k863, 600, k863},
        {0, false, 200, k863 + 1, 200, k863 + 1},
        {0, false, 300, QOR_MM(3000), 600, k863},
        {70, false, 200, k431 - 1, 600, k431 - 1},
        {70, false, 200, k431, 400, k431},
        {70, false, 300, QOR_MM(4000), 300, 208076800},
        {70, false, 400, QOR_MM(1000), 400, k863},
        {70, false, 600, QOR_MM(1000), 600, k431 - 1},
        {85, false, 600, QOR_MM(1000), 600, k863},
        {85, false, 300, QOR_MM(6000), 300, 357892096},
        {88, false, 400, QOR_MM(3000), 400, 176947200},
        {33, false, 600, QOR_MM(356), 600, QOR_MM(356)},
        {30, true, 200, k431 - 1, 600, k431 - 1},
        {30, true, 300, QOR_MM(1000), 300, k863},
        {30, true, 600, QOR_MM(1000), 600, k431 - 1},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since every row shares the same two checks.
        SCOPED_TRACE(::testing::Message() << c.devType << " merging " << c.merging << " R "
                                          << c.resolution << " H " << c.height);
        LongPageResult r = ApplyLongPageRule(c.devType, c.merging, c.resolution, c.height);
        EXPECT_EQ(r.maxResolution, c.maxResolution);
        EXPECT_EQ(r.height, c.stored);
    }
}

// Begins with a single-sided source, automatic rotation and overscan, the values that merging has
// to replace, so that each check below sees a real change.
TEST_F(OptionsTest, MergingForcesDuplexAndDropsAuto) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    ASSERT_EQ(SetText("source", "Adf-front"), SANE_STATUS_GOOD);
    ASSERT_EQ(SetText("rotation", "Auto"), SANE_STATUS_GOOD);
    ASSERT_EQ(SetText("cropping", "Overscan"), SANE_STATUS_GOOD);
    SANE_Int info = -1;
    ASSERT_EQ(SetWord("front-back-merging", 1, &info), SANE_STATUS_GOOD);
    EXPECT_EQ(info, kReload);
    EXPECT_EQ(Text("source"), "Adf-duplex");
    // The record must follow the option: 3 is duplex, and merging needs both sides of the sheet.
    EXPECT_EQ(g_PropInfo.ucSource, 3);
    EXPECT_TRUE(IsInactive(OPTION_SOURCE));
    EXPECT_TRUE(IsInactive(OPTION_SPLIT_IMAGE));
    EXPECT_EQ(Text("rotation"), "0");
    std::vector<std::string> rotation = ListOf(OPTION_ROTATION);
    // The value must be gone from the offered list as well as from the current choice, or a
    // front-end could select it again.
    EXPECT_EQ(std::find(rotation.begin(), rotation.end(), "Auto"), rotation.end());
    std::vector<std::string> modes = ListOf(OPTION_MODE);
    EXPECT_EQ(std::find(modes.begin(), modes.end(), "Multi-image-output"), modes.end());
    EXPECT_EQ(Text("cropping"), "Old_specification");
    EXPECT_EQ(ListOf(OPTION_QOR_CROPPING), (std::vector<std::string>{"Old_specification"}));
    EXPECT_FALSE(IsInactive(OPTION_BACK_SIDE_LOCATION));
    // Switching merging off brings the full rotation list back. The test does not claim that the
    // earlier source or cropping returns.
    ASSERT_EQ(SetWord("front-back-merging", 0), SANE_STATUS_GOOD);
    EXPECT_EQ(ListOf(OPTION_ROTATION).size(), 5u);
    EXPECT_TRUE(IsInactive(OPTION_BACK_SIDE_LOCATION));
}

// Starts from a page of 1500 mm, which is longer than merging allows, so that the page height and
// the bottom edge must both be pulled down.
TEST_F(OptionsTest, MergingRangesOnCustomPaper) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    ASSERT_EQ(SetText("paper-size", "Custom"), SANE_STATUS_GOOD);
    ASSERT_EQ(SetWord("page-height", QOR_MM(1500)), SANE_STATUS_GOOD);
    ASSERT_EQ(SetWord("br-y", QOR_MM(1500)), SANE_STATUS_GOOD);
    ASSERT_EQ(SetWord("front-back-merging", 1), SANE_STATUS_GOOD);
    EXPECT_EQ(g_rPageHeight.max, QOR_FIX_863_6MM);
    EXPECT_EQ(Word(OPTION_PAGE_HEIGHT), QOR_FIX_863_6MM);
    // The page is now 863.6 mm long, and with merging that length holds the resolution to 300 dpi,
    // as in the merging row for 300 dpi in the table above.
    EXPECT_EQ(g_rResolution.max, 300);
    // 863.6 mm is 56596890 in fixed point; less 26 mm (1703936) that leaves 54892954.
    EXPECT_EQ(g_rTopLeftY.max, 54892954);
    EXPECT_EQ(Word(OPTION_BR_Y), QOR_FIX_863_6MM);
    ASSERT_EQ(SetWord("front-back-merging", 0), SANE_STATUS_GOOD);
    // Without merging, the feeder's full length is back, and a page of 863.6 mm is short enough
    // for 600 dpi on this model.
    EXPECT_EQ(g_rPageHeight.max, QOR_MM(5588));
    EXPECT_EQ(g_rResolution.max, 600);
}

TEST_F(OptionsTest, SimpleScanPageHeightLimit) {
    // Must be replaced before Open, which settles whether the caller is simple-scan and so which
    // names and defaults apply.
    g_pfnIsSimpleScanCaller = [] { return 1; };
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    ASSERT_EQ(g_bIsSimpleScan, 1);
    EXPECT_EQ(Text("source"), "ADF Duplex");
    EXPECT_EQ(Text("paper-size"), "Custom");  // PAPER_SIZE 0 of simple-scan.conf
    // The limit itself is still accepted; the value further down lies just 0.1 mm above it.
    SANE_Word legal = QOR_FIX_355_6MM;
    EXPECT_EQ(ControlOptionForFrontEnd(OPTION_PAGE_HEIGHT, SANE_ACTION_SET_VALUE, &legal, nullptr),
              SANE_STATUS_GOOD);
    EXPECT_EQ(Word(OPTION_PAGE_HEIGHT), QOR_FIX_355_6MM);
    EXPECT_EQ(g_bIsGTMax, 0);
    // Setting a page size ends automatic size for simple-scan. FillProperties relies on this flag
    // to take the page size as the bottom right corner.
    EXPECT_EQ(g_bIsAutomatic, 0);
    SANE_Word over = 23311155;  // 355.7 mm
    // Unlike other lengths, which are clamped, a height over the limit is refused here: the stored
    // height stays and g_bIsGTMax records what happened.
    EXPECT_EQ(ControlOptionForFrontEnd(OPTION_PAGE_HEIGHT, SANE_ACTION_SET_VALUE, &over, nullptr),
              SANE_STATUS_INVAL);
    EXPECT_EQ(Word(OPTION_PAGE_HEIGHT), QOR_FIX_355_6MM);
    EXPECT_EQ(g_bIsGTMax, 1);
    // simple-scan may ask for the source automatically.
    EXPECT_EQ(g_OptList[OPTION_SOURCE].cap, QOR_CAP_SIMPLE_SCAN_SOURCE);
    // An automatic set carries no value, hence the null pointer. It picks the front side and
    // clears g_bIsAutoFeed.
    EXPECT_EQ(ControlOptionForFrontEnd(OPTION_SOURCE, SANE_ACTION_SET_AUTO, nullptr, nullptr),
              SANE_STATUS_GOOD);
    EXPECT_EQ(g_bIsAutoFeed, 0);
    EXPECT_EQ(Text("source"), "ADF Front");
}

// For simple-scan this model lists the sources under other names, with the flatbed among them. A
// request for the flatbed is answered with success, yet the source then reads as the feeder's
// front side.
TEST_F(OptionsTest, SimpleScanSourceOnTheFlatbedFeederModel) {
    g_pfnIsSimpleScanCaller = [] { return 1; };
    ASSERT_EQ(Open(49), SANE_STATUS_GOOD);
    EXPECT_EQ(ListOf(OPTION_SOURCE),
              (std::vector<std::string>{"Flatbed", "ADF Front", "ADF Back", "ADF Duplex"}));
    // An array and not a literal, because the call takes a writable buffer and may store the value
    // in use there.
    char flatbed[16] = "Flatbed";
    EXPECT_EQ(ControlOptionForFrontEnd(OPTION_SOURCE, SANE_ACTION_SET_VALUE, flatbed, nullptr),
              SANE_STATUS_GOOD);
    EXPECT_EQ(Text("source"), "ADF Front");
}

// The info flags that a set reports.
TEST_F(OptionsTest, InfoFlagsOfSet) {
    struct Case {
        const char* name;
        const char* text;  // null: word
        SANE_Word word;
        SANE_Status status;
        SANE_Int info;
    };
    const Case cases[] = {
        {"resolution", nullptr, 300, SANE_STATUS_GOOD, 0},
        {"resolution", nullptr, 1000, SANE_STATUS_GOOD, SANE_INFO_INEXACT},
        {"resolution", nullptr, 10, SANE_STATUS_GOOD, SANE_INFO_INEXACT},
        {"mode", "gray", 0, SANE_STATUS_GOOD, kReload},
        {"mode", "Sepia", 0, SANE_STATUS_INVAL, 0},
        {"paper-size", "Letter", 0, SANE_STATUS_GOOD, kReload},
        {"paper-size", "A3", 0, SANE_STATUS_INVAL, 0},  // not offered on a narrow model
        {"page-auto", nullptr, 2, SANE_STATUS_INVAL, 0},
        {"page-auto", nullptr, 0, SANE_STATUS_GOOD, kReload},
        {"br-x", nullptr, QOR_MM(100), SANE_STATUS_GOOD, SANE_INFO_INEXACT},
        {"br-x", nullptr, QOR_MM(100), SANE_STATUS_GOOD, SANE_INFO_INEXACT | kReload},
        {"tl-x", nullptr, 0, SANE_STATUS_GOOD, 0},
        {"tl-x", nullptr, 0, SANE_STATUS_GOOD, kReload},
        {"shadow", nullptr, 20, SANE_STATUS_GOOD, kReload},
        {"brightness", nullptr, 500, SANE_STATUS_GOOD, SANE_INFO_INEXACT},
        {"gamma", nullptr, 65536, SANE_STATUS_GOOD, 0},
        {"hole-punch-removal-fillcolor", "White", 0, SANE_STATUS_GOOD, 0},
        {"jpeg-type", "422", 0, SANE_STATUS_GOOD, kReload},
        {"back-side-location", "Top", 0, SANE_STATUS_GOOD, 0},
        {"blank-page-skip-sensitivity", nullptr, 9, SANE_STATUS_GOOD, SANE_INFO_INEXACT},
        {"sleeptimer", nullptr, 30, SANE_STATUS_INVAL, 0},
        {"power-off", "None", 0, SANE_STATUS_INVAL, 0},
        {"image-index-tab", "On", 0, SANE_STATUS_INVAL, 0},
        {"cropping-margin", nullptr, 1, SANE_STATUS_INVAL, 0},
        {"rif", nullptr, 1, SANE_STATUS_INVAL, 0},
        {"total-flatbed-count", nullptr, 0, SANE_STATUS_INVAL, 0},
        {"string", "ABC", 0, SANE_STATUS_INVAL, 0},  // the imprinter is never offered
    };
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " " << (c.text ? c.text : "") << c.word);
        // A leftover value, so the set has to store its flags outright and not add them to what is
        // there.
        SANE_Int info = 0x55;
        SANE_Status st = c.text ? SetText(c.name, c.text, &info) : SetWord(c.name, c.word, &info);
        EXPECT_EQ(st, c.status);
        // The flags are compared only after a success; a refused set makes no promise about them
        // here.
        if (st == SANE_STATUS_GOOD) {
            EXPECT_EQ(info, c.info);
        }
    }
    EXPECT_EQ(Text("mode"), "Gray");
    EXPECT_EQ(Text("paper-size"), "Letter");
    // The br-x rows asked for 100 mm and were reported as inexact: Letter was chosen earlier and
    // its width decides.
    EXPECT_EQ(Word(OPTION_BR_X), QOR_MM(216)) << "br-x is the Letter page width";
    // 500 was asked for and the top of the range was kept.
    EXPECT_EQ(Word(OPTION_BRIGHTNESS), 127);
}

// What a front-end sees: a set that changes the scan parameters says so, and
// one that changes other options (their values, activity or constraints)
// says that, whatever fixed ending the option's own action has.
TEST_F(OptionsTest, FrontEndInfoFlagsFollowWhatChanged) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);  // A4 at 200 dpi
    SANE_Parameters p{};
    ASSERT_EQ(GetParameters(&p), SANE_STATUS_GOOD);
    EXPECT_EQ(p.pixels_per_line, 1653);
    EXPECT_EQ(p.lines, 2338);
    struct Case {
        const char* name;
        const char* text;  // null: word
        SANE_Word word;
        SANE_Int info;
    };
    const Case cases[] = {
        {"resolution", nullptr, 100, SANE_INFO_RELOAD_PARAMS},
        {"resolution", nullptr, 100, 0},
        {"resolution", nullptr, 50000, SANE_INFO_INEXACT | SANE_INFO_RELOAD_PARAMS},
        {"resolution", nullptr, 100, SANE_INFO_RELOAD_PARAMS},
        {"paper-size", "Custom", 0, SANE_INFO_RELOAD_OPTIONS | SANE_INFO_RELOAD_PARAMS},
        // Without automatic size the area decides what is scanned.
        {"page-auto", nullptr, 0, SANE_INFO_RELOAD_OPTIONS | SANE_INFO_RELOAD_PARAMS},
        // The first area set of the process has no fixed ending of its own.
        {"br-x", nullptr, QOR_MM(100), SANE_INFO_RELOAD_PARAMS},
        {"br-x", nullptr, QOR_MM(100), SANE_INFO_RELOAD_OPTIONS | SANE_INFO_RELOAD_PARAMS},
        {"mode", "Lineart", 0, SANE_INFO_RELOAD_OPTIONS | SANE_INFO_RELOAD_PARAMS},
        {"hole-punch-removal", nullptr, 1, SANE_INFO_RELOAD_OPTIONS | SANE_INFO_RELOAD_PARAMS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " " << (c.text ? c.text : "") << c.word);
        const int n = OptionIndex(c.name);
        ASSERT_GE(n, 0);
        // Sized by the descriptor because a text option may use its full size, with at least 8
        // bytes so that a word fits as well.
        std::vector<char> buffer(std::max<size_t>(g_OptList[n].size, 8), '\0');
        if (c.text)
            std::strcpy(buffer.data(), c.text);
        else
            std::memcpy(buffer.data(), &c.word, sizeof c.word);
        // A nonzero start shows that the entry point clears the flags itself; the row expecting 0
        // would fail otherwise.
        SANE_Int info = 0x55;
        ASSERT_EQ(ControlOptionForFrontEnd(n, SANE_ACTION_SET_VALUE, buffer.data(), &info), SANE_STATUS_GOOD);
        EXPECT_EQ(info, c.info);
    }
    ASSERT_EQ(GetParameters(&p), SANE_STATUS_GOOD);
    // The last word on the width is br-x: 100 mm at 100 dpi is 393 pixels, both by this sum and by
    // the units of FrontGeometry, where 4725 * 100 / 1200 is cut to 393.
    EXPECT_EQ(p.pixels_per_line, 100 * 100 * 10 / 254);
}

// The area is offered on the feeder whatever the paper size (scanadf sets it
// on every run). Where a named paper size or the size found on the sheet
// decides what is scanned, a set is answered with that area, as inexact; a
// custom page without automatic size is scanned as the area says.
TEST_F(OptionsTest, AreaIsOfferedAndAnswersWhatIsScanned) {
    ASSERT_EQ(Open(4), SANE_STATUS_GOOD);  // feeder and flatbed, paper A4, automatic size
    for (int n = OPTION_TL_X; n <= OPTION_PAGE_HEIGHT; ++n) EXPECT_FALSE(IsInactive(n)) << n;
    // Returns the word as the call left it, because a set writes the value actually in use back
    // into the caller's buffer. The checks below compare that answer with the request.
    auto setArea = [](int option, SANE_Word value, SANE_Int* info) {
        SANE_Word word = value;
        EXPECT_EQ(ControlOptionForFrontEnd(option, SANE_ACTION_SET_VALUE, &word, info), SANE_STATUS_GOOD);
        return word;
    };
    SANE_Int info = 0;
    EXPECT_EQ(setArea(OPTION_BR_X, QOR_MM(100), &info), QOR_MM(210)) << "A4 decides";
    EXPECT_TRUE(info & SANE_INFO_INEXACT);
    // The top edge of a named paper is 0, so a request for 20 mm comes back as 0.
    EXPECT_EQ(setArea(OPTION_TL_Y, QOR_MM(20), &info), 0);
    EXPECT_TRUE(info & SANE_INFO_INEXACT);
    // The same width as the paper, so nothing had to be altered and no inexact flag is due.
    EXPECT_EQ(setArea(OPTION_BR_X, QOR_MM(210), &info), QOR_MM(210)) << "what scanadf sets";
    EXPECT_FALSE(info & SANE_INFO_INEXACT);

    char custom[16] = "Custom";
    ASSERT_EQ(ControlOptionForFrontEnd(OPTION_PAPER_SIZE, SANE_ACTION_SET_VALUE, custom, &info),
              SANE_STATUS_GOOD);
    // Automatic size is still on: the sheet decides.
    EXPECT_EQ(setArea(OPTION_BR_X, QOR_MM(100), &info), Word(OPTION_PAGE_WIDTH));
    EXPECT_TRUE(info & SANE_INFO_INEXACT);
    SANE_Word no = SANE_FALSE;
    ASSERT_EQ(ControlOptionForFrontEnd(OPTION_PAGE_AUTO, SANE_ACTION_SET_VALUE, &no, &info), SANE_STATUS_GOOD);
    // With a custom page and no automatic size the request is finally taken as it is.
    EXPECT_EQ(setArea(OPTION_BR_X, QOR_MM(100), &info), QOR_MM(100));
    EXPECT_FALSE(info & SANE_INFO_INEXACT);
    EXPECT_EQ(setArea(OPTION_BR_X, QOR_MM(300), &info), g_rBottomRightX.max) << "the value kept goes back";
    EXPECT_TRUE(info & SANE_INFO_INEXACT);
    EXPECT_EQ(Word(OPTION_BR_X), g_rBottomRightX.max);

    // On the flatbed the area is always used; the page size is not.
    char flatbed[16] = "Flatbed";
    // A named paper is chosen before the switch to the flatbed, to show that it no longer decides
    // there: 100 mm is kept although A5 is selected.
    char a5[16] = "A5";
    ASSERT_EQ(ControlOptionForFrontEnd(OPTION_PAPER_SIZE, SANE_ACTION_SET_VALUE, a5, nullptr), SANE_STATUS_GOOD);
    ASSERT_EQ(ControlOptionForFrontEnd(OPTION_SOURCE, SANE_ACTION_SET_VALUE, flatbed, &info), SANE_STATUS_GOOD);
    // The switch changes which options are active, so the front-end has to read them again.
    EXPECT_TRUE(info & SANE_INFO_RELOAD_OPTIONS);
    for (int n = OPTION_TL_X; n <= OPTION_BR_Y; ++n) EXPECT_FALSE(IsInactive(n)) << n;
    EXPECT_TRUE(IsInactive(OPTION_PAGE_WIDTH));
    EXPECT_TRUE(IsInactive(OPTION_PAGE_HEIGHT));
    EXPECT_EQ(setArea(OPTION_BR_X, QOR_MM(100), &info), QOR_MM(100));
}

// simple-scan sets the page size whatever the paper size: that switches off
// automatic size, so the two page options stay offered to it.
TEST_F(OptionsTest, SimpleScanKeepsThePageSizeOptions) {
    g_pfnIsSimpleScanCaller = [] { return 1; };
    // Set before Open, because the default paper is taken from this configuration when the device
    // is opened; id 2 reads back as A4.
    g_tSimpleScanConf.iPaperSize = 2;
    ASSERT_EQ(Open(0), SANE_STATUS_GOOD);
    ASSERT_EQ(Text("paper-size"), "A4");
    EXPECT_FALSE(IsInactive(OPTION_PAGE_WIDTH));
    SANE_Word width = QOR_MM(200);
    EXPECT_EQ(ControlOptionForFrontEnd(OPTION_PAGE_WIDTH, SANE_ACTION_SET_VALUE, &width, nullptr),
              SANE_STATUS_GOOD);
    // Cleared by the width alone, so a front-end need not set the height as well to end automatic
    // size.
    EXPECT_EQ(g_bIsAutomatic, 0);
}

// Calls CheckSetValue on the descriptor itself. 37 goes down to 35, the multiple of 5 below it,
// and the caller's word is changed in place. FillProperties applies the same rounding when it
// fills the record.
TEST_F(OptionsTest, SleepTimerRoundsDownThroughCheckSetValue) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    SANE_Word value = 37;
    SANE_Int info = 0;
    ASSERT_EQ(CheckSetValue(&g_OptList[OPTION_SLEEPTIMER], &value, &info), SANE_STATUS_GOOD);
    EXPECT_EQ(value, 35);
    EXPECT_EQ(info, SANE_INFO_INEXACT);
    // A missing descriptor and a missing value are both refused, not dereferenced.
    EXPECT_EQ(CheckSetValue(nullptr, &value, &info), SANE_STATUS_INVAL);
    EXPECT_EQ(CheckSetValue(&g_OptList[OPTION_SLEEPTIMER], nullptr, &info), SANE_STATUS_INVAL);
}

TEST_F(OptionsTest, WordListSnapsToTheNearestWord) {
    // In a SANE word list the first element is the count, so the 3 is not one of the choices.
    const SANE_Word words[] = {3, 100, 200, 300};
    SANE_Option_Descriptor d{};
    d.type = SANE_TYPE_INT;
    d.constraint_type = SANE_CONSTRAINT_WORD_LIST;
    d.constraint.word_list = words;
    // Exactly 50 away from both 100 and 200, which makes it a test of how a tie is settled.
    SANE_Word value = 150;
    SANE_Int info = 0;
    ASSERT_EQ(CheckSetValue(&d, &value, &info), SANE_STATUS_GOOD);
    EXPECT_EQ(value, 100) << "the first of equally near words";
    EXPECT_EQ(info, SANE_INFO_INEXACT);
    value = 300;
    // Reset so that the flag from the first call cannot be mistaken for one from the second.
    info = 0;
    ASSERT_EQ(CheckSetValue(&d, &value, &info), SANE_STATUS_GOOD);
    EXPECT_EQ(info, 0);
}

// Each mode brings its own defaults: lineart takes the full range from 0 to 255 with gamma 1.0,
// and gray takes 10 to 230 with 104857, which is gamma 1.6 in fixed point and 1600 in the record.
TEST_F(OptionsTest, ToneDefaultsFollowTheMode) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    ASSERT_EQ(SetText("mode", "Lineart"), SANE_STATUS_GOOD);
    EXPECT_EQ(Word(OPTION_SHADOW), 0);
    EXPECT_EQ(Word(OPTION_HIGHLIGHT), 255);
    EXPECT_EQ(Word(OPTION_GAMMA), 65536);
    ASSERT_EQ(SetText("mode", "Gray"), SANE_STATUS_GOOD);
    EXPECT_EQ(Word(OPTION_SHADOW), 10);
    EXPECT_EQ(Word(OPTION_HIGHLIGHT), 230);
    EXPECT_EQ(Word(OPTION_GAMMA), 104857);
}

// Shadow must stay at least one below highlight. With highlight at 230, a shadow of 250 becomes
// 229; then a highlight of 100 is lifted to 230, one above that shadow.
TEST_F(OptionsTest, ShadowStaysBelowHighlightExceptForScanimage) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    ASSERT_EQ(SetWord("shadow", 250), SANE_STATUS_GOOD);
    EXPECT_EQ(Word(OPTION_SHADOW), 229);
    ASSERT_EQ(SetWord("highlight", 100), SANE_STATUS_GOOD);
    EXPECT_EQ(Word(OPTION_HIGHLIGHT), 230);
    // With this flag set the pair is no longer tied together, so 250 is stored although highlight
    // is 230.
    g_bIsScanimage = 1;
    ASSERT_EQ(SetWord("shadow", 250), SANE_STATUS_GOOD);
    EXPECT_EQ(Word(OPTION_SHADOW), 250);
}

// Walks through three methods on one device, so each step also shows that the options of the
// method before it are switched off again.
TEST_F(OptionsTest, BinarizationSwitchesItsOptions) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    ASSERT_EQ(SetText("mode", "Lineart"), SANE_STATUS_GOOD);
    ASSERT_EQ(SetText("bw-mode", "iQVR"), SANE_STATUS_GOOD);
    EXPECT_TRUE(IsInactive(OPTION_TONE_ADJUSTMENT));
    EXPECT_TRUE(IsInactive(OPTION_CLEANUP_SHARPNESS));
    EXPECT_FALSE(IsInactive(OPTION_BW_IQVR_SENSITIVITY));
    EXPECT_TRUE(IsInactive(OPTION_BW_SQVR_VARIANCE));
    ASSERT_EQ(SetText("bw-mode", "SQVR"), SANE_STATUS_GOOD);
    EXPECT_FALSE(IsInactive(OPTION_BW_SQVR_VARIANCE));
    EXPECT_FALSE(IsInactive(OPTION_TONE_ADJUSTMENT));
    EXPECT_TRUE(IsInactive(OPTION_BW_IQVR_SENSITIVITY));
    ASSERT_EQ(SetText("bw-mode", "Threshold"), SANE_STATUS_GOOD);
    EXPECT_FALSE(IsInactive(OPTION_THRESHOLD));
    // In lineart the list comes from the edge table, which has five entries, and not from the
    // emphasis table used for colour.
    EXPECT_EQ(ListOf(OPTION_CLEANUP_SHARPNESS).size(), 5u);
}

// Descreen levels belong to the colour list and have no meaning in lineart, so the mode change has
// to put the option back to None. The change flag must be used up afterwards, or a later reload
// would reset the option again.
TEST_F(OptionsTest, CleanupSharpnessResetsAfterAModeChange) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    ASSERT_EQ(SetText("mode", "Color"), SANE_STATUS_GOOD);  // first set: no change recorded
    ASSERT_EQ(SetText("cleanup-sharpness", "Descreen-level-4"), SANE_STATUS_GOOD);
    EXPECT_EQ(Text("cleanup-sharpness"), "Descreen-level-4");
    ASSERT_EQ(SetText("mode", "Lineart"), SANE_STATUS_GOOD);
    EXPECT_EQ(Text("cleanup-sharpness"), "None");
    EXPECT_EQ(g_bModeChange, 0);
}

// The stored choice and the value in effect differ on purpose: the option keeps 0 for white, while
// FillProperties writes 1 for black as long as overscan is chosen.
TEST_F(OptionsTest, OverscanKeepsABlackBackground) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    ASSERT_EQ(SetText("cropping", "Overscan"), SANE_STATUS_GOOD);
    ASSERT_EQ(SetText("bgcolor", "White"), SANE_STATUS_GOOD);
    EXPECT_EQ(Text("cropping"), "Overscan");
    EXPECT_EQ(g_OptSelected[OPTION_BGCOLOR], 0);
    EXPECT_EQ(g_PropInfo.ucBackground, 1);
    EXPECT_TRUE(IsInactive(OPTION_BGCOLOR));
    EXPECT_TRUE(IsInactive(OPTION_PAGE_AUTO));
}

// The opposite case to the test above: here white is chosen first, and overscan, which needs
// black, then disappears from the list. Hole punch removal goes inactive as well.
TEST_F(OptionsTest, WhiteBackgroundDropsOverscan) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    ASSERT_EQ(SetWord("edge-repair", 0), SANE_STATUS_GOOD);  // makes bgcolor settable
    ASSERT_FALSE(IsInactive(OPTION_BGCOLOR));
    ASSERT_EQ(SetText("bgcolor", "White"), SANE_STATUS_GOOD);
    EXPECT_EQ(ListOf(OPTION_QOR_CROPPING), (std::vector<std::string>{"Old_specification"}));
    EXPECT_TRUE(IsInactive(OPTION_HOLE_PUNCH_REMOVE));
    EXPECT_EQ(Word(OPTION_NUM), OPTION_TOTAL_NUM);
    // Front-ends read the option count first: it is readable, never settable.
    SANE_Word count = 0;
    EXPECT_EQ(ControlOptionForFrontEnd(OPTION_NUM, SANE_ACTION_GET_VALUE, &count, nullptr), SANE_STATUS_GOOD);
    EXPECT_EQ(count, OPTION_TOTAL_NUM);
    EXPECT_EQ(ControlOptionForFrontEnd(OPTION_NUM, SANE_ACTION_SET_VALUE, &count, nullptr), SANE_STATUS_INVAL);
}

// Covers both directions, since the switch to the flatbed shrinks the ranges and the return to the
// feeder has to widen them again.
TEST_F(OptionsTest, FlatbedSourceSwitchesFeederOptionsOff) {
    ASSERT_EQ(Open(29), SANE_STATUS_GOOD);  // flatbed and feeder
    ASSERT_EQ(SetText("paper-size", "Custom"), SANE_STATUS_GOOD);
    ASSERT_EQ(SetText("source", "Flatbed"), SANE_STATUS_GOOD);
    EXPECT_EQ(g_rBottomRightY.max, QOR_MM(297));
    // 26 mm less than the 216 mm width of the flatbed, the same margin as for the top edge.
    EXPECT_EQ(g_rTopLeftX.max, QOR_MM(190));
    // The value is cleared and not just hidden, so that an autofeed setting made for the feeder
    // does not reach the record.
    EXPECT_EQ(Word(OPTION_AUTOFEED), 0);
    EXPECT_TRUE(IsInactive(OPTION_AUTOFEED));
    EXPECT_TRUE(IsInactive(OPTION_PAPER_SIZE));
    EXPECT_TRUE(IsInactive(OPTION_DF_ACTION));
    EXPECT_EQ(Word(OPTION_PAGE_WIDTH), QOR_MM(216));
    EXPECT_EQ(ListOf(OPTION_QOR_CROPPING), (std::vector<std::string>{"Old_specification"}));
    // Forced by FillProperties for the flatbed, whatever the background option holds.
    EXPECT_EQ(g_PropInfo.ucBackground, 1);
    ASSERT_EQ(SetText("source", "Adf-front"), SANE_STATUS_GOOD);
    // The full feeder length must be back; otherwise a long page could not be set after one use of
    // the flatbed.
    EXPECT_EQ(g_rPageHeight.max, QOR_MM(5588));
}

// The set is refused even when it goes straight to SetControlOption, and the record stays
// unchanged.
TEST_F(OptionsTest, HardwareColourDetectionCannotBeSet) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    SANE_Word on = 1;
    EXPECT_EQ(SetControlOption(OPTION_HW_COLOR_DETECT, &on, nullptr), SANE_STATUS_INVAL);
    EXPECT_EQ(g_PropInfo.ucHwColorDetect, 0);
}

// Options that act on the device, against a fake controller.
class DeviceOptionsTest : public OptionsTest {
protected:
    // The base set-up runs first, so the pointer set here is the one left in place when the test
    // body starts.
    void SetUp() override {
        OptionsTest::SetUp();
        g_pOptionDevice = &device;
    }
    // A member, so each test gets a new fake with empty records and default answers.
    FakeOptionDevice device;
};

TEST_F(DeviceOptionsTest, CountersAreReadAndCleared) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    g_pOptionDevice = &device;
    // Four different numbers, so a counter read from the wrong place would show: pages, pick
    // roller, pad, flatbed, in that order.
    device.counts[0] = 11;
    device.counts[1] = 22;
    device.counts[2] = 33;
    device.counts[3] = 44;
    EXPECT_EQ(Word(OPTION_TOTAL_SCANPAGE_COUNT), 11);
    EXPECT_EQ(Word(OPTION_TOTAL_PICKROLLER_COUNT), 22);
    EXPECT_EQ(Word(OPTION_TOTAL_PADASSY_COUNT), 33);
    // A counter that cannot be read shows a negative number instead of an error: -1 on this model
    // and -2 on type 33.
    EXPECT_EQ(Word(OPTION_TOTAL_FLATBED_COUNT), -1) << "no flatbed";
    ASSERT_EQ(Open(29), SANE_STATUS_GOOD);
    EXPECT_EQ(Word(OPTION_TOTAL_FLATBED_COUNT), 44);
    ASSERT_EQ(Open(33), SANE_STATUS_GOOD);
    EXPECT_EQ(Word(OPTION_TOTAL_FLATBED_COUNT), -2);
    // Only 0 clears a counter. Another value is accepted but never reaches the device, as the
    // empty record shows.
    EXPECT_EQ(SetWord("total-pickroller-count", 5), SANE_STATUS_GOOD);
    EXPECT_TRUE(device.cleared.empty());
    EXPECT_EQ(SetWord("total-pickroller-count", 0), SANE_STATUS_GOOD);
    EXPECT_EQ(SetWord("total-padassy-count", 0), SANE_STATUS_GOOD);
    // The numbers passed to the device: 1 for the pick roller and 2 for the pad, in the order of
    // the calls.
    EXPECT_EQ(device.cleared, (std::vector<int>{1, 2}));
    // From here on the fake fails every call, and both the read and the clear must pass that on as
    // a SANE error.
    device.result = 0xD0020002;
    SANE_Word value = 0;
    EXPECT_EQ(GetControlOption(OPTION_TOTAL_SCANPAGE_COUNT, &value), SANE_STATUS_IO_ERROR);
    EXPECT_EQ(SetWord("total-padassy-count", 0), SANE_STATUS_IO_ERROR);
}

// The first byte of the buffer is the length and the data follows it. A command may have 1 to 12
// bytes and the other option 1 to 255. Despite its name, OPTION_USB_WRITE receives bytes from the
// device into the buffer.
TEST_F(DeviceOptionsTest, RawUsbLengthsAreChecked) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    struct Case {
        int option;
        int length;
        SANE_Status status;
    };
    const Case cases[] = {
        {OPTION_USB_COMMAND, 0, SANE_STATUS_INVAL},   {OPTION_USB_COMMAND, 1, SANE_STATUS_GOOD},
        {OPTION_USB_COMMAND, 12, SANE_STATUS_GOOD},   {OPTION_USB_COMMAND, 13, SANE_STATUS_INVAL},
        {OPTION_USB_COMMAND, 200, SANE_STATUS_INVAL}, {OPTION_USB_WRITE, 0, SANE_STATUS_INVAL},
        {OPTION_USB_WRITE, 1, SANE_STATUS_GOOD},      {OPTION_USB_WRITE, 128, SANE_STATUS_GOOD},
        {OPTION_USB_WRITE, 255, SANE_STATUS_GOOD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.option << " length " << c.length);
        device.sent.clear();
        device.receivedLength = -1;
        unsigned char buffer[256] = {};
        buffer[0] = static_cast<unsigned char>(c.length);
        // Each byte holds its own index, so a byte that was overwritten or moved can be
        // recognised.
        for (int i = 1; i < 256; ++i) buffer[i] = static_cast<unsigned char>(i);
        SANE_Int info = 0x55;
        EXPECT_EQ(SetControlOption(c.option, buffer, &info), c.status);
        // A refused length must be caught before anything goes to the device, so neither record
        // may have changed.
        const bool touched = !device.sent.empty() || device.receivedLength >= 0;
        EXPECT_EQ(touched, c.status == SANE_STATUS_GOOD);
        if (c.status != SANE_STATUS_GOOD) continue;
        EXPECT_EQ(info, 0);
        if (c.option == OPTION_USB_COMMAND) {
            ASSERT_EQ(device.sent.size(), static_cast<size_t>(c.length));
            // The first byte sent is the one at index 1, which shows that the length byte itself
            // is not sent.
            EXPECT_EQ(device.sent[0], 1);
        } else {
            EXPECT_EQ(device.receivedLength, c.length);
            // The data starts at index 1, so the last received byte lies at index length.
            EXPECT_EQ(buffer[c.length], 0xA5);
            if (c.length < 255) {
                // The byte just after the data still holds its index, so nothing was written past
                // the length. At 255 the data ends with the buffer and there is no such byte.
                EXPECT_EQ(buffer[c.length + 1], c.length + 1);
            }
        }
    }
    unsigned char out[256] = {};
    // These options act when set; there is nothing to read back.
    EXPECT_EQ(GetControlOption(OPTION_USB_COMMAND, out), SANE_STATUS_UNSUPPORTED);
}

// The four status bytes are shown in order as one hexadecimal number, the first byte in the
// highest place. A failed read shows a fixed text in place of a number.
TEST_F(DeviceOptionsTest, HardwareStatusText) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    device.status[0] = 0x12;
    device.status[1] = 0x34;
    device.status[2] = 0xAB;
    device.status[3] = 0x0C;
    EXPECT_EQ(Text("get-sc-status"), "0x1234AB0C");
    device.result = 5;
    EXPECT_EQ(Text("get-sc-status"), "<error>");
}

// The code is the error byte, the ASCQ and (key << 8 | ASC) of the record;
// one below 0x100 (an error byte with no sense) reads as 0.
TEST_F(DeviceOptionsTest, HardwareErrorCode) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    // The fake says here that it has no such record, so the code is zero and scInfo is not used.
    EXPECT_EQ(Text("get-sc-error"), "0x00000000") << "no status file of its own";
    device.hasHardwareInfo = true;
    struct Case {
        SCInfo info;
        const char* shown;
    };
    // The record is written as status, error byte, ASCQ and key with ASC. Error 0x59, ASCQ 0x01
    // and 0x0380 make 0x03800159. Error 0x59 with 0x20 in the top status byte gives 0x03800240
    // instead; the rows after it show that error 0x58 with that bit, or every other bit without
    // it, does not.
    const Case cases[] = {
        {{0, 0x00, 0x00, 0x0000}, "0x00000000"},
        {{0, 0x01, 0x00, 0x0000}, "0x00000000"},
        {{0, 0x7F, 0x00, 0x0000}, "0x00000000"},
        {{0, 0xFF, 0x00, 0x0000}, "0x00000000"},
        {{0, 0x00, 0x01, 0x0000}, "0x00000100"},
        {{0, 0x59, 0x01, 0x0000}, "0x00000159"},
        {{0, 0x00, 0x01, 0x0380}, "0x03800100"},  // a jam
        {{0, 0x59, 0x01, 0x0380}, "0x03800159"},  // a jam beside an error byte
        {{0, 0x00, 0x03, 0x0380}, "0x03800300"},  // the empty feeder
        {{0, 0x59, 0x0C, 0x0380}, "0x03800C59"},
        {{0x20000000, 0x59, 0x0C, 0x0380}, "0x03800240"},  // with status byte 3 bit 0x20
        {{0x20000000, 0x58, 0x0C, 0x0380}, "0x03800C58"},
        {{0xDF000000, 0x59, 0x0C, 0x0380}, "0x03800C59"},
        {{0x20000000, 0xFF, 0x00, 0x0000}, "0x00000000"},
    };
    for (const Case& c : cases) {
        device.scInfo = c.info;
        // Each row is read through the option's text, so the sum and its formatting are tested
        // together.
        EXPECT_EQ(Text("get-sc-error"), c.shown)
            << std::hex << c.info.ulStatus << " " << int(c.info.ucError) << " " << int(c.info.ucAscq) << " "
            << c.info.usKeyAsc;
    }
    device.result = 1;
    EXPECT_EQ(Text("get-sc-error"), "<error>");
}

// The status file outlives the process that wrote it: what the scan that
// jammed read is what the next open shows.
TEST_F(DeviceOptionsTest, HardwareErrorCodeIsTheLastOneKept) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    device.hasHardwareInfo = true;
    // The record is put in place without any scan in this test, so the code shown cannot come from
    // something remembered in the process.
    device.scInfo = SCInfo{0, 0x59, 0x0C, 0x0380};  // left in the file by an earlier process
    EXPECT_EQ(Text("get-sc-error"), "0x03800C59");
}

// Status read from the device is shown to front-ends but never set by them.
TEST_F(DeviceOptionsTest, StatusOptionsAreReadOnly) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    device.counts[1] = 22;
    SANE_Word count = 0;
    ASSERT_EQ(ControlOptionForFrontEnd(OPTION_TOTAL_PICKROLLER_COUNT, SANE_ACTION_GET_VALUE, &count, nullptr),
              SANE_STATUS_GOOD);
    EXPECT_EQ(count, 22);
    // 0 is the one value that clears a counter when set from inside, so the empty record below
    // shows that the front-end's request was stopped early.
    SANE_Word zero = 0;
    EXPECT_EQ(ControlOptionForFrontEnd(OPTION_TOTAL_PICKROLLER_COUNT, SANE_ACTION_SET_VALUE, &zero, nullptr),
              SANE_STATUS_INVAL);
    EXPECT_TRUE(device.cleared.empty());
    char text[QOR_SC_TEXT_SIZE] = "0x00000001";
    EXPECT_EQ(ControlOptionForFrontEnd(OPTION_GET_SC_ERROR, SANE_ACTION_SET_VALUE, text, nullptr),
              SANE_STATUS_INVAL);
    EXPECT_EQ(ControlOptionForFrontEnd(OPTION_GET_SC_STATUS, SANE_ACTION_SET_VALUE, text, nullptr),
              SANE_STATUS_INVAL);
    // The raw USB options are not offered: a front-end cannot reach the wire.
    unsigned char command[256] = {1, 0x00};
    EXPECT_EQ(ControlOptionForFrontEnd(OPTION_USB_COMMAND, SANE_ACTION_SET_VALUE, command, nullptr),
              SANE_STATUS_INVAL);
    EXPECT_TRUE(device.sent.empty());
}

TEST_F(DeviceOptionsTest, ImprinterStringIsBoundedAndTerminated) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    // The reload never offers the imprinter; a model that did would let the
    // front-end write the string.
    g_OptList[OPTION_IMPRINTER_STRING].cap = QOR_CAP_ADVANCED;
    // Longer than the 250 characters that fit, so the text must be cut and not refused.
    std::string longText(400, 'x');
    std::vector<char> buffer(longText.begin(), longText.end());
    buffer.push_back('\0');
    ASSERT_EQ(SetControlOption(OPTION_IMPRINTER_STRING, buffer.data(), nullptr), SANE_STATUS_GOOD);
    // Both the stored string and its copy in the record have to end one below the size, which
    // leaves room for the terminator.
    EXPECT_EQ(std::strlen(g_szEndorsorStr), QOR_ENDORSER_STRING_SIZE - 1);
    EXPECT_EQ(std::strlen(g_PropInfo.szImprinterString), QOR_ENDORSER_STRING_SIZE - 1);
    EXPECT_EQ(Text("string"), std::string(250, 'x'));
}

// While a batch holds pages, a set would change the size of pages already
// scanned: every set is refused as busy and nothing changes; reads go on.
TEST_F(DeviceOptionsTest, SetsWaitUntilTheBatchIsOver) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    // A copy and not a reference, because the global is overwritten by a set that takes effect.
    const QX_IMAGEDATA_PARAMETERS before = g_ImgDataInfo[0];
    device.batch = true;
    SANE_Word resolution = 300;
    EXPECT_EQ(ControlOptionForFrontEnd(OPTION_RESOLUTION, SANE_ACTION_SET_VALUE, &resolution, nullptr),
              SANE_STATUS_DEVICE_BUSY);
    // An automatic set changes options too, so it is held back in the same way as one with a
    // value.
    EXPECT_EQ(ControlOptionForFrontEnd(OPTION_SOURCE, SANE_ACTION_SET_AUTO, nullptr, nullptr),
              SANE_STATUS_DEVICE_BUSY);
    EXPECT_EQ(g_ImgDataInfo[0].iLines, before.iLines);
    SANE_Word read = 0;
    EXPECT_EQ(ControlOptionForFrontEnd(OPTION_RESOLUTION, SANE_ACTION_GET_VALUE, &read, nullptr), SANE_STATUS_GOOD);
    EXPECT_NE(read, 300);
    // The same request is repeated once the batch is over. Its success and the changed line count
    // show that only the batch stood in the way.
    device.batch = false;
    EXPECT_EQ(ControlOptionForFrontEnd(OPTION_RESOLUTION, SANE_ACTION_SET_VALUE, &resolution, nullptr),
              SANE_STATUS_GOOD);
    EXPECT_NE(g_ImgDataInfo[0].iLines, before.iLines);
}

// The front-end is told about the page that waits to be served, whatever the
// options say meanwhile; before a page waits, about the options' estimate.
TEST_F(DeviceOptionsTest, AWaitingPageIsDescribedAsItIs) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    ASSERT_EQ(SetText("source", "Adf-duplex"), SANE_STATUS_GOOD);
    SANE_Parameters p{};
    ASSERT_EQ(GetParameters(&p), SANE_STATUS_GOOD);
    EXPECT_EQ(p.lines, g_ImgDataInfo[0].iLines);
    EXPECT_EQ(p.pixels_per_line, g_ImgDataInfo[0].iPixelsPerLine);

    // The numbers are unlike the estimate for A4, so it is clear which one is reported. 3984 is
    // three bytes for each of the 1328 pixels.
    device.waiting[1] = {1, 1, 1328, 1754, 3984, 8, 0};
    device.waitingPresent[1] = true;
    // In duplex this selects side 1, the one that has a waiting page.
    g_bIsReadDoubleBack = 1;
    // Rewrites the estimate in g_ImgDataInfo; the waiting page must still be reported.
    GetSelectedInfo();  // as every start does
    ASSERT_EQ(GetParameters(&p), SANE_STATUS_GOOD);
    EXPECT_EQ(p.pixels_per_line, 1328);
    EXPECT_EQ(p.lines, 1754);
    EXPECT_EQ(p.bytes_per_line, 3984);
    EXPECT_EQ(p.format, SANE_FRAME_RGB);
    // Back to side 0, where nothing waits, so the options' estimate is reported although side 1
    // still has a page.
    g_bIsReadDoubleBack = 0;
    ASSERT_EQ(GetParameters(&p), SANE_STATUS_GOOD);
    EXPECT_EQ(p.pixels_per_line, g_ImgDataInfo[0].iPixelsPerLine) << "no front page waits";
}

}  // namespace

namespace {

// optdefault.xml goes through the descriptors and SetControlOption.
TEST_F(OptionsTest, OptDefaultsApplyThroughSetControlOption) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    // A writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/dravo-options-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/optdefault.xml";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the reader opens it. The device id must equal the name passed to
    // ApplyOptDefaultsFromXml. The rotation is deliberately a value that is not in the list.
    std::ofstream(path) << "<optdefault><device id=\"" << g_tpDevCtlInfo->pszModelName
                        << "\"><mode>Gray</mode><resolution>300</resolution>"
                        << "<paper-size>Letter</paper-size><rotation>Sideways</rotation>"
                        << "</device></optdefault>";
    {
        // Lives in its own block, so the reader is gone before the file and its directory are
        // removed.
        ParseXMLFile reader(path.c_str());
        ApplyOptDefaultsFromXml(reader, g_tpDevCtlInfo->pszModelName, GetOptionDescriptor,
                                SetControlOption);
    }
    std::remove(path.c_str());
    rmdir(dir);
    EXPECT_EQ(Text("mode"), "Gray");
    EXPECT_EQ(Word(OPTION_RESOLUTION), 300);
    EXPECT_EQ(Text("paper-size"), "Letter");
    EXPECT_EQ(Text("rotation"), "0") << "a value not offered is refused";
    // The record has been refreshed as well: 2 is gray.
    EXPECT_EQ(g_PropInfo.ucScanMode, 2);
}

}  // namespace

namespace {

TEST_F(OptionsTest, ShortTextBuffersAreNotReadAsWords) {
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    // Allocated with exactly two bytes, so reading a whole SANE_Word from it would run past the
    // end, which a memory checker can report.
    std::unique_ptr<char[]> two(new char[2]{'7', '\0'});
    EXPECT_EQ(SetControlOption(OPTION_JPEG_QUALITY, two.get(), nullptr), SANE_STATUS_GOOD);
    EXPECT_EQ(Text("jpeg-quality"), "7");
}

// The generic page pipeline (the generic controller's models and Ostrel) has
// no step for detected colour, several images, automatic rotation, punch
// holes or colour cleanup: none of them is offered there, while a model with
// a pipeline of its own keeps them.
TEST_F(OptionsTest, GenericPipelineModelsAreOfferedOnlyWhatTheirPipelineMakes) {
    const std::vector<std::string> plainModes = {"Lineart", "Gray", "Color"};
    const std::vector<std::string> fixedRotations = {"0", "90", "180", "270"};
    for (int devType : {0, 8, 33, 50}) {
        SCOPED_TRACE(devType);
        ASSERT_EQ(Open(devType), SANE_STATUS_GOOD);
        EXPECT_EQ(ListOf(OPTION_MODE), plainModes);
        EXPECT_EQ(ListOf(OPTION_ROTATION), fixedRotations);
        // Inactive rather than shortened, as these options have no list that could be cut.
        for (int n : {OPTION_HOLE_PUNCH_REMOVE, OPTION_COLOR_CLEANUP}) EXPECT_TRUE(IsInactive(n)) << n;
        EXPECT_EQ(SetText("mode", "Auto-color-detect"), SANE_STATUS_INVAL);
        EXPECT_EQ(SetText("rotation", "Auto"), SANE_STATUS_INVAL);
        // Merging brings its own mode list; the pipeline's limits still hold.
        ASSERT_EQ(SetWord("front-back-merging", 1), SANE_STATUS_GOOD);
        EXPECT_EQ(ListOf(OPTION_MODE), plainModes);
        // A value stored before the lists were cut (as optdefault.xml may)
        // becomes one the pipeline makes.
        g_OptSelected[OPTION_MODE] = 4;
        g_OptSelected[OPTION_ROTATION] = 4;
        g_OptSelected[OPTION_HOLE_PUNCH_REMOVE] = 1;
        // Copies the unsupported values into the record first, so ReloadOptions has to correct
        // both the options and the record.
        GetSelectedInfo();
        ReloadOptions();
        // Automatic colour falls back to plain colour, mode 3, and automatic rotation to 0
        // degrees.
        EXPECT_EQ(Text("mode"), "Color");
        EXPECT_EQ(g_PropInfo.ucScanMode, 3);
        EXPECT_EQ(g_PropInfo.usRotation, 0);
        EXPECT_EQ(g_PropInfo.ucHolePunchRemoval, 0);
    }
    // The counterpart: a model with its own pipeline still offers five modes and five rotations,
    // also after the other models were open in the same process.
    ASSERT_EQ(Open(30), SANE_STATUS_GOOD);
    EXPECT_EQ(ListOf(OPTION_MODE).size(), 5u);
    EXPECT_EQ(ListOf(OPTION_ROTATION).size(), 5u);
    EXPECT_FALSE(IsInactive(OPTION_HOLE_PUNCH_REMOVE));
}

}  // namespace
