// The generic controller against the simulated scanner: the whole
// preparation of a scan on the wire, compared with golden traces, and the
// scan-flow hooks under the device conditions that steer them.
#include "devctl_sim_session.h"
#include "wire/qx_property_codes.h"
#include "wire/qx_result_codes.h"
#include "testkit/namespace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using devctltest::Bytes;
using devctltest::DevCtlSession;
using devctltest::ScannerSection;
using devctltest::Sheets;

namespace {

// The tests here hand OnSimulator a scenario text, a device type and a body. The body drives the
// controller through session.ctl() and then reads session.Commands(), where each command is one
// line of hex text: the CDB, then " > " and the bytes sent, or " < " and the number of bytes read.
class GenericControllerWire : public devctltest::DevCtlWireTest {};

// A valid colour scan of the feeder's front at 300 dpi, 2480 x 3508 units.
QOR_PROP_INFO BaseProperties() {
    // The empty initialiser gives the fields not assigned below a defined value. Without it they
    // would be indeterminate, and the bytes sent could differ from run to run.
    QOR_PROP_INFO p = {};
    p.ucSource = QX_SOURCE_ADF_FRONT;
    p.SCAN_RES_X = 300;
    p.SCAN_RES_Y = 300;
    p.iPaperSize = QX_PAPER_SIZE_CUSTOM;
    // The window's corner and the custom page carry the same size, so a case that changes only one
    // of them makes the two differ.
    p.dBottomRightX = 2480;
    p.dBottomRightY = 3508;
    p.CUST_PAGE_WIDTH = 2480;
    p.CUST_PAGE_LENGTH = 3508;
    p.ucScanMode = QX_SCAN_MODE_COLOR;
    p.ucThreshold = 128;
    p.ucDropoutColor = 1;
    p.ucHighlight = 255;
    p.usGamma = 1000;
    // Both tests that switch on ucJpegTransfer replace this type with 0x82.
    p.ucJpegType = 0x81;
    p.ucJpegQuality = 5;
    p.ucSleepMinutes = 15;
    p.ucSqvrVariance = 1;
    p.ucAutofeed = 1;
    return p;
}

// A case states only how it differs from BaseProperties; its settings function edits the base in
// place. The entries are filled by position, so the order of these fields matters to the table
// below.
struct PrepareCase {
    const char* name;  // also the golden file's name
    std::function<void(QOR_PROP_INFO&)> settings;
    bool duplexSheets;
};

// Blank lines and lines starting with # are dropped, so the header that update mode writes is not
// part of the comparison. A file that can't be opened yields an empty list, which then differs
// from a non-empty trace and makes the test fail.
std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

// Open, then two pages of a batch up to the scan start: the settings go to
// the device with the first page only.
TEST_F(GenericControllerWire, PreparationSequencesMatchTheGoldenTraces) {
    // Names must be unique, since each one selects a golden file; two cases sharing a name would
    // be compared with, or written to, the same trace.
    const std::vector<PrepareCase> cases = {
        {"adf_front_colour_300", [](QOR_PROP_INFO&) {}, false},
        {"flatbed_grey_150",
         [](QOR_PROP_INFO& p) {
             p.ucSource = QX_SOURCE_FLATBED;
             p.ucScanMode = QX_SCAN_MODE_GRAY;
             p.SCAN_RES_X = p.SCAN_RES_Y = 150;
             p.dBottomRightX = p.CUST_PAGE_WIDTH = 4800;
             p.dBottomRightY = p.CUST_PAGE_LENGTH = 6000;
             // Paper is still put in the simulated feeder for this case; it is the source that
             // keeps the controller from using it.
             p.ucAutofeed = 0;
         },
         false},
        {"adf_duplex_device_lineart_600",
         [](QOR_PROP_INFO& p) {
             p.ucSource = QX_SOURCE_ADF_DUPLEX;
             p.HW_PROCESSING = 1;
             p.ucScanMode = QX_SCAN_MODE_LINEART;
             p.SCAN_RES_X = p.SCAN_RES_Y = 600;
             // This is the one case whose window does not start at the origin: it runs from 100 to
             // 2900 across and from 200 to 3800 down, so it spans 2800 by 3600. The custom page
             // size stays as the base has it.
             p.dTopLeftX = 100;
             p.dTopLeftY = 200;
             p.dBottomRightX = 2900;
             p.dBottomRightY = 3800;
             p.ucRIF = 1;
             p.ucCleanupSharpness = 0x20;
             p.ucSqvrVariance = 96;
             p.ucDropoutColor = 3;
             p.ucMultifeedDetection = 1;
             p.ucMfLength = 1;
         },
         true},
        {"adf_back_device_grey_jpeg_300",
         [](QOR_PROP_INFO& p) {
             p.ucSource = QX_SOURCE_ADF_BACK;
             p.HW_PROCESSING = 1;
             p.ucScanMode = QX_SCAN_MODE_GRAY;
             p.ucJpegTransfer = 1;
             p.ucJpegType = 0x82;
             p.ucJpegQuality = 4;
         },
         true},
        {"adf_duplex_auto_size_colour_detection_200",
         [](QOR_PROP_INFO& p) {
             p.ucSource = QX_SOURCE_ADF_DUPLEX;
             p.HW_PROCESSING = 1;
             p.ucHwColorDetect = 1;
             p.iPaperSize = QX_PAPER_SIZE_AUTO;
             p.SCAN_RES_X = p.SCAN_RES_Y = 200;
             p.ucPageAutoPriority = 1;
         },
         true},
    };
    // Only the presence of the variable counts: setting it to 0 or to an empty text also rewrites
    // the files.
    const bool update = std::getenv("DRAVO_UPDATE_GOLDEN") != nullptr;
    for (const PrepareCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string golden = std::string(DEVCTL_GOLDEN_DIR) + "/" + c.name + ".trace";
        OnSimulator(ScannerSection() + Sheets(2, c.duplexSheets), 0, [&](DevCtlSession& session) {
            QorDevCtlQxzavrin& ctl = session.ctl();
            // Both entries are filled before the first call, so the whole sequence starts from the
            // same frame parameters.
            ctl.m_BaseFrameParam[0] = ctl.m_BaseFrameParam[1] = {1, 1, 620, 877, 1860, 8, 0};
            // A failing ASSERT returns from the lambda only, so the loop goes on to the next case.
            // In update mode it also means that a case which breaks off midway leaves its golden
            // file as it was.
            ASSERT_EQ(ctl.InitDevice(), QX_OK);
            // This replaces the whole structure, including whatever InitDevice stored in it, so it
            // has to come before the case's own settings and not after them.
            ctl.m_PropInfo = BaseProperties();
            c.settings(ctl.m_PropInfo);
            ASSERT_EQ(ctl.DoCheckPropList(), QX_OK);
            // The property check stands outside the loop and runs once for the batch, while these
            // three calls repeat for each page. Only the second pass can show that the settings
            // are not sent again.
            for (int page = 0; page < 2; ++page) {
                ASSERT_EQ(ctl.ScanPrepare(), QX_OK) << "page " << page;
                ASSERT_EQ(ctl.DoLoadPaper(), QX_OK) << "page " << page;
                ASSERT_EQ(ctl.DoStartScan(), QX_OK) << "page " << page;
            }
            const std::vector<std::string> seen = session.Commands();
            // Update mode returns before the comparison, so such a run proves nothing about the
            // trace; run again without the variable to check it. The return leaves only the
            // lambda, and the remaining cases are written too.
            if (update) {
                std::ofstream out(golden);
                out << "# " << c.name << ": open, then two pages of a batch up to the scan start\n";
                for (const std::string& line : seen) out << line << "\n";
                return;
            }
            EXPECT_EQ(seen, ReadLines(golden));
        });
    }
}

// The Set Window command of the page in the trace: its CDB and parameter list.
struct SetWindowSeen {
    Bytes cdb;
    Bytes list;
};

// Each match overwrites the one before, so the last Set Window wins. If none was sent, both byte
// lists come back empty.
SetWindowSeen LastSetWindow(const DevCtlSession& session) {
    SetWindowSeen seen;
    for (const std::string& line : session.Commands()) {
        // With a start position of 0, rfind tests for a prefix. A byte 24 further along in another
        // command's CDB or data therefore does not count.
        if (line.rfind("24 ", 0) != 0) continue;
        const size_t data = line.find(" > ");
        // For a command without data, find gives npos and substr takes the whole line as the CDB.
        // Otherwise the list starts three characters later, past the " > ".
        seen.cdb = devctltest::ParseHex(line.substr(0, data));
        seen.list = data == std::string::npos ? Bytes() : devctltest::ParseHex(line.substr(data + 3));
    }
    return seen;
}

// The length follows from the ids: an 8-byte header plus 64 bytes for each descriptor, so one
// gives 72, two give 136 and four give 264. The ids are in the order expected on the wire.
struct WindowListCase {
    uint8_t source;
    uint8_t detection;
    size_t length;
    Bytes ids;
};

// Bit 0x80 of an id marks the back and bit 0x01 the lineart alternative. With duplex and detection
// together the list goes side by side: 00 and 01 for the front, then 80 and 81 for the back.
TEST_F(GenericControllerWire, WindowListsOfOneTwoAndFourDescriptors) {
    const WindowListCase cases[] = {
        {QX_SOURCE_ADF_FRONT, 0, 72, {0x00}},
        {QX_SOURCE_ADF_BACK, 0, 72, {0x80}},
        {QX_SOURCE_ADF_DUPLEX, 0, 136, {0x00, 0x80}},
        {QX_SOURCE_ADF_FRONT, 1, 136, {0x00, 0x01}},
        {QX_SOURCE_ADF_DUPLEX, 1, 264, {0x00, 0x01, 0x80, 0x81}},
    };
    for (const WindowListCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "source " << int(c.source) << " detection " << int(c.detection));
        OnSimulator(ScannerSection() + Sheets(1, true), 0, [&](DevCtlSession& session) {
            QorDevCtlQxzavrin& ctl = session.ctl();
            ctl.m_PropInfo = BaseProperties();
            ctl.m_PropInfo.ucSource = c.source;
            ctl.m_PropInfo.ucHwColorDetect = c.detection;
            ASSERT_EQ(ctl.DoSetWindowInfo(), QX_OK);
            const SetWindowSeen seen = LastSetWindow(session);
            // The list length goes into bytes 7 and 8, high byte first: 264 is 0x0108 and gives 01
            // 08, while 72 gives 00 48.
            const Bytes cdb = {0x24, 0, 0, 0, 0, 0, 0, uint8_t(c.length >> 8), uint8_t(c.length), 0};
            EXPECT_EQ(seen.cdb, cdb);
            // This has to be an ASSERT, because the checks below index the list directly and would
            // read past the end of a shorter one.
            ASSERT_EQ(seen.list.size(), c.length);
            // The header ends with the size of one descriptor, 0x0040 or 64, not with their
            // number. It must agree with the step of 64 used below.
            EXPECT_EQ(Bytes(seen.list.begin(), seen.list.begin() + 8), Bytes({0, 0, 0, 0, 0, 0, 0, 0x40}));
            for (size_t i = 0; i < c.ids.size(); ++i) {
                // Descriptor i starts after the header: the fourth one, i = 3, begins at 8 + 192 =
                // 200 and ends at 264, the full length.
                const uint8_t* desc = &seen.list[8 + 64 * i];
                EXPECT_EQ(desc[0], c.ids[i]) << i;
                // Colour windows first, the lineart alternative after each.
                const bool lineart = c.ids[i] & 0x01;
                // Bytes 25 and 26 are the image composition and the bits per pixel: 5 and 8 for a
                // colour window, 0 and 1 for lineart.
                EXPECT_EQ(desc[25], lineart ? 0 : 5) << i;
                EXPECT_EQ(desc[26], lineart ? 1 : 8) << i;
            }
            // After a list with detection, m_WindowInfo holds the lineart values, matching the
            // last descriptor. Code that reads it after this call must not expect the colour
            // window there.
            if (c.detection) {
                EXPECT_EQ(ctl.m_WindowInfo.ucComposition, 0);
                EXPECT_EQ(ctl.m_WindowInfo.usBitsPerPixel, 1);
            }
        });
    }
}

