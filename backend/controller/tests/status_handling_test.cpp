// How a command fails at each step of the exchange, against a scripted port.
#include "fake_port.h"
#include "wire/qx_command_set.h"
#include "wire/qx_result_codes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using qxtest::Bytes;
using qxtest::FakePort;

namespace {

class StatusHandling : public ::testing::Test {
protected:
    // Declared before `cmd`, which is constructed with its address.
    FakePort port;
    QxCommandSet cmd{&port};
};

TEST_F(StatusHandling, StatusBlockWithoutSIsRefused) {
    // The block is otherwise a good one with status 0, so the changed first byte alone must cause
    // the refusal.
    Bytes block = qxtest::StatusBlock(0);
    block[0] = 'C';
    port.Answer(block);
    EXPECT_EQ(cmd.TestUnitReady(), QX_ERR_CTL_STATUS);
}

TEST_F(StatusHandling, ShortStatusBlockIsRefused) {
    // The leading 'S' is right and the length is one byte under the 13 of a full block, so the
    // length check is what refuses it.
    port.Answer(Bytes{'S', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // 12 bytes
    EXPECT_EQ(cmd.TestUnitReady(), QX_ERR_CTL_STATUS);
    // The 0xAA marker shows that a refused block leaves the caller's variable untouched.
    uint8_t status = 0xAA;
    port.Answer(Bytes{'S', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(cmd.RawReadStatus(&status), QX_ERR_CTL_STATUS);
    EXPECT_EQ(status, 0xAA);
}

// The lowest bit is dropped: 0x03 becomes 0x02. RawReadStatus only delivers the value and returns
// QX_OK, whereas TestUnitReady judges it and fails.
TEST_F(StatusHandling, StatusThreeIsStoredAsTwo) {
    uint8_t status = 0;
    port.AnswerStatus(0x03);
    EXPECT_EQ(cmd.RawReadStatus(&status), QX_OK);
    EXPECT_EQ(status, 0x02);
    port.AnswerStatus(0x03);
    EXPECT_EQ(cmd.TestUnitReady(), QX_ERR_CTL_STATUS_NOT_GOOD);
    EXPECT_EQ(cmd.m_byScsiStatus, 0x02);
}

TEST_F(StatusHandling, CheckConditionOnEveryKindOfCommand) {
    struct Case {
        const char* name;
        // Bytes the device returns ahead of its status; 0 for commands that read no data.
        size_t dataIn;
        std::function<uint32_t(QxCommandSet&)> run;
    };
    QX_HARDWARE_INFO info;
    QX_IMAGEDATA_INFO imageInfo;
    char image[64];
    uint32_t received = 0;
    // Only the first byte, the page code, is set; the other seven are zero.
    const char page[8] = {0x2C};
    const Case cases[] = {
        {"TestUnitReady", 0, [](QxCommandSet& c) { return c.TestUnitReady(); }},
        {"GetHardwareInfo", 96, [&](QxCommandSet& c) { return c.GetHardwareInfo(&info); }},
        {"ModeSelect", 0, [&](QxCommandSet& c) { return c.ModeSelect(page); }},
        {"LampControl", 0, [](QxCommandSet& c) { return c.LampControl(true); }},
        {"GetImageData", 64, [&](QxCommandSet& c) { return c.GetImageData(0x80, image, 64, &received); }},
        {"GetImageDataInfo", 24, [&](QxCommandSet& c) { return c.GetImageDataInfo(0, &imageInfo); }},
        {"Scan", 0, [](QxCommandSet& c) { return c.Scan(0xFF); }},
    };
    for (const Case& c : cases) {
        // Cleared before each command, so the 2 checked below cannot be left over from the
        // previous one.
        cmd.m_byScsiStatus = 0;
        // Data has to be queued before the status, since the command reads them in that order;
        // otherwise it would take the status block for its data.
        if (c.dataIn) port.Answer(Bytes(c.dataIn, 0));
        // 0x02 is CHECK CONDITION in SCSI. The exchange itself succeeds, so the result is the "not
        // good" code and not a transport code.
        port.AnswerStatus(0x02);
        EXPECT_EQ(c.run(cmd), QX_ERR_CTL_STATUS_NOT_GOOD) << c.name;
        EXPECT_EQ(cmd.m_byScsiStatus, 2) << c.name;
    }
}

// The four steps are command block, data out, data in and status. Each fails with its own code, so
// a caller can tell how far the exchange got.
TEST_F(StatusHandling, EachTransportStepHasItsCode) {
    const char page[8] = {0x2C};
    // Command block refused.
    port.failWriteAt = 1;
    EXPECT_EQ(cmd.TestUnitReady(), QX_ERR_CTL_COMMAND);
    // Data out refused (the second write).
    port.transfers.clear();
    port.failWriteAt = 2;
    EXPECT_EQ(cmd.ModeSelect(page), QX_ERR_CTL_DATA_OUT);
    // Lets writes succeed again; without this the next commands could fail before their data
    // phase.
    port.failWriteAt = -1;
    // Data in short.
    QX_SENSE sense;
    // One byte short of the 18 that RequestSense reads.
    port.Answer(Bytes(17, 0));
    EXPECT_EQ(cmd.RequestSense(&sense), QX_ERR_CTL_DATA_IN);
    // Status missing.
    port.Answer(Bytes(18, 0));
    // All 18 data bytes arrive but nothing is queued behind them. A missing status gives
    // QX_ERR_CTL_STATUS, while a status that arrives and reports a problem gives
    // QX_ERR_CTL_STATUS_NOT_GOOD.
    EXPECT_EQ(cmd.RequestSense(&sense), QX_ERR_CTL_STATUS);
}

// The reply is decoded before the status is judged, so a filled record does not mean success; only
// the return value tells.
TEST_F(StatusHandling, RecordIsFilledEvenWhenTheStatusFails) {
    Bytes reply(24, 0);
    // Byte 3 is the low byte of the first big-endian number, so the record's ulPixels must read
    // 100.
    reply[3] = 100;
    port.Answer(reply);
    port.AnswerStatus(0x18);
    QX_IMAGEDATA_INFO info;
    EXPECT_EQ(cmd.GetImageDataInfo(0x81, &info), QX_ERR_CTL_STATUS_NOT_GOOD);
    EXPECT_EQ(info.ulPixels, 100u);
    EXPECT_EQ(cmd.m_byScsiStatus, 0x18);
}

// A BUSY device ran nothing: the command goes out again, whole, until it is
// answered; the data of the busy answers never count.
TEST_F(StatusHandling, BusyIsWaitedOutByTheCommandsThatDoNotDecideItThemselves) {
    QX_SENSE sense;
    QX_HARDWARE_INFO info;
    QX_IMAGEDATA_INFO imageInfo;
    QX_HARDWARE_STATUS hardware;
    struct Case {
        const char* name;
        size_t dataIn;
        // Scan needs two writes because it sends data after its command block. The expected total
        // below depends on this figure.
        size_t writesPerTry;  // the command block, and the data it sends
        std::function<uint32_t(QxCommandSet&)> run;
    };
    const Case cases[] = {
        {"RequestSense", 18, 1, [&](QxCommandSet& c) { return c.RequestSense(&sense); }},
        {"Inquiry", 96, 1, [&](QxCommandSet& c) { return c.GetHardwareInfo(&info); }},
        {"PaperControl (load)", 0, 1, [](QxCommandSet& c) { return c.PaperControl(QX_PAPER_LOAD); }},
        {"Scan", 0, 2, [](QxCommandSet& c) { return c.Scan(0xFF); }},
        {"GetImageDataInfo", 24, 1, [&](QxCommandSet& c) { return c.GetImageDataInfo(0, &imageInfo); }},
        {"GetHardwareStatus", 12, 1, [&](QxCommandSet& c) { return c.GetHardwareStatus(&hardware); }},
        {"WaitForScanEnd", 0, 1, [](QxCommandSet& c) { return c.WaitForScanEnd(); }},
    };
    // No pause between tries, so the retries cost no test time.
    cmd.m_busyPollInterval = std::chrono::milliseconds(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port.transfers.clear();
        for (int busy = 0; busy < 2; ++busy) {
            // The busy answers carry 0xEE and the final one zeros, so bytes kept from a busy try
            // can be recognised.
            if (c.dataIn) port.Answer(Bytes(c.dataIn, 0xEE));
            port.AnswerStatus(0x08);
        }
        if (c.dataIn) port.Answer(Bytes(c.dataIn, 0));
        port.AnswerStatus(0);
        EXPECT_EQ(c.run(cmd), QX_OK);
        EXPECT_EQ(cmd.m_byScsiStatus, 0);
        // Two busy answers and a good one make three tries: 3 writes for Inquiry, 3 * 2 = 6 for
        // Scan. Resending only the command block would give Scan 4.
        EXPECT_EQ(port.writes(), 3 * c.writesPerTry) << "sent three times";
    }
    // `sense` was filled by the first case; an 0xEE byte left from a busy try would make the key
    // non-zero.
    EXPECT_EQ(sense.ucSenseKey, 0) << "the busy answers' bytes are not the sense";
}

// A device that stays busy: the command is sent again until the wait is
// over, then the caller gets the BUSY status. The wait is long enough that a
// loaded machine still sends it again, and ends long before the answers do.
TEST_F(StatusHandling, BusyWaitIsBounded) {
    // With a poll each millisecond and a limit of 500, about 500 tries fit at most, far below the
    // 10000 queued answers.
    cmd.m_busyPollInterval = std::chrono::milliseconds(1);
    cmd.m_busyWaitLimit = std::chrono::milliseconds(500);
    constexpr int kBusyAnswers = 10000;
    for (int i = 0; i < kBusyAnswers; ++i) port.AnswerStatus(0x08);
    EXPECT_EQ(cmd.PaperControl(QX_PAPER_LOAD), QX_ERR_CTL_STATUS_NOT_GOOD);
    EXPECT_EQ(cmd.m_byScsiStatus, 0x08);
    // More than one write shows that the command was retried. The upper bound shows that the time
    // limit ended the wait and not an empty answer queue.
    EXPECT_GT(port.writes(), 1u);
    EXPECT_LT(port.writes(), size_t{kBusyAnswers}) << "the wait ended while the device was still busy";
}

// Their callers' loops wait BUSY out by their own rules.
TEST_F(StatusHandling, BusyIsLeftToTheCallersOfTheReadinessCheckAndTheRead) {
    char image[64];
    uint32_t received = 0;
    struct Case {
        const char* name;
        size_t dataIn;
        std::function<uint32_t(QxCommandSet&)> run;
    };
    const Case cases[] = {
        {"TestUnitReady", 0, [](QxCommandSet& c) { return c.TestUnitReady(); }},
        {"CheckImageDataIsReady", 0, [](QxCommandSet& c) { return c.CheckImageDataIsReady(0x80, 64); }},
        {"GetImageData", 64, [&](QxCommandSet& c) { return c.GetImageData(0x80, image, 64, &received); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port.transfers.clear();
        if (c.dataIn) port.Answer(Bytes(c.dataIn, 0));
        port.AnswerStatus(0x08);
        EXPECT_EQ(c.run(cmd), QX_ERR_CTL_STATUS_NOT_GOOD);
        EXPECT_EQ(cmd.m_byScsiStatus, 0x08);
        // One write means that the first BUSY went straight back to the caller. A retry inside the
        // command would add its own wait to that of the caller's loop.
        EXPECT_EQ(port.writes(), 1u);
    }
}

// Arguments are checked before the port is touched. No answer is queued, so a command that did go
// out would fail with a transport code and not with QX_ERR_CTL_ILLEGAL_PARAM.
TEST_F(StatusHandling, BadArgumentsSendNothing) {
    // Far smaller than the 2^24 bytes one case asks for, which is harmless only because that call
    // is refused before it reads. 2^24 is also the first length that does not fit a 24-bit field.
    char buffer[16];
    uint32_t received;
    const char unknownPage[8] = {0x3B};
    char table[256] = {};
    // One byte more than the 12 that DoScanButtonSend accepts in ScanButtonSendWritesOnlyTheBlock.
    const unsigned char longCommand[13] = {};
    struct Case {
        const char* name;
        std::function<uint32_t()> run;
    } cases[] = {
        {"RequestSense(NULL)", [&] { return cmd.RequestSense(nullptr); }},
        {"Inquiry(NULL)", [&] { return cmd.Inquiry(0, 0, 36, nullptr); }},
        {"GetHardwareStatus(NULL)", [&] { return cmd.GetHardwareStatus(nullptr); }},
        {"GetImageData window 02", [&] { return cmd.GetImageData(0x02, buffer, 16, &received); }},
        {"GetImageData window 7E", [&] { return cmd.GetImageData(0x7E, buffer, 16, &received); }},
        {"GetImageDataInfo window 40", [&] {
             QX_IMAGEDATA_INFO info;
             return cmd.GetImageDataInfo(0x40, &info);
         }},
        {"CheckImageDataIsReady window 82", [&] { return cmd.CheckImageDataIsReady(0x82, 16); }},
        {"GetImageData 2^24", [&] { return cmd.GetImageData(0, buffer, 0x1000000, &received); }},
        {"ModeSelect 3B", [&] { return cmd.ModeSelect(unknownPage); }},
        {"ModeSelect NULL", [&] { return cmd.ModeSelect(nullptr); }},
        {"Scan(1)", [&] { return cmd.Scan(1); }},
        {"Scan(0x81)", [&] { return cmd.Scan(0x81); }},
        {"AutoColorDetectScan(0)", [&] { return cmd.AutoColorDetectScan(0); }},
        {"AutoColorDetectScan(0x80)", [&] { return cmd.AutoColorDetectScan(0x80); }},
        {"SendLUT 9 bits", [&] { return cmd.SendLUT(9, table); }},
        {"SendGamma NULL", [&] { return cmd.SendGamma(8, nullptr); }},
        {"SetEndorser 5 bytes", [&] { return cmd.SetEndorser(table, 5); }},
        {"DoScanButtonSend 13 bytes", [&] { return cmd.DoScanButtonSend(const_cast<unsigned char*>(longCommand), 13); }},
        {"DoScanButtonSend negative length", [&] {
             // As an unsigned number -3 becomes 4294967293, so an upper limit on the length
             // catches it too.
             return cmd.DoScanButtonSend(const_cast<unsigned char*>(longCommand), static_cast<unsigned>(-3));
         }},
        {"DoScanButtonRecieve NULL", [&] { return cmd.DoScanButtonRecieve(nullptr, 13); }},
        {"DoClearCount(3)", [&] { return cmd.DoClearCount(3); }},
        {"DoClearCount(0)", [&] { return cmd.DoClearCount(0); }},
        {"DoGetCount(NULL)", [&] {
             uint32_t a, b, c;
             return cmd.DoGetCount(&a, &b, &c, nullptr);
         }},
        {"GetEEPROMData(NULL)", [&] { return cmd.GetEEPROMData(nullptr, 512); }},
        {"SetEEPROMData size 0", [&] { return cmd.SetEEPROMData(reinterpret_cast<uint8_t*>(table), 0, 0); }},
        {"SetEEPROMData too long", [&] {
             return cmd.SetEEPROMData(reinterpret_cast<uint8_t*>(table), 65516, 0);
         }},
        {"RawWriteCommand NULL", [&] { return cmd.RawWriteCommand(nullptr, 6); }},
        {"RawReadStatus NULL", [&] { return cmd.RawReadStatus(nullptr); }},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a transfer is blamed on the call that made it.
        port.transfers.clear();
        EXPECT_EQ(c.run(), QX_ERR_CTL_ILLEGAL_PARAM) << c.name;
        EXPECT_TRUE(port.transfers.empty()) << c.name;
    }
}

// No status is queued, so the QX_OK shows that this command does not wait for one. Its bytes must
// go out unchanged, with a timeout of 15 seconds.
TEST_F(StatusHandling, ScanButtonSendWritesOnlyTheBlock) {
    unsigned char command[12] = {0xF1, 0x20, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(cmd.DoScanButtonSend(command, 12), QX_OK);
    ASSERT_EQ(port.transfers.size(), 1u);
    EXPECT_EQ(port.transfers[0].timeoutMs, 15000);
    EXPECT_EQ(port.Cdb(0, 12), Bytes(command, command + 12));
}

// A status block must arrive and be well formed, but its value is neither returned nor stored: the
// 0x18 set beforehand survives an answer of 0x02.
TEST_F(StatusHandling, ScanButtonRecieveIgnoresTheStatusValue) {
    uint8_t buffer[4] = {};
    port.Answer(Bytes{1, 2, 3, 4});
    port.AnswerStatus(0x02);
    cmd.m_byScsiStatus = 0x18;
    EXPECT_EQ(cmd.DoScanButtonRecieve(buffer, 4), QX_OK);
    EXPECT_EQ(buffer[3], 4);
    EXPECT_EQ(cmd.m_byScsiStatus, 0x18);
    // Two of the four bytes and no status behind them. Unlike RequestSense, this command reports
    // QX_ERR_CTL_STATUS here and not the data-in code.
    port.Answer(Bytes{1, 2});
    EXPECT_EQ(cmd.DoScanButtonRecieve(buffer, 4), QX_ERR_CTL_STATUS);
    port.Answer(Bytes{1, 2, 3, 4});
    // Thirteen bytes is the full length, so only the missing signature can cause the refusal.
    port.Answer(Bytes(13, 0));  // no 'S'
    EXPECT_EQ(cmd.DoScanButtonRecieve(buffer, 4), QX_ERR_CTL_STATUS);
}

}  // namespace
