// The number converters of the command line.
#include <gtest/gtest.h>

#include <string>

#include "consumables.h"

namespace consumables {
namespace {

// Runs the text-to-number converters over tables of rows, each pairing a text with the expected
// result flag and number. For a refused text the flag is 0 and the number is not compared. The
// last test covers the in-place comma replacement and the pattern matcher.
struct Conversion {
    const char* text;
    bool ok;
    int value;
};

// The result is in tenths: 1.55 is 15.5 tenths and becomes 16, -1.55 becomes -16, while 1.54 stays
// at 15.
TEST(Converters, DecimalTenthsRoundHalfAwayFromZero) {
    for (const Conversion& c : {Conversion{"1.5", true, 15}, Conversion{"1.55", true, 16},
                                Conversion{"-1.55", true, -16}, Conversion{"1.54", true, 15}, Conversion{".5", true, 5},
                                Conversion{"1.", true, 10}, Conversion{"3", true, 30}, Conversion{"+0.04", true, 0},
                                Conversion{"-3.5", true, -35}, Conversion{"1,5", false, 0}, Conversion{"abc", false, 0},
                                Conversion{"", false, 0}, Conversion{"1.5x", false, 0}, Conversion{".", false, 0}}) {
        // No row expects -999, so a converter that reports success without storing a number fails
        // the comparison.
        int value = -999;
        EXPECT_EQ(ConvertStringToIntx10(c.text, &value), c.ok ? 1 : 0) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(Converters, IntegersConvertWhole) {
    for (const Conversion& c : {Conversion{"", true, 0}, Conversion{"12", true, 12}, Conversion{"-4", true, -4},
                                Conversion{"12x", false, 0}, Conversion{"1.5", false, 0}}) {
        int value = -999;
        EXPECT_EQ(ConvertStringToInt(c.text, &value), c.ok ? 1 : 0) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    // Null is refused for either argument, unlike the empty text, which converts to 0.
    int value = 0;
    EXPECT_EQ(ConvertStringToInt(nullptr, &value), 0);
    EXPECT_EQ(ConvertStringToInt("1", nullptr), 0);
}

TEST(Converters, CommasBecomePoints) {
    char text[] = "-1,5,0";
    ConvertDoubleMeg(text);
    EXPECT_STREQ(text, "-1.5.0");
    EXPECT_EQ(MatchReg("^[0-9]+[.][0-9]+[.][0-9]+$", "1.2.3"), 1);
    EXPECT_EQ(MatchReg("^[0-9]+[.][0-9]+[.][0-9]+$", "4.0"), 0);
    EXPECT_EQ(MatchReg("(", "x"), 0) << "a pattern that does not compile matches nothing";
}

}  // namespace
}  // namespace consumables
