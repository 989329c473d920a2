// Which class in the tree gives each family its body of every virtual slot:
// the family's own, one inherited from another family, the generic
// controller's, or the root's empty hook.
#include "family_test_support.h"
#include "qor_devctl_nurvio.h"
#include "qor_devctl_ostrel.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Slots 41 and 42 are the generic controller's filter and selection; the
// root's slots 2 to 40 come from the controller itself.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
const void* Body(QorDevCtlQxzavrin& ctl, int slot) {
    using Select = int (QorDevCtlQxzavrin::*)(int, char***, int, bool, IMAGEDATA*, int*);
    // GCC's bound member pointer conversion gives the address of the function a virtual call on
    // this object would reach, so two objects share a body exactly when the addresses compare
    // equal.
    if (slot == 41) return reinterpret_cast<const void*>(ctl.*(&QorDevCtlQxzavrin::DoImageProc));
    // The cast fixes the six-argument form, so a selection with other parameters is never the one
    // looked up here.
    if (slot == 42) return reinterpret_cast<const void*>(ctl.*(static_cast<Select>(&QorDevCtlQxzavrin::DoSelectFunc)));
    return ctl.SlotBody(static_cast<QorDevSlot>(slot));
}
#pragma GCC diagnostic pop

// `from` names the class that defines the body, which need not be the direct base: PellaxLEH
// derives from Pellax, yet its slot 10 is checked against QxZavrin6.
struct Inherited {
    std::set<int> slots;
    const char* from;
};

// One family's expected layout. A slot listed in none of the three sets must have the generic
// controller's body, except slot 37, which the test expects to be the root's in every row. Gorvane
// lists no slot 14, for example, so its body there must equal the generic one.
struct SlotRow {
    const char* family;
    int32_t devType;
    // Also the key under which the base's own row is found, so it must match that row's `family`
    // exactly.
    const char* base;  // "" for the generic controller
    std::set<int> own;
    std::vector<Inherited> inherited;
    std::set<int> root;
};

const SlotRow kSlotMap[] = {
    {"Gorvane", 45, "", {10, 11, 12, 13, 17, 20, 26, 31, 32, 34, 38, 41, 42}, {}, {33, 40}},
    // Its slot 42 is a selection of three arguments: the generic one stays.
    {"Ostrel", 50, "", {10, 11, 12, 13, 17, 20, 26, 31, 34, 38, 40, 41}, {}, {33}},
    {"Qxzavrin5", 28, "", {10, 11, 12, 13, 17, 18, 20, 31, 32, 33, 34, 41, 42}, {}, {26, 38, 40}},
    {"QxZavrin6", 76, "", {10, 11, 12, 13, 17, 19, 20, 26, 31, 32, 34, 38, 40, 41, 42}, {}, {33}},
    {"Fendri", 70, "Qxzavrin5", {10, 11, 12, 13, 17, 19, 26, 31, 32, 38, 41, 42}, {{{18, 20, 33, 34}, "Qxzavrin5"}},
     {40}},
    // Its selection (its slot 43, after ScannerControl) replaces the generic one.
    {"Nurvio", 51, "", {10, 11, 12, 13, 17, 20, 26, 31, 32, 34, 41, 42}, {}, {33, 38, 40}},
    {"TolvekME3", 49, "", {10, 11, 12, 13, 17, 19, 20, 26, 31, 32, 34, 38, 41, 42}, {}, {33, 40}},
    {"TolvekME3Quorvel", 47, "TolvekME3", {10, 11, 12, 13, 20, 31, 32, 41, 42},
     {{{17, 19, 26, 34, 38}, "TolvekME3"}}, {33, 40}},
    {"Brandor3", 44, "", {10, 11, 12, 13, 17, 20, 31, 32, 33, 41, 42}, {}, {26, 34, 38, 40}},
    {"Brandor4", 84, "Brandor3", {26, 34, 40, 41}, {{{10, 11, 12, 13, 17, 20, 31, 32, 33, 42}, "Brandor3"}}, {38}},
    {"Pellax", 85, "QxZavrin6", {11, 12, 13}, {{{10, 17, 19, 20, 26, 31, 32, 34, 38, 40, 41, 42}, "QxZavrin6"}}, {33}},
    {"PellaxL", 88, "Brandor4", {11, 12, 13},
     {{{26, 34, 40, 41}, "Brandor4"}, {{10, 17, 20, 31, 32, 33, 42}, "Brandor3"}}, {38}},
    {"PellaxLEH", 89, "Pellax", {11, 12, 13}, {{{10, 17, 19, 20, 26, 31, 32, 34, 38, 40, 41, 42}, "QxZavrin6"}},
     {33}},
};