// 2480 is already a multiple of 16 (155 * 16), so the rounding is coarser than that: 2496 is both
// 78 * 32 and 39 * 64. Expecting image lines of the requested width would misplace the pixels.
TEST_F(GenericControllerWire, AJpegWidthOf2480IsSentAs2496) {
    OnSimulator(ScannerSection() + Sheets(1), 0, [](DevCtlSession& session) {
        QorDevCtlQxzavrin& ctl = session.ctl();
        ctl.m_PropInfo = BaseProperties();
        ctl.m_PropInfo.ucJpegTransfer = 1;
        ctl.m_PropInfo.ucJpegType = 0x82;
        ASSERT_EQ(ctl.DoSetWindowInfo(), QX_OK);
        const Bytes list = LastSetWindow(session).list;
        ASSERT_EQ(list.size(), 72u);
        // Offsets count from the descriptor, which follows the 8-byte header. The four bytes are
        // high byte first, and 0x09C0 is 2496. The page width is rounded along with the window
        // width, so the two stay equal.
        EXPECT_EQ(Bytes(list.begin() + 8 + 14, list.begin() + 8 + 18), Bytes({0x00, 0x00, 0x09, 0xC0}));  // width
        EXPECT_EQ(Bytes(list.begin() + 8 + 54, list.begin() + 8 + 58), Bytes({0x00, 0x00, 0x09, 0xC0}));  // page width
        EXPECT_EQ(list[8 + 32], 0x82);
    });
}

