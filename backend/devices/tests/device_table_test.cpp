/*
 * Checks the built-in device table against separately written expectations: golden rows for the
 * ids and names, a second description of the option sets, the USB ids in dravo.conf and the model
 * list in the header. It also covers the lookup by USB ids, the option set bounds and the
 * imprinter table. Built-in rows fill the first QOR_BUILTIN_DEVICE_COUNT places of
 * g_taSupportDevList and rows read from XML may follow, so the loops stop at that count.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "device_table.h"
#include "dravo_paths.h"
#include "dravo_usb_ids.h"
#include "golden_rows.h"
#include "option_sets.h"
#include "scanner_table.h"

namespace {

// What each option set offers, written out independently of the code.
struct ExpectedSet {
    std::vector<std::string> source;
    // A source code and not an index into the list above it. Set 11 expects 1 for Adf-front,
    // although that name stands at position 0.
    int sourceDefault;
    bool background;
    bool prepick;
    bool sleep;
};

const std::vector<std::string> kAdf = {"Adf-front", "Adf-back", "Adf-duplex"};
const std::vector<std::string> kFlatbedAdf = {"Flatbed", "Adf-front", "Adf-back", "Adf-duplex"};

ExpectedSet Expected(int set) {
    switch (set) {
        case 1: return {kAdf, 3, true, true, true};
        case 2: return {kFlatbedAdf, 3, true, true, true};
        case 3: return {kFlatbedAdf, 3, false, true, true};
        case 4: return {kAdf, 3, false, true, true};
        case 5: return {kAdf, 3, false, false, false};
        case 6: return {{"Flatbed"}, 0, false, false, false};
        case 7: return {kAdf, 1, false, false, false};
        case 8: return {kAdf, 3, false, false, true};
        case 9: return {kAdf, 3, false, true, true};
        case 10: return {kAdf, 3, false, false, true};
        case 11: return {{"Adf-front", "Flatbed"}, 1, true, true, true};
    }
    // A golden row with an unknown set number is reported as a failure here, and the empty result
    // lets the remaining checks go on.
    ADD_FAILURE() << "no set " << set;
    return {};
}

std::vector<std::string> Names(const OPT_INFO& info) {
    std::vector<std::string> names;
    // An option without a list gives a null pointer and so an empty vector; otherwise the names
    // run up to the null entry.
    for (const char* const* p = OptInfoNames(info); p && *p; ++p) names.emplace_back(*p);
    return names;
}

void ExpectUnsupported(const OPT_INFO& info, const char* what) {
    // Three options share this helper, so the trace says which of them failed.
    SCOPED_TRACE(what);
    EXPECT_EQ(info.iSupport, 0);
    EXPECT_EQ(info.pvList, nullptr);
    EXPECT_EQ(info.iDefault, -1);
}

void ExpectOptionSet(const DEVICE_OPTION_CONTROL& row, int set) {
    ExpectedSet want = Expected(set);
    EXPECT_EQ(row.tSource.iSupport, 1);
    EXPECT_EQ(Names(row.tSource), want.source);
    EXPECT_EQ(row.tSource.iDefault, want.sourceDefault);
    if (want.background) {
        EXPECT_EQ(row.tBackground.iSupport, 1);
        EXPECT_EQ(Names(row.tBackground), (std::vector<std::string>{"White", "Black"}));
        // The background default counts positions in the list: White is 0 and Black is 1.
        EXPECT_EQ(row.tBackground.iDefault, 1);
    } else {
        ExpectUnsupported(row.tBackground, "background");
    }
    if (want.prepick) {
        EXPECT_EQ(row.tPrepick.iSupport, 1);
        EXPECT_EQ(row.tPrepick.iDefault, 0);
    } else {
        ExpectUnsupported(row.tPrepick, "prepick");
    }
    if (want.sleep) {
        EXPECT_EQ(row.tSleepMode.iSupport, 1);
        const SANE_Range* range = OptInfoRange(row.tSleepMode);
        // Guards the dereferences below. It leaves this helper only, so the calling test goes on
        // with the next row.
        ASSERT_NE(range, nullptr);
        EXPECT_EQ(range->min, 5);
        EXPECT_EQ(range->max, 60);
        EXPECT_EQ(range->quant, 5);
        EXPECT_EQ(row.tSleepMode.iDefault, 15);
    } else {
        ExpectUnsupported(row.tSleepMode, "sleep timer");
    }
}

TEST(DeviceTable, BuiltinRowsMatchTheGoldenTable) {
    // The loop indexes the table without a check of its own, so a short table must stop the test
    // here. More rows than the built-in ones are allowed.
    ASSERT_GE(g_taSupportDevList.size(), QOR_BUILTIN_DEVICE_COUNT);
    for (std::size_t i = 0; i < QOR_BUILTIN_DEVICE_COUNT; ++i) {
        const GoldenRow& want = kGoldenRows[i];
        const DEVICE_OPTION_CONTROL& row = g_taSupportDevList[i];
        // Names the row in each failure message, including those raised inside ExpectOptionSet.
        SCOPED_TRACE(testing::Message() << "row " << i << " " << want.model);
        EXPECT_EQ(row.iVendorId, want.vendor);
        EXPECT_EQ(row.iProductId, want.product);
        EXPECT_STREQ(row.pszModelName, want.model);
        EXPECT_EQ(row.iDevType, want.devType);
        EXPECT_STREQ(row.pszManufacturer, "");
        EXPECT_STREQ(row.pszType, "scanner");
        // The flag is 0 in all built-in rows, even for types such as 50 and 76 that IsNetScanner
        // accepts by their id.
        EXPECT_EQ(row.iIsNet, 0);
        EXPECT_EQ(row.iIsImprinter, 0);
        if (want.icc) {
            // A null profile becomes an empty text, because building a std::string from null is
            // undefined; the comparison then fails in the normal way.
            EXPECT_EQ(std::string(row.pszIccProfile ? row.pszIccProfile : ""),
                      std::string(DRAVO_ICM_DIR "/") + want.icc);
        } else {
            EXPECT_EQ(row.pszIccProfile, nullptr);
        }
        ExpectOptionSet(row, want.optionSet);
    }
}

// Ninety different ids with 0 as the smallest and 89 as the largest leave no gap, so the three
// checks after the loop prove that the types are exactly 0 to 89.
TEST(DeviceTable, EachBuiltinDeviceTypeIsUsedByExactlyOneRow) {
    std::set<int> seen;
    for (std::size_t i = 0; i < QOR_BUILTIN_DEVICE_COUNT; ++i)
        EXPECT_TRUE(seen.insert(g_taSupportDevList[i].iDevType).second);
    EXPECT_EQ(seen.size(), 90u);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 89);
}

TEST(DeviceTable, UsbIdsAreUniqueAndListedInDravoConf) {
    // Opens the copy in the source tree, so the result does not depend on what is installed.
    std::ifstream conf(DRAVO_SOURCE_DIR "/conf/etc/dravo.conf");
    ASSERT_TRUE(conf.good());
    std::set<std::pair<int, int>> listed;
    std::string line;
    while (std::getline(conf, line)) {
        std::istringstream words(line);
        std::string usb, vendor, product;
        // Lines with fewer than three words, or with a first word other than usb, are skipped;
        // words after the third are ignored.
        if (!(words >> usb >> vendor >> product) || usb != "usb") continue;
        // Six characters are 0x and four hex digits. The prefix matters because stoi with base 0
        // chooses the base from it: 0x1234 gives 4660, but a bare 1234 would be read as decimal.
        ASSERT_EQ(vendor.size(), 6u) << line;
        ASSERT_EQ(product.size(), 6u) << line;
        listed.emplace(std::stoi(vendor, nullptr, 0), std::stoi(product, nullptr, 0));
    }
    // Collects the pairs known to the code. The vendor and product ids are compared as a pair, so
    // one product id may occur under two vendors.
    std::set<std::pair<int, int>> ids;
    for (std::size_t i = 0; i < QOR_BUILTIN_DEVICE_COUNT; ++i) {
        const DEVICE_OPTION_CONTROL& row = g_taSupportDevList[i];
        EXPECT_TRUE(ids.emplace(row.iVendorId, row.iProductId).second) << row.pszModelName;
        EXPECT_EQ(listed.count({row.iVendorId, row.iProductId}), 1u) << row.pszModelName;
    }
    // Beyond the backend's models, the file lists only those the tool library alone drives.
#define DRAVO_TEST_TOOL_MODEL(name, vendor, product) EXPECT_TRUE(ids.emplace(vendor, product).second) << name;
    // Adds the pairs of the tool-only models, each of which must be new. The set comparison that
    // follows then fails both for a known model that the file lacks and for a listed pair that no
    // model has.
    DRAVO_USB_TOOL_ONLY_MODELS(DRAVO_TEST_TOOL_MODEL)
#undef DRAVO_TEST_TOOL_MODEL
    EXPECT_EQ(listed, ids);
}

TEST(DeviceTable, HeaderModelListAgreesWithTheTable) {
    struct Model {
        const char* name;
        int vendor;
        int product;
    };
// The trailing comma lets the macro list expand straight into an array initializer.
#define DRAVO_TEST_MODEL(name, vendor, product) Model{name, vendor, product},
    const Model models[] = {DRAVO_USB_MODELS(DRAVO_TEST_MODEL)};
#undef DRAVO_TEST_MODEL
    ASSERT_EQ(sizeof models / sizeof models[0], QOR_BUILTIN_DEVICE_COUNT);
    // Models are compared by position, so the header list must keep the order of the table as well
    // as its content.
    for (std::size_t i = 0; i < QOR_BUILTIN_DEVICE_COUNT; ++i) {
        EXPECT_STREQ(models[i].name, g_taSupportDevList[i].pszModelName);
        EXPECT_EQ(models[i].vendor, g_taSupportDevList[i].iVendorId);
        EXPECT_EQ(models[i].product, g_taSupportDevList[i].iProductId);
    }
}

TEST(DeviceTable, SecondBackendProductIdsAreThoseOfItsThreeModels) {
    std::set<std::string> models;
    for (std::size_t i = 0; i < QOR_BUILTIN_DEVICE_COUNT; ++i) {
        // Tests the product id alone, without the vendor, so a built-in model of another vendor
        // that shared one of these ids would appear in the set and fail the comparison.
        if (DRAVO_USB_IS_SECOND_BACKEND_PID(g_taSupportDevList[i].iProductId))
            models.insert(g_taSupportDevList[i].pszModelName);
    }
    EXPECT_EQ(models, (std::set<std::string>{"NV7704", "NV7706", "NV7794"}));
}

TEST(DeviceTable, LookupFindsRowsByBothIds) {
    const DEVICE_OPTION_CONTROL* row = GetDevCtlByDevInfo(DRAVO_USB_VID_SECOND, DRAVO_USB_PID_QX_2244);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->pszModelName, "qx-2244");
    EXPECT_EQ(row->iDevType, 88);
    // The product id under the other vendor id is not a match.
    EXPECT_EQ(GetDevCtlByDevInfo(DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_2244), nullptr);
    EXPECT_EQ(GetDevCtlByDevInfo(DRAVO_USB_VID_MAKER, 0xFFFF), nullptr);
    // Zero is looked up like any other id and does not act as a wildcard.
    EXPECT_EQ(GetDevCtlByDevInfo(0, 0), nullptr);
}

// Expects the state before any open: type -1 and null pointers. A test that opens a device must
// therefore clear these globals when it ends.
TEST(DeviceTable, NothingIsOpenedAtLoad) {
    EXPECT_EQ(g_tpDevCtlInfo, nullptr);
    EXPECT_EQ(g_iDevType, -1);
    EXPECT_EQ(g_tpOptListInfo, nullptr);
    EXPECT_EQ(lpScannerTable, nullptr);
}

TEST(OptionSets, OnlyElevenSetsExist) {
    EXPECT_EQ(GetBuiltinOptionSet(0), nullptr);
    EXPECT_NE(GetBuiltinOptionSet(1), nullptr);
    EXPECT_NE(GetBuiltinOptionSet(11), nullptr);
    EXPECT_EQ(GetBuiltinOptionSet(12), nullptr);
}

// Capability rows by device type, written out as groups.
TEST(ScannerTable, RowsByDeviceType) {
    const std::vector<int> zavrinEven = {28, 30, 34, 36, 38, 40, 42, 52, 53, 54, 55, 56, 57, 58,
                                         59, 60, 61, 62, 63, 64, 65, 76, 78, 80, 82, 1000};
    const std::vector<int> zavrinOdd = {29, 31, 35, 37, 39, 41, 43};
    const std::vector<int> gorvane = {45, 46, 66, 67, 68};
    const std::vector<int> pellax = {85, 86, 87};
    struct Group {
        const std::vector<int>* types;
        std::vector<int> columns;
    };
    const Group groups[] = {{&zavrinEven, {13, 1, 4, 2, 15, 86, 43}},
                            {&zavrinOdd, {14, 1, 4, 2, 15, 86, 43}},
                            {&gorvane, {13, 1, 4, 1, 15, 86, 43}},
                            {&pellax, {13, 3, 4, 2, 15, 86, 43}}};
    std::set<int> withRow;
    for (const Group& group : groups) {
        for (int type : *group.types) {
            SCOPED_TRACE(type);
            const QOR_SCANNER_TABLE* row = GetScannerTableFor(type);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->wDevType, type);
            // The end pointer is one past the seventh word, so all seven capability words are
            // compared at once.
            EXPECT_EQ(std::vector<int>(row->wColumn, row->wColumn + 7), group.columns);
            withRow.insert(type);
        }
    }
    // The groups hold 26, 7, 5 and 3 types, 41 in all. As each type found its own row, the equal
    // count shows that no row is left over or doubled.
    EXPECT_EQ(withRow.size(), QOR_SCANNER_TABLE_ROWS);
    // Every other id from -1 to 1008 must have no row, which covers the gaps inside the ranges as
    // well as both ends.
    for (int type = -1; type <= 1008; ++type) {
        if (withRow.count(type) == 0) {
            EXPECT_EQ(GetScannerTableFor(type), nullptr) << type;
        }
    }
}

TEST(ScannerTable, FollowsTheOpenedDeviceType) {
    // The type is a global that other tests also read, so the old value is put back at the end.
    int32_t saved = g_iDevType;
    g_iDevType = 45;
    ASSERT_NE(GetScannerTable(), nullptr);
    EXPECT_EQ(GetScannerTable()->wDevType, 45);
    // Type 44 is a known device type without an imprinter row, so the lookup must give null and
    // not the row found just before.
    g_iDevType = 44;
    EXPECT_EQ(GetScannerTable(), nullptr);
    g_iDevType = -1;
    EXPECT_EQ(GetScannerTable(), nullptr);
    g_iDevType = saved;
}

}  // namespace
