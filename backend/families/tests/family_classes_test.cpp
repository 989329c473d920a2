// The class the factory builds for each device type, the family class tree,
// and the open-time device check of every family on the simulated scanner.
#include "family_test_support.h"
#include "qor_devctl_brandor3.h"
#include "qor_devctl_brandor4.h"
#include "qor_devctl_fendri.h"
#include "qor_devctl_gorvane.h"
#include "qor_devctl_nurvio.h"
#include "qor_devctl_ostrel.h"
#include "qor_devctl_pellax.h"
#include "qor_devctl_pellax_l.h"
#include "qor_devctl_pellax_leh.h"
#include "qor_devctl_qxzavrin5.h"
#include "qor_devctl_qxzavrin6.h"
#include "qor_devctl_tolvekme3.h"
#include "qor_devctl_tolvekme3_quorvel.h"
#include "wire/qx_result_codes.h"

#include <gtest/gtest.h>

#include <typeinfo>
#include <unistd.h>

namespace {

using famtest::CaptureLog;
using famtest::DevCtlSession;
using famtest::FamilyWire;

// Checks that the device type alone settles which controller class is built and which INQUIRY
// product that class accepts. A table of inclusive type ranges is the expected side of the factory
// test, which walks type numbers through both the table and CreateDevCtl and compares the exact
// dynamic class. The later tests need the FamilyWire fixture: each case describes a scanner as
// scenario text, opens a session on the simulator and compares the result code, the SANE status or
// the captured log lines. The type numbers therefore have to agree between the factory table and
// the product cases.
struct TypeRange {
    int32_t first, last;
    // A std::type_info cannot be copied, so a row holds its address, which stays valid until the
    // program ends.
    const std::type_info* cls;
};

// The open call's table, in its order of testing; a type no row names gets
// no controller.
const TypeRange kFactoryRows[] = {
    {0, 24, &typeid(QorDevCtlQxzavrin)},         {33, 33, &typeid(QorDevCtlQxzavrin)},
    {28, 32, &typeid(QorDevCtlQxzavrin5)},       {1007, 1007, &typeid(QorDevCtlQxzavrin5)},
    {34, 43, &typeid(QorDevCtlQxzavrin5)},       {1001, 1001, &typeid(QorDevCtlQxzavrin5)},
    {52, 65, &typeid(QorDevCtlQxzavrin5)},       {44, 44, &typeid(QorDevCtlBrandor3)},
    {45, 46, &typeid(QorDevCtlGorvane)},         {1004, 1004, &typeid(QorDevCtlGorvane)},
    {66, 68, &typeid(QorDevCtlGorvane)},         {49, 49, &typeid(QorDevCtlTolvekME3)},
    {1006, 1006, &typeid(QorDevCtlTolvekME3)},   {50, 50, &typeid(QorDevCtlOstrel)},
    {51, 51, &typeid(QorDevCtlNurvio)},          {1005, 1005, &typeid(QorDevCtlNurvio)},
    {47, 48, &typeid(QorDevCtlTolvekME3Quorvel)}, {69, 69, &typeid(QorDevCtlTolvekME3Quorvel)},
    {75, 75, &typeid(QorDevCtlTolvekME3Quorvel)}, {1002, 1002, &typeid(QorDevCtlTolvekME3Quorvel)},
    {76, 83, &typeid(QorDevCtlQxZavrin6)},       {1000, 1000, &typeid(QorDevCtlQxZavrin6)},
    {84, 84, &typeid(QorDevCtlBrandor4)},        {85, 87, &typeid(QorDevCtlPellax)},
    {88, 88, &typeid(QorDevCtlPellaxL)},         {89, 89, &typeid(QorDevCtlPellaxLEH)},
    {70, 74, &typeid(QorDevCtlFendri)},          {1003, 1003, &typeid(QorDevCtlFendri)},
};

// Scans the rows from the top and takes the first whose inclusive range holds the type: 48 falls
// in {47, 48} and gives QorDevCtlTolvekME3Quorvel, while 26 lies between {0, 24} and {28, 32} and
// gives nullptr.
const std::type_info* ExpectedClass(int32_t type) {
    for (const TypeRange& row : kFactoryRows) {
        if (type >= row.first && type <= row.last) return row.cls;
    }
    return nullptr;
}

// The numbers tried run one past each end of the networked block and well past the last local
// type, so -1, 90 to 120, 999 and 1008 prove that the factory refuses a type outside its ranges as
// well as the gap at 25 to 27.
TEST(FamilyFactory, BuildsTheFamilyClassOfEveryDeviceType) {
    qor_usb_manager = nullptr;
    std::vector<int32_t> types;
    for (int32_t t = -1; t <= 120; ++t) types.push_back(t);
    for (int32_t t = 999; t <= 1008; ++t) types.push_back(t);
    for (int32_t type : types) {
        SCOPED_TRACE(type);
        // The global is set to the same type as the argument before the factory runs, so the two
        // cannot disagree while the controller is built.
        g_iDevType = type;
        std::unique_ptr<QorDevCtl> ctl = CreateDevCtl(type, "qx-8134:002:007", "/tmp");
        const std::type_info* expected = ExpectedClass(type);
        if (!expected) {
            EXPECT_EQ(ctl, nullptr);
            continue;
        }
        ASSERT_NE(ctl, nullptr);
        // typeid on the dereferenced pointer yields the dynamic class, and the comparison is
        // exact: a PellaxL built where Brandor4 is expected fails, although it derives from it.
        EXPECT_EQ(typeid(*ctl), *expected) << typeid(*ctl).name();
        // The path is the directory, the device name, the user id and a suffix; for user id 1000
        // it reads "/tmp/qx-8134:002:007-1000-shm".
        EXPECT_EQ(ctl->m_iDevType, type);
        EXPECT_EQ(std::string(ctl->m_szHardwareStatusPath),
                  "/tmp/qx-8134:002:007-" + std::to_string(getuid()) + "-shm");
        // The command-set base has its own member of the same name, so the qualified access reads
        // a second field. Both must carry the same path. The reference form of dynamic_cast throws
        // if the controller is not a QorDevCtlQxzavrin.
        EXPECT_STREQ(dynamic_cast<QorDevCtlQxzavrin&>(*ctl).QxCommandSet::m_szHardwareStatusPath,
                     ctl->m_szHardwareStatusPath);
    }
    // Guards the table itself: a row widened over the gap would otherwise change the expectation
    // unnoticed.
    for (int32_t none : {25, 26, 27}) EXPECT_EQ(ExpectedClass(none), nullptr);
}

// Each object is first converted to QorDevCtl*, so the dynamic_cast has to look up the relation at
// run time and a changed base class shows up as a null pointer.
TEST(FamilyFactory, FamiliesDeriveAsTheTreeSaysAndAddNoMembers) {
    QorDevCtlFendri fendri;
    QorDevCtlTolvekME3Quorvel quorvel;
    QorDevCtlPellaxL pellaxL;
    QorDevCtlPellaxLEH pellaxLEH;
    EXPECT_NE(dynamic_cast<QorDevCtlQxzavrin5*>(static_cast<QorDevCtl*>(&fendri)), nullptr);
    EXPECT_NE(dynamic_cast<QorDevCtlTolvekME3*>(static_cast<QorDevCtl*>(&quorvel)), nullptr);
    EXPECT_NE(dynamic_cast<QorDevCtlBrandor4*>(static_cast<QorDevCtl*>(&pellaxL)), nullptr);
    EXPECT_NE(dynamic_cast<QorDevCtlBrandor3*>(static_cast<QorDevCtl*>(&pellaxL)), nullptr);
    EXPECT_NE(dynamic_cast<QorDevCtlPellax*>(static_cast<QorDevCtl*>(&pellaxLEH)), nullptr);
    EXPECT_NE(dynamic_cast<QorDevCtlQxZavrin6*>(static_cast<QorDevCtl*>(&pellaxLEH)), nullptr);
    // A family class as large as the generic one has no data members that enlarge the object; a
    // field added to a family makes these comparisons fail.
    constexpr size_t generic = sizeof(QorDevCtlQxzavrin);
    EXPECT_EQ(sizeof(QorDevCtlGorvane), generic);
    EXPECT_EQ(sizeof(QorDevCtlOstrel), generic);
    EXPECT_EQ(sizeof(QorDevCtlFendri), generic);
    EXPECT_EQ(sizeof(QorDevCtlNurvio), generic);
    EXPECT_EQ(sizeof(QorDevCtlTolvekME3Quorvel), generic);
    EXPECT_EQ(sizeof(QorDevCtlPellaxL), generic);
    EXPECT_EQ(sizeof(QorDevCtlPellaxLEH), generic);
}

// One product check: the device type, the product the scanner reports, and the code
// DoCheckDeviceCondition must return for the pair.
struct CheckCase {
    int32_t type;
    const char* product;  // what INQUIRY reports, padded by the simulator
    uint32_t result;
};

TEST_F(FamilyWire, DeviceCheckComparesTheProductOfTheFamilyTable) {
    const CheckCase cases[] = {
        {45, "qx-8134", QX_OK},
        {46, "qx-8124", QX_OK},
        {68, "qx-8134J", QX_OK},
        {45, "QX-8134", QX_ERR_CTL_NOT_SUPPORT},    // case counts
        {66, "qx-8134R", QX_ERR_CTL_NOT_SUPPORT},   // a suffix letter missing
        {45, "qx-8134J", QX_ERR_CTL_NOT_SUPPORT},   // a suffix letter too many
        {45, "qx -8134", QX_ERR_CTL_NOT_SUPPORT},   // a blank inside
        {46, "qx-8134", QX_ERR_CTL_NOT_SUPPORT},    // another model of the family
        {50, "qx-8944GO", QX_OK},
        {28, "qx-8724", QX_OK},
        {62, "qx-8714HT", QX_OK},
        {76, "qx-2754", QX_OK},
        {70, "qx-824UI", QX_OK},
        {71, "qx-824UI", QX_ERR_CTL_NOT_SUPPORT},
        {51, "qx-244L", QX_OK},
        {51, "qx-244l", QX_ERR_CTL_NOT_SUPPORT},
        {49, "qx-8844N", QX_OK},
        {47, "qx-8344", QX_OK},
        {75, "qx-834HT", QX_OK},
        {44, "qx-8494", QX_OK},
        // Pellax and PellaxLEH are checked by the QxZavrin6 table ...
        {85, "qx-2564", QX_OK},
        {87, "qx-2204", QX_OK},
        {89, "qx-2244F", QX_OK},
        {89, "qx-2244", QX_ERR_CTL_NOT_SUPPORT},
        // ... Brandor4 and PellaxL by Brandor3's.
        {84, "qx-2414", QX_OK},
        {88, "qx-2244", QX_OK},
        {88, "qx-2244F", QX_ERR_CTL_NOT_SUPPORT},
        // Device-table types pass whatever the scanner calls itself.
        {1000, "something else", QX_OK},
        {1001, "x", QX_OK},
        {1002, "qx-8344", QX_OK},
        {1003, "QX-824UI", QX_OK},
        {1004, "anything", QX_OK},
        {1005, "qx-244L", QX_OK},
        {1006, "?", QX_OK},
        {1007, "qx-8724", QX_OK},
    };
    // Every case gets its own simulated scanner and session, so no state carries over from a
    // refused device to the next one.
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", product '" << c.product << "'");
        OnSimulator(famtest::FamilyScanner(c.type, c.product), c.type, [&](DevCtlSession& session) {
            EXPECT_EQ(session.ctl().DoCheckDeviceCondition(), c.result);
            // InitDevice runs on the same session after the direct check and must reach the same
            // verdict, seen here as a SANE status: a refused product ends as unsupported.
            EXPECT_EQ(QorDevCtl::ConvertToSaneErr(session.ctl().InitDevice()),
                      c.result == QX_OK ? SANE_STATUS_GOOD : SANE_STATUS_UNSUPPORTED);
        });
    }
}

