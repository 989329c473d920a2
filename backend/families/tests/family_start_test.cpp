// The families' scan preparation, scan start, device tone tables, paper
// load with manual feeding and power-off timer, on the simulated scanner.
#include "family_paper.h"
#include "family_start.h"
#include "family_test_support.h"
#include "qor_devctl_fendri.h"
#include "qor_devctl_qxzavrin5.h"
#include "imprinter/qx_imprinter.h"
#include "wire/qx_result_codes.h"
#include "page/qx_tone_curve.h"
#include "scanner_table.h"

#include "dravosim/simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using famtest::A4Front;
using famtest::Bytes;
using famtest::CaptureLog;
using famtest::DevCtlSession;
using famtest::FamilyScanner;
using famtest::FamilyWire;
using Commands = std::vector<std::string>;

using namespace famtest::devtypes;

// Describes `count` identical small pages for the end of a scanner description. A count of 0 gives
// an empty string, so the result can be appended either way.
std::string Sheets(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "[sheet]\nfront = generated: width_mm=60 height_mm=80 seed=1\ndpi = 100\n";
    return text;
}

// Describes one fault that strikes a command by its first bytes. `occurrence` picks the n-th
// match, and `times = 1` lets the following attempt succeed, which the retry test depends on.
std::string Fault(const std::string& command, int occurrence = 1, const std::string& kind = "check") {
    return "[fault]\nkind = " + kind + "\ncommand = " + command + "\noccurrence = " + std::to_string(occurrence) +
           "\ntimes = 1\nsense = 05 26 00\n";
}

// The commands sent since `from`, as CDBs (a mode page as its page bytes).
Commands SentSince(DevCtlSession& session, size_t from) {
    // One entry is kept for each command, so an index into the result is also the position in the
    // sending order. A `from` equal to the current size gives an empty list.
    Commands sent;
    const Commands all = session.Commands();
    for (size_t i = from; i < all.size(); ++i) {
        const std::string& c = all[i];
        // The marker is 15 characters long: " > " and then four zero bytes at three characters
        // each. The page therefore starts at page + 15, and its 8 bytes take 8 * 3 - 1 = 23
        // characters, the last one having no space after it. A "15 10" command without this marker
        // is kept as its CDB.
        const size_t page = c.find(" > 00 00 00 00 ");
        if (c.rfind("15 10", 0) == 0 && page != std::string::npos)
            sent.push_back(c.substr(page + 15, 8 * 3 - 1));
        else
            sent.push_back(c.substr(0, std::min(c.find(" > "), c.find(" < "))));
    }
    return sent;
}