struct ProductCase {
    const char* inquiryProduct;
    int32_t devType;
    uint32_t result;
};

// The product field of an Inquiry reply has 16 characters. In the padded case the name takes 9,
// the spaces 6 and the x the last one, so a comparison that stopped early would wrongly accept it.
TEST_F(GenericControllerWire, ProductNameMustMatchTheDeviceTypeExactly) {
    const ProductCase cases[] = {
        {"qx-3706wu", 0, QX_OK},
        {"qx-3706wu", 1, QX_ERR_CTL_NOT_SUPPORT},
        {"QX-3706WU", 0, QX_ERR_CTL_NOT_SUPPORT},         // case matters
        {"qx-3706wu      x", 0, QX_ERR_CTL_NOT_SUPPORT},  // the last padding character
        {"qx-3774wu", 33, QX_OK},
        {"NV94M", 24, QX_OK},
        {"qx-3706wu", 25, QX_ERR_CTL_NOT_SUPPORT},  // a type without a name
    };
    for (const ProductCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.inquiryProduct << "' as type " << c.devType);
        OnSimulator(ScannerSection(c.inquiryProduct), c.devType, [&](DevCtlSession& session) {
            QorDevCtlQxzavrin& ctl = session.ctl();
            EXPECT_EQ(ctl.DoCheckDeviceCondition(), c.result);
            // The revision is stored only when the product matches; after a mismatch the field
            // stays empty.
            EXPECT_STREQ(ctl.m_PropInfo.szRevision, c.result == QX_OK ? "1.07" : "");
            EXPECT_EQ(QorDevCtl::ConvertToSaneErr(ctl.InitDevice()),
                      c.result == QX_OK ? SANE_STATUS_GOOD : SANE_STATUS_UNSUPPORTED);
        });
    }
}

