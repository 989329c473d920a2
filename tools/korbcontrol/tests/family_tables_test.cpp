// Families, support functions, device values and products of a model, built
// in and from devicetable.xml.
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "device_group.h"
#include "korb_fixture.h"
#include "product_tables.h"

namespace korb::testing {
namespace {

using Predicate = bool (WendlDeviceGroup::*)() const;

// Each name is paired with the member function it stands for and must match the spelling used in
// FamilyCase::families. FamilyTest asks only the predicates listed here, so one left out of the
// table goes unchecked. The table is built on the first call and shared after that.
const std::vector<std::pair<std::string, Predicate>>& Predicates() {
    static const std::vector<std::pair<std::string, Predicate>> all = {
        {"Tolvek", &WendlDeviceGroup::IsTolvek},
        {"TolvekMe2", &WendlDeviceGroup::IsTolvekMe2},
        {"Hestral", &WendlDeviceGroup::IsHestral},
        {"Fendri", &WendlDeviceGroup::IsFendri},
        {"PellaxHME", &WendlDeviceGroup::IsPellaxHME},
        {"PellaxL", &WendlDeviceGroup::IsPellaxL},
        {"PellaxLEH", &WendlDeviceGroup::IsPellaxLEH},
        {"Pellax", &WendlDeviceGroup::IsPellax},
        {"Brandor", &WendlDeviceGroup::IsBrandor},
        {"Ludra", &WendlDeviceGroup::IsLudra},
        {"Ludra2", &WendlDeviceGroup::IsLudra2},
        {"N7644", &WendlDeviceGroup::IsN7644},
        {"N7944e", &WendlDeviceGroup::IsN7944e},
        {"N7944", &WendlDeviceGroup::IsN7944},
        {"N7744", &WendlDeviceGroup::IsN7744},
        {"eO644", &WendlDeviceGroup::IseO644},
        {"NS344", &WendlDeviceGroup::IsNS344},
        {"VandrellNSeries", &WendlDeviceGroup::IsVandrellNSeries},
        {"Vandrell", &WendlDeviceGroup::IsVandrell},
        {"Zavrin5", &WendlDeviceGroup::IsZavrin5},
        {"Zavrin5E", &WendlDeviceGroup::IsZavrin5E},
        {"Paxtel2", &WendlDeviceGroup::IsPaxtel2},
        {"Verno", &WendlDeviceGroup::IsVerno},
        {"Duvelmarkon", &WendlDeviceGroup::IsDuvelmarkon},
        {"Zavrin4LA", &WendlDeviceGroup::IsZavrin4LA},
        {"Zavrin4", &WendlDeviceGroup::IsZavrin4},
        {"Zavrin3", &WendlDeviceGroup::IsZavrin3},
        {"NV77", &WendlDeviceGroup::IsNV77},
        {"Brandor3", &WendlDeviceGroup::IsBrandor3},
        {"Brandor4", &WendlDeviceGroup::IsBrandor4},
        {"Gorvane", &WendlDeviceGroup::IsGorvane},
        {"NV7106", &WendlDeviceGroup::IsNV7106},
        {"TolvekME3", &WendlDeviceGroup::IsTolvekME3},
        {"Ostrel", &WendlDeviceGroup::IsOstrel},
        {"Nurvio", &WendlDeviceGroup::IsNurvio},
        {"A4FB", &WendlDeviceGroup::IsA4FB},
        {"Zavrin6", &WendlDeviceGroup::IsZavrin6},
        {"Zavrin6E", &WendlDeviceGroup::IsZavrin6E},
        {"Zavrin6Net", &WendlDeviceGroup::IsZavrin6Net},
        {"RTOS", &WendlDeviceGroup::IsRTOS},
        {"NetScanner", &WendlDeviceGroup::IsNetScanner},
        {"NetFunctionScanner", &WendlDeviceGroup::IsNetFunctionScanner},
        {"USBFunctionScanner", &WendlDeviceGroup::IsUSBFunctionScanner},
    };
    return all;
}

constexpr int kNoRecord = -1;

struct FamilyCase {
    std::string model;
    int deviceType;  // kNoRecord: no multi-model record
    int isNet;
    std::set<std::string> families;  // every predicate that holds
};

class FamilyTest : public KorbTest, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(FamilyTest, ExactlyTheNamedPredicatesHold) {
    const FamilyCase& c = GetParam();
    WENDLWC_MULTI_MODEL_INFO record = {c.deviceType, c.isNet, 0};
    ASSERT_TRUE(Activate(c.model + ":001:002", record));
    // Must come after Activate, which is given a record in every case, and before the predicates
    // run, so that they are asked with a null pointer instead of a record whose type is -1.
    if (c.deviceType == kNoRecord) g_tpMultiModelInfo = nullptr;
    // Takes no model, so its answers depend on the state that Activate and the line above leave
    // behind. Build it only after both.
    const WendlDeviceGroup group;
    std::set<std::string> holding;
    for (const auto& [name, predicate] : Predicates()) {
        if ((group.*predicate)()) holding.insert(name);
    }
    // Comparing whole sets catches a family that wrongly holds as well as one that is missing.
    EXPECT_EQ(holding, c.families);
}

// Families can come from the model name, from the type in the record, or from both. The qx-new
// rows show the record alone: type 1000 gives Zavrin6, and isNet 1 adds the network families. For
// qx-8734, type 0 leaves Zavrin5 and RTOS, and type 1003 adds Fendri. There is no name generator,
// so the tests are numbered by position and inserting a row renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Models, FamilyTest,
    ::testing::Values(
        FamilyCase{"qx-2764F", 1000, 1, {"Zavrin6", "Zavrin6E", "RTOS", "USBFunctionScanner"}},
        FamilyCase{"qx-2764", kNoRecord, 0,
                   {"Zavrin6E", "Zavrin6Net", "RTOS", "NetScanner", "NetFunctionScanner", "USBFunctionScanner"}},
        FamilyCase{"qx-2754", 0, 0, {"Zavrin6", "Zavrin6Net", "RTOS", "NetScanner", "NetFunctionScanner"}},
        FamilyCase{"qx-new", 1000, 1,
                   {"Zavrin6", "Zavrin6E", "Zavrin6Net", "RTOS", "NetScanner", "NetFunctionScanner",
                    "USBFunctionScanner"}},
        FamilyCase{"qx-new", 1000, 0, {"Zavrin6", "Zavrin6E", "RTOS", "USBFunctionScanner"}},
        FamilyCase{"qx-new", 1001, 0, {"Zavrin5E", "RTOS"}},
        FamilyCase{"qx-new", 1002, 0, {"TolvekME3", "RTOS"}},
        FamilyCase{"qx-new", 1003, 0, {"Fendri"}},
        FamilyCase{"qx-new", 1004, 0, {"Gorvane", "RTOS"}},
        FamilyCase{"qx-new", 1005, 0, {"Nurvio", "RTOS", "USBFunctionScanner"}},
        FamilyCase{"qx-new", 1006, 0, {"TolvekME3", "RTOS"}},
        FamilyCase{"qx-new", 1007, 0, {"A4FB", "RTOS"}},
        FamilyCase{"qx-new", 1008, 0, {}},
        FamilyCase{"qx-new", kNoRecord, 0, {}},
        FamilyCase{"qx-8544", kNoRecord, 0, {"Fendri"}},
        FamilyCase{"qx-8734", 1003, 0, {"Zavrin5", "RTOS", "Fendri"}},
        FamilyCase{"qx-8734", 0, 0, {"Zavrin5", "RTOS"}},
        FamilyCase{"qx-8714", 0, 0, {"Zavrin5E", "RTOS"}},
        FamilyCase{"qx-3714QHTwu", 0, 0, {"Zavrin4LA", "Zavrin4", "Zavrin3"}},
        FamilyCase{"qx-3714Qwu", 0, 0, {"Zavrin4", "Zavrin3"}},
        FamilyCase{"qx-3706wu", 0, 0, {"Zavrin3"}},
        FamilyCase{"qx-2564", 0, 0,
                   {"PellaxHME", "Pellax", "RTOS", "NetScanner", "NetFunctionScanner", "USBFunctionScanner"}},
        FamilyCase{"qx-2244", 0, 0, {"PellaxL", "Pellax", "RTOS", "USBFunctionScanner"}},
        FamilyCase{"qx-2244F", 0, 0, {"PellaxLEH", "Pellax", "RTOS", "USBFunctionScanner"}},
        FamilyCase{"qx-2414", 0, 0, {"Brandor4", "RTOS", "NetScanner", "NetFunctionScanner", "USBFunctionScanner"}},
        FamilyCase{"qx-8494", 0, 0, {"Brandor3", "RTOS"}},
        FamilyCase{"qx-8944GO", 0, 0, {"Ostrel", "RTOS", "NetScanner"}},
        FamilyCase{"qx-244L", 0, 0, {"Nurvio", "RTOS", "USBFunctionScanner"}},
        FamilyCase{"qx-144M", 0, 0, {"A4FB", "RTOS"}},
        FamilyCase{"qx-8124", 0, 0, {"Gorvane", "RTOS"}},
        FamilyCase{"qx-8844N", 0, 0, {"TolvekME3", "RTOS"}},
        FamilyCase{"qx-3774wu", 0, 0, {"Brandor"}},
        FamilyCase{"Qx-6544wu", 0, 0, {"Hestral"}},
        FamilyCase{"qx-3884wu", 0, 0, {"TolvekMe2"}},
        FamilyCase{"qx-6364R", 0, 0, {"Tolvek"}},
        FamilyCase{"qx-6476wu", 0, 0, {"Verno"}},
        FamilyCase{"qx-6694R2", 0, 0, {"Paxtel2"}},
        FamilyCase{"qx-36M", 0, 0, {"Ludra", "Ludra2"}},
        FamilyCase{"qx-34MT", 0, 0, {"Ludra"}},
        FamilyCase{"NV-7704", 0, 0, {"NV77"}},
        FamilyCase{"NV-7106", 0, 0, {"NV7106"}},
        FamilyCase{"NV94M", 0, 0, {"Duvelmarkon"}},
        FamilyCase{"Vandrell N7644", 0, 0, {"N7644", "VandrellNSeries", "Vandrell"}},
        FamilyCase{"Vandrell N7944e", 0, 0, {"N7944e", "VandrellNSeries", "Vandrell"}},
        FamilyCase{"Vandrell N7944", 0, 0, {"N7944", "VandrellNSeries", "Vandrell"}},
        FamilyCase{"Vandrell N7744", 0, 0, {"N7744", "VandrellNSeries", "Vandrell"}},
        FamilyCase{"Vandrell eO644", 0, 0, {"eO644", "Vandrell", "RTOS"}},
        FamilyCase{"Vandrell NS344", 0, 0, {"NS344", "Vandrell", "RTOS"}}));

// The exported functions take no model and answer for the one activated last. Several activations
// in one test show that a later one replaces the earlier answers: Zavrin5E is 1 for type 1001 and
// 0 again once qx-8544 is active.
TEST_F(KorbTest, ExportedPredicatesAnswerAsTheFamilies) {
    ASSERT_TRUE(Activate("qx-3714QHTwu:001:002"));
    EXPECT_EQ(IsZavrin4LA(), 1);
    EXPECT_EQ(IsZavrin4(), 1);
    EXPECT_EQ(IsZavrin3(), 1);
    EXPECT_EQ(IsZavrin5(), 0);
    ASSERT_TRUE(Activate("qx-new:001:002", {1001, 0, 0}));
    EXPECT_EQ(IsZavrin5E(), 1);
    ASSERT_TRUE(Activate("qx-8544:001:002"));
    EXPECT_EQ(IsFendri(), 1);
    // The functions answer 0 or 1, so a sum of 0 means that none of the five holds.
    EXPECT_EQ(IsBrandor() + IsTolvekMe2() + IsDuvelmarkon() + IsHestral() + IsZavrin5E(), 0);
    ASSERT_TRUE(Activate("Qx-6564wu:001:002"));
    EXPECT_EQ(IsHestral(), 1);
}

TEST_F(KorbTest, BuiltInTablesHoldEveryRow) {
    // These counts are the baseline for the tests that append devices, which expect them plus the
    // added rows. A change to the built-in tables needs those totals changed too.
    EXPECT_EQ(g_taProductTbl.size(), 140u);
    EXPECT_EQ(g_taProductExTbl.size(), 139u);
    EXPECT_EQ(g_taTvpSupFunTbl.size(), 111u);
    EXPECT_EQ(g_taDevValTbl.size(), 111u);
    // Both tables name the same models, each once.
    std::set<std::string> supportModels, valueModels;
    for (const _TVP_SUPPORT_FUNC_TBL& row : g_taTvpSupFunTbl) supportModels.insert(row.pszModel);
    for (const _TVP_DEV_VALUE_TBL& row : g_taDevValTbl) valueModels.insert(row.pszModel);
    // A set drops duplicates, so 111 names from 111 rows means that no model appears twice.
    EXPECT_EQ(supportModels.size(), 111u);
    EXPECT_EQ(supportModels, valueModels);
}

// One of function and value is -1 and the other an index. The test looks at function first, so
// value counts only when function is negative.
struct LookupCase {
    std::string model;
    int function;  // IsSupportFunction index, or -1
    int value;     // GetDeviceDependentValue index, or -1
    int expected;
};

TEST_F(KorbTest, SupportFunctionsAndDeviceValuesOfTheActiveModel) {
    // A model without a row answers 0 for a support function and -1 for a device value. Index 13,
    // one past the flags 0 to 12, and index 9, one past the values 0 to 8, answer in the same way.
    // A row can also hold -1 itself, so -1 alone does not mean that the model is unknown.
    const LookupCase cases[] = {
        {"qx-8714", FUNC_POWER_OFF_TIME, -1, 1},
        {"Vandrell N7644", FUNC_POWER_OFF_TIME, -1, 0},
        {"qx-8714", 13, -1, 0},
        {"qx-8714", FUNC_CLEANING_COUNTER, -1, 1},
        {"qx-8714J", FUNC_RESERVED_2, -1, 1},
        {"Vandrell eO744", FUNC_RESERVED_11, -1, 1},
        {"qx-unknown", FUNC_POWER_OFF_TIME, -1, 0},
        {"qx-36M", -1, DDV_EEPROM_SIZE, 256},
        {"Vandrell N7644", -1, DDV_POWER_OFF_TIME_ADDR, -1},
        {"qx-36M", -1, 9, -1},
        {"qx-8734", -1, DDV_CLEANING_TERM_DEFAULT, 5},
        {"qx-244L", -1, DDV_PICK_ROLLER_LIFE_DEFAULT, 15},
        {"Qx-6544wu", -1, DDV_JPEG_FLAG_ADDR, 202},
        {"qx-unknown", -1, DDV_EEPROM_SIZE, -1},
    };
    for (const LookupCase& c : cases) {
        ASSERT_TRUE(Activate(c.model + ":001:002")) << c.model;
        const int got = c.function >= 0 ? IsSupportFunction(static_cast<TVPFunctionList>(c.function))
                                        : GetDeviceDependentValue(static_cast<DeviceDependentValue>(c.value));
        EXPECT_EQ(got, c.expected) << c.model << " " << c.function << " " << c.value;
    }
}

TEST_F(KorbTest, ProductLookupTakesTheFirstRowMatchingItsLeadingCharacters) {
    // Each pair is the model asked for and the product name of the row expected, so qx-1914Rwe
    // finds qx-1914Rw. Because the first match wins, a row with a shorter name must stand after
    // longer ones that share its beginning, or it would hide them.
    const std::pair<std::string, std::string> cases[] = {
        {"qx-8714J", "qx-8714"}, {"qx-2244F", "qx-2244"}, {"qx-1914Rwe", "qx-1914Rw"},
        {"qx-3244wuX", "qx-3244wu"}, {"qx-8734", "qx-8734"}, {"Drumvel Yoz+", "Drumvel Yoz"},
    };
    for (const auto& [model, product] : cases) {
        const ProductRows rows = FindProductRows(model.c_str());
        ASSERT_NE(rows.product, nullptr) << model;
        EXPECT_EQ(rows.product->pszProduct, product) << model;
        ASSERT_NE(rows.extended, nullptr) << model;
    }
    EXPECT_EQ(FindProductRows("qx-1914Rwe").extended->dwFeature, 0x14cfu);
    EXPECT_EQ(FindProductRows("qx-1474RF").extended->dwFlags, 0x195u);
    EXPECT_EQ(FindProductRows("qx-1474RF").extended->qwPixels[1], 16800u);
    EXPECT_STREQ(FindProductRows("Drumvel Yoz").product->pszVendor, "QOR");
    EXPECT_EQ(FindProductRows("qx-9999").product, nullptr);
}

// Device types from devicetable.xml.
std::string DeviceEntry(const std::string& product, const std::string& devtype, const std::string& vendor = "ACME") {
    // The strings go into the XML unescaped, so the arguments must not contain characters such as
    // & or <. The type is passed as text so that cases can try different number notations.
    return "<device><vendorid>0x1234</vendorid><productid>0x5678</productid><manufacturer>" + vendor +
           "</manufacturer><type>scanner</type><product>" + product + "</product><devtype>" + devtype +
           "</devtype></device>";
}

struct FileDeviceCase {
    std::string devtype;
    // Type given in the multi-model record. The devtype text may write the same number in another
    // base: 0x3EB is 3*256 + 14*16 + 11 = 1003, and 01751, octal by its leading zero, is 512 + 448
    // + 40 + 1 = 1001.
    int recordType;
    std::vector<int> supportFlags;          // every flag that is 1
    // Indexed by DeviceDependentValue from 0 to 8; a case with fewer than nine entries would make
    // the loop read past the end.
    std::vector<int> values;                // the nine device values
    uint32_t extendedFeature;               // feature word of the product's extended row
    std::string family;                     // an exported family test that holds, or empty
};

TEST_F(KorbTest, DevicesOfTheDeviceTableTakeTheirSeriesRows) {
    const FileDeviceCase cases[] = {
        {"0x3EB", 1003, {0, 2, 3, 5, 6, 7, 8, 9}, {-1, -1, 86, 438, 121, 512, 42, 10, 202}, 0x15df, "Fendri"},
        {"1000", 1000, {0, 3, 5, 6, 9, 10}, {20, 20, 230, 92, 120, 512, 294, 5, -1}, 0x145f, ""},
        {"01751", 1001, {0, 2, 3, 5, 6, 9, 10}, {20, 20, 230, 92, 120, 512, 294, 5, -1}, 0x145f, "Zavrin5E"},
        {"1002", 1002, {0, 3, 5, 6, 9, 10}, {25, 25, 230, 92, 120, 512, 294, 10, -1}, 0x145f, ""},
        {"1004", 1004, {0, 3, 5, 6, 9, 10}, {20, 20, 230, 92, 120, 512, 294, 5, -1}, 0x145f, ""},
        {"1005", 1005, {0, 3, 5, 6, 9, 10}, {3, 15, 230, 92, 120, 512, 294, 1, -1}, 0x145d, ""},
        {"1006", 1006, {0, 3, 5, 6, 9, 10}, {25, 25, 230, 92, 120, 512, 294, 10, -1}, 0x145f, ""},
        {"1007", 1007, {0, 3, 5, 6, 9}, {-1, -1, 230, 92, 120, 512, 294, -1, -1}, 0x1019, ""},
    };
    for (const FileDeviceCase& c : cases) {
        // Rows from the device table stay once loaded, so without a reset qx-new would keep the
        // row of the first case. The library path, the file paths and the file's content must all
        // be in place before Activate, since the rows are there once it returns.
        ResetLibraryStateForTesting();
        SetWendlLibraryPathForTesting(WENDL_DOUBLE_LIBRARY);
        SetFilesForTesting({dir_ + "/devicetable.xml", dir_ + "/tvpsettings.xml"});
        WriteFile("devicetable.xml", "<devices>" + DeviceEntry("qx-new", c.devtype) + "</devices>");
        ASSERT_TRUE(Activate("qx-new:001:002", {c.recordType, 0, 0})) << c.devtype;
        for (int f = 0; f < 13; ++f) {
            const bool set = std::find(c.supportFlags.begin(), c.supportFlags.end(), f) != c.supportFlags.end();
            EXPECT_EQ(IsSupportFunction(static_cast<TVPFunctionList>(f)), set ? 1 : 0) << c.devtype << " flag " << f;
        }
        for (int v = 0; v < 9; ++v)
            EXPECT_EQ(GetDeviceDependentValue(static_cast<DeviceDependentValue>(v)), c.values[v]) << c.devtype << " " << v;
        const ProductRows rows = FindProductRows("qx-new");
        ASSERT_NE(rows.product, nullptr);
        EXPECT_STREQ(rows.product->pszVendor, "ACME");
        EXPECT_EQ(rows.product->wVendorLength, 4);
        // Not the 6 characters of qx-new: a device from the file gets 32, the length to which
        // longer names are cut.
        EXPECT_EQ(rows.product->wMatchLength, 32);
        ASSERT_NE(rows.extended, nullptr);
        EXPECT_EQ(rows.extended->dwFeature, c.extendedFeature) << c.devtype;
        // Only Fendri and Zavrin5E are checked, so a case with another family name needs its own
        // branch here.
        if (c.family == "Fendri") {
            EXPECT_EQ(IsFendri(), 1);
        }
        if (c.family == "Zavrin5E") {
            EXPECT_EQ(IsZavrin5E(), 1);
        }
    }
}

TEST_F(KorbTest, DeviceTableEdgeCases) {
    const std::string longName(40, 'q');
    // Mixes usable devices with ones to be passed over. The note element must not disturb the
    // rest, and -1000 shows that the sign is not dropped, since 1000 is a known type. Of the raw
    // entries, one has no product, one has only a product, and one lacks just the manufacturer
    // among the fields tested here.
    WriteFile("devicetable.xml",
              "<devices><note/>" + DeviceEntry("qx-8734", "1003") + DeviceEntry(longName, "1003") +
                  DeviceEntry("qx-odd", "1008") + DeviceEntry("qx-negative", "-1000") +
                  "<device><devtype>1003</devtype></device>"
                  "<device><product>qx-plain</product></device>"
                  "<device><product>qx-novendor</product><devtype>1</devtype></device></devices>");
    ASSERT_TRUE(Activate("qx-8734:001:002"));
    // A built-in name keeps its built-in rows.
    EXPECT_EQ(IsSupportFunction(FUNC_CLEANING_COUNTER), 1);
    EXPECT_EQ(GetDeviceDependentValue(DDV_JPEG_FLAG_ADDR), -1);
    EXPECT_EQ(FindProductRows("qx-8734").extended->sInterfaceType, 16);
    // Appended: qx-8734, the long name, qx-plain (type 0) and qx-novendor; not
    // the unknown types nor the device without a product.
    EXPECT_EQ(g_taProductTbl.size(), 144u);
    // The other tables grow by the same four rows: 139 + 4 = 143 here and 111 + 4 = 115 below.
    EXPECT_EQ(g_taProductExTbl.size(), 143u);
    EXPECT_EQ(g_taTvpSupFunTbl.size(), 115u);
    // The long name is kept to 32 characters: whole-name lookups miss it, the
    // product lookup finds it.
    ASSERT_TRUE(Activate(longName + ":001:002", {1003, 0, 0}));
    // These are the answers of an unknown model, 0 and -1, although the record carries type 1003,
    // which has series rows. The type in the record does not stand in for a row found by name.
    EXPECT_EQ(IsSupportFunction(FUNC_POWER_OFF_TIME), 0);
    EXPECT_EQ(GetDeviceDependentValue(DDV_EEPROM_SIZE), -1);
    const ProductRows rows = FindProductRows(longName.c_str());
    ASSERT_NE(rows.product, nullptr);
    // Building a std::string reads up to the terminator, so the field must hold 32 characters and
    // a closing zero.
    EXPECT_EQ(std::string(rows.product->pszProduct), longName.substr(0, 32));
    // A device without a manufacturer gets an empty string, not null, which EXPECT_STREQ would
    // report as different.
    EXPECT_STREQ(FindProductRows("qx-novendor").product->pszVendor, "");
    EXPECT_EQ(FindProductRows("qx-plain").extended->dwFeature, 0x145fu);
    // A second initlibrary appends nothing more and answers the same.
    ASSERT_TRUE(Activate("qx-novendor:001:002"));
    EXPECT_EQ(g_taProductTbl.size(), 144u);
    EXPECT_EQ(IsSupportFunction(FUNC_RESERVED_2), 1);
}

TEST_F(KorbTest, UnreadableDeviceTablesAddNothing) {
    // A document cut off inside its elements, an empty file and plain text. Activation must
    // succeed with each of them.
    for (const std::string& text : {std::string("<devices><device>"), std::string(""), std::string("not xml")}) {
        // Each text needs a fresh start. A repeated activation appends nothing more, so without
        // the reset the later texts could pass without having been read.
        ResetLibraryStateForTesting();
        SetWendlLibraryPathForTesting(WENDL_DOUBLE_LIBRARY);
        SetFilesForTesting({dir_ + "/devicetable.xml", dir_ + "/tvpsettings.xml"});
        WriteFile("devicetable.xml", text);
        ASSERT_TRUE(Activate("qx-8734:001:002"));
        EXPECT_EQ(g_taProductTbl.size(), 140u);
        // The built-in rows must go on answering when the file gives nothing.
        EXPECT_EQ(GetDeviceDependentValue(DDV_EEPROM_SIZE), 512);
    }
}

}  // namespace
}  // namespace korb::testing