// The command's first bytes, or "" when none was sent.
int Count(const Commands& sent, const std::string& prefix) {
    // Matches by prefix, so the caller decides how exact the count is: "2C" counts a batch page
    // whatever its flags, "F1" counts lamp and feed commands alike, and "F1 05" counts the lamp
    // alone.
    return static_cast<int>(std::count_if(sent.begin(), sent.end(),
                                          [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

// The opcodes only, for the order of a page's steps.
std::string Opcodes(const Commands& sent) {
    // Takes the first two characters of each entry. Since SentSince replaces a mode page command
    // by its page bytes, such an entry appears here under its page code, for example "2C", and not
    // as "15".
    std::string text;
    for (const std::string& c : sent) text += (text.empty() ? "" : " ") + c.substr(0, 2);
    return text;
}

// The state held by the simulated scanner itself, for checks that the command list cannot answer,
// such as the stored tone table. The pointer is dereferenced at once, so call this only from
// inside an OnSimulator callback, where a device has been set up.
dravosim::DeviceModel& Device() { return *dravosim::Simulator::Instance().device(0); }

// The page constants have the exact form that SentSince produces, 8 bytes in 23 characters, so
// they can be compared with == as well as counted. Changing the cut made there breaks them all.
const char* const kBatchOpen = "2C 06 00 00 00 00 00 00";
// Differs from the plain batch page in the third byte alone, 04 instead of 00, so a comparison
// must use the whole page to tell the two apart.
const char* const kNetworkBatchOpen = "2C 06 04 00 00 00 00 00";
const char* const kClearCounter = "2F 06 01 00 00 00 00 00";
const char* const kDefaults = "29 06 01 00 00 00 00 00";
// Two bytes are needed because the mode settings (F1 00) and the manual feed (F1 0C) share this
// opcode. It is a prefix for Count and does not equal a whole entry.
const char* const kLamp = "F1 05";

// Fixture for the tests that run a controller against the simulator. Prepare covers the
// undisturbed run over several pages; tests that need a fault, other settings or a single step
// call OnSimulator directly.
class FamilyStart : public FamilyWire {
protected:
    // Prepares `pages` pages on a fresh controller of `type` and hands the
    // commands of each to `check` (in the isolated process).
    void Prepare(int32_t type, int pages, const std::function<void(const std::vector<Commands>&)>& check) {
        // Loads exactly one sheet for each page to be prepared.
        OnSimulator(FamilyScanner(type) + Sheets(pages), type, [&](DevCtlSession& session) {
            session.ctl().m_PropInfo = A4Front();
            std::vector<Commands> sent;
            // All pages go through the same controller, because what the first page leaves behind,
            // such as the cleared m_bFirstScan, decides which steps the later pages skip.
            for (int page = 0; page < pages; ++page) {
                // The length of the list before the call separates this page's commands from those
                // of the pages before it.
                const size_t before = session.Commands().size();
                // An EXPECT and not an ASSERT: after a failure the page still gets its entry, so
                // `check` can index every page it asked for.
                EXPECT_EQ(session.ctl().ScanPrepare(), QX_OK) << "page " << page;
                sent.push_back(SentSince(session, before));
            }
            check(sent);
        });
    }
};

// First page: the batch opens once, with the family's initialisation pages
// and lamp step; later pages send only the paper check and the window.
TEST_F(FamilyStart, EachFamilyOpensItsBatchWithItsOwnFirstPageSteps) {
    // Each flag says whether the family sends that step on its first page; `network` selects which
    // of the two batch pages opens the batch.
    struct Row {
        int32_t type;
        bool clearCounter, defaults, lamp, network;
    };
    const Row rows[] = {
        {kGorvane, true, true, true, false},    {kOstrel, true, true, true, true},
        {kQxZavrin6, true, true, true, true},   {kPellax, true, true, true, true},
        {kPellaxLEH, true, true, true, false},  {kFendri, false, false, false, false},
        {kNurvio, false, true, true, false},    {kTolvekME3, true, true, true, false},
        {kTolvekME3Quorvel, true, true, true, false}, {kBrandor4, true, true, true, true},
        {kPellaxL, true, true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        Prepare(row.type, 2, [&](const std::vector<Commands>& pages) {
            const Commands& first = pages[0];
            // Three is the shortest possible start: readiness, batch page and paper check. The
            // ASSERT leaves only this callback, so the remaining families are still tested.
            ASSERT_GE(first.size(), 3u);
            EXPECT_EQ(first[0], "00 00 00 00 00 00") << "readiness first";
            EXPECT_EQ(first[1], row.network ? kNetworkBatchOpen : kBatchOpen);
            // The initialisation pages follow the batch page, then the paper check.
            size_t next = 2;
            // `next` moves on only past pages the family sends. Gorvane has the counter page at 2,
            // the defaults at 3 and the paper check at 4; Nurvio has the defaults at 2 and the
            // check at 3; Fendri has the check at 2 already.
            if (row.clearCounter) {
                EXPECT_EQ(first[next++], kClearCounter);
            }
            if (row.defaults) {
                EXPECT_EQ(first[next++], kDefaults);
            }
            EXPECT_EQ(first[next].substr(0, 2), "C2");
            // The walk above proves the order at the start; the counts also prove that a page the
            // family should not send does not turn up later in the sequence, and that none is sent
            // twice.
            EXPECT_EQ(Count(first, kClearCounter), row.clearCounter ? 1 : 0);
            EXPECT_EQ(Count(first, kDefaults), row.defaults ? 1 : 0);
            EXPECT_EQ(Count(first, kLamp), row.lamp ? 1 : 0);
            EXPECT_EQ(Count(first, "2A 00 83"), 1) << "the tone table";
            EXPECT_EQ(first.back().substr(0, 8), "2A 00 83") << "the tone table last";
            EXPECT_EQ(Opcodes(pages[1]), "C2 03 24") << "later pages: paper check (status, sense) and window";
        });
    }
}

// Qxzavrin5 and Brandor3 keep the root's preparation: Qxzavrin5 opens its
// batch in the lamp step, after the tone table; Brandor3 opens none.
TEST_F(FamilyStart, TheRootPreparationFamiliesOpenTheBatchFromTheLampStep) {
    Prepare(kQxzavrin5, 2, [](const std::vector<Commands>& pages) {
        ASSERT_FALSE(pages[0].empty());
        // Being the last entry, the batch page must come after everything else, the tone table
        // included. The next line shows that this lamp step sends no lamp command.
        EXPECT_EQ(pages[0].back(), kBatchOpen);
        EXPECT_EQ(Count(pages[0], kLamp), 0);
        // The prefix "2C" rules out both forms of the batch page on the second page.
        EXPECT_EQ(Count(pages[1], "2C"), 0);
    });
    Prepare(kBrandor3, 1, [](const std::vector<Commands>& pages) {
        EXPECT_EQ(Count(pages[0], "2C"), 0);
        EXPECT_EQ(Count(pages[0], kLamp), 1);
    });
}

// A failure at any first-page step returns its code and leaves the settings
// flag set; the next page repeats the first-page steps, and the batch page
// is sent again only when it did not succeed before.
TEST_F(FamilyStart, AFailingFirstPageStepIsRepeatedOnTheNextPage) {
    // `logged` is the text ScanPrepare writes for the failed step and must match to the character,
    // trailing space included. `batchOpened` says whether the batch page had already succeeded
    // when the fault struck.
    struct Row {
        const char* step;
        std::string fault;
        const char* logged;
        bool batchOpened;
    };
    // The rows follow the order of the first page's steps. The batch, counter and defaults pages
    // share the CDB start "15 10 00 00 0C", so only the occurrence 1, 2 or 3 tells them apart. The
    // last two report the same text, since both fail within DoInitGorvane.
    const Row rows[] = {
        {"readiness", Fault("00"), "DoCheckScanReady() != VDL_OK", false},
        {"batch", Fault("15 10 00 00 0C", 1), "DoBatch(true) != VDL_OK ", false},
        {"counter page", Fault("15 10 00 00 0C", 2), "DoInitGorvane() != VDL_OK ", true},
        {"defaults page", Fault("15 10 00 00 0C", 3), "DoInitGorvane() != VDL_OK ", true},
        {"paper check", Fault("C2"), "DoADFCheck() != VDL_OK", true},
        {"lamp", Fault("F1 05"), "DoTryLampOn() != VDL_OK", true},
        {"mode pages", Fault("F1 00"), "DoScanModeSetting() != VDL_OK", true},
        {"imprinter query", Fault("12 01 F0"), "SC_SupportEndoCounterType(wWCType) != VDL_OK", true},
        {"window", Fault("24"), "DoSetWindowInfo() != VDL_OK", true},
        {"tone table", Fault("2A 00 83"), "DoSendLUTTable() != VDL_OK", true},
    };
    // The table pointer is global and each run below changes it, so the old value is kept for the
    // end of the test.
    const QOR_SCANNER_TABLE* savedRow = lpScannerTable;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.step);
        OnSimulator(FamilyScanner(kGorvane) + Sheets(2) + row.fault, kGorvane, [&](DevCtlSession& session) {
            lpScannerTable = GetScannerTableFor(kGorvane);
            QorDevCtlQxzavrin& ctl = session.ctl();
            ctl.m_PropInfo = A4Front();
            // Zero limits make the readiness and lamp waits give up at once. The fault strikes
            // only one time, so another try within the same step would succeed and there would be
            // no failure to test.
            ctl.m_readyWaitLimit = std::chrono::milliseconds(0);
            ctl.m_lampWaitLimit = std::chrono::milliseconds(0);
            uint32_t failed = QX_OK;
            const std::vector<std::string> log =
                CaptureLog(LOG_ERROR, [&] { failed = ctl.ScanPrepare(); });
            EXPECT_NE(failed, QX_OK);
            // Still 1 after the failure: this flag is what makes the next call go through the
            // first-page steps again.
            EXPECT_EQ(ctl.m_bFirstScan, 1);
            bool logged = false;
            // The class and method name are part of the search, so a message logged by the failing
            // step itself does not count; ScanPrepare has to report it.
            for (const std::string& line : log)
                logged |= line.find("[QorDevCtlGorvane::ScanPrepare] " + std::string(row.logged)) != std::string::npos;
            EXPECT_TRUE(logged) << row.logged;

            const size_t before = session.Commands().size();
            ASSERT_EQ(ctl.ScanPrepare(), QX_OK);
            const Commands again = SentSince(session, before);
            EXPECT_EQ(ctl.m_bFirstScan, 0);
            // With a fault on the defaults page, for example, the batch page had already gone
            // through, so the second attempt sends it 0 times. With a fault on readiness it had
            // not been sent yet and must appear once.
            EXPECT_EQ(Count(again, kBatchOpen), row.batchOpened ? 0 : 1);
            // These steps are repeated even when they had succeeded. After a tone table fault the
            // counter page, defaults, lamp and mode pages had all been accepted, and each still
            // goes out exactly once more.
            for (const char* step : {kClearCounter, kDefaults, kLamp, "F1 00", "2A 00 83"})
                EXPECT_EQ(Count(again, step), 1) << step;
            // Whichever attempt sent the batch page, the scanner must end up with an open batch.
            EXPECT_TRUE(Device().batch_open());
        });
    }
    // An ASSERT inside the callback returns from the callback only, so the loop finishes and the
    // pointer is put back.
    lpScannerTable = savedRow;
}

// The imprinter rules of the two families that have one, by what the
// device reports (INQUIRY page F0 byte 99) and the request.
TEST_F(FamilyStart, TheImprinterRulesRefuseCallOrPass) {
    using familystart::ImprinterVerdict;
    // Inside this test the enum hides the function Device() declared above.
    enum Device { kNone, kFront, kBack };
    // Refuse ends the preparation with an error, Call enters DoImprinterEndorser, and Pass goes on
    // to the window without it.
    struct Row {
        int32_t type;
        Device device;
        uint8_t request;
        ImprinterVerdict verdict;
    };
    // With no imprinter, Gorvane refuses requests 1 and 2, while QxZavrin6 refuses only 2. With
    // one fitted, Gorvane wants the matching side, so front with request 2 is refused; QxZavrin6
    // calls for the same pair. Ostrel applies no rule and passes even request 2 with none fitted.
    const Row rows[] = {
        {kGorvane, kNone, 0, ImprinterVerdict::Pass},    {kGorvane, kNone, 1, ImprinterVerdict::Refuse},
        {kGorvane, kNone, 2, ImprinterVerdict::Refuse},  {kGorvane, kFront, 0, ImprinterVerdict::Call},
        {kGorvane, kFront, 1, ImprinterVerdict::Call},   {kGorvane, kFront, 2, ImprinterVerdict::Refuse},
        {kGorvane, kBack, 1, ImprinterVerdict::Refuse},  {kGorvane, kBack, 2, ImprinterVerdict::Call},
        {kQxZavrin6, kNone, 0, ImprinterVerdict::Pass},  {kQxZavrin6, kNone, 1, ImprinterVerdict::Pass},
        {kQxZavrin6, kNone, 2, ImprinterVerdict::Refuse}, {kQxZavrin6, kFront, 2, ImprinterVerdict::Call},
        {kQxZavrin6, kBack, 0, ImprinterVerdict::Call},  {kOstrel, kNone, 2, ImprinterVerdict::Pass},
    };
    const QOR_SCANNER_TABLE* savedRow = lpScannerTable;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.type) + " device " + std::to_string(row.device) + " request " +
                     std::to_string(row.request));
        // The loop fills offsets 0 to 98, so the byte appended after it lands at offset 99, the
        // one the rule reads. One zero more or less and the device would report no imprinter in
        // every row.
        std::string vpd = "vpd_f0 =";
        for (int i = 0; i < 99; ++i) vpd += " 00";
        vpd += row.device == kNone ? " 00" : row.device == kFront ? " 11" : " 12";
        OnSimulator(FamilyScanner(row.type, "", vpd) + Sheets(1), row.type, [&](DevCtlSession& session) {
            lpScannerTable = GetScannerTableFor(row.type);
            QorDevCtlQxzavrin& ctl = session.ctl();
            ctl.m_PropInfo = A4Front();
            ctl.m_PropInfo.ucImprinter = row.request;
            ctl.m_bFirstScan = 0;  // a later page: paper check, imprinter, window
            fSendEndorser = 0;           // the settings went already: the call sends nothing
            // Another global the imprinter code shares; it is cleared so that each row starts from
            // the same state.
            g_wImprinterFlag = 0;
            uint32_t result = QX_OK;
            const std::vector<std::string> log = CaptureLog(LOG_TRACE, [&] { result = ctl.ScanPrepare(); });
            auto logged = [&log](const std::string& text) {
                return std::any_of(log.begin(), log.end(),
                                   [&](const std::string& l) { return l.find(text) != std::string::npos; });
            };
            const Commands sent = SentSince(session, 0);
            // The trace line is the only way to tell Call from Pass here: with fSendEndorser at 0
            // the call sends nothing, so both leave the same commands behind.
            EXPECT_EQ(logged("[QorDevCtlQxzavrin::DoImprinterEndorser] start"),
                      row.verdict == ImprinterVerdict::Call);
            if (row.verdict == ImprinterVerdict::Refuse) {
                EXPECT_EQ(result, QX_ERR_CTL_ILLEGAL_PARAM);
                EXPECT_TRUE(logged("No Imprinter"));
                EXPECT_EQ(Count(sent, "24"), 0) << "no window after a refusal";
            } else {
                EXPECT_EQ(result, QX_OK);
                EXPECT_EQ(Count(sent, "24"), 1);
            }
            // The families with a rule ask the device once whatever the verdict, even for request
            // 0. Ostrel does not ask.
            EXPECT_EQ(Count(sent, "12 01 F0"), row.type == kOstrel ? 0 : 1);
        });
        // Set after every row, since the callback changed it to 0.
        fSendEndorser = 2;
    }
    lpScannerTable = savedRow;
}

