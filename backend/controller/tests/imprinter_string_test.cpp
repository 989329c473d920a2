// The conversion table and the device string built from the user's
// imprinter string.
#include "imprinter/qx_endo_string.h"
#include "imprinter/qx_endorser_table.h"

#include "support/dravo_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

struct Row {
    const char* key;
    const char* print;
    const char* device;
};

const QX_CV_ENDORSOR* Entry(const QxCvTable& table, const char* key) {
    for (const QX_CV_ENDORSOR& entry : table)
        if (std::string(entry.key.szText) == key) return &entry;
    return nullptr;
}

void ExpectField(const QX_CV_FIELD& field, const char* text) {
    EXPECT_STREQ(field.szText, text);
    EXPECT_EQ(field.usLength, std::string(text).size()) << text;
}

TEST(EndorserTable, RendersDatesAndKeepsPlaceholdersForTheDevice) {
    QxCvTable table;
    FillTblCvEndorsor(table, CTime(2024, 3, 7, 9, 5, 0), true, 1234567);
    const Row rows[] = {
        {"%YYYY", "2024", "2024"}, {"%YYY", "06", "06"},     {"%YY", "24", "24"},
        {"%MMM", "MAR", "MAR"},    {"%MM", "03", "03"},      {"%M", "3", "3"},
        {"%DD", "07", "07"},       {"%D", "7", "7"},         {"%HH", "09", "09"},
        {"%H", "9", "9"},          {"%NN", "05", "05"},      {"%N", "5", "5"},
        {"%05ud", "34567", "%05ud"}, {"%08ud", "01234567", "%08ud"}, {"%%", "%", "%%"},
        {"%03ud", "567", "%03ud"}, {"%04ud", "4567", "%04ud"}, {"%06ud", "234567", "%06ud"},
        {"%07ud", "1234567", "%07ud"},
    };
    ASSERT_EQ(sizeof rows / sizeof rows[0], kQxCvEntries - 1);
    for (std::size_t i = 0; i < kQxCvEntries - 1; ++i) {
        SCOPED_TRACE(rows[i].key);
        const QX_CV_ENDORSOR& entry = table[i];  // the table's order decides which key matches first
        ExpectField(entry.key, rows[i].key);
        ExpectField(entry.print, rows[i].print);
        ExpectField(entry.syntax, rows[i].key);
        ExpectField(entry.device, rows[i].device);
    }
    EXPECT_EQ(table[kQxCvEntries - 1].key.szText[0], '\0');
    EXPECT_EQ(QxCvEntryKind(table[kQxCvEntries - 1], nullptr), QxCvKind::kEnd);
}

TEST(EndorserTable, EraYearCountsFromTheEraInForce) {
    QxCvTable table;
    FillTblCvEndorsor(table, CTime(2019, 4, 30, 23, 59, 0), false, 0);
    EXPECT_STREQ(Entry(table, "%YYY")->print.szText, "31");
    FillTblCvEndorsor(table, CTime(2019, 5, 1, 0, 0, 0), true, 0);
    EXPECT_STREQ(Entry(table, "%YYY")->print.szText, "01");
}

TEST(EndorserTable, CountersWrapAtTheirWidth) {
    QxCvTable table;
    // The largest start value a user can give, and one that looks negative.
    FillTblCvEndorsor(table, CTime(2024, 1, 1, 0, 0, 0), true, -1);  // 4294967295 unsigned
    EXPECT_STREQ(Entry(table, "%03ud")->print.szText, "295");
    EXPECT_STREQ(Entry(table, "%05ud")->print.szText, "67295");
    EXPECT_STREQ(Entry(table, "%08ud")->print.szText, "94967295");
    FillTblCvEndorsor(table, CTime(2024, 1, 1, 0, 0, 0), true, 100000);
    EXPECT_STREQ(Entry(table, "%05ud")->print.szText, "00000");
    EXPECT_STREQ(Entry(table, "%06ud")->print.szText, "100000");
}

TEST(EndorserTable, LiveTableUsesTheLocalYear) {
    MakeTblCvEndorsor(42);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char year[32];
    std::snprintf(year, sizeof year, "%04d", local.tm_year + 1900);
    EXPECT_STREQ(Entry(tblCvEndorsor, "%YYYY")->print.szText, year);
    EXPECT_STREQ(Entry(tblCvEndorsor, "%03ud")->print.szText, "042");
}

// Counter types as the devices report them.
constexpr uint16_t kSingle = 0x8001;       // one counter, nothing after it
constexpr uint16_t kSingleWide8 = 0x8002;  // the same, eight digits allowed
constexpr uint16_t kMulti = 0x8004;        // text may follow the counter

struct Golden {
    const char* name;
    std::string src;
    uint16_t type;
    QxEndoLimits limits;
    std::string expected;
};

std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

std::string Julian() {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", CTime::GetJulianDate(2024, 3, 7, 12, 0, 0));
    return text;
}

class EndoStringGolden : public ::testing::TestWithParam<Golden> {};

TEST_P(EndoStringGolden, DeviceString) {
    const Golden& g = GetParam();
    QxCvTable table;
    FillTblCvEndorsor(table, CTime(2024, 3, 7, 14, 30, 0), true, 1234567);
    char dst[kQxEndoStringSize];
    std::memset(dst, 'x', sizeof dst);
    BuildEndoString(g.src.c_str(), dst, table, g.type, g.limits);
    EXPECT_EQ(std::string(dst), g.expected);
    // The rest of the buffer is zero-filled.
    for (std::size_t i = std::strlen(dst); i < sizeof dst; ++i) ASSERT_EQ(dst[i], 0) << i;
}

