// Network descriptions and weight files.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "cnn_options.h"
#include "cnn_test_files.h"

namespace cnn {
namespace {

using testing_support::TempDir;

// Checks how lines of a network description become modules and options, how the layer parameter
// structs read them, and which weight files LoadParameters accepts. Tests that need no file build
// their parser with this helper and then query it by module name or by index. Index 0 is the
// "global" module, so the first section of a description has index 1. Tests that need files write
// them into a TempDir, which removes its folder when the test ends. Errors are expected as thrown
// ints.
OptionsParser Parsed(const std::vector<std::string>& lines) {
    OptionsParser p;
    p.Parse(lines);
    return p;
}

TEST(OptionsParser, StartsWithGlobalOnly) {
    OptionsParser p;
    ASSERT_EQ(1, p.ModuleCount());
    EXPECT_EQ("global", p.ModuleName(0));
    p.Parse(std::vector<std::string>{"[a]", "x=1"});
    EXPECT_EQ(2, p.ModuleCount());
    p.Clear();
    EXPECT_EQ(1, p.ModuleCount());
    EXPECT_FALSE(p.IsModuleExisted("a"));
}

// Blanks go from the key as well as the value: " inputs = a ; b\t;c " is found under "inputs" as
// "a;b;c". A carriage return stays, so "[m]\r" opens no section and the key after it lands in
// "global".
TEST(OptionsParser, LineRules) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string module, key;
        bool exists;
        std::string value;
    } cases[] = {
        {"blanks vanish inside values", {"[m]", " inputs = a ; b\t;c "}, "m", "inputs", true, "a;b;c"},
        {"'#' after '=' is value", {"[m]", "key=x#y"}, "m", "key", true, "x#y"},
        {"blank line then '#': comment", {"[m]", "   # key=1"}, "m", "#key", false, ""},
        {"no '=': key and value the line", {"[m]", "flag"}, "m", "flag", true, "flag"},
        {"'=' at the end: empty value", {"[m]", "key="}, "m", "key", true, ""},
        {"CRLF section line is an option", {"[m]\r", "key=1\r"}, "global", "[m]\r", true, "[m]\r"},
        {"CRLF value keeps the return", {"[m]\r", "key=1\r"}, "global", "key", true, "1\r"},
        {"later duplicate key wins", {"[m]", "k=1", "k=2"}, "m", "k", true, "2"},
        {"lines before a section are global", {"k=1", "[m]"}, "global", "k", true, "1"},
    };
    for (const Case& c : cases) {
        OptionsParser p = Parsed(c.lines);
        EXPECT_EQ(c.exists, p.IsOptionExisted(c.module, c.key)) << c.name;
        // A failed existence check above does not end the test, so the option is looked up again
        // to keep GetString away from one that is absent.
        if (c.exists && p.IsOptionExisted(c.module, c.key)) {
            EXPECT_EQ(c.value, p.GetString(c.module, c.key)) << c.name;
        }
    }
}

// Three semicolons in "x;;y;" give four items, the last one empty. An empty value gives an empty
// list, not a list with one empty item.
TEST(OptionsParser, ListsKeepEmptyItems) {
    OptionsParser p = Parsed({"[m]", "a=x;;y;", "b=", "c=one"});
    EXPECT_EQ((std::vector<std::string>{"x", "", "y", ""}), p.GetList("m", "a"));
    EXPECT_TRUE(p.GetList("m", "b").empty());
    EXPECT_EQ((std::vector<std::string>{"one"}), p.GetList("m", "c"));
}

// Each section line adds a module, so global, m, n and m make four. Options are found by module
// name, so index 1 also reads "fc", although "conv" stands under the first "[m]".
TEST(OptionsParser, DuplicateSectionsShareTheLaterSet) {
    OptionsParser p = Parsed({"[m]", "type=conv", "[n]", "type=pool", "[m]", "type=fc"});
    ASSERT_EQ(4, p.ModuleCount());
    EXPECT_EQ("m", p.ModuleName(1));
    EXPECT_EQ("m", p.ModuleName(3));
    LayerParams first, last;
    first.SetParams(p, 1);
    last.SetParams(p, 3);
    EXPECT_EQ("fc", first.type);
    EXPECT_EQ("fc", last.type);
    EXPECT_TRUE(p.IsOptionExisted(3, "type"));
}

// Reading stops at the first character that is no digit, so "16a" gives 16 and "a" gives 0 without
// an error. Values beyond the range of int end at its limits; only the missing key throws.
TEST(OptionsParser, IntegerValues) {
    OptionsParser p = Parsed({"[m]", "a=16a", "b=a", "c=-12", "d=99999999999", "e=-99999999999", "f=+7"});
    EXPECT_EQ(16, p.GetOption<int>("m", "a"));
    EXPECT_EQ(0, p.GetOption<int>("m", "b"));
    EXPECT_EQ(-12, p.GetOption<int>("m", "c"));
    EXPECT_EQ(INT_MAX, p.GetOption<int>("m", "d"));
    EXPECT_EQ(INT_MIN, p.GetOption<int>("m", "e"));
    EXPECT_EQ(7, p.GetOption<int>("m", "f"));
    EXPECT_THROW(p.GetOption<int>("m", "missing"), int);
}