// Builds every family first, because a row looks up its base and its inherited classes by name
// whatever their place in the table. Then each slot from 2 to 42 is tested against the first
// description that fits: root, own, inherited, generic.
TEST(SlotMap, EveryFamilyTakesEachSlotFromItsNamedClass) {
    QorDevCtlQxzavrin generic(nullptr);
    std::map<std::string, std::unique_ptr<QorDevCtlQxzavrin>> families;
    for (const SlotRow& row : kSlotMap) {
        families[row.family] = famtest::MakeFamily(row.devType);
        // Stops the test here, since the second loop dereferences every entry.
        ASSERT_NE(families[row.family], nullptr) << row.family;
    }
    for (const SlotRow& row : kSlotMap) {
        QorDevCtlQxzavrin& ctl = *families.at(row.family);
        // An empty base name selects the plain controller, which makes the two comparisons for an
        // own body the same one.
        QorDevCtlQxzavrin& base = *row.base ? *families.at(row.base) : generic;
        for (int slot = 2; slot <= 42; ++slot) {
            SCOPED_TRACE(std::string(row.family) + " slot " + std::to_string(slot));
            const void* body = Body(ctl, slot);
            if (row.root.count(slot) || slot == 37) {
                // Only slots up to 40 belong to the root, so a 41 or 42 in a `root` set is a
                // mistake in the table.
                ASSERT_LE(slot, 40);
                EXPECT_FALSE(ctl.IsSlotOverridden(static_cast<QorDevSlot>(slot))) << "the root's body";
                continue;
            }
            if (row.own.count(slot)) {
                // An own body must differ from the base's as well as the generic one. For
                // Brandor4's slot 26, Brandor3 is the base to differ from.
                EXPECT_NE(body, Body(base, slot)) << "its own body";
                EXPECT_NE(body, Body(generic, slot)) << "its own body";
                continue;
            }
            const char* from = nullptr;
            for (const Inherited& i : row.inherited)
                if (i.slots.count(slot)) from = i.from;
            if (from) {
                EXPECT_EQ(body, Body(*families.at(from), slot)) << "inherited from " << from;
                // Without this check a class that merely passes on the generic body would count as
                // the source.
                EXPECT_NE(body, Body(generic, slot)) << "inherited from " << from;
            } else {
                EXPECT_EQ(body, Body(generic, slot)) << "the generic controller's";
            }
            if (slot <= 40) {
                // Slots 41 and 42 are left out because the override query covers the root's slots
                // only.
                EXPECT_TRUE(ctl.IsSlotOverridden(static_cast<QorDevSlot>(slot)));
            }
        }
    }
}

// The families' own extra slots, by their exact forms.
static_assert(std::is_same_v<decltype(static_cast<int (QorDevCtlOstrel::*)(int, char***, int)>(
                                 &QorDevCtlOstrel::DoSelectFunc)),
                             int (QorDevCtlOstrel::*)(int, char***, int)>);
// Checked at compile time: a changed parameter or return type stops the build instead of failing a
// test.
static_assert(std::is_same_v<decltype(&QorDevCtlNurvio::ScannerControl), uint32_t (QorDevCtlNurvio::*)(bool)>);

TEST(SlotMap, NurvioAndOstrelHaveTheirOwnSelectionForms) {
    std::unique_ptr<QorDevCtlQxzavrin> nurvio = famtest::MakeFamily(51);
    std::unique_ptr<QorDevCtlQxzavrin> ostrel = famtest::MakeFamily(50);
    // The casts confirm that types 51 and 50 really build these two classes, so the slot
    // comparisons below speak about the intended ones.
    ASSERT_NE(dynamic_cast<QorDevCtlNurvio*>(nurvio.get()), nullptr);
    ASSERT_NE(dynamic_cast<QorDevCtlOstrel*>(ostrel.get()), nullptr);
    QorDevCtlQxzavrin generic(nullptr);
    // Nurvio's six-argument selection replaces the generic one; Ostrel's
    // three-argument form leaves it in place.
    EXPECT_NE(Body(*nurvio, 42), Body(generic, 42));
    // A function with a different parameter list does not override a virtual one, so the vtable
    // entry stays the generic controller's.
    EXPECT_EQ(Body(*ostrel, 42), Body(generic, 42));
}

}  // namespace
