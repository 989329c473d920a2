/*
 * Tests the in-place string edits and the tokenizer on small buffers. The edits share one table
 * and one test, which copies each input into a writable buffer and checks both the return value
 * and the text left there. The tokenizer tests follow the returned pointer, which is where the
 * next call continues and is null when nothing is left.
 */
#include "unit_strings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace unitsupport;

struct EditCase {
    const char* input;
    int (*edit)(char*);
    int result;
    const char* output;
};

// These wrappers give the two trims the signature the table needs; their 0 is fixed and says
// nothing about the edit.
int Lead(char* s) { return rmlead(s), 0; }
int Trail(char* s) { return rmtrail(s), 0; }

class StringEdits : public ::testing::TestWithParam<EditCase> {};

TEST_P(StringEdits, EditInPlace) {
    const EditCase& c = GetParam();
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s", c.input);
    EXPECT_EQ(c.edit(buffer), c.result) << c.input;
    EXPECT_STREQ(buffer, c.output) << c.input;
}

// The two quote removers differ: rmquotes returns 1 when it removed a pair and accepts an empty
// one, while strDelQuote returns 0 for success and -1 for no change, also for an empty pair.
// strTrim leaves the tab in "a b\t", which rmtrail would remove.
INSTANTIATE_TEST_SUITE_P(
    Table, StringEdits,
    ::testing::Values(EditCase{" \t\r\nab c ", Lead, 0, "ab c "}, EditCase{"", Lead, 0, ""},
                      EditCase{" ab c\t\v\f\r\n", Trail, 0, " ab c"}, EditCase{"   ", Trail, 0, ""},
                      EditCase{"\"ab\"", rmquotes, 1, "ab"}, EditCase{"''", rmquotes, 1, ""},
                      EditCase{"'ab\"", rmquotes, 0, "'ab\""}, EditCase{"\"", rmquotes, 0, "\""},
                      EditCase{"[ab]", rmbrackets, 1, "ab"}, EditCase{"[]", rmbrackets, 1, ""},
                      EditCase{"[ab", rmbrackets, 0, "[ab"}, EditCase{"]", rmbrackets, 0, "]"},
                      EditCase{"  a b\t ", strTrim, 0, "a b\t"}, EditCase{"    ", strTrim, 0, ""},
                      EditCase{"\"a\"", strDelQuote, 0, "a"}, EditCase{"'ab'", strDelQuote, 0, "ab"},
                      EditCase{"\"\"", strDelQuote, -1, "\"\""}, EditCase{"'a\"", strDelQuote, -1, "'a\""},
                      EditCase{"abc", strDelQuote, -1, "abc"}));

TEST(Stptok, SplitsAtDelimitersAndSkipsRepeats) {
    char token[16] = "old";
    const char* rest = stptok("ab,, ;cd", token, sizeof token, ", ;");
    EXPECT_STREQ(token, "ab");
    ASSERT_NE(rest, nullptr);
    // The whole run ",, ;" is skipped at once, so no empty tokens appear between delimiters.
    EXPECT_STREQ(rest, "cd");
    rest = stptok(rest, token, sizeof token, ", ;");
    EXPECT_STREQ(token, "cd");
    EXPECT_EQ(rest, nullptr);
}

TEST(Stptok, TrailingDelimitersLeaveNothing) {
    char token[16];
    EXPECT_EQ(stptok("ab,,", token, sizeof token, ","), nullptr);
    EXPECT_STREQ(token, "ab");
}

TEST(Stptok, TokenIsBoundedAndTheRestReturned) {
    char token[4];
    // Four bytes hold three characters and the terminator. The cut falls inside the word, so the
    // rest starts at "def" and nothing is lost.
    const char* rest = stptok("abcdef,g", token, sizeof token, ",");
    EXPECT_STREQ(token, "abc");
    ASSERT_NE(rest, nullptr);
    EXPECT_STREQ(rest, "def,g");
}

TEST(Stptok, EmptySourceLeavesTheToken) {
    char token[8] = "keep";
    EXPECT_EQ(stptok("", token, sizeof token, ","), nullptr);
    EXPECT_STREQ(token, "keep");
}

}  // namespace
