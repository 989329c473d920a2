/*
 * Pins down how the INI reader treats odd input, by writing small files and comparing what it
 * returns. String reads and integer reads each have a table of cases, run by one parameterised
 * test that creates a fresh file per case and deletes it afterwards. Separate tests cover missing
 * files, null arguments and the listing of section and key names. The expected values are the
 * contract: several are unusual, such as an integer default that is used for an empty value but
 * not for a missing key.
 */
#include "unit_ini.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using unitsupport::GetPrivateProfileInt;
using unitsupport::GetPrivateProfileString;

namespace {

// A file with the given text that exists as long as the object, so path() must not be used after
// it.
class TempIni {
public:
    explicit TempIni(const std::string& text) {
        // A writable array, because mkstemp replaces the X characters in place with the name it
        // chose.
        char pattern[] = "/tmp/unit-ini-XXXXXX";
        int fd = mkstemp(pattern);
        EXPECT_GE(fd, 0);
        // Only the name is needed from here on; the text is written through a stream that opens
        // the file by path.
        close(fd);
        path_ = pattern;
        std::ofstream(path_) << text;
    }
    ~TempIni() { fs::remove(path_); }
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

// One string read: `size` is the buffer size told to the reader, and `what` says which rule the
// row holds.
struct ReadCase {
    const char* what;
    std::string file;
    const char* section;
    const char* key;
    const char* defaultValue;
    unsigned long size;
    std::string expected;
};

std::string Long(char c, size_t n) { return std::string(n, c); }

class IniQuirks : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniQuirks, ReadsAsTheUnitsExpect) {
    const ReadCase& c = GetParam();
    TempIni ini(c.file);
    char buffer[1024];
    // The filler holds no terminator, so the comparison below works only if the reader writes one
    // itself.
    std::memset(buffer, 'x', sizeof buffer);
    unsigned long n = GetPrivateProfileString(c.section, c.key, c.defaultValue, buffer, c.size, ini.path());
    EXPECT_EQ(std::string(buffer), c.expected);
    // The returned count leaves out the terminator.
    EXPECT_EQ(n, c.expected.size());
}

// The size includes the terminator, so 100 keeps 99 of 200 characters, and 4 keeps "abc" of the
// default. Lines are read in pieces of at most 254 characters: "key=" takes 4, which leaves 250 of
// the 300 value characters. In the next row "key=" and 250 characters fill one piece exactly, so
// "k2=tail" starts the next and is found as a key. A matching key without "=" ends the search,
// although a later line has a value.
INSTANTIATE_TEST_SUITE_P(
    Table, IniQuirks,
    ::testing::Values(
        ReadCase{"quoted value with blanks around key, equals and value",
                 "[COMMON]\n   Key   =   \"a b\"   \n", "COMMON", "Key", "", 100, "a b"},
        ReadCase{"single quotes are removed too", "[S]\nk='v'\n", "S", "k", "", 100, "v"},
        ReadCase{"mixed quotes are kept", "[S]\nk='v\"\n", "S", "k", "", 100, "'v\""},
        ReadCase{"only one pair of quotes goes", "[S]\nk=\"\"v\"\"\n", "S", "k", "", 100, "\"v\""},
        ReadCase{"a lone quote character stays", "[S]\nk=\"\n", "S", "k", "", 100, "\""},
        ReadCase{"second section of the same name is not read",
                 "[COMMON]\na=1\n[OTHER]\nb=2\n[COMMON]\nc=3\n", "COMMON", "c", "dflt", 100, "dflt"},
        ReadCase{"first section of the name is read", "[COMMON]\na=1\n[COMMON]\na=2\n", "COMMON", "a", "", 100,
                 "1"},
        ReadCase{"sections are case-sensitive", "[common]\na=1\n", "COMMON", "a", "d", 100, "d"},
        ReadCase{"keys are case-sensitive", "[S]\nKEY=1\n", "S", "key", "d", 100, "d"},
        ReadCase{"blanks inside brackets belong to the name", "[ S ]\na=1\n", "S", "a", "d", 100, "d"},
        ReadCase{"blanks inside brackets match a name with blanks", "[ S ]\na=1\n", " S ", "a", "d", 100, "1"},
        ReadCase{"a bracket line without ] ends the section", "[S]\n[junk\na=1\n", "S", "a", "d", 100, "d"},
        ReadCase{"a bracket line without ] is not a header before the section", "[S\na=1\n[S]\nb=2\n", "S",
                 "a", "d", 100, "d"},
        ReadCase{"lines before the first header are never matched", "a=1\n[S]\n", "S", "a", "d", 100, "d"},
        ReadCase{"first matching line wins", "[S]\na=1\na=2\n", "S", "a", "", 100, "1"},
        ReadCase{"a semicolon line is a comment", "[S]\n;a=1\na=2\n", "S", "a", "", 100, "2"},
        ReadCase{"an indented semicolon line is a comment", "[S]\n   ;a=1\n", "S", "a", "d", 100, "d"},
        ReadCase{"a hash line is an entry", "[S]\n#a=1\n", "S", "#a", "", 100, "1"},
        ReadCase{"matching key without = gives the default", "[S]\na\na=1\n", "S", "a", "d", 100, "d"},
        ReadCase{"the value goes from the first =", "[S]\na=b=c\n", "S", "a", "", 100, "b=c"},
        ReadCase{"empty value", "[S]\na=\n", "S", "a", "d", 100, ""},
        ReadCase{"value cut to the buffer", "[S]\na=" + Long('v', 200) + "\n", "S", "a", "", 100,
                 Long('v', 99)},
        ReadCase{"a read takes at most 254 characters", "[S]\nkey=" + Long('v', 300) + "\n", "S", "key", "",
                 1000, Long('v', 250)},
        ReadCase{"the rest of a long line is a line of its own",
                 "[S]\nkey=" + Long('v', 250) + "k2=tail\n", "S", "k2", "", 1000, "tail"},
        ReadCase{"carriage returns and tabs are white space", "[S]\r\n\ta\t=\t1\t\r\n", "S", "a", "", 100, "1"},
        ReadCase{"default is trimmed and unquoted", "[S]\n", "S", "a", "  'x y'  ", 100, "x y"},
        ReadCase{"default cut to the buffer before trimming", "", "S", "a", "abcdef", 4, "abc"},
        ReadCase{"null default gives the empty string", "[S]\n", "S", "a", nullptr, 100, ""}));

TEST(IniReader, MissingFileGivesTheDefault) {
    char buffer[16] = "junk";
    // The result is the length of the default, as if it had been read from a file.
    EXPECT_EQ(GetPrivateProfileString("S", "a", "dflt", buffer, sizeof buffer, "/nonexistent/x.ini"), 4u);
    EXPECT_STREQ(buffer, "dflt");
}

TEST(IniReader, NullBufferOrPathReadsNothing) {
    char buffer[16] = "junk";
    EXPECT_EQ(GetPrivateProfileString("S", "a", "d", nullptr, 16, "/tmp"), 0u);
    EXPECT_EQ(GetPrivateProfileString("S", "a", "d", buffer, sizeof buffer, nullptr), 0u);
    // A null path leaves the buffer alone, unlike a missing file, which puts the default there.
    EXPECT_STREQ(buffer, "junk");
}

// A null section asks for the section names, and a null key for the keys of one section.
TEST(IniReader, ListsSectionAndKeyNames) {
    TempIni ini("[A]\nx=1\ny = 2\nnoequals\n[B]\nz=3\n");
    char buffer[64];
    unsigned long n = GetPrivateProfileString(nullptr, nullptr, nullptr, buffer, sizeof buffer, ini.path());
    // Every name ends with its own null, which the count includes: "A" and "B" give 4. The
    // expected string needs its explicit length, or it would stop at the first null.
    EXPECT_EQ(std::string(buffer, n), std::string("A\0B\0", 4));
    EXPECT_EQ(buffer[n], '\0');
    n = GetPrivateProfileString("A", nullptr, nullptr, buffer, sizeof buffer, ini.path());
    // The line without "=" is not listed, and the blank after "y" is not part of the name.
    EXPECT_EQ(std::string(buffer, n), std::string("x\0y\0", 4));
    // A list that does not fit keeps the names that do.
    n = GetPrivateProfileString("A", nullptr, nullptr, buffer, 4, ini.path());
    // The names need 4 bytes and the null that ends the list a fifth, so with 4 bytes only "x" and
    // its null remain.
    EXPECT_EQ(std::string(buffer, n), std::string("x\0", 2));
}

struct IntCase {
    const char* what;
    std::string file;
    int defaultValue;
    int expected;
};

class IniInt : public ::testing::TestWithParam<IntCase> {};

TEST_P(IniInt, ReadsTheLeadingNumber) {
    const IntCase& c = GetParam();
    TempIni ini(c.file);
    EXPECT_EQ(GetPrivateProfileInt("COMMON", "LogMode", c.defaultValue, ini.path()), c.expected);
}

// The default 7 comes back only when the key is there with an empty value. A missing key or
// section and text without digits give 0, and a number beyond the int range stops at the largest
// int, 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Table, IniInt,
    ::testing::Values(IntCase{"plain", "[COMMON]\nLogMode=1\n", 7, 1},
                      IntCase{"empty value gives the default", "[COMMON]\nLogMode=\n", 7, 7},
                      IntCase{"missing key gives 0, not the default", "[COMMON]\n", 7, 0},
                      IntCase{"missing section gives 0", "[OTHER]\nLogMode=1\n", 7, 0},
                      IntCase{"sign allowed", "[COMMON]\nLogMode=-12\n", 7, -12},
                      IntCase{"leading number of the text", "[COMMON]\nLogMode=42abc\n", 7, 42},
                      IntCase{"no digits gives 0", "[COMMON]\nLogMode=abc\n", 7, 0},
                      IntCase{"quoted number", "[COMMON]\nLogMode=\"5\"\n", 7, 5},
                      IntCase{"too large saturates", "[COMMON]\nLogMode=99999999999\n", 7, 2147483647}));

TEST(IniReader, MissingFileIntegerIsZero) {
    // A missing file counts like a missing key, so the default 7 is not used; a string read does
    // return its default here.
    EXPECT_EQ(GetPrivateProfileInt("COMMON", "LogMode", 7, "/nonexistent/x.ini"), 0);
}

}  // namespace