// The first two readiness commands meet busy, the third a check condition with sense 02 04 01, a
// unit becoming ready, and the fourth succeeds. Hence the count of four below.
TEST_F(GenericControllerWire, ReadinessWaitsThroughBusyAndNotReady) {
    const std::string scenario = ScannerSection() + Sheets(1) +
                                 "[fault]\nkind = busy\ncommand = 00\ntimes = 2\n"
                                 "[fault]\nkind = check\ncommand = 00\noccurrence = 3\ntimes = 1\nsense = 02 04 01\n";
    OnSimulator(scenario, 0, [](DevCtlSession& session) {
        EXPECT_EQ(session.ctl().DoCheckScanReady(), QX_OK);
        size_t readiness = 0;
        // The comparison adds 1 for each line that starts with the six zero bytes. The Request
        // Sense after the check condition starts with 03 and is left out.
        for (const std::string& line : session.Commands()) readiness += line.rfind("00 00 00 00 00 00", 0) == 0;
        EXPECT_EQ(readiness, 4u);
    });
}

// The fault lasts for 100000 commands, far more than 60 ms at 5 ms a poll can use up, so only the
// time limit can end the wait.
TEST_F(GenericControllerWire, ReadinessWaitIsBounded) {
    const std::string scenario = ScannerSection() + Sheets(1) + "[fault]\nkind = busy\ncommand = 00\ntimes = 100000\n";
    OnSimulator(scenario, 0, [](DevCtlSession& session) {
        QorDevCtlQxzavrin& ctl = session.ctl();
        ctl.m_readyWaitLimit = std::chrono::milliseconds(60);
        ctl.m_readyPollInterval = std::chrono::milliseconds(5);
        EXPECT_EQ(ctl.DoCheckScanReady(), QX_ERR_CTL_DEVICE_BUSY);
        EXPECT_EQ(QorDevCtl::ConvertToSaneErr(QX_ERR_CTL_DEVICE_BUSY), SANE_STATUS_DEVICE_BUSY);
        // How many polls fit in the limit depends on the machine's load.
        EXPECT_GE(session.Commands().size(), 1u);
    });
}