TEST(OptionsParser, FileFormAddsTheWeightDirectory) {
    TempDir dir;
    // The directory and a slash go before the weight file name, even when the directory is empty.
    // A weightDir line counts from the global part of the file, before the first section.
    struct Case {
        const char* name;
        std::string text, weightDir, expectedWeights;
    } cases[] = {
        {"blanks vanish in weightDir", "[c]\ntype=fc\nfilters=2\nweights=w.bin\n", "/my dir", "/mydir/w.bin"},
        {"file's weightDir replaces the argument", "weightDir=/other\n[c]\ntype=fc\nfilters=2\nweights=w.bin", "/given",
         "/other/w.bin"},
        {"empty weightDir", "[c]\ntype=fc\nfilters=2\nweights=w.bin\n", "", "/w.bin"},
    };
    for (const Case& c : cases) {
        dir.Write("net.txt", c.text);
        OptionsParser p;
        p.Parse(dir.File("net.txt"), c.weightDir);
        ASSERT_EQ(2, p.ModuleCount()) << c.name;
        FullConnLayerParams params;
        params.SetParams(p, 1);
        EXPECT_EQ(c.expectedWeights, params.weights) << c.name;
        // The cases set no biases, and an absent name stays empty instead of becoming a bare
        // directory.
        EXPECT_EQ("", params.biases) << c.name;
    }
    OptionsParser p;
    EXPECT_THROW(p.Parse(dir.File("missing.txt"), "/w"), int);
    EXPECT_EQ(1, p.ModuleCount());
}

// The more specific option wins: with paddingStart=1, paddingEnd=2 and padding=7, left and top
// become 1, right and bottom 2, and the 7 is not used. What no option sets is 0.
TEST(LayerParams, WindowsAndPaddings) {
    struct Case {
        std::vector<std::string> lines;
        // Expected window height and width, stride down and across, then left, right, top and
        // bottom padding.
        int wh, ww, sh, sw, pl, pr, pt, pb;
    } cases[] = {
        {{"windowSize=3", "windowHeight=5", "windowWidth=1"}, 5, 1, 0, 0, 0, 0, 0, 0},
        {{"windowSize=3", "windowStride=2"}, 3, 3, 2, 2, 0, 0, 0, 0},
        {{"heightStride=1", "widthStride=4", "windowStride=2"}, 0, 0, 1, 4, 0, 0, 0, 0},
        {{"padding=1"}, 0, 0, 0, 0, 1, 1, 1, 1},
        {{"paddingStart=1", "paddingEnd=2", "padding=7"}, 0, 0, 0, 0, 1, 2, 1, 2},
        {{"paddingLeft=1", "paddingRight=2", "paddingTop=3", "paddingBottom=4", "padding=9"}, 0, 0, 0, 0, 1, 2, 3, 4},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines{"[p]", "type=pool", "poolType=MAX"};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        OptionsParser p = Parsed(lines);
        PoolLayerParams params;
        params.SetParams(p, 1);
        EXPECT_EQ(c.wh, params.windowHeight);
        EXPECT_EQ(c.ww, params.windowWidth);
        EXPECT_EQ(c.sh, params.heightStride);
        EXPECT_EQ(c.sw, params.widthStride);
        EXPECT_EQ(c.pl, params.paddingLeft);
        EXPECT_EQ(c.pr, params.paddingRight);
        EXPECT_EQ(c.pt, params.paddingTop);
        EXPECT_EQ(c.pb, params.paddingBottom);
        EXPECT_EQ("MAX", params.poolType);
    }
    // windowHeight makes windowWidth required.
    OptionsParser p = Parsed({"[p]", "type=pool", "poolType=MAX", "windowHeight=2"});
    PoolLayerParams params;
    EXPECT_THROW(params.SetParams(p, 1), int);
}

// The carriage return and the control character stay, in line with the CRLF cases of LineRules.
TEST(RemoveWhitespace, BlanksTabsAndLineFeedsOnly) {
    EXPECT_EQ("ab\rc\x01", RemoveWhitespace(" a\tb\n\rc \x01"));
}

// Three values are asked for. "short" and "long" have headers that match their own contents but
// not the request, while "bad_header" holds the right values under a wrong count. A header of 0 is
// accepted when the values fit.
TEST(LoadParameters, ExactFilesOnly) {
    TempDir dir;
    dir.WriteWeights("ok", {1, 2, 3});
    dir.WriteWeights("zero_header", {1, 2, 3}, 0);
    dir.WriteWeights("short", {1, 2});
    dir.WriteWeights("long", {1, 2, 3, 4});
    dir.WriteWeights("bad_header", {1, 2, 3}, 5);
    float out[3] = {0, 0, 0};
    LoadParameters(dir.File("ok"), out, 3);
    EXPECT_EQ(3.0f, out[2]);
    LoadParameters(dir.File("zero_header"), out, 3);
    for (const char* name : {"short", "long", "bad_header", "missing"})
        EXPECT_THROW(LoadParameters(dir.File(name), out, 3), int) << name;
    // The loop above already requires a throw for this name; this call checks the number thrown.
    try {
        LoadParameters(dir.File("missing"), out, 3);
    } catch (int code) {
        EXPECT_EQ(55, code);
    }
}

}  // namespace
}  // namespace cnn
