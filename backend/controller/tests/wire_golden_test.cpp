// The whole command set on the simulator's wire: for every command the exact
// command block, data phase and time-out, and the record decoded from what
// the simulated scanner answered. One ordered table: the later rows scan
// the sheets that the earlier rows loaded.
#include "wire/qx_result_codes.h"
#include "sim_session.h"
#include "testkit/namespace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <utility>

using qxtest::Bytes;
using qxtest::SimSession;
using qxtest::WireTransfer;

namespace {

// The value must differ from 15000 and 120000, the time-outs the commands set; otherwise a row
// could not tell a kept time-out from a new one.
constexpr int kKeptTimeout = 4242;  // set before each row: a command that sets none leaves it

// One command on the wire: its CDB, the data it sends, how much it reads.
struct Wire {
    // The defaults let a row give just the CDB. Empty output and a zero length mean that the phase
    // does not take place, and ExpectWire then looks for no transfer there.
    Wire(Bytes cdbBytes, Bytes outBytes = {}, size_t inLength = 0)
        : cdb(std::move(cdbBytes)), out(std::move(outBytes)), in(inLength) {}
    Bytes cdb;
    Bytes out;
    // Only the length of the answer is compared here; its content is left to the row's check.
    size_t in;
};

struct GoldenRow {
    // The name is more than a label: the loop at the end of the table compares it with three fixed
    // strings to choose a special wire check, so renaming one of those rows sends it to ExpectWire
    // instead.
    const char* name;
    std::function<uint32_t(QxCommandSet&)> run;
    uint32_t result;
    int timeout;  // in force after the command
    // Commands in the order sent. The two DoScanButton rows leave this empty because neither is a
    // full command with its status, and the loop checks them by hand.
    std::vector<Wire> wire;
    // May be null when there is nothing to decode. An ASSERT inside a check leaves that check
    // alone, and the table goes on with the next row.
    std::function<void()> check;  // the decoded record
};

// Builds the expected block independently of BuildCommandBlock, so that a mistake there cannot
// hide itself. The CDB may have at most 12 bytes (31 - 19), since the copy does not check its
// length.
Bytes Block(const Bytes& cdb) {
    Bytes block(31, 0);
    block[0] = 'C';
    std::copy(cdb.begin(), cdb.end(), block.begin() + 19);
    return block;
}

Bytes Name(const char* name, const Bytes& arguments = {}) {
    Bytes list(16 + arguments.size(), 0);
    // Copies exactly 16 characters without a terminator, so shorter names must be padded with
    // spaces in the literal, as in "GET FIRST DATE  ". The arguments follow from byte 16.
    std::memcpy(list.data(), name, 16);
    for (size_t i = 0; i < arguments.size(); ++i) list[16 + i] = arguments[i];
    return list;
}

Bytes Page(uint8_t code, size_t bytes) {
    Bytes page(bytes, 0);
    page[0] = code;
    // The length byte leaves out the code and itself: a page of 18 bytes carries 16. The mode
    // select rows send 4 header bytes before the page, which gives 22 in their CDB.
    page[1] = static_cast<uint8_t>(bytes - 2);
    page[2] = 0x5A;
    return page;
}

Bytes WithHeader(const Bytes& header, const Bytes& table) {
    Bytes data = header;
    data.insert(data.end(), table.begin(), table.end());
    return data;
}

// A window of one inch square at 100 dpi, colour.
Bytes WindowList(const std::vector<uint8_t>& ids) {
    Bytes list(8, 0);
    // 0x40 = 64 is the size of each descriptor that follows the 8-byte header. Four ids therefore
    // give 8 + 4 * 64 = 264 bytes, or 0x0108 in the set window CDB.
    list[7] = 0x40;
    for (uint8_t id : ids) {
        Bytes d(64, 0);
        // Stores the value with its highest byte first: 1200 = 0x04B0 becomes 00 00 04 B0.
        auto be32 = [&d](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) d[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
        };
        d[0] = id;
        d[3] = 100;
        d[5] = 100;
        // Lengths are in 1/1200 inch, so 1200 is one inch. At 100 dpi this makes the 100 pixels
        // and 100 lines that the GetImageDataInfo rows expect.
        be32(14, 1200);
        be32(18, 1200);
        d[25] = 5;
        d[26] = 8;
        d[53] = 0xC0;
        be32(54, 1200);
        be32(58, 1200);
        list.insert(list.end(), d.begin(), d.end());
    }
    return list;
}

std::string Scenario(int sheets) {
    std::string text = qxtest::ScannerSection("error_byte = 0x59");
    // A sheet of 60 mm is larger than the one-inch window (25.4 mm), so the window lies within the
    // paper.
    for (int i = 0; i < sheets; ++i) text += "[sheet]\nfront = generated: width_mm=60 height_mm=60 seed=1\ndpi = 100\n";
    return text;
}

Bytes CounterEeprom() {
    Bytes e(512, 0);
    // Gives the counters 2 * 500 + 3 * 10 + 4 = 1034, 7 * 500 = 3500, 3 * 500 = 1500 and 500 + 20
    // + 3 = 523. Byte 61 takes no part in them; it is non-zero so that the clear row can show that
    // two bytes are wiped, not one.
    e[46] = 2; e[38] = 3; e[294] = 4;
    e[60] = 7; e[61] = 0x44;
    e[124] = 3;
    e[44] = 1; e[39] = 2; e[295] = 3;
    return e;
}

// The transfers a row must have caused, compared with what the trace holds.
void ExpectWire(const char* name, const std::vector<Wire>& wire, const std::vector<WireTransfer>& seen) {
    // Position in the recorded transfers. It only moves forward, so the order is checked as well
    // as the content.
    size_t at = 0;
    // Takes the next transfer and checks its direction. At the end of the trace it reports a
    // failure and returns null, which is why each caller tests the pointer. A wrong direction is
    // reported too, but the transfer still counts as used.
    auto next = [&](bool out) -> const WireTransfer* {
        if (at >= seen.size()) {
            ADD_FAILURE() << name << ": transfer " << at << " missing";
            return nullptr;
        }
        const WireTransfer* t = &seen[at++];
        EXPECT_EQ(t->out, out) << name << ": transfer " << at - 1;
        return t;
    };
    // Each command runs as command block out, data out if there is some, data in if a length is
    // given, then the status block in. The simplest command thus takes two transfers, and one with
    // a data phase takes three.
    for (const Wire& w : wire) {
        if (const WireTransfer* t = next(true)) {
            EXPECT_EQ(t->bytes, Block(w.cdb)) << name << ": command block";
        }
        if (!w.out.empty()) {
            if (const WireTransfer* t = next(true)) {
                EXPECT_EQ(t->bytes, w.out) << name << ": data out";
            }
        }
        if (w.in) {
            if (const WireTransfer* t = next(false)) {
                EXPECT_EQ(t->bytes.size(), w.in) << name << ": data in";
            }
        }
        if (const WireTransfer* t = next(false)) {
            EXPECT_EQ(t->bytes.size(), 13u) << name << ": status block";
            // The size check above does not stop the test, so an empty transfer must be kept away
            // from the index.
            if (!t->bytes.empty()) {
                EXPECT_EQ(t->bytes[0], 'S') << name;
            }
        }
    }
    // Transfers left over mean that the command sent or read more than the row allows, for example
    // a retry or an additional request.
    EXPECT_EQ(at, seen.size()) << name << ": extra transfers";
}

// Gives each test its own temporary folder and runs the test body against a simulated scanner
// described by a scenario text and an EEPROM image. The session lives inside the isolated body, so
// it is gone before TearDown removes the folder.
class WireGolden : public ::testing::Test {
protected:
    void SetUp() override {
        TESTKIT_REQUIRE_ISOLATION();
        // mkdtemp replaces the six X characters in place, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/qx-wire-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // dir stays empty when SetUp stops before the folder exists, and there is then nothing to
        // remove.
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    // Runs `body` with an open session in a private IPC namespace.
    void OnSimulator(const std::string& scenario, const Bytes& eeprom,
                     const std::function<void(SimSession&)>& body) {
        const std::string folder = dir;
        EXPECT_ISOLATED({}, [&] {
            SimSession session(folder, scenario, eeprom);
            // Without an open session the body is not run, and the value 1 marks the isolated run
            // as failed. An ASSERT within the body only returns from the body, so 0 still follows
            // it; that failure is carried by the assertion itself.
            if (!session.open()) {
                ADD_FAILURE() << "the simulated scanner did not open: " << session.failure();
                return 1;
            }
            body(session);
            return 0;
        });
    }
    std::string dir;
};

TEST_F(WireGolden, EveryCommandOfTheTable) {
    OnSimulator(Scenario(6), CounterEeprom(), [](SimSession& session) {
        // The run and check functions of the rows hold references to these variables, so they must
        // outlive the loop. Several also carry results from one row to a later one.
        QX_SENSE sense;
        QX_HARDWARE_STATUS hw, hwProper, hwCurrent;
        QX_HARDWARE_INFO info;
        QX_IMAGEDATA_INFO imageInfo, backInfo;
        QX_AUTO_COLOR_DETECT_INFO colour;
        uint8_t inquiry[36] = {};
        // Used twice: the front image is read with 300 = 0x012C bytes, and DoScanButtonRecieve
        // later puts 18 bytes of sense data at its start.
        char image[300] = {};
        uint32_t received = 0;
        uint8_t year = 0, month = 0, day = 0;
        uint32_t scan = 0, pick = 0, pad = 0, flat = 0;
        uint8_t eeprom[512] = {};
        Bytes lut(256), gamma(1024);
        // Each entry has a different value, so a shifted or reordered table does not compare
        // equal.
        for (size_t i = 0; i < lut.size(); ++i) lut[i] = uint8_t(255 - i);
        // Maps 1024 inputs to 8 bits: entries 0 to 3 give 0 and entry 1023 gives 255.
        for (size_t i = 0; i < gamma.size(); ++i) gamma[i] = uint8_t(i / 4);
        const Bytes page2B = Page(0x2B, 18), page39 = Page(0x39, 10);
        Bytes page2C = Page(0x2C, 8);
        page2C[2] = 0x00;  // opens a batch: the device refuses codes it does not know
        // Records the simulated imprinter accepts: a pattern without string,
        // a descriptor in the 32-bit counter form.
        const Bytes pattern = {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0, 0, 1, 0, 0, 0, 0, 3};
        const Bytes descriptor = {0, 0x20, 0, 0, 0, 7};
        // Covers the four window ids that the scan rows below use, front and back, so that one set
        // window command serves them all.
        const Bytes windows = WindowList({0x00, 0x80, 0x01, 0x81});
        // 0x0100 = 256 is the number of entries. With these 10 header bytes the transfer is 266 =
        // 0x010A long, as the CDB of SendLUT says; for the gamma table it is 1024 + 10 = 0x040A.
        const Bytes lutHeader = {0, 0, 0x10, 0, 0x01, 0, 0x01, 0, 0, 0};
        const Bytes gammaHeader = {0, 0, 0, 0, 0x04, 0, 0x01, 0, 0, 0};
        uint8_t sleepByte = 0;
        // Written to offset 0x0100 by SetEEPROMData, then looked for by the LockEEPROM row in the
        // file and by the SetSleepTime row in the image sent back. Change the value in all of
        // these places together.
        const uint8_t written[2] = {0x12, 0x34};

        // Rows depend on their predecessors, so insert or move them with care. The counters are
        // read before they are cleared, the date is set before it is read, the windows are set
        // before the scans, and the failed eject supplies the sense data for RequestSense.
        const std::vector<GoldenRow> rows = {
            {"TestUnitReady", [](QxCommandSet& c) { return c.TestUnitReady(); }, QX_OK, 15000,
             {{{0x00, 0, 0, 0, 0, 0}}}, nullptr},
            {"Inquiry", [&](QxCommandSet& c) { return c.Inquiry(0, 0, 36, inquiry); }, QX_OK, 15000,
             {{{0x12, 0, 0, 0, 36, 0}, {}, 36}},
             [&] { EXPECT_EQ(std::string(reinterpret_cast<char*>(inquiry + 8), 8), "DRAVO   "); }},
            {"GetHardwareInfo", [&](QxCommandSet& c) { return c.GetHardwareInfo(&info); }, QX_OK, 15000,
             {{{0x12, 0, 0, 0, 0x60, 0}, {}, 96}},
             [&] {
                 // The padding spaces belong to the strings; the decoder ends them but does not
                 // trim them.
                 EXPECT_STREQ(info.szVendor, "DRAVO   ");
                 EXPECT_STREQ(info.szProduct, "qx-3706wu       ");
                 EXPECT_STREQ(info.szRevision, "1.00");
             }},
            {"ModeSelect 2C", [&](QxCommandSet& c) { return c.ModeSelect(reinterpret_cast<const char*>(page2C.data())); },
             QX_OK, 15000, {{{0x15, 0x10, 0, 0, 12, 0}, WithHeader({0, 0, 0, 0}, page2C)}}, nullptr},
            {"ModeSelect 2B", [&](QxCommandSet& c) { return c.ModeSelect(reinterpret_cast<const char*>(page2B.data())); },
             QX_OK, 15000, {{{0x15, 0x10, 0, 0, 22, 0}, WithHeader({0, 0, 0, 0}, page2B)}}, nullptr},
            {"ModeSelect 39", [&](QxCommandSet& c) { return c.ModeSelect(reinterpret_cast<const char*>(page39.data())); },
             QX_OK, 15000, {{{0x15, 0x10, 0, 0, 14, 0}, WithHeader({0, 0, 0, 0}, page39)}}, nullptr},
            {"GetHardwareStatus", [&](QxCommandSet& c) { return c.GetHardwareStatus(&hw); }, QX_OK, 15000,
             {{{0xC2, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0}, {}, 12}},
             [&] {
                 EXPECT_EQ(hw.bR3Bit7Clear, 0);  // paper in the feeder
                 // ucRaw[0] is byte 3 of the answer. 0x80 has bit 7 set, which makes the inverted
                 // flag above 0. ucRaw[4] is byte 7, where the scenario's error_byte of 0x59
                 // arrives.
                 EXPECT_EQ(hw.ucRaw[0], 0x80);
                 EXPECT_EQ(hw.ucRaw[4], 0x59);
                 EXPECT_EQ(hw.iR7, 0x59);
             }},
            {"GetHardwareStatusForProperError",
             [&](QxCommandSet& c) { return c.GetHardwareStatusForProperError(&hwProper); }, QX_OK, 120000,
             {{{0xC2, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0}, {}, 12}}, [&] { EXPECT_EQ(hwProper.ucRaw[4], 0x59); }},
            {"GetCurrentHardwareStatus", [&](QxCommandSet& c) { return c.GetCurrentHardwareStatus(&hwCurrent); },
             QX_OK, 15000, {{{0xC2, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0}, {}, 12}},
             [&] {
                 // Sends the same command as GetHardwareStatus but yields 0 where that one shows
                 // 0x59, so the two methods cannot replace each other.
                 EXPECT_EQ(hwCurrent.ucRaw[0], 0x80);
                 EXPECT_EQ(hwCurrent.ucRaw[4], 0);  // only R[3..6]
                 EXPECT_EQ(hwCurrent.bR3Bit7Clear, 0);
             }},
            {"ScannerControl on", [](QxCommandSet& c) { return c.ScannerControl(true); }, QX_OK, 120000,
             {{{0xF1, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}}}, nullptr},
            {"ScannerControl off", [](QxCommandSet& c) { return c.ScannerControl(false); }, QX_OK, 120000,
             {{{0xF1, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}}}, nullptr},
            {"LampControl on", [](QxCommandSet& c) { return c.LampControl(true); }, QX_OK, 120000,
             {{{0xF1, 0x05, 0, 0, 0, 0, 0, 0, 0, 0}}}, nullptr},
            {"LampControl off", [](QxCommandSet& c) { return c.LampControl(false); }, QX_OK, 120000,
             {{{0xF1, 0x03, 0, 0, 0, 0, 0, 0, 0, 0}}}, nullptr},
            {"SendLUT 8", [&](QxCommandSet& c) { return c.SendLUT(8, reinterpret_cast<const char*>(lut.data())); },
             QX_OK, 15000, {{{0x2A, 0, 0x83, 0, 0, 0, 0x00, 0x01, 0x0A, 0}, WithHeader(lutHeader, lut)}}, nullptr},
            {"SendGamma 10",
             [&](QxCommandSet& c) { return c.SendGamma(10, reinterpret_cast<const char*>(gamma.data())); }, QX_OK,
             15000, {{{0x2A, 0, 0x03, 0, 0, 0, 0x00, 0x04, 0x0A, 0}, WithHeader(gammaHeader, gamma)}}, nullptr},
            {"SendEndorserPattern",
             [&](QxCommandSet& c) { return c.SendEndorserPattern(0x0102, 18, pattern.data()); }, QX_OK, 15000,
             {{{0x2A, 0, 0x90, 0, 0, 0x02, 0, 0, 18, 0}, pattern}}, nullptr},
            {"SetEndorser", [&](QxCommandSet& c) { return c.SetEndorser(descriptor.data(), 6); }, QX_OK, 15000,
             {{{0xC1, 0, 0, 0, 0, 0, 0, 0, 6, 0}, descriptor}}, nullptr},
            {"GetEEPROMData", [&](QxCommandSet& c) { return c.GetEEPROMData(eeprom, 512); }, QX_OK, kKeptTimeout,
             {{{0x1D, 0, 0, 0, 16, 0}, Name("DEBUG,E2T,RED  W")}, {{0x1C, 0, 0, 0x02, 0x00, 0}, {}, 512}},
             [&] { EXPECT_EQ(eeprom[61], 0x44); }},
            {"DoGetCount", [&](QxCommandSet& c) { return c.DoGetCount(&scan, &pick, &pad, &flat); }, QX_OK, 15000,
             {{{0x1D, 0, 0, 0, 16, 0}, Name("DEBUG,E2T,RED  W")}, {{0x1C, 0, 0, 0x02, 0x00, 0}, {}, 512}},
             [&] {
                 EXPECT_EQ(scan, 1034u);
                 EXPECT_EQ(pick, 3500u);
                 EXPECT_EQ(pad, 1500u);
                 EXPECT_EQ(flat, 523u);
             }},
            {"DoClearCount 1", [](QxCommandSet& c) { return c.DoClearCount(1); }, QX_OK, 120000,
             {{{0x1D, 0, 0, 0, 20, 0}, Name("DEBUG,E2T,WRT   ", {0x3C, 2, 0, 0})},
              {{0x1D, 0, 0, 0, 16, 0}, Name("DEBUG,E2P,WRT   ")}},
             [&] {
                 // The arguments 0x3C, 2, 0, 0 mean offset 60, two bytes, both zero. The second
                 // command carries the change into the file, which is why the file is read and not
                 // the EEPROM image fetched earlier.
                 const Bytes file = session.EepromFile();
                 ASSERT_EQ(file.size(), 512u);
                 EXPECT_EQ(file[60], 0);
                 EXPECT_EQ(file[61], 0);
                 // The other counter must survive; the next row clears it at 0x7C = 124.
                 EXPECT_EQ(file[124], 3);
             }},
            {"DoClearCount 2", [](QxCommandSet& c) { return c.DoClearCount(2); }, QX_OK, 120000,
             {{{0x1D, 0, 0, 0, 20, 0}, Name("DEBUG,E2T,WRT   ", {0x7C, 2, 0, 0})},
              {{0x1D, 0, 0, 0, 16, 0}, Name("DEBUG,E2P,WRT   ")}},
             [&] { EXPECT_EQ(session.EepromFile()[124], 0); }},
            {"SetEEPROMData", [&](QxCommandSet& c) { return c.SetEEPROMData(written, 2, 0x0100); }, QX_OK,
             kKeptTimeout,
             {{{0x1D, 0, 0, 0, 22, 0}, Name("DEBUG,E2T,WRT  W", {0x01, 0x00, 0x00, 0x02, 0x12, 0x34})}}, nullptr},
            {"LockEEPROM", [](QxCommandSet& c) { return c.LockEEPROM(); }, QX_OK, kKeptTimeout,
             {{{0x1D, 0, 0, 0, 16, 0}, Name("DEBUG,E2P,WRT   ")}},
             [&] {
                 // SetEEPROMData alone makes no claim about the file. The bytes are expected there
                 // after this command, the same one that ends DoClearCount.
                 EXPECT_EQ(session.EepromFile()[0x100], 0x12);
                 EXPECT_EQ(session.EepromFile()[0x101], 0x34);
             }},
            {"GetSleepTime", [&](QxCommandSet& c) { return c.GetSleepTime(&sleepByte); }, QX_OK, kKeptTimeout,
             {{{0x1D, 0, 0, 0, 16, 0}, Name("DEBUG,E2T,RED  W")}, {{0x1C, 0, 0, 0x02, 0x00, 0}, {}, 512}},
             [&] { EXPECT_EQ(sleepByte, 0); }},
            {"SetSleepTime", [](QxCommandSet& c) { return c.SetSleepTime(15); }, QX_OK, kKeptTimeout,
             {{{0x1D, 0, 0, 0, 16, 0}, Name("DEBUG,E2T,RED  W")},
              {{0x1C, 0, 0, 0x02, 0x00, 0}, {}, 512},
              {{0x1D, 0, 0, 0x02, 0x14, 0}, {}}},
             nullptr},
            {"SetSelfTestDate", [](QxCommandSet& c) { return c.SetSelfTestDate(25, 6, 1); }, QX_OK, 15000,
             {{{0x1D, 0, 0, 0, 20, 0}, Name("FIRST READ DATE ", {0, 25, 6, 1})}, {{0x1C, 0, 0, 0, 1, 0}, {}, 1}},
             nullptr},
            {"GetSelfTestDate", [&](QxCommandSet& c) { return c.GetSelfTestDate(&year, &month, &day); }, QX_OK,
             15000, {{{0x1D, 0, 0, 0, 16, 0}, Name("GET FIRST DATE  ")}, {{0x1C, 0, 0, 0, 4, 0}, {}, 4}},
             [&] {
                 // The date comes from the SetSelfTestDate row just above. Because it is now
                 // recorded, the SetFirstReadDate row that follows only reads it and sends no new
                 // one.
                 EXPECT_EQ(year, 25);
                 EXPECT_EQ(month, 6);
                 EXPECT_EQ(day, 1);
             }},
            {"SetFirstReadDate recorded", [](QxCommandSet& c) { return c.SetFirstReadDate(); }, QX_OK, 15000,
             {{{0x1D, 0, 0, 0, 16, 0}, Name("GET FIRST DATE  ")}, {{0x1C, 0, 0, 0, 4, 0}, {}, 4}}, nullptr},
            {"SetAutoColor", [](QxCommandSet& c) { return c.SetAutoColor(200, 300, 3); }, QX_OK, 15000,
             {{{0x1D, 0, 0, 0, 22, 0}, Name("GET PIXEL SIZE  ", {0, 200, 0x01, 0x2C, 3, 1})},
              {{0x1C, 0, 0, 0, 20, 0}, {}, 20}},
             nullptr},
            {"set window (setup)",
             [&](QxCommandSet& c) {
                 // Sends the window list by hand, as command, data and status, because the scans
                 // below need windows. Bytes 7 and 8 hold the list length, 264 = 0x0108.
                 const uint8_t cdb[10] = {0x24, 0, 0, 0, 0, 0, 0, uint8_t(windows.size() >> 8),
                                          uint8_t(windows.size()), 0};
                 // Starts as a value that would fail the row, so a status that was never stored
                 // cannot pass for a good one.
                 uint8_t status = 0xFF;
                 uint32_t e = c.RawWriteCommand(cdb, sizeof cdb);
                 // Each phase runs only if the one before succeeded. None of the raw calls sets a
                 // time-out, hence kKeptTimeout in this row.
                 if (e == QX_OK) e = session.manager().RawWriteData(windows.data(), uint32_t(windows.size()));
                 if (e == QX_OK) e = c.RawReadStatus(&status);
                 // The status byte itself becomes the result, so anything but a good status shows
                 // up as a mismatch with QX_OK.
                 return e == QX_OK ? uint32_t(status) : e;
             },
             QX_OK, kKeptTimeout,
             {{{0x24, 0, 0, 0, 0, 0, 0, uint8_t(windows.size() >> 8), uint8_t(windows.size()), 0}, windows}},
             nullptr},
            {"PaperControl load", [](QxCommandSet& c) { return c.PaperControl(QX_PAPER_LOAD); }, QX_OK, 120000,
             {{{0x31, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}}}, nullptr},
            {"Scan front", [](QxCommandSet& c) { return c.Scan(0x00); }, QX_OK, 120000,
             {{{0x1B, 0, 0, 0, 1, 0}, {0x00}}}, nullptr},
            {"CheckImageDataIsReady", [](QxCommandSet& c) { return c.CheckImageDataIsReady(0x00, 0x012345); },
             QX_OK, 120000, {{{0xF1, 0x10, 0x00, 0, 0, 0, 0x01, 0x23, 0x45, 0}}}, nullptr},
            {"GetImageDataInfo front", [&](QxCommandSet& c) { return c.GetImageDataInfo(0x00, &imageInfo); }, QX_OK,
             120000, {{{0x28, 0, 0x80, 0, 0, 0x00, 0, 0, 0x18, 0}, {}, 24}},
             [&] {
                 // One inch at 100 dpi, as requested by WindowList.
                 EXPECT_EQ(imageInfo.ulPixels, 100u);
                 EXPECT_EQ(imageInfo.ulLines, 100u);
             }},
            {"GetImageData front", [&](QxCommandSet& c) { return c.GetImageData(0x00, image, 300, &received); },
             QX_OK, 120000, {{{0x28, 0, 0, 0, 0, 0x00, 0, 0x01, 0x2C, 0}, {}, 300}},
             [&] { EXPECT_EQ(received, 300u); }},
            {"CancelReadImageData", [](QxCommandSet& c) { return c.CancelReadImageData(); }, QX_OK, 120000,
             {{{0xF1, 0x04, 0, 0, 0, 0, 0, 0, 0, 0}}}, nullptr},
            {"Scan back", [](QxCommandSet& c) { return c.Scan(0x80); }, QX_OK, 120000,
             {{{0x1B, 0, 0, 0, 1, 0}, {0x80}}}, nullptr},
            {"GetImageDataInfo back", [&](QxCommandSet& c) { return c.GetImageDataInfo(0x80, &backInfo); }, QX_OK,
             120000, {{{0x28, 0, 0x80, 0, 0, 0x80, 0, 0, 0x18, 0}, {}, 24}},
             [&] { EXPECT_EQ(backInfo.ulPixels, 100u); }},
            {"Scan duplex", [](QxCommandSet& c) { return c.Scan(0xFF); }, QX_OK, 120000,
             {{{0x1B, 0, 0, 0, 2, 0}, {0x00, 0x80}}}, nullptr},
            {"AutoColorDetectScan front", [](QxCommandSet& c) { return c.AutoColorDetectScan(0x01); }, QX_OK,
             120000, {{{0x1B, 0, 0, 0, 2, 0}, {0x00, 0x01}}}, nullptr},
            {"GetAutoColorDetectInfo", [&](QxCommandSet& c) { return c.GetAutoColorDetectInfo(&colour); }, QX_OK,
             120000, {{{0x28, 0, 0x82, 0, 0, 0, 0, 0, 0x08, 0}, {}, 8}},
             [&] {
                 // Only the front was scanned for detection in the row before, so the back flag
                 // must stay 0.
                 EXPECT_EQ(colour.bFImg, 1u);
                 EXPECT_EQ(colour.bBImg, 0u);
                 EXPECT_EQ(colour.ucFWinID, 0x00);
             }},
            {"AutoColorDetectScan back", [](QxCommandSet& c) { return c.AutoColorDetectScan(0x81); }, QX_OK,
             120000, {{{0x1B, 0, 0, 0, 2, 0}, {0x80, 0x81}}}, nullptr},
            {"AutoColorDetectScan duplex", [](QxCommandSet& c) { return c.AutoColorDetectScan(0xFF); }, QX_OK,
             120000, {{{0x1B, 0, 0, 0, 4, 0}, {0x00, 0x80, 0x01, 0x81}}}, nullptr},
            {"WaitForScanEnd", [](QxCommandSet& c) { return c.WaitForScanEnd(); }, QX_OK, 120000,
             {{{0xF1, 0x09, 0, 0, 0, 0, 0, 0, 0, 0}}}, nullptr},
            {"PaperControl reverse", [](QxCommandSet& c) { return c.PaperControl(QX_PAPER_REVERSE); }, QX_OK,
             120000, {{{0x31, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}}}, nullptr},
            {"PaperControl eject", [](QxCommandSet& c) { return c.PaperControl(7); }, QX_OK, 120000,
             {{{0x31, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}}}, nullptr},
            {"PaperControl eject, nothing there", [](QxCommandSet& c) { return c.PaperControl(QX_PAPER_EJECT); },
             QX_ERR_CTL_STATUS_NOT_GOOD, 120000, {{{0x31, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}}},
             [&] { EXPECT_EQ(session.commands().m_byScsiStatus, 2); }},
            {"RequestSense", [&](QxCommandSet& c) { return c.RequestSense(&sense); }, QX_OK, 15000,
             {{{0x03, 0, 0, 0, 0x12, 0}, {}, 18}},
             [&] {
                 // This describes the eject that failed one row earlier with status 2. A command
                 // placed between the two rows could change what is reported here.
                 EXPECT_EQ(sense.ucSenseKey, 3);
                 EXPECT_EQ(sense.ucASC, 0x80);
                 EXPECT_EQ(sense.ucAscq, 0x03);
             }},
            {"DoScanButtonSend", [](QxCommandSet& c) {
                 // A request for 18 = 0x12 bytes of sense data, of which only the command block is
                 // sent. The answer stays pending until the DoScanButtonRecieve row fetches it, so
                 // these two rows must remain neighbours.
                 uint8_t cdb[6] = {0x03, 0, 0, 0, 0x12, 0};
                 return c.DoScanButtonSend(cdb, 6);
             },
             QX_OK, 15000, {}, nullptr},
            {"DoScanButtonRecieve", [&](QxCommandSet& c) { return c.DoScanButtonRecieve(image, 18); }, QX_OK,
             15000, {}, [&] { EXPECT_EQ(image[0], 0x70); }},
        };

        QxCommandSet& commands = session.commands();
        // Opening the session may already have caused transfers; counting starts after them.
        size_t before = session.Transfers().size();
        for (const GoldenRow& row : rows) {
            // Set anew for each row, since the previous command may have changed it.
            session.manager().SetUsbTimeOut(kKeptTimeout);
            EXPECT_EQ(row.run(commands), row.result) << row.name;
            EXPECT_EQ(session.manager().GetUsbTimeOut(), row.timeout) << row.name;
            const std::vector<WireTransfer> all = session.Transfers();
            // Transfers() returns the whole trace, so the part that belongs to this row is cut out
            // from where the last one ended.
            const std::vector<WireTransfer> seen(all.begin() + std::ptrdiff_t(before), all.end());
            before = all.size();
            if (std::string(row.name) == "DoScanButtonSend") {
                // ASSERT leaves the whole table here, unlike in a check function, because the
                // later rows build on this one. Without it the index below could run past the end.
                ASSERT_EQ(seen.size(), 1u);
                EXPECT_EQ(seen[0].bytes, Block({0x03, 0, 0, 0, 0x12, 0}));
            } else if (std::string(row.name) == "DoScanButtonRecieve") {
                // Just the data and the status block: the command block was sent by the row
                // before.
                ASSERT_EQ(seen.size(), 2u);
                EXPECT_EQ(seen[0].bytes.size(), 18u);
                EXPECT_EQ(seen[1].bytes.size(), 13u);
            } else if (std::string(row.name) == "SetSleepTime") {
                // Three commands with three transfers each: select the read, read 512 bytes, write
                // 532 back. Index 7 is thus the data of the write, after its command block at 6.
                ASSERT_EQ(seen.size(), 9u);
                const Bytes& list = seen[7].bytes;
                ASSERT_EQ(list.size(), 532u);
                EXPECT_EQ(Bytes(list.begin(), list.begin() + 20), Name("DEBUG,E2T,WRT  W", {0, 0, 0x02, 0x00}));
                // 20 bytes of name and arguments come before the image, so this is EEPROM byte
                // 298. The argument 15 gives 15 / 5 = 3, with bit 7 set 0x83.
                EXPECT_EQ(list[20 + 298], 0x83);
                EXPECT_EQ(list[20 + 0x100], 0x12);  // the rest of the image goes back unchanged
            } else {
                ExpectWire(row.name, row.wire, seen);
            }
            // Runs before the next row, which may overwrite the EEPROM file, the last SCSI status
            // or a shared buffer.
            if (row.check) row.check();
        }
    });
}

TEST_F(WireGolden, StatusFaultsOnTheWire) {
    // The faults are keyed to the first to fifth command 00, so each TestUnitReady below meets the
    // next one. An additional call in between would shift all expectations after it.
    const std::string scenario = qxtest::ScannerSection() +
                                 "[fault]\nkind = bad_status\ncommand = 00\noccurrence = 1\ntimes = 1\n"
                                 "[fault]\nkind = short_status\ncommand = 00\noccurrence = 2\ntimes = 1\n"
                                 "[fault]\nkind = busy\ncommand = 00\noccurrence = 3\ntimes = 1\n"
                                 "[fault]\nkind = reservation_conflict\ncommand = 00\noccurrence = 4\ntimes = 1\n"
                                 "[fault]\nkind = check\ncommand = 00\noccurrence = 5\ntimes = 1\nsense = 05 2C 02\n";
    OnSimulator(scenario, Bytes(512, 0), [](SimSession& session) {
        QxCommandSet& c = session.commands();
        // A status block that is malformed or too short gives QX_ERR_CTL_STATUS. A well-formed one
        // with a non-zero status gives the NOT_GOOD code instead and leaves its value in
        // m_byScsiStatus.
        EXPECT_EQ(c.TestUnitReady(), QX_ERR_CTL_STATUS);
        EXPECT_EQ(c.TestUnitReady(), QX_ERR_CTL_STATUS);
        EXPECT_EQ(c.TestUnitReady(), QX_ERR_CTL_STATUS_NOT_GOOD);
        EXPECT_EQ(c.m_byScsiStatus, 0x08);
        // Busy (0x08) has no code of its own and comes back unchanged, while the reservation
        // conflict (0x18) below is translated.
        EXPECT_EQ(c.DoCheckReturnError(QX_ERR_CTL_STATUS_NOT_GOOD), QX_ERR_CTL_STATUS_NOT_GOOD);
        EXPECT_EQ(c.TestUnitReady(), QX_ERR_CTL_STATUS_NOT_GOOD);
        EXPECT_EQ(c.m_byScsiStatus, 0x18);
        EXPECT_EQ(c.DoCheckReturnError(QX_ERR_CTL_STATUS_NOT_GOOD), QX_ERR_CTL_RESERVATION_CONFLICT);
        EXPECT_EQ(c.TestUnitReady(), QX_ERR_CTL_STATUS_NOT_GOOD);
        EXPECT_EQ(c.m_byScsiStatus, 0x02);
        // For a check condition (0x02) the sense data decides: 05 2C 02 becomes the window
        // combination error.
        EXPECT_EQ(c.DoCheckReturnError(QX_ERR_CTL_STATUS_NOT_GOOD), QX_ERR_CTL_WINDOW_COMBINATION_WRONG);
        // The sixth call meets no fault, which shows that the earlier ones leave the connection
        // usable.
        EXPECT_EQ(c.TestUnitReady(), QX_OK);
    });
}

TEST_F(WireGolden, StatusFileExampleFromTheDevice) {
    const std::string scenario = qxtest::ScannerSection("error_byte = 0x59") +
                                 "[fault]\nkind = check\ncommand = 00\ntimes = 1\nsense = 03 80 0C\n";
    OnSimulator(scenario, Bytes(512, 0), [](SimSession& session) {
        QxCommandSet& c = session.commands();
        ResetHardwareStatusRecord();
        EXPECT_EQ(c.TestUnitReady(), QX_ERR_CTL_STATUS_NOT_GOOD);
        // The sense 03 80 0C is translated to this code. The call comes before ReadHardWareInfo,
        // whose record is expected to hold the same three sense bytes.
        EXPECT_EQ(c.DoCheckReturnError(QX_ERR_CTL_STATUS_NOT_GOOD), QX_ERR_CTL_DUPLICATE_EXIST_OF_PAPER);
        SCInfo info{};
        ASSERT_EQ(c.ReadHardWareInfo(&info), QX_OK);
        uint32_t high;
        // Takes bytes 4 to 7 of the record as one integer; memcpy avoids reading it through a
        // pointer of another type. 0x03800C59 is made of sense key 03, ASC 80, ASCQ 0C and the
        // error_byte 59.
        std::memcpy(&high, reinterpret_cast<const uint8_t*>(&info) + 4, 4);
        EXPECT_EQ(high, 0x03800C59u);
        EXPECT_EQ(info.ulStatus, 0u);  // no paper, cover closed
    });
}

TEST_F(WireGolden, OpenCoverReportedAsRemainingPaperIsTurnedBack) {
    const std::string scenario =
        qxtest::ScannerSection() + "[fault]\nkind = cover_open\ncommand = 00\ntimes = 1\n";
    OnSimulator(scenario, Bytes(512, 0), [](SimSession& session) {
        QxCommandSet& c = session.commands();
        EXPECT_EQ(c.TestUnitReady(), QX_ERR_CTL_STATUS_NOT_GOOD);
        // The device state is the same for both calls and only the type differs. Type 52 keeps the
        // reported paper error, while type 51 has it replaced by the cover error.
        c.SetDeviceType(52);
        EXPECT_EQ(c.DoCheckReturnError(QX_ERR_CTL_DUPLICATE_EXIST_OF_PAPER), QX_ERR_CTL_DUPLICATE_EXIST_OF_PAPER);
        c.SetDeviceType(51);
        EXPECT_EQ(c.DoCheckReturnError(QX_ERR_CTL_DUPLICATE_EXIST_OF_PAPER), QX_ERR_CTL_COVER_OPEN);
        EXPECT_EQ(c.GetProperError(), QX_ERR_CTL_COVER_OPEN);  // the device's own sense agrees
    });
}

TEST_F(WireGolden, FirstReadDateIsWrittenOnceAndCountersSurviveAClear) {
    // Bytes 496 to 498 are zero in this image, so no date is recorded yet and the first
    // SetFirstReadDate has to write one.
    Bytes eeprom = CounterEeprom();
    OnSimulator(qxtest::ScannerSection(), eeprom, [](SimSession& session) {
        QxCommandSet& c = session.commands();
        ASSERT_EQ(c.SetFirstReadDate(), QX_OK);
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        const Bytes file = session.EepromFile();
        // tm_year counts from 1900, so 125 % 100 = 25 for the year 2025. tm_mon starts at 0, hence
        // the + 1 below.
        EXPECT_EQ(file[496], local.tm_year % 100);
        EXPECT_EQ(file[497], local.tm_mon + 1);
        EXPECT_EQ(file[498], local.tm_mday);
        const size_t before = session.Transfers().size();
        ASSERT_EQ(c.SetFirstReadDate(), QX_OK);
        // Two commands of three transfers each: the request by name and the read of four bytes.
        EXPECT_EQ(session.Transfers().size() - before, 6u);  // one read of the date, nothing written

        ASSERT_EQ(c.DoClearCount(1), QX_OK);
        // pick starts at 1 because 0 is expected; the call must really store it. The other
        // counters checked below start at 0 and must become non-zero.
        uint32_t scan = 0, pick = 1, pad = 0, flat = 0;
        ASSERT_EQ(c.DoGetCount(&scan, &pick, &pad, &flat), QX_OK);
        // DoClearCount(1) wipes bytes 60 and 61 only, so the page and pad counters keep the values
        // from CounterEeprom.
        EXPECT_EQ(scan, 1034u);
        EXPECT_EQ(pick, 0u);
        EXPECT_EQ(pad, 1500u);
    });
}

}  // namespace