// The fault hits a single command. Had the wait gone on polling, the next try would have succeeded
// and hidden the open cover, so this result shows that it stopped at once.
TEST_F(GenericControllerWire, ReadinessStopsAtOtherConditions) {
    const std::string scenario = ScannerSection() + Sheets(1) + "[fault]\nkind = cover_open\ncommand = 00\ntimes = 1\n";
    OnSimulator(scenario, 0, [](DevCtlSession& session) {
        EXPECT_EQ(session.ctl().DoCheckScanReady(), QX_ERR_CTL_COVER_OPEN);
    });
}

TEST_F(GenericControllerWire, LampWaitsWhileTheDeviceWarmsUp) {
    const std::string warming = ScannerSection() + Sheets(1) +
                                "[fault]\nkind = check\ncommand = F1\ntimes = 2\nsense = 02 04 01\n";
    OnSimulator(warming, 0, [](DevCtlSession& session) {
        QorDevCtlQxzavrin& ctl = session.ctl();
        ctl.m_lampPollInterval = std::chrono::milliseconds(1);
        EXPECT_EQ(ctl.DoTryLampOn(), QX_OK);
        const std::vector<std::string> seen = session.Commands();
        // Two refused lamp commands, each followed by a Request Sense, and the accepted one make 2
        // * 2 + 1 = 5.
        ASSERT_EQ(seen.size(), 5u);
        EXPECT_EQ(seen[0], "F1 05 00 00 00 00 00 00 00 00");
        EXPECT_EQ(seen[1].substr(0, 2), "03");
        EXPECT_EQ(seen[4], "F1 05 00 00 00 00 00 00 00 00");
    });
    const std::string failing = ScannerSection() + Sheets(1) +
                                "[fault]\nkind = check\ncommand = F1\ntimes = 1\nsense = 04 44 00\n";
    OnSimulator(failing, 0, [](DevCtlSession& session) {
        QorDevCtlQxzavrin& ctl = session.ctl();
        ctl.m_lampPollInterval = std::chrono::milliseconds(1);
        // Sense 04 44 00 is not a warm-up, so there is no second try, although it would succeed as
        // the fault occurs once. The caller gets the general code, not the one the sense table has
        // for key 4 with ASCQ 0.
        EXPECT_EQ(ctl.DoTryLampOn(), QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION);
    });
}