const QxEndoLimits kTable{86, 43};  // the limits every imprinter row has

INSTANTIATE_TEST_SUITE_P(
    Table, EndoStringGolden,
    ::testing::Values(
        Golden{"date", "DATE %YYYY/%MM/%DD", kMulti, kTable, "DATE 2024/03/07"},
        Golden{"short_date_time", "%D.%M.%YY %H:%N", kMulti, kTable, "7.3.24 14:30"},
        Golden{"month_name_era", "%MMM-%YYY.", kMulti, kTable, "MAR-06."},
        // At the very end "%YYY" is compared over four letters, so the first
        // key, "%YYYY", takes it.
        Golden{"era_key_at_end_takes_full_year", "%MMM-%YYY", kMulti, kTable, "MAR-2024"},
        // A key cut short by the end of the string is compared over what is
        // left: the trailing "%M" takes the first month key, "%MMM".
        Golden{"key_cut_by_end_takes_first_match", "%MM%M", kMulti, kTable, "03MAR"},
        Golden{"whole_key_before_end", "%M/%D ", kMulti, kTable, "3/7 "},
        Golden{"counter_kept", "No.%05ud", kSingle, kTable, "No.%05ud"},
        Golden{"single_stops_after_counter", "No.%05ud END", kSingle, kTable, "No.%05ud"},
        Golden{"multi_goes_on", "No.%05ud END", kMulti, kTable, "No.%05ud END"},
        Golden{"second_counter_ends", "A%03udB%04udC", kMulti, kTable, "A%03udB"},
        Golden{"escape", "100%%", kSingle, kTable, "100%%"},
        Golden{"unknown_key_drops_percent", "%Q", kSingle, kTable, "Q"},
        Golden{"lone_percent_at_end_takes_first_key", "%Q%", kSingle, kTable, "Q2024"},
        Golden{"partial_key_at_end", "AB%YY%Y", kSingle, kTable, "AB242024"},
        Golden{"non_ascii_pair_removed", "X\xA4\xA2Y", kSingle, kTable, "XY"},
        Golden{"non_ascii_before_nul", "XY\xA4", kSingle, kTable, "XY"},
        Golden{"tabs_and_controls_dropped", "A\tB\nC", kSingle, kTable, "ABC"},
        Golden{"julian_text_passes", "REF" + Julian() + " %J", kSingle, kTable,
               "REF2460377.000000 J"},
        // Printed length: plain text is cut at the printable width.
        Golden{"cut_to_width", Repeat('A', 50), kSingle, kTable, Repeat('A', 43)},
        // "%%" prints one character: the cut moves one further per escape.
        Golden{"cut_counts_escapes", Repeat('A', 40) + "%%%%BBBBB", kSingle, kTable,
               Repeat('A', 40) + std::string("%%%%") + std::string("B")},
        // Counter width: a 3-digit counter fits where 44 characters would not.
        Golden{"counter3_fits", Repeat('A', 40) + "%03ud", kSingle, kTable,
               Repeat('A', 40) + std::string("%03ud")},
        Golden{"counter3_too_wide", Repeat('A', 41) + "%03ud", kSingle, kTable,
               Repeat('A', 41)},
        // Eight digits get three more printed columns on devices that allow them.
        Golden{"counter8_wide8", Repeat('A', 38) + "%08ud", kSingleWide8, kTable,
               Repeat('A', 38) + std::string("%08ud")},
        Golden{"counter8_not_wide8", Repeat('A', 38) + "%08ud", kSingle, kTable,
               Repeat('A', 38)},
        Golden{"counter8_wide8_too_wide", Repeat('A', 39) + "%08ud", kSingleWide8, kTable,
               Repeat('A', 39)},
        // A key that does not fit the device string loses only its '%'.
        Golden{"device_limit", "DATE %YYYY", kSingle, QxEndoLimits{10, 43}, "DATE YYYY"},
        // At most 81 characters are taken from the user's string.
        Golden{"taken_limit", Repeat('B', 200), kSingle, QxEndoLimits{200, 200},
               Repeat('B', 81)}),
    [](const ::testing::TestParamInfo<Golden>& info) { return std::string(info.param.name); });

TEST(EndoString, ConvertingTwiceKeepsTheDeviceString) {
    QxCvTable table;
    FillTblCvEndorsor(table, CTime(2024, 3, 7, 14, 30, 0), true, 7);
    char once[kQxEndoStringSize];
    char twice[kQxEndoStringSize];
    BuildEndoString("%DD/%MM 100%% No.%04ud", once, table, kMulti, kTable);
    BuildEndoString(once, twice, table, kMulti, kTable);
    EXPECT_STREQ(once, "07/03 100%% No.%04ud");
    EXPECT_STREQ(twice, once);
}

TEST(EndoString, UnterminatedSourceIsReadNoFurtherThanItsField) {
    // A full 251-byte option field without a NUL.
    // Two-byte characters up to the last byte of the field, then text beyond it.
    char field[kQxEndoSourceMax + 8];
    std::memset(field, 'C', sizeof field);
    field[sizeof field - 1] = '\0';
    std::memset(field, 0xA4, kQxEndoSourceMax - 1);
    field[kQxEndoSourceMax - 1] = 'Z';
    QxCvTable table;
    FillTblCvEndorsor(table, CTime(2024, 3, 7, 14, 30, 0), true, 0);
    char dst[kQxEndoStringSize];
    BuildEndoString(field, dst, table, kSingle, QxEndoLimits{200, 200});
    EXPECT_STREQ(dst, "Z");
}

}  // namespace