// The Scan command by family and source: the window ids sent.
TEST_F(FamilyStart, EachFamilyStartsTheSidesOfItsSourceTable) {
    // `sides` is indexed by ucSource, 0 to 3.
    struct Row {
        int32_t type;
        const char* sides[4];  // per source; null: nothing sent
    };
    // The text after " > " is the data sent, one window id per side: 00 for the front and 80 for
    // the back. The fifth CDB byte is the number of ids, which is why it becomes 02 for both
    // sides.
    const char* const front = "1B 00 00 00 01 00 > 00";
    const char* const back = "1B 00 00 00 01 00 > 80";
    const char* const both = "1B 00 00 00 02 00 > 00 80";
    // The families differ in two places. Gorvane, Ostrel and Nurvio start nothing for source 0,
    // where the others start the front; TolvekME3 starts nothing for sources 2 and 3.
    const Row rows[] = {
        {kGorvane, {nullptr, front, back, both}},     {kOstrel, {nullptr, front, back, both}},
        {kNurvio, {nullptr, front, back, both}},      {kQxzavrin5, {front, front, back, both}},
        {kFendri, {front, front, back, both}},        {kQxZavrin6, {front, front, back, both}},
        {kPellax, {front, front, back, both}},        {kPellaxLEH, {front, front, back, both}},
        {kTolvekME3Quorvel, {front, front, back, both}}, {kBrandor3, {front, front, back, both}},
        {kBrandor4, {front, front, back, both}},      {kPellaxL, {front, front, back, both}},
        {kTolvekME3, {front, front, nullptr, nullptr}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        OnSimulator(FamilyScanner(row.type) + Sheets(8), row.type, [&](DevCtlSession& session) {
            QorDevCtlQxzavrin& ctl = session.ctl();
            // Goes one past the table on purpose: source 4 is unknown to every family.
            for (uint8_t source = 0; source <= 4; ++source) {
                SCOPED_TRACE(int(source));
                ctl.m_PropInfo = A4Front();
                ctl.m_PropInfo.ucSource = source;
                const size_t before = session.Commands().size();
                const uint32_t result = ctl.DoStartScan();
                // SentSince cannot be used here, because it cuts off the data after " > ", and the
                // window ids are in that data.
                const std::vector<std::string> all = session.Commands();
                const Commands sent(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
                const char* expected = source < 4 ? row.sides[source] : nullptr;
                if (!expected) {
                    // A source without an entry counts as success, so a caller cannot tell from
                    // the result that no scan was started.
                    EXPECT_EQ(result, QX_OK);
                    // The streamed front() is evaluated only if the expectation fails, and then
                    // the list is not empty.
                    EXPECT_TRUE(sent.empty()) << sent.front();
                } else {
                    ASSERT_EQ(sent.size(), 1u);
                    EXPECT_EQ(sent[0], expected);
                }
            }
        });
    }
}

// Qxzavrin5 (and Fendri) read the scanner's colour decision after the start
// when the scanner detects colour; not after a failed start.
TEST_F(FamilyStart, ScannerColourDetectionIsReadAfterASuccessfulStart) {
    for (int32_t type : {kQxzavrin5, kFendri}) {
        SCOPED_TRACE(type);
        // The fault waits for the second 1B, so one session covers both cases: the first start
        // goes through and the second fails.
        OnSimulator(FamilyScanner(type) + Sheets(2) + Fault("1B", 2), type, [&](DevCtlSession& session) {
            QorDevCtlQxzavrin& ctl = session.ctl();
            ctl.m_PropInfo = A4Front();
            ctl.m_PropInfo.ucHwColorDetect = 1;
            ctl.m_colorDetectWaitLimit = std::chrono::milliseconds(0);
            ASSERT_EQ(ctl.DoSetWindowInfo(), QX_OK);
            size_t before = session.Commands().size();
            ctl.DoStartScan();
            Commands sent = SentSince(session, before);
            // At least two, because only the first two commands matter here: the start, then the
            // read of the decision. The order is fixed, since there is nothing to decide before
            // the scan runs.
            ASSERT_GE(sent.size(), 2u);
            EXPECT_EQ(sent[0].substr(0, 2), "1B");
            EXPECT_EQ(sent[1].substr(0, 8), "28 00 82");
            before = session.Commands().size();
            EXPECT_EQ(ctl.DoStartScan(), QX_ERR_CTL_STATUS_NOT_GOOD);
            // The failed start is the only command; no 28 follows it.
            EXPECT_EQ(Opcodes(SentSince(session, before)), "1B");
        });
    }
}

// The identity table: entry i holds i, so a tone passes through unchanged.
Bytes Ramp() {
    Bytes ramp(256);
    for (int i = 0; i < 256; ++i) ramp[i] = static_cast<uint8_t>(i);
    return ramp;
}

// The expected table comes from the same function the controllers are built on, so the tests check
// which highlight, shadow and gamma a family chooses, not the curve's arithmetic. The default
// brightness 20 and contrast -10 must stay equal to the settings made in the row loop below.
Bytes Curve(long highlight, long shadow, long gamma, int16_t brightness = 20, int16_t contrast = -10) {
    Bytes table(256);
    ApplyLutContrastBrightness(brightness, contrast, highlight, shadow, gamma, table.data());
    return table;
}

// With the image library every family sends the identity table in both
// halves; without it Qxzavrin5 and Brandor3 send what the scanner applies.
TEST_F(FamilyStart, DeviceToneTablesFollowTheFamilyAndTheImageLibrary) {
    for (int32_t type : {kGorvane, kOstrel, kQxZavrin6, kFendri, kNurvio, kTolvekME3, kTolvekME3Quorvel, kPellax,
                         kQxzavrin5, kBrandor3, kBrandor4}) {
        SCOPED_TRACE(type);
        OnSimulator(FamilyScanner(type), type, [&](DevCtlSession& session) {
            QorDevCtlQxzavrin& ctl = session.ctl();
            ctl.m_PropInfo = A4Front();
            // A brightness other than 0 gives the test its point: the setting must not show in the
            // table sent, which stays the identity.
            ctl.m_PropInfo.sBrightness = 50;
            ASSERT_EQ(ctl.DoSendLUTTable(), QX_OK);
            EXPECT_EQ(Device().last_lut(), Ramp());
            EXPECT_TRUE(Device().last_gamma().empty());
            // The second half is checked on the controller, where it sits in a member of its own.
            EXPECT_EQ(Bytes(ctl.m_szLUTTable2, ctl.m_szLUTTable2 + 256), Ramp());
        });
    }

    struct Row {
        const char* name;
        int32_t type;
        uint8_t mode, colourDetect;
        Bytes lut, gamma;  // empty: not sent
    };
    // Qxzavrin5 narrows the range to 230 and 10 for gray and colour detection, keeps 255 and 0 for
    // halftone and lineart, and uses gamma 1000 for lineart. Colour detection needs two tables
    // because the page may turn out either way. Brandor3 uses one table per page, the gamma table
    // for gray and lineart. Modes 4 and 5 give 256 zeros in their rows.
    const Row rows[] = {
        {"Qxzavrin5 colour detection", kQxzavrin5, 0, 1, Curve(230, 10, 1600), Curve(255, 0, 1000)},
        {"Qxzavrin5 gray", kQxzavrin5, 2, 0, Curve(230, 10, 1600), {}},
        {"Qxzavrin5 halftone", kQxzavrin5, 1, 0, Curve(255, 0, 1600), {}},
        {"Qxzavrin5 lineart", kQxzavrin5, 0, 0, Curve(255, 0, 1000), {}},
        {"Qxzavrin5 automatic colour", kQxzavrin5, 4, 0, Bytes(256, 0), {}},
        {"Brandor3 colour", kBrandor3, 3, 0, Curve(230, 10, 1600), {}},
        {"Brandor3 gray", kBrandor3, 2, 0, {}, Curve(230, 10, 1600)},
        {"Brandor3 lineart", kBrandor3, 0, 0, {}, Curve(255, 0, 1000)},
        {"Brandor4 multi-image", kBrandor4, 5, 0, {}, Bytes(256, 0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OnSimulator(FamilyScanner(row.type), row.type, [&](DevCtlSession& session) {
            QorDevCtlQxzavrin& ctl = session.ctl();
            ctl.m_PropInfo = A4Front();
            // Selects the path without the image library, on which the settings reach the device
            // tables.
            ctl.m_PropInfo.HW_PROCESSING = 1;
            ctl.m_PropInfo.ucScanMode = row.mode;
            ctl.m_PropInfo.ucHwColorDetect = row.colourDetect;
            ctl.m_PropInfo.sBrightness = 20;
            ctl.m_PropInfo.sContrast = -10;
            ASSERT_EQ(ctl.DoSendLUTTable(), QX_OK);
            EXPECT_EQ(Device().last_lut(), row.lut);
            EXPECT_EQ(Device().last_gamma(), row.gamma);
            // An empty table in the row means no command at all, not a command with empty data.
            // Colour detection gives 1 + 1 = 2 commands, Brandor3 gray 0 + 1 = 1.
            EXPECT_EQ(Count(SentSince(session, 0), "2A"), (row.lut.empty() ? 0 : 1) + (row.gamma.empty() ? 0 : 1));
        });
    }

    // A failing tone table stops Qxzavrin5 before the gamma table.
    OnSimulator(FamilyScanner(kQxzavrin5) + Fault("2A 00 83"), kQxzavrin5, [&](DevCtlSession& session) {
        QorDevCtlQxzavrin& ctl = session.ctl();
        ctl.m_PropInfo = A4Front();
        ctl.m_PropInfo.HW_PROCESSING = 1;
        // Colour detection is the case with two tables; in the other Qxzavrin5 rows no gamma table
        // would follow anyway, and the test would prove nothing.
        ctl.m_PropInfo.ucHwColorDetect = 1;
        EXPECT_EQ(ctl.DoSendLUTTable(), QX_ERR_CTL_STATUS_NOT_GOOD);
        EXPECT_EQ(Opcodes(SentSince(session, 0)), "2A");
    });
}

// Paper loading by variant: the flatbed, the manual feed, and the results
// of a refused load.
TEST_F(FamilyStart, PaperLoadFollowsTheFamilyVariant) {
    const std::string load = "31 01 00 00 00 00 00 00 00 00";
    const std::string startFeed = "F1 0C 00 00 00 00 00 00 00 00";
    // `scanner` holds extra lines for the scanner description, and `sent` is the full expected
    // sequence in the form Opcodes gives.
    struct Row {
        const char* name;
        int32_t type;
        uint8_t source;
        std::string scanner;
        std::string sent;  // opcodes
    };
    // With `manual_feed_reads = 3`, Fendri checks once (C2), starts the feed (F1), polls three
    // times without a sheet and a fourth time with one, then loads: "C2 F1 C2 C2 C2 C2 31". With 0
    // a single poll is enough. On the flatbed QxZavrin6 and TolvekME3 send nothing, while Fendri
    // still checks and loads.
    const Row rows[] = {
        {"QxZavrin6 flatbed", kQxZavrin6, 0, "", ""},
        {"TolvekME3 flatbed", kTolvekME3, 0, "manual_feed = 1", ""},
        {"Pellax feeder", kPellax, 1, "manual_feed = 1", "31"},
        {"Fendri flatbed waits", kFendri, 0, "", "C2 31"},
        {"Fendri by hand", kFendri, 1, "manual_feed = 1\nmanual_feed_reads = 3", "C2 F1 C2 C2 C2 C2 31"},
        {"TolvekME3 by hand", kTolvekME3, 1, "manual_feed = 1\nmanual_feed_reads = 0", "C2 F1 C2 31"},
        {"TolvekME3Quorvel feeder", kTolvekME3Quorvel, 3, "", "C2 31"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OnSimulator(FamilyScanner(row.type, "", row.scanner) + Sheets(1), row.type, [&](DevCtlSession& session) {
            QorDevCtlQxzavrin& ctl = session.ctl();
            ctl.m_PropInfo = A4Front();
            ctl.m_PropInfo.ucSource = row.source;
            // A short interval only saves time. The sheet arrives after a number of reads and not
            // after a delay, so the expected sequence does not depend on it.
            ctl.m_manualFeedPollInterval = std::chrono::milliseconds(1);
            EXPECT_EQ(ctl.DoLoadPaper(), QX_OK);
            const Commands sent = SentSince(session, 0);
            EXPECT_EQ(Opcodes(sent), row.sent);
            // In the rows with a manual feed exactly one paper check comes first, so the feed
            // start is at index 1.
            if (Count(sent, "F1")) {
                EXPECT_EQ(sent[1], startFeed);
            }
            if (Count(sent, "31")) {
                EXPECT_EQ(sent.back(), load);
            }
        });
    }

    struct Refusal {
        const char* name;
        std::string fault;
        uint32_t result;
    };
    // A missing sheet has its own result; another bad status on the load, here a reservation
    // conflict, ends in the general one.
    const Refusal refusals[] = {
        {"no paper", "[fault]\nkind = no_paper\n", QX_ERR_CTL_NO_PAPER},
        {"other status", "[fault]\nkind = reservation_conflict\ncommand = 31 01\n", QX_ERR_CTL_STATUS_NOT_GOOD},
    };
    for (int32_t type : {kQxZavrin6, kFendri}) {
        for (const Refusal& r : refusals) {
            SCOPED_TRACE(std::to_string(type) + " " + r.name);
            OnSimulator(FamilyScanner(type) + Sheets(1) + r.fault, type, [&](DevCtlSession& session) {
                session.ctl().m_PropInfo = A4Front();
                EXPECT_EQ(session.ctl().DoLoadPaper(), r.result);
            });
        }
    }
}

// A cancel while the sheet is awaited ends the wait with 2 and loads nothing.
TEST_F(FamilyStart, ACancelDuringTheManualFeedWaitLoadsNothing) {
    OnSimulator(FamilyScanner(kFendri, "", "manual_feed = 1\nmanual_feed_reads = never") + Sheets(1), kFendri,
                [&](DevCtlSession& session) {
                    QorDevCtlQxzavrin& ctl = session.ctl();
                    ctl.m_PropInfo = A4Front();
                    // `manual_feed_reads = never` keeps the sheet away, so the cancel is what has
                    // to end this wait.
                    ctl.m_manualFeedPollInterval = std::chrono::milliseconds(2);
                    // Cancel once the wait has polled a few times; a fixed sleep polled too few times on a
                    // loaded machine.
                    std::thread canceller([&ctl, &session] {
                        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                        // The first C2 is sent before the feed starts, so three of them mean that
                        // the wait itself has polled at least twice.
                        while (Count(SentSince(session, 0), "C2") < 3 && std::chrono::steady_clock::now() < deadline)
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        // Also reached when the deadline passes, so DoLoadPaper is told to stop in
                        // either case and a run with too few polls fails on the counts below
                        // instead of hanging.
                        ctl.m_bIsCancel = 1;
                    });
                    const uint32_t result = ctl.DoLoadPaper();
                    // Must come before the callback returns: the thread uses `ctl` and `session`
                    // by reference, and destroying a std::thread that was not joined ends the
                    // process.
                    canceller.join();
                    EXPECT_EQ(result, 2u);
                    const Commands sent = SentSince(session, 0);
                    EXPECT_EQ(Count(sent, "F1 0C"), 1);
                    EXPECT_GE(Count(sent, "C2"), 3);
                    EXPECT_EQ(Count(sent, "31"), 0);
                });
}

TEST_F(FamilyStart, AFailingManualFeedStartIsReturnedWithoutLoading) {
    OnSimulator(FamilyScanner(kFendri, "", "manual_feed = 1") + Sheets(1) + Fault("F1 0C"), kFendri,
                [&](DevCtlSession& session) {
                    session.ctl().m_PropInfo = A4Front();
                    std::vector<std::string> log;
                    uint32_t result = QX_OK;
                    log = CaptureLog(LOG_ERROR, [&] { result = session.ctl().DoLoadPaper(); });
                    EXPECT_EQ(result, QX_ERR_CTL_STATUS_NOT_GOOD);
                    // The sequence stops at the failed start: no polling follows it, and no load.
                    EXPECT_EQ(Opcodes(SentSince(session, 0)), "C2 F1");
                    // With fewer than two lines, log.size() - 2 would wrap around to a huge index,
                    // so the test has to stop here.
                    ASSERT_GE(log.size(), 2u);
                    // The inner step reports first and its caller after it, so the last two error
                    // lines must come in this order.
                    EXPECT_NE(log[log.size() - 2].find("DoStartManualFeed() != VDL_OK"), std::string::npos);
                    EXPECT_NE(log.back().find("(ulError = DoManualFeedTimeOutCheck(bRes)) != VDL_OK"),
                              std::string::npos);
                });
}

// Checks the choice of bytes as a plain function, without a scanner.
TEST(FamilyPowerOff, TheBytesChosenForEachSetting) {
    struct Row {
        uint32_t minutes;
        uint8_t current, timer, second;
    };
    // The timer byte counts steps of 15 minutes: 60 / 15 = 4, 480 / 15 = 0x20, 1890 / 15 = 126.
    // 1905 would give 127 = 0x7F, the byte used for 3 minutes, so it ends at 0x08, as does 50,
    // which is no multiple of 15. Only the rows with timer 0x7F have 6 as second byte.
    const Row rows[] = {
        {60, 0x08, 0x04, 30},    {120, 0x08, 0x08, 30},   {240, 0x08, 0x10, 30}, {480, 0x08, 0x20, 30},
        {1890, 0x08, 126, 30},   {15, 0x08, 1, 30},       {1905, 0x08, 0x08, 30}, {50, 0x88, 0x08, 30},
        {0xFFFF, 0x08, 0x88, 30}, {3, 0x08, 0x7F, 6},     {0, 0x88, 0x08, 30},    {0, 0xFF, 0x7F, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.minutes);
        const paperfeed::PowerOffBytes b = paperfeed::ChoosePowerOff(row.minutes == 0xFFFF, row.minutes, row.current);
        EXPECT_EQ(b.timer, row.timer);
        EXPECT_EQ(b.second, row.second);
    }
    // The first argument adds the top bit to the timer byte: 0x7F becomes 0xFF and 0x04 becomes
    // 0x84. In the same way 0xFFFF turns a current 0x08 into 0x88 above, and 0 takes the bit away
    // again.
    EXPECT_EQ(paperfeed::ChoosePowerOff(true, 3, 0).timer, 0xFF);
    EXPECT_EQ(paperfeed::ChoosePowerOff(true, 60, 0).timer, 0x84);
}

// The power-off timer on the simulated scanner, through slot 33 of both
// families that have it.
TEST_F(FamilyStart, ThePowerOffTimerIsReadThenWritten) {
    // `current` is what the scanner reports beforehand, two bytes in hexadecimal, while `second`
    // is decimal: 1E is 30 and 06 is 6.
    struct Row {
        uint16_t minutes;
        const char* current;
        uint8_t timer, second;
    };
    const Row rows[] = {
        {60, "08 1E", 0x04, 30},  {1890, "08 1E", 126, 30}, {1905, "88 1E", 0x08, 30}, {50, "08 1E", 0x08, 30},
        {0xFFFF, "08 1E", 0x88, 30}, {3, "08 1E", 0x7F, 6}, {0, "88 1E", 0x08, 30},    {0, "FF 06", 0x7F, 6},
    };
    for (int32_t type : {kQxzavrin5, kBrandor3, kFendri, kPellaxL}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::to_string(type) + " " + std::to_string(row.minutes));
            OnSimulator(FamilyScanner(type, "", std::string("power_off = ") + row.current), type,
                        [&](DevCtlSession& session) {
                            EXPECT_EQ(session.ctl().SetPowerOffTime(row.minutes), QX_OK);
                            EXPECT_EQ(Device().power_off(), std::make_pair(row.timer, row.second));
                            // The first 1D and the 1C form the query for the current bytes, and
                            // the last 1D writes the new ones. The query has to come first because
                            // settings such as 0 and 0xFFFF are worked out from the current timer
                            // byte.
                            EXPECT_EQ(Opcodes(SentSince(session, 0)), "1D 1C 1D");
                        });
        }
    }
    // A failing query sends no setting.
    OnSimulator(FamilyScanner(kQxzavrin5) + Fault("1C"), kQxzavrin5, [&](DevCtlSession& session) {
        EXPECT_EQ(session.ctl().SetPowerOffTime(60), QX_ERR_CTL_STATUS_NOT_GOOD);
        EXPECT_EQ(Opcodes(SentSince(session, 0)), "1D 1C");
        // The scanner keeps the bytes it had before the call.
        EXPECT_EQ(Device().power_off(), std::make_pair(uint8_t(0x08), uint8_t(0x1E)));
    });
    // Both bytes are required.
    OnSimulator(FamilyScanner(kQxzavrin5), kQxzavrin5, [&](DevCtlSession& session) {
        // The cast is valid because the session was created for kQxzavrin5.
        auto& ctl = static_cast<QorDevCtlQxzavrin5&>(session.ctl());
        uint8_t timer = 0;
        EXPECT_EQ(ctl.DoGetDevicePowerOffTime(&timer, nullptr), QX_ERR_CTL_ILLEGAL_PARAM);
        // The null pointer is rejected before the query starts, so the scanner sees no command.
        EXPECT_TRUE(SentSince(session, 0).empty());
    });
}

}  // namespace