TEST_F(GenericControllerWire, PaperMovesAndPaperChecks) {
    // An empty feeder.
    OnSimulator(ScannerSection(), 0, [](DevCtlSession& session) {
        QorDevCtlQxzavrin& ctl = session.ctl();
        ctl.m_PropInfo = BaseProperties();
        EXPECT_EQ(ctl.DoEjectPaper(), QX_OK);
        // With an empty feeder, ejecting succeeds, and so does the jam check below; only loading
        // and the feeder check report the missing paper.
        EXPECT_EQ(ctl.DoLoadPaper(), QX_ERR_CTL_NO_PAPER);
        EXPECT_EQ(ctl.DoADFCheck(), QX_ERR_CTL_NO_PAPER);
        EXPECT_EQ(ctl.DoCheckPaperJam(), QX_OK);
        // The count is taken before switching to the flatbed. It must not grow, which shows that
        // the three paper moves return without sending anything for that source.
        const size_t before = session.Commands().size();
        ctl.m_PropInfo.ucSource = QX_SOURCE_FLATBED;
        EXPECT_EQ(ctl.DoLoadPaper(), QX_OK);
        EXPECT_EQ(ctl.DoEjectPaper(), QX_OK);
        EXPECT_EQ(ctl.DoReversePaper(), QX_OK);
        EXPECT_EQ(session.Commands().size(), before);
    });
    // A jam while loading; the check after it reports nothing more.
    const std::string jam = ScannerSection() + Sheets(2) + "[fault]\nkind = paper_jam\ncommand = 31\ntimes = 1\n";
    OnSimulator(jam, 0, [](DevCtlSession& session) {
        QorDevCtlQxzavrin& ctl = session.ctl();
        ctl.m_PropInfo = BaseProperties();
        EXPECT_EQ(ctl.DoLoadPaper(), QX_ERR_CTL_PAPER_JAM);
        EXPECT_EQ(ctl.DoADFCheck(), QX_OK);
        // The jam fault is used up by the first load, so the same call now goes through.
        EXPECT_EQ(ctl.DoLoadPaper(), QX_OK);
        EXPECT_EQ(ctl.DoReversePaper(), QX_OK);
        EXPECT_EQ(ctl.DoClearDeviceDataBuf(false), QX_OK);
        EXPECT_EQ(ctl.DoClearDeviceDataBuf(true), QX_OK);
        // The lamp command shares the opcode F1 and has 05 in the second byte, where clearing the
        // buffer has 04.
        EXPECT_EQ(session.Commands().back(), "F1 04 00 00 00 00 00 00 00 00");
    });
}

TEST_F(GenericControllerWire, ScanStartWithColourDetectionReadsTheResult) {
    OnSimulator(ScannerSection() + Sheets(1, true), 0, [](DevCtlSession& session) {
        QorDevCtlQxzavrin& ctl = session.ctl();
        ctl.m_PropInfo = BaseProperties();
        ctl.m_PropInfo.ucSource = QX_SOURCE_ADF_DUPLEX;
        ctl.m_PropInfo.ucHwColorDetect = 1;
        ASSERT_EQ(ctl.DoSetWindowInfo(), QX_OK);
        ASSERT_EQ(ctl.DoStartScan(), QX_OK);
        const std::vector<std::string> seen = session.Commands();
        ASSERT_GE(seen.size(), 3u);
        // The scan command names both colour windows first and then both lineart ones, unlike the
        // window list, which goes 00 01 80 81. Byte 4 of the CDB is the number of ids.
        EXPECT_EQ(seen[seen.size() - 2], "1B 00 00 00 04 00 > 00 80 01 81");
        // The detection result is read directly after the start, as the last command of
        // DoStartScan: 8 bytes are asked for and 8 arrive.
        EXPECT_EQ(seen.back(), "28 00 82 00 00 00 00 00 08 00 < 8");
        const QOR_AUTO_COLOR_DETECT_INFO& d = ctl.m_AutoColorDetectInfo;
        EXPECT_EQ(d.ucFWinID, 0x00);
        EXPECT_EQ(d.ucBWinID, 0x80);
        EXPECT_EQ(d.ucFResult, 3);
        EXPECT_EQ(d.ucBResult, 3);
        EXPECT_EQ(d.bFDetectFailed, 0u);
    });
}

TEST_F(GenericControllerWire, ScanStartWithoutPaperReportsNoDocuments) {
    OnSimulator(ScannerSection(), 0, [](DevCtlSession& session) {
        QorDevCtlQxzavrin& ctl = session.ctl();
        ctl.m_PropInfo = BaseProperties();
        ASSERT_EQ(ctl.DoSetWindowInfo(), QX_OK);
        // DoStartScan reports only that the status was not good. The reason comes from
        // DoCheckReturnError, which has to follow at once, as another command could replace the
        // pending sense data.
        const uint32_t error = ctl.DoStartScan();
        EXPECT_EQ(error, QX_ERR_CTL_STATUS_NOT_GOOD);
        EXPECT_EQ(QorDevCtl::ConvertToSaneErr(ctl.DoCheckReturnError(error)), SANE_STATUS_NO_DOCS);
    });
}

}  // namespace