// The product "qx-0000" matches none of these types. The function name in the log is that of the
// class which implements the check, so type 89, a PellaxLEH, logs as QxZavrin6 and type 88, a
// PellaxL, as Brandor3.
TEST_F(FamilyWire, RefusalsLogTheFamilyText) {
    struct TextCase {
        int32_t type;
        const char* function;
        const char* text;
    };
    const TextCase cases[] = {
        {45, "QorDevCtlGorvane::DoCheckDeviceCondition", "ProductID\xE3\x80\x80QX_ERR_CTL_NOT_SUPPORT"},
        {89, "QorDevCtlQxZavrin6::DoCheckDeviceCondition", "ProductID\xE3\x80\x80QX_ERR_CTL_NOT_SUPPORT"},
        {51, "QorDevCtlNurvio::DoCheckDeviceCondition", "no match with hardware type"},
        {88, "QorDevCtlBrandor3::DoCheckDeviceCondition", "no match with hardware type"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.type);
        OnSimulator(famtest::FamilyScanner(c.type, "qx-0000"), c.type, [&](DevCtlSession& session) {
            const std::vector<std::string> lines =
                CaptureLog(LOG_ERROR, [&] { EXPECT_EQ(session.ctl().DoCheckDeviceCondition(), QX_ERR_CTL_NOT_SUPPORT); });
            // One refusal gives exactly one error line; a second message from a caller or a base
            // class would fail here.
            ASSERT_EQ(lines.size(), 1u);
            // The trailing space is part of the match, so the text has to end there and be
            // followed by more of the line.
            EXPECT_NE(lines[0].find(std::string("[") + c.function + "] " + c.text + " "), std::string::npos)
                << lines[0];
        });
    }
    // The blank in the text is U+3000, not an ASCII space.
    const std::string text = "ProductID\xE3\x80\x80QX_ERR_CTL_NOT_SUPPORT";
    // "ProductID" is nine bytes long, so the blank starts at offset 9 and takes three bytes in
    // UTF-8.
    EXPECT_EQ(text.substr(9, 3), "\xE3\x80\x80");
}

