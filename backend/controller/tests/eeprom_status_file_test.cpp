// Counters, their clearing, the first-read date, the sleep time and the
// hardware-status file, against a scripted port.
#include "dravo_paths.h"
#include "fake_port.h"
#include "wire/qx_command_set.h"
#include "wire/qx_result_codes.h"
#include "testkit/namespace.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>

using qxtest::Bytes;
using qxtest::FakePort;

namespace {

// Builds the expected parameter list: a 16-byte command name, then its arguments from byte 16. The
// copy takes 16 bytes whatever the string's length, so shorter names must be padded with spaces,
// as in "DEBUG,E2T,WRT   ".
Bytes ListOf(const char* name, Bytes arguments = {}) {
    Bytes list(16 + arguments.size(), 0);
    std::memcpy(list.data(), name, 16);
    for (size_t i = 0; i < arguments.size(); ++i) list[16 + i] = arguments[i];
    return list;
}

// Gives each test its own temporary folder, scripted port and command set, with the status file
// placed in that folder.
class Diagnostics : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qx-diag-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_TRUE(cmd.SetHardwareStatusFile(dir.c_str(), "qx-3706wu:002:007"));
        // This takes no object: the record lives outside cmd, so a new fixture alone would not
        // clear what an earlier test left in it.
        ResetHardwareStatusRecord();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Returns the whole status file, or an empty vector when it cannot be opened, so callers check
    // the size before copying words out.
    Bytes FileBytes() const {
        std::ifstream in(cmd.m_szHardwareStatusPath, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    std::string dir;
    FakePort port;
    // Holds the address of port, so it has to stay declared after it: members are built in this
    // order and destroyed in reverse.
    QxCommandSet cmd{&port};
};

// The bytes set here give scan = 2*500 + 3*10 + 4 = 1034, pick = 7*500 = 3500, pad = 1*500 = 500
// and flat = 3*500 + 2*10 + 1 = 1521. The digits differ so that a swapped offset shows.
TEST_F(Diagnostics, GetCountReadsTheImageAndAppliesTheFormulas) {
    Bytes eeprom(512, 0);
    eeprom[46] = 2; eeprom[38] = 3; eeprom[294] = 4;
    eeprom[60] = 7; eeprom[124] = 1;
    eeprom[44] = 3; eeprom[39] = 2; eeprom[295] = 1;
    port.AnswerStatus(0x02);  // the first status is only received, never tested
    // FakePort fails a read whose length differs from the reply's, so this also checks that
    // exactly 512 bytes are asked for.
    port.Answer(eeprom);
    port.AnswerStatus(0);
    uint32_t scan = 0, pick = 0, pad = 0, flat = 0;
    ASSERT_EQ(cmd.DoGetCount(&scan, &pick, &pad, &flat), QX_OK);
    EXPECT_EQ(scan, 1034u);
    EXPECT_EQ(pick, 3500u);
    EXPECT_EQ(pad, 500u);
    EXPECT_EQ(flat, 1521u);
    const auto writes = port.Writes();
    // Command block, parameter list, then the command block that fetches the data.
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(port.Cdb(0, 6), (Bytes{0x1D, 0, 0, 0, 16, 0}));
    EXPECT_EQ(writes[0].timeoutMs, 120000);
    EXPECT_EQ(writes[1].bytes, ListOf("DEBUG,E2T,RED  W"));
    // Bytes 3 and 4 carry the length, high byte first: 0x0200 = 512.
    EXPECT_EQ(port.Cdb(1, 6), (Bytes{0x1C, 0, 0, 0x02, 0x00, 0}));
    EXPECT_EQ(writes[2].timeoutMs, 15000);
}

// The counters start at 9, so a value of 0 or 1000 afterwards proves that the image was decoded
// and stored before the closing status was judged.
TEST_F(Diagnostics, GetCountStoresCountersEvenWhenTheStatusFails) {
    Bytes eeprom(512, 0);
    eeprom[60] = 2;
    port.AnswerStatus(0);
    port.Answer(eeprom);
    port.AnswerStatus(0x02);
    uint32_t scan = 9, pick = 9, pad = 9, flat = 9;
    EXPECT_EQ(cmd.DoGetCount(&scan, &pick, &pad, &flat), QX_ERR_CTL_STATUS_NOT_GOOD);
    EXPECT_EQ(pick, 1000u);
    EXPECT_EQ(scan, 0u);
    EXPECT_EQ(cmd.m_byScsiStatus, 2);
}

// Walks the exchange one step further each time: command block, list, first status, data, closing
// status. The replies queued for a case are used up by it, so the next one starts with an empty
// queue.
TEST_F(Diagnostics, GetCountStepsHaveTheirCodes) {
    uint32_t a, b, c, d;
    port.failWriteAt = 1;
    EXPECT_EQ(cmd.DoGetCount(&a, &b, &c, &d), QX_ERR_CTL_COMMAND);
    // failWriteAt is compared with the number of writes in the log. Left uncleared, the first
    // case's write would make the next command block number 2, and the call would fail one step
    // too early.
    port.transfers.clear();
    port.failWriteAt = 2;
    EXPECT_EQ(cmd.DoGetCount(&a, &b, &c, &d), QX_ERR_CTL_DATA_OUT);
    port.failWriteAt = -1;
    port.transfers.clear();
    EXPECT_EQ(cmd.DoGetCount(&a, &b, &c, &d), QX_ERR_CTL_STATUS);
    port.AnswerStatus(0);
    EXPECT_EQ(cmd.DoGetCount(&a, &b, &c, &d), QX_ERR_CTL_DATA_IN);
    port.AnswerStatus(0);
    port.Answer(Bytes(512, 0));
    EXPECT_EQ(cmd.DoGetCount(&a, &b, &c, &d), QX_ERR_CTL_STATUS);
}

// The addresses are the image offsets that the count test fills for pick and pad: 0x3C = 60 and
// 0x7C = 124.
TEST_F(Diagnostics, ClearCountWritesTheAddressThenCommits) {
    struct Case {
        uint8_t which, address;
    } cases[] = {{1, 0x3C}, {2, 0x7C}};
    for (const Case& c : cases) {
        port.transfers.clear();
        // One status for the write and one for the commit; neither exchange reads data.
        port.AnswerStatus(0);
        port.AnswerStatus(0);
        EXPECT_EQ(cmd.DoClearCount(c.which), QX_OK);
        const auto writes = port.Writes();
        ASSERT_EQ(writes.size(), 4u);
        EXPECT_EQ(port.Cdb(0, 6), (Bytes{0x1D, 0, 0, 0, 20, 0}));
        // This form has a one-byte address, so the list is 16 + 4 = 20 bytes, matching the length
        // in the command block.
        EXPECT_EQ(writes[1].bytes, ListOf("DEBUG,E2T,WRT   ", {c.address, 2, 0, 0}));
        EXPECT_EQ(port.Cdb(1, 6), (Bytes{0x1D, 0, 0, 0, 16, 0}));
        EXPECT_EQ(writes[3].bytes, ListOf("DEBUG,E2P,WRT   "));
        EXPECT_EQ(writes[2].timeoutMs, 120000);
    }
}

TEST_F(Diagnostics, ClearCountCommitsOnlyAfterAGoodStatus) {
    port.AnswerStatus(0x02);
    EXPECT_EQ(cmd.DoClearCount(1), QX_ERR_CTL_STATUS_NOT_GOOD);
    // Two writes are one command block and its list: after the bad status the commit is not sent.
    EXPECT_EQ(port.writes(), 2u);
    EXPECT_EQ(cmd.m_byScsiStatus, 2);
}

TEST_F(Diagnostics, EepromReadAndWriteOnTheWire) {
    uint8_t image[512];
    port.AnswerStatus(0);
    port.Answer(Bytes(512, 0xA5));
    port.AnswerStatus(0);
    port.timeoutMs = 777;  // EEPROM diagnostics keep the time-out in force
    ASSERT_EQ(cmd.GetEEPROMData(image, 512), QX_OK);
    EXPECT_EQ(image[511], 0xA5);
    // Covers the reads as well as the writes, since the port notes the time-out in force for both.
    for (const auto& t : port.transfers) EXPECT_EQ(t.timeoutMs, 777);

    port.transfers.clear();
    const uint8_t data[3] = {9, 8, 7};
    port.AnswerStatus(0);
    ASSERT_EQ(cmd.SetEEPROMData(data, 3, 0x0120), QX_OK);
    // 23 = 16 for the name, 2 for the address, 2 for the length and 3 for the data.
    EXPECT_EQ(port.Cdb(0, 6), (Bytes{0x1D, 0, 0, 0, 23, 0}));
    // Address and length go high byte first: 0x0120 becomes 01 20, and 3 becomes 00 03.
    EXPECT_EQ(port.Writes()[1].bytes, ListOf("DEBUG,E2T,WRT  W", {0x01, 0x20, 0x00, 0x03, 9, 8, 7}));

    port.transfers.clear();
    port.AnswerStatus(0x02);
    EXPECT_EQ(cmd.LockEEPROM(), QX_ERR_CTL_STATUS_NOT_GOOD);
    EXPECT_EQ(port.Writes()[1].bytes, ListOf("DEBUG,E2P,WRT   "));
    port.transfers.clear();
    port.failWriteAt = 2;
    EXPECT_EQ(cmd.SetEEPROMData(data, 3, 0), QX_ERR_CTL_DATA_OUT);
    port.transfers.clear();
    // failWriteAt is still 2, so the list fails again. Reading reports this as a status error,
    // where SetEEPROMData above returns QX_ERR_CTL_DATA_OUT for the same step.
    EXPECT_EQ(cmd.GetEEPROMData(image, 512), QX_ERR_CTL_STATUS);  // parameter list refused
}

// Changing one byte is a read of the full image followed by a write of the full image. Byte 60
// stands for everything that must survive the round trip.
TEST_F(Diagnostics, SleepTimeKeepsTheRestOfTheImage) {
    Bytes eeprom(512, 0);
    eeprom[60] = 7;
    port.AnswerStatus(0);
    port.Answer(eeprom);
    port.AnswerStatus(0);
    port.AnswerStatus(0);
    ASSERT_EQ(cmd.SetSleepTime(3), QX_OK);
    const auto writes = port.Writes();
    // Three writes for reading the image, two for sending it back.
    ASSERT_EQ(writes.size(), 5u);
    const Bytes& list = writes[4].bytes;
    // 532 = 16 for the name, 4 for address and length, 512 for the image; image byte n is
    // therefore at list[20 + n].
    ASSERT_EQ(list.size(), 532u);
    EXPECT_EQ(Bytes(list.begin(), list.begin() + 20), ListOf("DEBUG,E2T,WRT  W", {0, 0, 0x02, 0x00}));
    EXPECT_EQ(list[20 + 60], 7);
    EXPECT_EQ(list[20 + 298], 0x81);

    port.AnswerStatus(0);
    eeprom[298] = 0x8C;
    port.Answer(eeprom);
    port.AnswerStatus(0);
    uint8_t sleepByte = 0;
    ASSERT_EQ(cmd.GetSleepTime(&sleepByte), QX_OK);
    // The stored byte comes back as it is, not converted to the scale of SetSleepTime's argument,
    // where 3 was stored as 0x81.
    EXPECT_EQ(sleepByte, 0x8C);
}

// A usable date ends the call after the query's three writes, so a recorded date is not
// overwritten.
TEST_F(Diagnostics, FirstReadDateKeptWhenRecorded) {
    port.AnswerStatus(0);
    port.Answer(Bytes{0, 25, 12, 31});
    port.AnswerStatus(0);
    EXPECT_EQ(cmd.SetFirstReadDate(), QX_OK);
    EXPECT_EQ(port.writes(), 3u);
    EXPECT_EQ(port.Writes()[1].bytes, ListOf("GET FIRST DATE  "));
}

// An all-zero date counts as not recorded. A second exchange then sends today's date and reads one
// byte back, where 0 means accepted, giving six writes in all.
TEST_F(Diagnostics, FirstReadDateWrittenWhenMissing) {
    port.AnswerStatus(0);
    port.Answer(Bytes{0, 0, 0, 0});
    port.AnswerStatus(0);
    port.AnswerStatus(0);
    port.Answer(Bytes{0});
    port.AnswerStatus(0);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    EXPECT_EQ(cmd.SetFirstReadDate(), QX_OK);
    const auto writes = port.Writes();
    ASSERT_EQ(writes.size(), 6u);
    // tm_year counts from 1900, so 2025 is 125 and 125 % 100 = 25; tm_mon counts from 0, hence the
    // + 1.
    EXPECT_EQ(writes[4].bytes, ListOf("FIRST READ DATE ", {0, uint8_t(local.tm_year % 100),
                                                           uint8_t(local.tm_mon + 1), uint8_t(local.tm_mday)}));
    EXPECT_EQ(writes[3].timeoutMs, 120000);
    EXPECT_EQ(writes[5].timeoutMs, 15000);
}

TEST_F(Diagnostics, FirstReadDateRefusedOrUnreadable) {
    port.AnswerStatus(0);
    // A date with month 13 is treated like an empty one: the call goes on to write today's.
    port.Answer(Bytes{0, 0, 13, 1});
    port.AnswerStatus(0);
    port.AnswerStatus(0);
    port.Answer(Bytes{1});  // the device refuses the date
    port.AnswerStatus(0);
    EXPECT_EQ(cmd.SetFirstReadDate(), QX_ERR_CTL_DATA_IN);
    port.transfers.clear();
    EXPECT_EQ(cmd.SetFirstReadDate(), QX_ERR_CTL_STATUS);  // no answer at all
    // The log was cleared, so these are the second call's writes alone: the query's command block
    // and list, with nothing sent after the failed status.
    EXPECT_EQ(port.writes(), 2u);
}

// Sources 1 to 3 are sent as their own number; 0 and the unlisted 7 both become 4.
TEST_F(Diagnostics, PixelSizeSideCodes) {
    struct Case {
        uint8_t source, code;
    } cases[] = {{0, 4}, {1, 1}, {2, 2}, {3, 3}, {7, 4}};
    for (const Case& c : cases) {
        port.transfers.clear();
        port.AnswerStatus(0);
        port.Answer(Bytes(20, 0));
        port.AnswerStatus(0);
        EXPECT_EQ(cmd.SetAutoColor(300, 600, c.source), QX_OK);
        // The resolutions go high byte first: 300 = 0x012C and 600 = 0x0258.
        EXPECT_EQ(port.Writes()[1].bytes, ListOf("GET PIXEL SIZE  ", {0x01, 0x2C, 0x02, 0x58, c.code, 0x01}));
        EXPECT_EQ(port.Cdb(1, 6), (Bytes{0x1C, 0, 0, 0, 20, 0}));
    }
}

// Two commands fill one record. Status bytes 3 to 6 form the first word, 0x80010203. The second,
// 0x03800C59, joins sense bytes 2, 12 and 13 with status byte 7, so the hardware status must
// survive the later sense request.
TEST_F(Diagnostics, StatusFileExample) {
    Bytes status(12, 0);
    status[3] = 0x80; status[4] = 0x01; status[5] = 0x02; status[6] = 0x03; status[7] = 0x59;
    port.Answer(status);
    port.AnswerStatus(0);
    QX_HARDWARE_STATUS hardware;
    ASSERT_EQ(cmd.GetHardwareStatus(&hardware), QX_OK);
    Bytes sense(18, 0);
    sense[2] = 0x03; sense[12] = 0x80; sense[13] = 0x0C;
    port.Answer(sense);
    port.AnswerStatus(0);
    QX_SENSE decoded;
    ASSERT_EQ(cmd.RequestSense(&decoded), QX_OK);

    const Bytes file = FileBytes();
    ASSERT_EQ(file.size(), 8u);
    uint32_t low, high;
    std::memcpy(&low, file.data(), 4);
    std::memcpy(&high, file.data() + 4, 4);
    EXPECT_EQ(low, 0x80010203u);
    EXPECT_EQ(high, 0x03800C59u);

    SCInfo info{};
    ASSERT_EQ(cmd.ReadHardWareInfo(&info), QX_OK);
    EXPECT_EQ(info.ulStatus, 0x80010203u);
    EXPECT_EQ(info.ucError, 0x59);
    EXPECT_EQ(info.ucAscq, 0x0C);
    EXPECT_EQ(info.usKeyAsc, 0x0380);

    struct stat st;
    ASSERT_EQ(stat(cmd.m_szHardwareStatusPath, &st), 0);
    // The mask 07777 also covers the set-id and sticky bits, so none of them may be set either.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(Diagnostics, StatusFileNotWrittenOnBadStatusOrCurrentStatus) {
    Bytes status(12, 0);
    status[7] = 0x11;
    port.Answer(status);
    port.AnswerStatus(0x02);
    QX_HARDWARE_STATUS hardware;
    EXPECT_EQ(cmd.GetHardwareStatus(&hardware), QX_ERR_CTL_STATUS_NOT_GOOD);
    EXPECT_FALSE(std::filesystem::exists(cmd.m_szHardwareStatusPath));
    status[3] = 0xAB;
    port.Answer(status);
    port.AnswerStatus(0);
    QX_HARDWARE_STATUS current;
    EXPECT_EQ(cmd.GetCurrentHardwareStatus(&current), QX_OK);
    EXPECT_EQ(current.ucRaw[0], 0xAB);
    // The reply still has 0x11 at byte 7, but it appears in neither ucRaw[4] nor iR7 after this
    // call.
    EXPECT_EQ(current.ucRaw[4], 0);
    EXPECT_EQ(current.iR7, 0);
    EXPECT_FALSE(std::filesystem::exists(cmd.m_szHardwareStatusPath));
}

// The status file is a convenience: a command that succeeded on the wire
// succeeds whatever happens to the file.
TEST_F(Diagnostics, UnwritableFolderLeavesTheCommandGood) {
    // The folder does not exist, yet the call succeeds: setting the path does not check that it
    // can be written.
    ASSERT_TRUE(cmd.SetHardwareStatusFile((dir + "/missing").c_str(), "dev"));
    port.Answer(Bytes(18, 0));
    port.AnswerStatus(0);
    QX_SENSE sense;
    EXPECT_EQ(cmd.RequestSense(&sense), QX_OK);
    port.Answer(Bytes(12, 0));
    port.AnswerStatus(0);
    QX_HARDWARE_STATUS status;
    EXPECT_EQ(cmd.GetHardwareStatus(&status), QX_OK);
    // The reply queue is empty here. Unlike a file that cannot be written, an answer that does not
    // come is an error.
    EXPECT_EQ(cmd.GetHardwareStatusForProperError(&status), QX_ERR_CTL_DATA_IN);
}

TEST_F(Diagnostics, StatusFileRefusesSymlinksAndForeignNames) {
    const std::string target = dir + "/elsewhere";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // link is made.
    std::ofstream(target) << "keep";
    ASSERT_EQ(symlink(target.c_str(), cmd.m_szHardwareStatusPath), 0);
    EXPECT_EQ(cmd.WriteHardWareInfo(nullptr, nullptr), QX_OK);
    std::ifstream in(target);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");

    std::filesystem::remove(cmd.m_szHardwareStatusPath);
    // Opening a FIFO for writing normally waits for a reader, and there is none here; a plain open
    // would hang the test.
    ASSERT_EQ(mkfifo(cmd.m_szHardwareStatusPath, 0600), 0);
    EXPECT_EQ(cmd.WriteHardWareInfo(nullptr, nullptr), QX_OK);  // and does not block
    SCInfo untouched{7, 7, 7, 7};
    EXPECT_EQ(cmd.ReadHardWareInfo(&untouched), QX_OK);
    EXPECT_EQ(untouched.ulStatus, 7u);

    // A slash or ".." anywhere in the name is enough for refusal, even inside "x..y", and so is an
    // empty name.
    const char* refused[] = {"../evil", "a/b", "..", "x..y", ""};
    for (const char* name : refused) {
        EXPECT_FALSE(cmd.SetHardwareStatusFile(dir.c_str(), name)) << name;
        // A refused name empties the path instead of keeping the previous one, so later writes
        // cannot land in the old file.
        EXPECT_STREQ(cmd.m_szHardwareStatusPath, "") << name;
    }
    // With no path set, writing does nothing and still reports success.
    EXPECT_EQ(cmd.WriteHardWareInfo(nullptr, nullptr), QX_OK);
    const std::string longName(300, 'n');
    EXPECT_FALSE(cmd.SetHardwareStatusFile(dir.c_str(), longName.c_str()));
}

// Only a regular file of this user with mode 0600 is read back: anything
// else at the name is no status at all.
TEST_F(Diagnostics, ReadingRefusesWhatThisUserDidNotWrite) {
    const std::string path = cmd.m_szHardwareStatusPath;
    // Eight bytes, the full size of a status file, so that a refusal below cannot be due to the
    // length.
    const std::string planted = "\x11\x22\x33\x44\x55\x66\x77\x88";
    std::ofstream(dir + "/bytes") << planted;
    struct Case {
        const char* what;
        // Returns void because ASSERT_EQ, used in the last case, can only stand in a void
        // function.
        std::function<void()> plant;
    } cases[] = {
        {"mode 0644", [&] { std::ofstream(path) << planted; chmod(path.c_str(), 0644); }},
        {"mode 0666", [&] { std::ofstream(path) << planted; chmod(path.c_str(), 0666); }},
        {"link to a 0600 file", [&] {
             // The target has the right owner and mode, which leaves the link itself as the only
             // ground for refusal.
             chmod((dir + "/bytes").c_str(), 0600);
             symlink((dir + "/bytes").c_str(), path.c_str());
         }},
        {"folder", [&] { std::filesystem::create_directory(path); }},
        {"other owner", [&] {
             std::ofstream(path) << planted;
             chmod(path.c_str(), 0600);
             if (geteuid() == 0) {
                 ASSERT_EQ(chown(path.c_str(), 4321, 4321), 0);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes a folder as well as a file, and a link without its target, so each case starts
        // with the name free.
        std::filesystem::remove_all(path);
        if (std::string(c.what) == "other owner" && geteuid() != 0) continue;  // needs root to plant
        c.plant();
        SCInfo info{};
        EXPECT_EQ(cmd.ReadHardWareInfo(&info), QX_OK);
        // Refusal shows only in the untouched zeros, because the call returns QX_OK either way;
        // reading the planted bytes would give 0x44332211.
        EXPECT_EQ(info.ulStatus, 0u);
        EXPECT_EQ(info.ucError, 0);
    }
    std::filesystem::remove_all(path);
    // The counter-check: the same bytes under the accepted owner and mode are read, so the
    // refusals above come from the checks and not from the content.
    std::ofstream(path) << planted;
    chmod(path.c_str(), 0600);
    SCInfo own{};
    EXPECT_EQ(cmd.ReadHardWareInfo(&own), QX_OK);
    EXPECT_EQ(own.ulStatus, 0x44332211u) << "this user's own 0600 file is read";
}

// A file planted by another user is neither written nor truncated.
TEST_F(Diagnostics, ForeignFileIsLeftAlone) {
    // Root could open and overwrite this file whatever its mode, so only a check of the owner can
    // keep it intact.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to plant a file of another user";
    const std::string path = cmd.m_szHardwareStatusPath;
    std::ofstream(path) << "someone else's";
    ASSERT_EQ(chown(path.c_str(), 4321, 4321), 0);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    port.Answer(Bytes(12, 0));
    port.AnswerStatus(0);
    QX_HARDWARE_STATUS status;
    EXPECT_EQ(cmd.GetHardwareStatus(&status), QX_OK);
    std::ifstream in(path);
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, "someone else's");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// The old text is 30 bytes long, so a size of 8 shows truncation. A mode passed when opening
// applies only to a newly created file, so an existing one needs its mode set separately.
TEST_F(Diagnostics, ExistingFileIsTruncatedAndItsModeTightened) {
    std::ofstream(cmd.m_szHardwareStatusPath) << "a much longer previous content";
    ASSERT_EQ(chmod(cmd.m_szHardwareStatusPath, 0666), 0);
    EXPECT_EQ(cmd.WriteHardWareInfo(nullptr, nullptr), QX_OK);
    EXPECT_EQ(FileBytes().size(), 8u);
    struct stat st;
    ASSERT_EQ(stat(cmd.m_szHardwareStatusPath, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// The record starts with non-zero values, so both a partial fill and a reset to zero would show.
TEST_F(Diagnostics, ReadingAMissingOrShortFileLeavesTheRecord) {
    SCInfo info{0x11111111, 2, 3, 4};
    EXPECT_EQ(cmd.ReadHardWareInfo(&info), QX_OK);
    EXPECT_EQ(info.ulStatus, 0x11111111u);
    std::ofstream(cmd.m_szHardwareStatusPath) << "abc";
    // With the accepted mode in place, the three-byte length is the only reason left for not
    // reading the file.
    ASSERT_EQ(chmod(cmd.m_szHardwareStatusPath, 0600), 0);
    EXPECT_EQ(cmd.ReadHardWareInfo(&info), QX_OK);
    EXPECT_EQ(info.ucError, 2);
    EXPECT_EQ(cmd.ReadHardWareInfo(nullptr), QX_ERR_CTL_ILLEGAL_PARAM);
}

// Covers the one-argument overload, which builds the path itself from the shared-memory folder,
// the device name and the user id, so that two users of one device get separate files.
TEST(HardwareStatusFileInShm, NamedAfterDeviceAndUser) {
    TESTKIT_REQUIRE_ISOLATION();
    EXPECT_ISOLATED({DRAVO_SHM_DIR}, [] {
        FakePort port;
        QxCommandSet cmd(&port);
        ResetHardwareStatusRecord();
        // EXPECT is used throughout because the lambda returns a value, and a fatal ASSERT would
        // not compile in it.
        EXPECT_TRUE(cmd.SetHardwareStatusFile("qx-3706wu:002:007"));
        const std::string expected =
            std::string(DRAVO_SHM_DIR) + "/qx-3706wu:002:007-" + std::to_string(getuid()) + "-shm";
        EXPECT_EQ(std::string(cmd.m_szHardwareStatusPath), expected);
        port.Answer(Bytes(12, 0));
        port.AnswerStatus(0);
        QX_HARDWARE_STATUS status;
        EXPECT_EQ(cmd.GetHardwareStatus(&status), QX_OK);
        struct stat st;
        // lstat does not follow links, so the size and mode below belong to the entry at that name
        // itself.
        EXPECT_EQ(lstat(expected.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 8);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        return 0;
    });
}

}  // namespace
