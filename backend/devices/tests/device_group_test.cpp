/*
 * Checks the family predicates of WendlDeviceGroup and the mapping from device type to controller
 * class against hand-written sets of type ids. Both are run over the same id list, which includes
 * ids that belong to no family. Predicate results can also depend on the opened device, held in
 * g_tpDevCtlInfo and g_iDevType, so the plain tests expect none to be open and the fixture tests
 * set these globals and clear them afterwards.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "devctl_class.h"
#include "device_group.h"
#include "device_table.h"

namespace {

// Both ends are included: Span(28, 31) gives 28, 29, 30 and 31.
std::set<int> Span(int lo, int hi) {
    std::set<int> ids;
    for (int i = lo; i <= hi; ++i) ids.insert(i);
    return ids;
}

std::set<int> Join(std::initializer_list<std::set<int>> parts) {
    std::set<int> all;
    for (const auto& part : parts) all.insert(part.begin(), part.end());
    return all;
}

// Every id the tables know, plus a few on each side.
std::vector<int> AllTypeIds() {
    std::vector<int> ids = {-1, 90, 91, 999, 1008, 2000};
    for (int i = 0; i <= 89; ++i) ids.push_back(i);
    for (int i = 1000; i <= 1007; ++i) ids.push_back(i);
    return ids;
}

using Predicate = bool (WendlDeviceGroup::*)(int32_t) const;

struct PredicateCase {
    const char* name;
    Predicate predicate;
    // The set is complete for the tested ids: an id that is absent from it must give false.
    std::set<int> trueFor;
};

// Families may overlap. Type 76, for example, must be true for IsZavrin6, IsZavrin6Net and
// IsNetScanner.
const std::vector<PredicateCase>& PredicateCases() {
    static const std::vector<PredicateCase> cases = {
        {"IsZavrin5", &WendlDeviceGroup::IsZavrin5, Join({Span(28, 31), Span(63, 65)})},
        {"IsZavrin5E", &WendlDeviceGroup::IsZavrin5E, Join({Span(34, 43), Span(52, 62), {1001}})},
        {"IsTolvekME3", &WendlDeviceGroup::IsTolvekME3, {47, 48, 49, 69, 75, 1002, 1006}},
        {"IsOstrel", &WendlDeviceGroup::IsOstrel, {50}},
        {"IsGorvane", &WendlDeviceGroup::IsGorvane, Join({{45, 46}, Span(66, 68), {1004}})},
        {"IsBrandor3", &WendlDeviceGroup::IsBrandor3, {44}},
        {"IsNurvio", &WendlDeviceGroup::IsNurvio, {51, 1005}},
        {"IsFendri", &WendlDeviceGroup::IsFendri, Join({Span(70, 74), {1003}})},
        {"IsZavrin6", &WendlDeviceGroup::IsZavrin6, Join({Span(76, 83), {1000}})},
        {"IsZavrin6Net", &WendlDeviceGroup::IsZavrin6Net, Span(76, 81)},
        {"IsBrandor4", &WendlDeviceGroup::IsBrandor4, {84}},
        {"IsPellax", &WendlDeviceGroup::IsPellax, Span(85, 87)},
        {"IsPellaxNet", &WendlDeviceGroup::IsPellaxNet, Span(85, 87)},
        {"IsPellaxL", &WendlDeviceGroup::IsPellaxL, {88}},
        {"IsPellaxLEH", &WendlDeviceGroup::IsPellaxLEH, {89}},
        {"IsNetScanner", &WendlDeviceGroup::IsNetScanner,
         Join({{50}, Span(76, 81), {84}, Span(85, 87)})},
    };
    return cases;
}

TEST(WendlDeviceGroup, PredicatesOverEveryTypeId) {
    // An opened networked device of type 1000 would change the results of IsZavrin6Net and
    // IsNetScanner, so the test stops if a device is open.
    ASSERT_EQ(g_tpDevCtlInfo, nullptr);
    for (const PredicateCase& c : PredicateCases()) {
        for (int id : AllTypeIds()) {
            // A new object for each check keeps a result from depending on an earlier call.
            WendlDeviceGroup group;
            EXPECT_EQ((group.*c.predicate)(id), c.trueFor.count(id) == 1)
                << c.name << "(" << id << ")";
        }
    }
}

// No predicate accepts 1007, yet it does have a controller class, Qxzavrin5, as the class tests
// below expect.
TEST(WendlDeviceGroup, Type1007IsInNoFamily) {
    for (const PredicateCase& c : PredicateCases()) {
        WendlDeviceGroup group;
        EXPECT_FALSE((group.*c.predicate)(1007)) << c.name;
    }
}

// Restores the opened-device globals.
class OpenedDevice : public testing::Test {
protected:
    // Stores the pointer without copying the row, so the row must live as long as the test body
    // uses the globals.
    void Open(const DEVICE_OPTION_CONTROL* row) {
        g_tpDevCtlInfo = row;
        g_iDevType = row->iDevType;
    }
    void TearDown() override {
        g_tpDevCtlInfo = nullptr;
        g_iDevType = QOR_DEVTYPE_INVALID;
    }
};

// With such a device open the argument no longer matters: even -1 and 2000 must give true.
TEST_F(OpenedDevice, NetworkedType1000MakesZavrin6NetTrueForEveryArgument) {
    DEVICE_OPTION_CONTROL row{};
    row.iDevType = 1000;
    row.iIsNet = 1;
    Open(&row);
    for (int id : AllTypeIds()) {
        WendlDeviceGroup group;
        EXPECT_TRUE(group.IsZavrin6Net(id)) << id;
        EXPECT_TRUE(group.IsNetScanner(id)) << id;
    }
}

// Without the network flag, type 1000 is still a Zavrin6 by predicate and by controller class, but
// not a network scanner.
TEST_F(OpenedDevice, Type1000WithoutNetworkIsNotReserved) {
    DEVICE_OPTION_CONTROL row{};
    row.iDevType = 1000;
    row.iIsNet = 0;
    Open(&row);
    WendlDeviceGroup group;
    EXPECT_FALSE(group.IsZavrin6Net(1000));
    EXPECT_FALSE(group.IsNetScanner(1000));
    EXPECT_TRUE(group.IsZavrin6(1000));
    EXPECT_EQ(GetDevCtlClassByDevType(1000), QorDevCtlClass::QxZavrin6);
}

TEST_F(OpenedDevice, NetworkFlagCountsOnlyForType1000) {
    DEVICE_OPTION_CONTROL row{};
    row.iDevType = 1001;
    row.iIsNet = 1;
    Open(&row);
    WendlDeviceGroup group;
    EXPECT_FALSE(group.IsZavrin6Net(1001));
    // Type 82 is a Zavrin6 outside the network range 76 to 81, so a flag wrongly honoured for type
    // 1001 would show here.
    EXPECT_FALSE(group.IsZavrin6Net(82));
}

TEST(DevCtlClass, ControllerOfEveryTypeId) {
    using C = QorDevCtlClass;
    struct Case {
        C cls;
        std::set<int> types;
    };
    // The type sets do not overlap, so the order of the cases has no effect. The classes do not
    // simply follow the predicates: 32 and 33 are in no family, yet 32 belongs to Qxzavrin5 and 33
    // to Qxzavrin.
    const Case cases[] = {
        {C::Qxzavrin, Join({Span(0, 24), {33}})},
        {C::SecondBackend, Span(25, 27)},
        {C::Qxzavrin5, Join({Span(28, 32), {1007}, Span(34, 43), {1001}, Span(52, 65)})},
        {C::Brandor3, {44}},
        {C::Gorvane, Join({{45, 46, 1004}, Span(66, 68)})},
        {C::TolvekME3, {49, 1006}},
        {C::Ostrel, {50}},
        {C::Nurvio, {51, 1005}},
        {C::TolvekME3Quorvel, {47, 48, 69, 75, 1002}},
        {C::Fendri, Join({Span(70, 74), {1003}})},
        {C::QxZavrin6, Join({Span(76, 83), {1000}})},
        {C::Brandor4, {84}},
        {C::Pellax, Span(85, 87)},
        {C::PellaxL, {88}},
        {C::PellaxLEH, {89}},
    };
    for (int id : AllTypeIds()) {
        // Ids that no case lists, such as 90 or 999, must give None.
        C want = C::None;
        for (const Case& c : cases) {
            if (c.types.count(id)) want = c.cls;
        }
        EXPECT_EQ(GetDevCtlClassByDevType(id), want) << id;
    }
}

TEST(DevCtlClass, ClassNames) {
    // Types 47 and 49 both satisfy IsTolvekME3 but have different controllers.
    EXPECT_STREQ(GetDevCtlClassName(GetDevCtlClassByDevType(47)), "QorDevCtlTolvekME3Quorvel");
    EXPECT_STREQ(GetDevCtlClassName(GetDevCtlClassByDevType(49)), "QorDevCtlTolvekME3");
    EXPECT_STREQ(GetDevCtlClassName(GetDevCtlClassByDevType(1007)), "QorDevCtlQxzavrin5");
    EXPECT_STREQ(GetDevCtlClassName(GetDevCtlClassByDevType(0)), "QorDevCtlQxzavrin");
    EXPECT_STREQ(GetDevCtlClassName(QorDevCtlClass::None), "");
}

}  // namespace