TEST_F(FamilyWire, AnInquiryFailureIsReturnedAsTheTransportGaveIt) {
    struct FaultCase {
        const char* fault;
        uint32_t result;
    };
    const FaultCase cases[] = {
        {"kind = check\nsense = 05 24 00\n", QX_ERR_CTL_STATUS_NOT_GOOD},
        {"kind = bad_status\n", QX_ERR_CTL_STATUS},
        {"kind = short_transfer\nbytes = 10\n", QX_ERR_CTL_DATA_IN},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.fault);
        // The fault section is appended to the scanner description, so the device is otherwise a
        // valid type 45 and the injected failure alone decides the result.
        const std::string scenario =
            famtest::FamilyScanner(45) + "[fault]\ncommand = 12\ntimes = 1\n" + c.fault;
        OnSimulator(scenario, 45, [&](DevCtlSession& session) {
            std::vector<std::string> lines =
                CaptureLog(LOG_TRACE, [&] { EXPECT_EQ(session.ctl().DoCheckDeviceCondition(), c.result); });
            // Only "start" and "end" come from the family.
            int familyLines = 0;
            // Counting by function name leaves out lines logged by other layers; a third line
            // would mean the family added its own message to a transport failure.
            for (const std::string& line : lines)
                if (line.find("QorDevCtlGorvane::DoCheckDeviceCondition") != std::string::npos) ++familyLines;
            EXPECT_EQ(familyLines, 2);
        });
    }
}

}  // namespace
