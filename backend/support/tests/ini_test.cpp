/*
 * Pins down how the backend's settings readers treat odd input. Each fixture test writes a short
 * text to a temporary file and reads it back through the function under test, so the text and the
 * expected value stand side by side. Two formats are covered: key=value lines, and pairs of a word
 * and an integer. The trim and split helpers are tested directly on character arrays.
 */
#include "dravo_ini.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

class IniFile : public ::testing::Test {
protected:
    // mkstemp creates the file as well as the name, so the descriptor can be closed at once and
    // the path reused by Write.
    void SetUp() override {
        char pattern[] = "/tmp/dravo-ini-XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = pattern;
    }
    void TearDown() override { unlink(path_.c_str()); }
    // Mode "w" truncates, so each call replaces the text of the one before. A failed assertion
    // here ends this helper, not the test that called it.
    void Write(const std::string& text) {
        FILE* f = std::fopen(path_.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    std::string path_;
};

struct IntCase {
    const char* what;
    const char* file;
    const char* key;
    int expected;
};

TEST_F(IniFile, IntegerReaderQuirks) {
    const IntCase cases[] = {
        {"blanks around the equals sign", "UsedMemRate = 80\n", "UsedMemRate", 80},
        {"tabs and trailing blanks", "\tUsedMemRate\t=\t80  \n", "UsedMemRate", 80},
        {"two equals signs: line ignored", "UsedMemRate = 80 = 90\n", "UsedMemRate", -7},
        {"key case matters", "usedmemrate = 80\n", "UsedMemRate", -7},
        {"empty value gives the default", "UsedMemRate =\n", "UsedMemRate", -7},
        {"not a number gives 0", "UsedMemRate = many\n", "UsedMemRate", 0},
        {"leading digits are read", "UsedMemRate = 75%\n", "UsedMemRate", 75},
        {"sections are not honoured", "[Other]\nUsedMemRate=60\n[Main]\n", "UsedMemRate", 60},
        {"first matching line wins", "A=1\nA=2\n", "A", 1},
        {"a later valid line after an ignored one", "A=1=2\nA=3\n", "A", 3},
        {"no matching key", "B=4\n", "A", -7},
        {"empty file", "", "A", -7},
        {"negative numbers", "A=-12\n", "A", -12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.file);
        // The default -7 appears in no row's text, so a result of -7 proves that no value was
        // taken from the file. That keeps it apart from 0, which is what a value without leading
        // digits gives.
        EXPECT_EQ(backend::GetPrivateProfileInt("Main", c.key, -7, path_.c_str()), c.expected);
    }
}

TEST_F(IniFile, StringReader) {
    Write("Name = simple scan  \nPath=/a/b\n");
    char out[32] = "untouched";
    EXPECT_EQ(backend::GetPrivateProfileString("", "Name", "dflt", out, sizeof out, path_.c_str()), 0);
    EXPECT_STREQ(out, "simple scan");

    std::strcpy(out, "untouched");
    // The file could be opened, so the result is 0 even though the key is missing, and "dflt" is
    // not copied either.
    EXPECT_EQ(backend::GetPrivateProfileString("", "Missing", "dflt", out, sizeof out, path_.c_str()), 0);
    EXPECT_STREQ(out, "untouched") << "no match leaves the output as it was";

    // Five bytes hold four characters and the terminating zero, so "simple scan" comes back as
    // "simp".
    char small[5];
    EXPECT_EQ(backend::GetPrivateProfileString("", "Name", "", small, sizeof small, path_.c_str()), 0);
    EXPECT_STREQ(small, "simp") << "bounded and terminated";
}

// A file that cannot be opened differs from a missing key: the string reader returns -1 and does
// copy the default. The integer reader returns its default in both cases, and for a null path too.
TEST_F(IniFile, MissingFileGivesDefault) {
    char out[16] = "x";
    EXPECT_EQ(backend::GetPrivateProfileString("", "A", "fallback", out, sizeof out,
                                               "/nonexistent/dravo.ini"),
              -1);
    EXPECT_STREQ(out, "fallback");
    EXPECT_EQ(backend::GetPrivateProfileInt("", "A", 42, "/nonexistent/dravo.ini"), 42);
    EXPECT_EQ(backend::GetPrivateProfileInt("", "A", 42, nullptr), 42);
}

TEST(IniHelpers, TrimAndSplit) {
    char text[] = "  \t key \t";
    EXPECT_STREQ(backend::TrimSpaceBothEnds(text), "key");
    EXPECT_EQ(backend::TrimSpaceBothEnds(nullptr), nullptr);

    char line[] = " a = b ";
    char* key = nullptr;
    char* value = nullptr;
    ASSERT_TRUE(backend::GetKeyAndValue(line, '=', &key, &value));
    EXPECT_STREQ(key, "a");
    EXPECT_STREQ(value, "b");

    // Exactly one separator makes a pair: this text has two, and the next two have none, so all
    // three are refused.
    char twice[] = "a=b=c";
    EXPECT_FALSE(backend::GetKeyAndValue(twice, '=', &key, &value));
    char none[] = "abc";
    EXPECT_FALSE(backend::GetKeyAndValue(none, '=', &key, &value));
    char empty[] = "";
    EXPECT_FALSE(backend::GetKeyAndValue(empty, '=', &key, &value));
}

}  // namespace

namespace {

// Reuses the temporary file of IniFile under a suite name of its own.
class DevimgProfile : public IniFile {};

// Unlike the key=value reader, this one ignores the case of the key and takes a blank or a tab as
// the separator.
TEST_F(DevimgProfile, WordAndIntegerPairs) {
    Write("SaveDevImg 1\nImgAccCount\t7\nsavedevimg 5\nLast -3\n");
    EXPECT_EQ(backend::DevimgGetPrivateProfileInt("SaveDevImg", 9, path_.c_str()), 1);
    EXPECT_EQ(backend::DevimgGetPrivateProfileInt("SAVEDEVIMG", 9, path_.c_str()), 1) << "case ignored; first wins";
    EXPECT_EQ(backend::DevimgGetPrivateProfileInt("imgacccount", 9, path_.c_str()), 7);
    EXPECT_EQ(backend::DevimgGetPrivateProfileInt("Last", 9, path_.c_str()), -3);
    EXPECT_EQ(backend::DevimgGetPrivateProfileInt("Missing", 9, path_.c_str()), 9);
    EXPECT_EQ(backend::DevimgGetPrivateProfileInt("Missing", 9, "/nonexistent/dravo.ini"), 9);
    // The pairs end at the first one that is not a word and an integer.
    Write("First 1\nBroken = 2\nAfter 3\n");
    // The equals sign stands where an integer is expected, so "After 3" is not reached and the
    // default 9 comes back instead of 3.
    EXPECT_EQ(backend::DevimgGetPrivateProfileInt("After", 9, path_.c_str()), 9);
    // A key=value file is no list of pairs.
    Write("UsedMemRate=80\n");
    EXPECT_EQ(backend::DevimgGetPrivateProfileInt("UsedMemRate", 9, path_.c_str()), 9);
}

}  // namespace
