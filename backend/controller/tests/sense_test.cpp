// Sense decoding: every row of the sense table, through the lookup and
// through GetProperError on the wire; then DoCheckReturnError.
#include "fake_port.h"
#include "wire/qx_command_set.h"
#include "wire/qx_result_codes.h"
#include "wire/qx_sense_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using qxtest::Bytes;
using qxtest::FakePort;

namespace {

// A value outside 0 to 255 can't be mistaken for a real byte. The fields that hold it must stay
// int: in a uint8_t it would become 0xFF, which the table also uses as a real ASCQ.
constexpr int ANY = -1;

// The codes are written as numbers, not as the constants of the header, so a constant that changes
// its value shows up as a failure.
struct SenseCase {
    int key, asc, ascq;  // ANY: the row takes every value
    uint32_t code;
    const char* name;
};

// Keys 3 and 4 are told apart by the ASCQ, keys 5, 6 and 0B by the ASC, and there 2C and 80 by the
// ASCQ as well. Several rows share a code, such as 0xD0040004 for jam, staple and exit switch, and
// differ in the name alone. Rows such as 03 with 36 or 04 with 12 lie just past the last known
// value and must reach the fallback of their key.
const SenseCase kSenseCases[] = {
    {0x00, ANY, ANY, 0xD004000B, "QX_ERR_CTL_NO_SENSE"},
    {0x02, ANY, ANY, 0xD004000C, "QX_ERR_CTL_NOT_READY"},
    {0x03, ANY, 0x01, 0xD0040004, "QX_ERR_CTL_PAPER_JAM"},
    {0x03, ANY, 0x02, 0xD0040005, "QX_ERR_CTL_COVER_OPEN"},
    {0x03, ANY, 0x03, 0xD0040006, "QX_ERR_CTL_NO_PAPER"},
    {0x03, ANY, 0x07, 0xD0040007, "QX_ERR_CTL_DOUBLE_FEED"},
    {0x03, ANY, 0x08, 0xD0040044, "QX_ERR_CTL_ADF_SETUP_ERROR"},
    {0x03, ANY, 0x0C, 0xD004005D, "QX_ERR_CTL_DUPLICATE_EXIST_OF_PAPER"},
    {0x03, ANY, 0x0D, 0xD0040004, "QX_ERR_CTL_PAPER_JAM"},
    {0x03, ANY, 0x0E, 0xD0040004, "QX_ERR_CTL_STAPLE_DETECTION"},
    {0x03, ANY, 0x0F, 0xD0040004, "QX_ERR_CTL_EXIT_SWITCH_ERROR"},
    {0x03, ANY, 0x10, 0xD0040054, "QX_ERR_CTL_NO_INK_CARTRIDGE_IS_MOUNTED"},
    {0x03, ANY, 0x13, 0xD0040008, "QX_ERR_CTL_DATA_NOT_ENOUGH"},
    {0x03, ANY, 0x14, 0xD0040050, "QX_ERR_CTL_IMP_PAPER_DETECT_OR_AREA"},
    {0x03, ANY, 0x20, 0xD0040009, "QX_ERR_CTL_STOP_QUICKLY"},
    {0x03, ANY, 0x31, 0xD0040055, "QX_ERR_CTL_NOT_ENABLE_TO_SCANNING"},
    {0x03, ANY, 0x32, 0xD0040056, "QX_ERR_CTL_PAUSE_BY_HOST"},
    {0x03, ANY, 0x33, 0xD0040061, "QX_ERR_CTL_ALREADY_OCCUPIED(0x33)"},
    {0x03, ANY, 0x34, 0xD0040061, "QX_ERR_CTL_ALREADY_OCCUPIED(0x34)"},
    {0x03, ANY, 0x35, 0xD0040061, "QX_ERR_CTL_ALREADY_OCCUPIED(0x35)"},
    {0x03, ANY, 0x00, 0xD004001A, "QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION(SenseKey: 0x03)"},
    {0x03, ANY, 0x36, 0xD004001A, "QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION(SenseKey: 0x03)"},
    {0x04, ANY, 0x00, 0xD004000D, "QX_ERR_CTL_INSIDE_DEVICE_EXCEPTION"},
    {0x04, ANY, 0x03, 0xD004000A, "QX_ERR_CTL_LAMP_FUSE_BLOWN"},
    {0x04, ANY, 0x04, 0xD004000E, "QX_ERR_CTL_ADF_FUSE_DISCONNECT"},
    {0x04, ANY, 0x05, 0xD0040010, "QX_ERR_CTL_ADF_BG_ALARM"},
    {0x04, ANY, 0x06, 0xD004000F, "QX_ERR_CTL_BRIGHTNESS_EXCEPTION"},
    {0x04, ANY, 0x10, 0xD0040051, "QX_ERR_CTL_IMPRINTER_ALARM"},
    {0x04, ANY, 0x11, 0xD0040052, "QX_ERR_CTL_IMPRINTER_FUSE_BLOWN"},
    {0x04, ANY, 0x01, 0xD004001A, "QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION(SenseKey: 0x04)"},
    {0x04, ANY, 0x12, 0xD004001A, "QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION(SenseKey: 0x04)"},
    {0x05, 0x00, ANY, 0xD0040004, "QX_ERR_CTL_PAPER_JAM"},
    {0x05, 0x1A, ANY, 0xD0040057, "QX_ERR_CTL_PARAMETER_LIST_LENGTH_ERROR"},
    {0x05, 0x20, ANY, 0xD0040011, "QX_ERR_CTL_INVALID_COMMAND"},
    {0x05, 0x24, ANY, 0xD0040012, "QX_ERR_CTL_CDB_INVALIDATION_FIELD"},
    {0x05, 0x25, ANY, 0xD0040015, "QX_ERR_CTL_UNSUPPORT_LOGIC_UNIT"},
    {0x05, 0x26, ANY, 0xD0040013, "QX_ERR_CTL_PARALIST_INVALIDATION_FIELD"},
    {0x05, 0x2C, 0x00, 0xD0040014, "QX_ERR_CTL_COMMAND_SEQUENCE_WRONG"},
    {0x05, 0x2C, 0x02, 0xD0040016, "QX_ERR_CTL_WINDOW_COMBINATION_WRONG"},
    {0x05, 0x2C, 0x01, 0xD004001A, "QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION(SenseKey: 0x05, SenseCode: 0x2C)"},
    {0x05, 0x2C, 0xFF, 0xD004001A, "QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION(SenseKey: 0x05, SenseCode: 0x2C)"},
    {0x05, 0x3A, ANY, 0xD004001A, "QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION(SenseKey: 0x05)"},
    {0x05, 0x80, ANY, 0xD004001A, "QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION(SenseKey: 0x05)"},
    {0x06, 0x00, ANY, 0xD0040058, "QX_ERR_CTL_UNIT_ATTENTION"},
    {0x06, 0x29, ANY, 0xD004001A, "QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION(SenseKey: 0x06)"},
    {0x0B, 0x43, ANY, 0xD0040059, "QX_ERR_CTL_MESSAGE_ERROR"},
    {0x0B, 0x45, ANY, 0xD0040017, "QX_ERR_CTL_SELECT_RESELECT_FAIL"},
    {0x0B, 0x47, ANY, 0xD004005A, "QX_ERR_CTL_SISC_PARITY_ERROR"},
    {0x0B, 0x48, ANY, 0xD0040018, "QX_ERR_CTL_INITIATOR_DETECTED_WRONG"},
    {0x0B, 0x4E, ANY, 0xD004005B, "QX_ERR_CTL_OVERLAPPED_COMMANDS_ATTEMPTED"},
    {0x0B, 0x80, 0x01, 0xD0040019, "QX_ERR_CTL_IMAGE_TRANSFER_WRONG"},
    {0x0B, 0x80, 0x03, 0xD0040040, "QX_ERR_CTL_IMAGE_FLAG_DATA_OVERFLOW"},
    {0x0B, 0x80, 0x02, 0xD004001A, "QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION(SenseKey: 0x0B, SenseCode: 0x80)"},
    {0x0B, 0x00, ANY, 0xD004001A, "QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION(SenseKey: 0x0B)"},
    {0x0B, 0x44, ANY, 0xD004001A, "QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION(SenseKey: 0x0B)"},
    {0x01, ANY, ANY, 0xD004001A, "QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION"},
    {0x07, ANY, ANY, 0xD004001A, "QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION"},
    {0x08, ANY, ANY, 0xD004001A, "QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION"},
    {0x09, ANY, ANY, 0xD004001A, "QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION"},
    {0x0A, ANY, ANY, 0xD004001A, "QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION"},
    {0x0C, ANY, ANY, 0xD004001A, "QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION"},
    {0x0D, ANY, ANY, 0xD004001A, "QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION"},
    {0x0E, ANY, ANY, 0xD004001A, "QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION"},
    {0x0F, ANY, ANY, 0xD004001A, "QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION"},
};

// A wildcard is probed with values that hit the specific rows of other
// keys (0x2C, 0x80, 0x01, 0x03 ...), so a row that looks at the wrong byte
// shows.
std::vector<int> Expand(int pattern) {
    // A fixed value gives one probe and a wildcard seven, so a row with two wildcards is tried
    // with 49 combinations.
    if (pattern != ANY) return {pattern};
    return {0x00, 0x01, 0x03, 0x2C, 0x3A, 0x80, 0xFF};
}

// The pointer refers into kSenseCases, which lives as long as the program, so probes can be copied
// freely.
struct Probe {
    uint8_t key, asc, ascq;
    const SenseCase* row;
};

// A probe expects the result of the row it came from. A new row must therefore not overlap a
// wildcard of the same key, or two probes with the same bytes would demand different codes.
std::vector<Probe> AllProbes() {
    std::vector<Probe> probes;
    for (const SenseCase& row : kSenseCases)
        for (int asc : Expand(row.asc))
            for (int ascq : Expand(row.ascq))
                probes.push_back({uint8_t(row.key), uint8_t(asc), uint8_t(ascq), &row});
    return probes;
}

// This is the fixed sense format: 0x70 for a current error, the key in byte 2, and the ASC and
// ASCQ in bytes 12 and 13. Byte 7 counts the bytes after itself, 18 - 8 = 10.
Bytes SenseReply(uint8_t key, uint8_t asc, uint8_t ascq) {
    Bytes r(18, 0);
    r[0] = 0x70;
    r[2] = key;
    r[7] = 10;
    r[12] = asc;
    r[13] = ascq;
    return r;
}

TEST(SenseTable, EveryRowThroughTheLookup) {
    for (const Probe& p : AllProbes()) {
        const QxSenseRow& row = LookupSense(p.key, p.asc, p.ascq);
        // The casts to int make the message show numbers; a uint8_t would be printed as a
        // character.
        EXPECT_EQ(row.code, p.row->code) << std::hex << int(p.key) << "/" << int(p.asc) << "/" << int(p.ascq);
        EXPECT_STREQ(row.name, p.row->name)
            << std::hex << int(p.key) << "/" << int(p.asc) << "/" << int(p.ascq);
    }
}

TEST(SenseTable, KeyThreeLooksAtTheAscqOnly) {
    EXPECT_EQ(LookupSense(3, 0x3A, 0x03).code, QX_ERR_CTL_NO_PAPER);
    EXPECT_EQ(LookupSense(3, 0x80, 0x03).code, QX_ERR_CTL_NO_PAPER);
    // Here 2C is in the ASCQ position. Key 5 goes by the ASC, which is 0, so the rows for ASC 2C
    // must not apply.
    EXPECT_EQ(LookupSense(5, 0x00, 0x2C).code, QX_ERR_CTL_PAPER_JAM);
}

class Sense : public ::testing::Test {
protected:
    void SetUp() override {
        // The name must be a writable array ending in six X characters, because mkdtemp puts the
        // real name into it. It is copied to dir only after that.
        char pattern[] = "/tmp/qx-sense-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_TRUE(cmd.SetHardwareStatusFile(dir.c_str(), "qx-3706wu:002:007"));
        // The list is static and outlives the fixture object, so pauses recorded by an earlier
        // test would otherwise be counted in this one.
        sleeps.clear();
        cmd.SetStopQuicklyHooks(underManager ? &Yes : &No, &RecordSleep);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    static int Yes() { return 1; }
    static int No() { return 0; }
    // The pause is written down instead of waited for. The hooks are plain functions without an
    // object, which is why the list they fill has to be static.
    static void RecordSleep(unsigned seconds) { sleeps.push_back(seconds); }

    // One command uses up two replies, the data and then the status. They are queued in that
    // order, and a test that expects several commands must queue its answers in the order the
    // commands are sent.
    void AnswerSense(uint8_t key, uint8_t asc, uint8_t ascq) {
        port.Answer(SenseReply(key, asc, ascq));
        port.AnswerStatus(0);
    }
    void AnswerHardwareStatus(uint8_t r3) {
        // The 12 bytes match the length the hardware status command asks for. The tests vary only
        // byte 3, whose bit 0x20 stands for the open cover.
        Bytes r(12, 0);
        r[3] = r3;
        port.Answer(r);
        port.AnswerStatus(0);
    }

    static std::vector<unsigned> sleeps;
    bool underManager = false;
    std::string dir;
    FakePort port;
    // The command set takes the port's address as it is built, so the port must be declared before
    // it; it is then also destroyed after it.
    QxCommandSet cmd{&port};
};
std::vector<unsigned> Sense::sleeps;

TEST_F(Sense, EveryRowThroughGetProperError) {
    for (const Probe& p : AllProbes()) {
        // Clearing the record makes the count below apply to this probe alone.
        port.transfers.clear();
        AnswerSense(p.key, p.asc, p.ascq);
        EXPECT_EQ(cmd.GetProperError(), p.row->code)
            << std::hex << int(p.key) << "/" << int(p.asc) << "/" << int(p.ascq);
        // Request Sense and nothing else.
        ASSERT_EQ(port.writes(), 1u);
        // The allocation length 0x12 is 18, the full size of SenseReply, so the ASC and ASCQ in
        // bytes 12 and 13 are included.
        EXPECT_EQ(port.Cdb(0, 6), (Bytes{0x03, 0, 0, 0, 0x12, 0}));
    }
}

TEST_F(Sense, FailingRequestSenseHandsOnItsOwnCode) {
    port.Answer(SenseReply(3, 0, 1));
    // The sense data describes a jam, but the command that fetched it ends with status 0x18. The
    // data is then not decoded, and the caller learns that the request itself went wrong.
    port.AnswerStatus(0x18);
    EXPECT_EQ(cmd.GetProperError(), QX_ERR_CTL_STATUS_NOT_GOOD);
    EXPECT_EQ(cmd.GetProperError(), QX_ERR_CTL_DATA_IN);  // nothing answers
}

TEST_F(Sense, StopQuicklyPausesOnlyUnderTheScanManager) {
    AnswerSense(3, 0, 0x20);
    EXPECT_EQ(cmd.GetProperError(), QX_ERR_CTL_STOP_QUICKLY);
    EXPECT_TRUE(sleeps.empty());
    // SetUp installed the hook that answers no, so the first part ran without a pause. The
    // returned code is the same either way; the hook decides only about the wait.
    cmd.SetStopQuicklyHooks(&Yes, &RecordSleep);
    AnswerSense(3, 0, 0x20);
    EXPECT_EQ(cmd.GetProperError(), QX_ERR_CTL_STOP_QUICKLY);
    // The braces make a list with one element of value 3, a single pause of three seconds, not a
    // list of three elements.
    EXPECT_EQ(sleeps, std::vector<unsigned>{3});
    AnswerSense(3, 0, 0x01);
    EXPECT_EQ(cmd.GetProperError(), QX_ERR_CTL_PAPER_JAM);
    // A jam adds no pause even under the manager, so the count stays at one.
    EXPECT_EQ(sleeps.size(), 1u);
}

TEST_F(Sense, CheckReturnErrorOfNothingSendsNothing) {
    EXPECT_EQ(cmd.DoCheckReturnError(0), QX_OK);
    // With no error to explain, neither Request Sense nor the hardware status command goes out.
    EXPECT_TRUE(port.transfers.empty());
}

TEST_F(Sense, CheckConditionBecomesTheSenseCode) {
    // DoCheckReturnError decides by the stored SCSI status, and only 2, check condition, makes it
    // ask for sense data. The sense answer is queued first because that request goes out before
    // the hardware status read.
    cmd.m_byScsiStatus = 2;
    AnswerSense(3, 0x80, 0x01);
    AnswerHardwareStatus(0);
    EXPECT_EQ(cmd.DoCheckReturnError(QX_ERR_CTL_STATUS_NOT_GOOD), QX_ERR_CTL_PAPER_JAM);
    ASSERT_EQ(port.writes(), 2u);
    // Byte 8 is the reply length, 0x0C or 12, as AnswerHardwareStatus supplies it.
    EXPECT_EQ(port.Cdb(1, 10), (Bytes{0xC2, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0}));
    EXPECT_EQ(port.Writes()[1].timeoutMs, 120000);
}

// Neither status leads to a Request Sense: busy (0x08) keeps the general code, while a reservation
// conflict (0x18) gets a code of its own.
TEST_F(Sense, BusyStaysReservationConflictIsNamed) {
    struct Case {
        uint8_t status;
        uint32_t expected;
    } cases[] = {{0x08, QX_ERR_CTL_STATUS_NOT_GOOD}, {0x18, QX_ERR_CTL_RESERVATION_CONFLICT}};
    for (const Case& c : cases) {
        port.transfers.clear();
        cmd.m_byScsiStatus = c.status;
        AnswerHardwareStatus(0);
        EXPECT_EQ(cmd.DoCheckReturnError(QX_ERR_CTL_STATUS_NOT_GOOD), c.expected);
        EXPECT_EQ(port.writes(), 1u);  // only the hardware status
    }
}

TEST_F(Sense, OtherErrorsPassThroughAfterTheStatusRead) {
    AnswerHardwareStatus(0);
    EXPECT_EQ(cmd.DoCheckReturnError(QX_ERR_CTL_DATA_IN), QX_ERR_CTL_DATA_IN);
    EXPECT_EQ(port.writes(), 1u);
    // A failing status read changes nothing.
    port.transfers.clear();
    // No answer is queued this time, so the status read fails, and the caller must still get the
    // error it passed in and not the one from that read.
    EXPECT_EQ(cmd.DoCheckReturnError(QX_ERR_CTL_PAPER_JAM), QX_ERR_CTL_PAPER_JAM);
}

// The error changes only if three things meet: it is the remaining-paper code, the type is 51 or
// 1005, and bit 0x20 is set. The third row lacks the bit and the fourth has another type, so both
// keep their code.
TEST_F(Sense, CoverShowsAsRemainingPaperOnTwoDeviceTypes) {
    struct Case {
        int devType;
        uint8_t r3;
        uint32_t expected;
    } cases[] = {
        {51, 0x20, QX_ERR_CTL_COVER_OPEN},
        {1005, 0x20, QX_ERR_CTL_COVER_OPEN},
        {51, 0x00, QX_ERR_CTL_DUPLICATE_EXIST_OF_PAPER},
        {52, 0x20, QX_ERR_CTL_DUPLICATE_EXIST_OF_PAPER},
    };
    for (const Case& c : cases) {
        cmd.SetDeviceType(c.devType);
        AnswerHardwareStatus(c.r3);
        EXPECT_EQ(cmd.DoCheckReturnError(QX_ERR_CTL_DUPLICATE_EXIST_OF_PAPER), c.expected) << c.devType;
    }
    // The rule looks at the error passed in, not at the refined one.
    cmd.SetDeviceType(51);
    cmd.m_byScsiStatus = 2;
    // Sense 03 00 0C refines the error to remaining paper. Type and cover bit fit as well, yet the
    // result stays, because the caller passed in the general code.
    AnswerSense(3, 0, 0x0C);
    AnswerHardwareStatus(0x20);
    EXPECT_EQ(cmd.DoCheckReturnError(QX_ERR_CTL_STATUS_NOT_GOOD), QX_ERR_CTL_DUPLICATE_EXIST_OF_PAPER);
    // A not-good status read still gives its decoded record.
    AnswerHardwareStatus(0x20);
    // This swaps the queued good status for a check condition and leaves the 12 data bytes in
    // place. A read that delivered its data is thus still used, unlike one that got no answer at
    // all.
    port.replies.back() = {qxtest::StatusBlock(0x02), false};
    EXPECT_EQ(cmd.DoCheckReturnError(QX_ERR_CTL_DUPLICATE_EXIST_OF_PAPER), QX_ERR_CTL_COVER_OPEN);
}

}  // namespace
