// Reading pages from the simulated scanner and serving them frame by frame:
// the bytes the front-end gets are the scenario's page, whatever the block
// boundaries, the transfer form or the order in which the sides get ready.
#include "devctl_sim_session.h"
#include "engine/thread_pool.h"
#include "jpeg_library.h"
#include "options/backend_flags.h"
#include "options/scan_properties.h"
#include "page/qx_received_page.h"
#include "wire/qx_result_codes.h"
#include "testkit/namespace.h"

#include "dravosim/page_source.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>


#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using devctltest::Bytes;
using devctltest::DevCtlSession;
using devctltest::ScannerSection;

namespace {

constexpr int kDpi = 100;

class ImageReadingWire : public ::testing::Test {
protected:
    void SetUp() override {
        TESTKIT_REQUIRE_ISOLATION();
        char pattern[] = "/tmp/image-reading-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    void OnSimulator(const std::string& scenario, const std::function<void(DevCtlSession&)>& body) {
        const std::string folder = dir;
        EXPECT_ISOLATED({}, [&] {
            g_bIsReadDoubleBack = 0;
            g_bIsReadFrontUpper = g_bIsReadBackUpper = 1;
            DevCtlSession session(folder, scenario, 0);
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

std::string PageText(int widthMm, int heightMm, int seed) {
    return "generated: width_mm=" + std::to_string(widthMm) + " height_mm=" + std::to_string(heightMm) +
           " seed=" + std::to_string(seed);
}

struct SheetSpec {
    int widthMm = 60, heightMm = 80;
    bool duplex = false;
};

std::string SheetsText(const SheetSpec& spec, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "[sheet]\nfront = " + PageText(spec.widthMm, spec.heightMm, i + 1) + "\n";
        if (spec.duplex) text += "back = " + PageText(spec.widthMm, spec.heightMm, i + 11) + "\n";
        text += "dpi = " + std::to_string(kDpi) + "\n";
    }
    return text;
}

// A window of `pixels` x `lines` at 100 dpi from the top left corner.
QOR_PROP_INFO Properties(uint8_t source, int pixels, int lines) {
    QOR_PROP_INFO p = {};
    p.ucSource = source;
    p.SCAN_RES_X = p.SCAN_RES_Y = kDpi;
    p.iPaperSize = QX_PAPER_SIZE_CUSTOM;
    p.dBottomRightX = p.CUST_PAGE_WIDTH = pixels * 1200 / kDpi;
    p.dBottomRightY = p.CUST_PAGE_LENGTH = lines * 1200 / kDpi;
    p.ucScanMode = QX_SCAN_MODE_COLOR;
    p.ucThreshold = 128;
    p.ucDropoutColor = 1;
    p.ucHighlight = 255;
    p.usGamma = 1000;
    p.ucJpegType = 0x81;
    p.ucJpegQuality = 5;
    p.ucSleepMinutes = 15;
    p.ucSqvrVariance = 1;
    p.ucAutofeed = 0;
    return p;
}

// The scenario's side as the front-end should get it: R, G, B (or grey), the
// window's area, white beyond the paper. The feeder centres the sheet on the
// window's page width of `pagePixels`.
Bytes ExpectedSide(const std::string& page, const QX_IMAGEDATA_PARAMETERS& g, bool grey, int pagePixels) {
    dravosim::SideSource side;
    side.kind = dravosim::SideSource::Kind::kGenerated;
    side.parameters = page.substr(std::strlen("generated: "));
    cv::Mat bgr = dravosim::LoadSide(side, kDpi);
    cv::Mat converted;
    cv::cvtColor(bgr, converted, grey ? cv::COLOR_BGR2GRAY : cv::COLOR_BGR2RGB);
    const int channels = grey ? 1 : 3;
    const int sheetLeft = int(std::lround((pagePixels - converted.cols) / 2.0));
    Bytes out(size_t(g.iBytesPerLine) * size_t(g.iLines), 255);
    for (int y = 0; y < g.iLines && y < converted.rows; ++y)
        for (int x = 0; x < g.iPixelsPerLine; ++x) {
            const int sheetX = x - sheetLeft;
            if (sheetX < 0 || sheetX >= converted.cols) continue;
            for (int c = 0; c < channels; ++c)
                out[size_t(y) * g.iBytesPerLine + size_t(x) * channels + c] =
                    converted.ptr<uint8_t>(y)[sheetX * channels + c];
        }
    return out;
}

// One page from the device into the reader's page slots.
uint32_t ScanPage(QorDevCtlQxzavrin& ctl) {
    uint32_t error;
    if ((error = ctl.ScanPrepare()) != QX_OK) return error;
    if ((error = ctl.DoLoadPaper()) != QX_OK) return error;
    if ((error = ctl.DoStartScan()) != QX_OK) return error;
    for (int side = 0; side < 2; ++side) {
        std::free(ctl.m_pcOutImage[side]);
        ctl.m_pcOutImage[side] = nullptr;
    }
    return ctl.DoGetImageData(reinterpret_cast<char**>(&ctl.m_pcOutImage[0]), &ctl.m_ulOutImageSize[0],
                              reinterpret_cast<char**>(&ctl.m_pcOutImage[1]), &ctl.m_ulOutImageSize[1]);
}

// Serves one frame in chunks of `max`; the last status must be end of frame.
Bytes ServeFrame(QorDevCtlQxzavrin& ctl, int max, int* goodCalls = nullptr) {
    Bytes frame;
    std::vector<unsigned char> chunk(size_t(max) + 1);
    int calls = 0;
    for (;;) {
        int len = -1;
        const SANE_Status status = ctl.ReadImgBuf(chunk.data(), max, &len);
        if (status == SANE_STATUS_EOF) break;
        if (status != SANE_STATUS_GOOD || len <= 0 || len > max) {
            ADD_FAILURE() << "status " << status << " len " << len;
            break;
        }
        frame.insert(frame.end(), chunk.begin(), chunk.begin() + len);
        ++calls;
    }
    if (goodCalls) *goodCalls = calls;
    return frame;
}

// The READ commands of image data in the trace, as their lengths.
std::vector<uint32_t> ReadLengths(const DevCtlSession& session) {
    std::vector<uint32_t> lengths;
    for (const std::string& line : session.Commands()) {
        if (line.rfind("28 00 00 00 00 ", 0) != 0) continue;
        const Bytes cdb = devctltest::ParseHex(line.substr(0, 29));
        lengths.push_back(uint32_t(cdb[6]) << 16 | uint32_t(cdb[7]) << 8 | cdb[8]);
    }
    return lengths;
}

double MeanDifference(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size() || a.empty()) return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

struct PageCase {
    const char* name;
    bool jpeg;
    bool duplex;
    int sheets;
    SheetSpec sheet;
    int pixels, lines;
    uint32_t block;
};

// Raw pages arrive in 512 KiB blocks, JPEG pages of this older model in
// 64 KiB blocks; the last block of a side is short and padded by the device
// (here with 0xA5, so padding taken into the page would show): the residue
// the device reports keeps the padding out of the page.
TEST_F(ImageReadingWire, PagesAreServedAsTheScenarioPages) {
    const PageCase cases[] = {
        {"simplex raw over several blocks", false, false, 1, {200, 280, false}, 700, 1000, 0x80000},
        {"simplex jpeg", true, false, 1, {60, 80, false}, 200, 250, 0x10000},
        {"duplex raw, three sheets", false, true, 3, {60, 80, true}, 200, 250, 0x80000},
        {"duplex jpeg, three sheets", true, true, 3, {60, 80, true}, 200, 250, 0x10000},
    };
    ASSERT_EQ(LoadLibjpegFrom(SYSTEM_LIBJPEG), 1);
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        SheetSpec sheet = c.sheet;
        const std::string padded = ScannerSection("qx-3706wu", "last_block_fill = 0xA5\n");
        OnSimulator(padded + SheetsText(sheet, c.sheets), [&](DevCtlSession& session) {
            QorDevCtlQxzavrin& ctl = session.ctl();
            ctl.m_BaseFrameParam[0] = ctl.m_BaseFrameParam[1] = {1, 1, c.pixels, c.lines, c.pixels * 3, 8, 0};
            ASSERT_EQ(ctl.InitDevice(), QX_OK);
            ctl.m_PropInfo = Properties(c.duplex ? QX_SOURCE_ADF_DUPLEX : QX_SOURCE_ADF_FRONT, c.pixels, c.lines);
            ctl.m_PropInfo.ucJpegTransfer = c.jpeg ? 1 : 0;
            EXPECT_EQ(ctl.ImageBlockSize(), c.block);
            for (int page = 0; page < c.sheets; ++page) {
                SCOPED_TRACE(testing::Message() << "sheet " << page + 1);
                ASSERT_EQ(ScanPage(ctl), QX_OK);
                const int sides = c.duplex ? 2 : 1;
                for (int side = 0; side < sides; ++side) {
                    QX_IMAGEDATA_PARAMETERS& g = ctl.m_pFrameParam[side];
                    ASSERT_GT(g.iPixelsPerLine, 0);
                    if (!c.jpeg) {
                        // Raw: exactly the bytes of the page, no padding.
                        EXPECT_EQ(ctl.m_ulOutImageSize[side], uint32_t(g.iBytesPerLine * g.iLines));
                        // Read into one buffer sized from the window, never grown.
                        EXPECT_LE(ctl.m_ulOutImageSize[side], WindowPageBytes(ctl.m_WindowInfo));
                        EXPECT_GE(WindowPageBytes(ctl.m_WindowInfo), uint64_t(c.pixels) * 3 * c.lines);
                    }
                    ASSERT_EQ(PrepareReceivedSide(&ctl.m_pcOutImage[side], &ctl.m_ulOutImageSize[side], g,
                                                  ctl.m_PropInfo),
                              QX_OK);
                }
                g_bIsReadDoubleBack = 0;
                ctl.SetReadImgBufSize();
                for (int side = 0; side < sides; ++side) {
                    const QX_IMAGEDATA_PARAMETERS g = ctl.m_pFrameParam[side];
                    const Bytes expected =
                        ExpectedSide(PageText(sheet.widthMm, sheet.heightMm, side == 0 ? page + 1 : page + 11), g, false,
                                     c.pixels);
                    const Bytes served = ServeFrame(ctl, 32768);
                    ASSERT_EQ(served.size(), expected.size()) << "side " << side;
                    if (c.jpeg) {
                        EXPECT_LT(MeanDifference(served, expected), 4.0) << "side " << side;
                    } else {
                        EXPECT_TRUE(served == expected) << "side " << side;
                    }
                    EXPECT_EQ(ctl.m_pcOutImage[side], nullptr) << "the served buffer is released";
                    if (c.duplex) {
                        EXPECT_EQ(g_bIsReadDoubleBack, side == 0 ? 1 : 0);
                        ctl.SetReadImgBufSize();
                    }
                }
            }
            for (uint32_t length : ReadLengths(session)) EXPECT_EQ(length, c.block);
        });
    }
}

// 512 x 1024 grey bytes are exactly one raw block: the device then ends the
// side with an empty end-of-medium block, which adds nothing to the page.
TEST_F(ImageReadingWire, APageEndingOnABlockBoundaryIsComplete) {
    const SheetSpec sheet{140, 270, false};
    OnSimulator(ScannerSection() + SheetsText(sheet, 1), [&](DevCtlSession& session) {
        QorDevCtlQxzavrin& ctl = session.ctl();
        ctl.m_BaseFrameParam[0] = ctl.m_BaseFrameParam[1] = {0, 1, 512, 1024, 512, 8, 0};
        ASSERT_EQ(ctl.InitDevice(), QX_OK);
        ctl.m_PropInfo = Properties(QX_SOURCE_ADF_FRONT, 512, 1024);
        ctl.m_PropInfo.HW_PROCESSING = 1;
        ctl.m_PropInfo.ucScanMode = QX_SCAN_MODE_GRAY;
        ASSERT_EQ(ScanPage(ctl), QX_OK);
        EXPECT_EQ(ctl.m_ulOutImageSize[0], 0x80000u);
        EXPECT_EQ(ReadLengths(session).size(), 2u);
        const QX_IMAGEDATA_PARAMETERS g = ctl.m_pFrameParam[0];
        EXPECT_EQ(g.iBytesPerLine, 512);
        EXPECT_EQ(g.iLines, 1024);
        ctl.SetReadImgBufSize();
        Bytes served = ServeFrame(ctl, 65536);
        for (uint8_t& b : served) b = uint8_t(~b);  // grey arrives inverted
        EXPECT_TRUE(served == ExpectedSide(PageText(140, 270, 1), g, true, 512));
    });
}

struct NotReadyCase {
    const char* name;
    std::string scannerExtra;
    std::string fault;
    int notReadyAnswers;
};

// A side answers "side not ready" to its readiness checks or its reads; the
// other side is read meanwhile and the page still completes with both sides
// whole.
TEST_F(ImageReadingWire, ASideThatIsNotReadyIsReadLater) {
    const std::string notReady = "[fault]\nkind = check\nsense = 03 80 13\ntimes = 2\ncommand = ";
    const NotReadyCase cases[] = {
        {"back check, once", "back_not_ready = 1", "", 1},
        {"back check, three times", "back_not_ready = 3", "", 3},
        {"back read, twice", "", notReady + "28 00 00 00 00 80\n", 2},
        {"front check, twice", "", notReady + "F1 10 00\n", 2},
    };
    for (const NotReadyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SheetSpec sheet{60, 80, true};
        OnSimulator(ScannerSection("qx-3706wu", c.scannerExtra) + SheetsText(sheet, 1) + c.fault,
                    [&](DevCtlSession& session) {
                        QorDevCtlQxzavrin& ctl = session.ctl();
                        ctl.m_BaseFrameParam[0] = ctl.m_BaseFrameParam[1] = {1, 1, 200, 250, 600, 8, 0};
                        ASSERT_EQ(ctl.InitDevice(), QX_OK);
                        ctl.m_PropInfo = Properties(QX_SOURCE_ADF_DUPLEX, 200, 250);
                        ASSERT_EQ(ScanPage(ctl), QX_OK);
                        for (int side = 0; side < 2; ++side) {
                            const QX_IMAGEDATA_PARAMETERS g = ctl.m_pFrameParam[side];
                            ASSERT_EQ(ctl.m_ulOutImageSize[side], uint32_t(g.iBytesPerLine * g.iLines));
                            FixRawColourPage(ctl.m_pcOutImage[side], ctl.m_ulOutImageSize[side], g);
                            const Bytes got(ctl.m_pcOutImage[side], ctl.m_pcOutImage[side] + ctl.m_ulOutImageSize[side]);
                            EXPECT_TRUE(got == ExpectedSide(PageText(60, 80, side == 0 ? 1 : 11), g, false, 200))
                                << "side " << side;
                        }
                        int senses = 0;
                        for (const std::string& line : session.Commands()) senses += line.rfind("03 ", 0) == 0;
                        EXPECT_GE(senses, c.notReadyAnswers);
                    });
    }
}

// A back-only scan delivers its page in the back buffer; the front stays
// empty, and the reader serves the back.
TEST_F(ImageReadingWire, ABackOnlyPageArrivesInTheBackBuffer) {
    const SheetSpec sheet{60, 80, true};
    OnSimulator(ScannerSection() + SheetsText(sheet, 1), [&](DevCtlSession& session) {
        QorDevCtlQxzavrin& ctl = session.ctl();
        ctl.m_BaseFrameParam[0] = ctl.m_BaseFrameParam[1] = {1, 1, 200, 250, 600, 8, 0};
        ASSERT_EQ(ctl.InitDevice(), QX_OK);
        ctl.m_PropInfo = Properties(QX_SOURCE_ADF_BACK, 200, 250);
        ASSERT_EQ(ScanPage(ctl), QX_OK);
        EXPECT_EQ(ctl.m_pcOutImage[0], nullptr);
        EXPECT_EQ(ctl.m_ulOutImageSize[0], 0u);
        const QX_IMAGEDATA_PARAMETERS g = ctl.m_pFrameParam[1];
        ASSERT_EQ(ctl.m_ulOutImageSize[1], uint32_t(g.iBytesPerLine * g.iLines));
        FixRawColourPage(ctl.m_pcOutImage[1], ctl.m_ulOutImageSize[1], g);
        ctl.SetReadImgBufSize();
        EXPECT_TRUE(ServeFrame(ctl, 10000) == ExpectedSide(PageText(60, 80, 11), g, false, 200));
        for (const std::string& line : session.Commands()) {
            if (line.rfind("28 00 00 00 00 ", 0) == 0) {
                EXPECT_EQ(line.substr(15, 2), "80") << line;
            }
        }
    });
}

// With automatic page size the device reports the paper it found: its lines
// always, its width only when speed is asked for ("Accuracy" keeps the
// window's width and the backing read just before and after the sheet).
TEST_F(ImageReadingWire, AutomaticPageSizeTakesTheDetectedPage) {
    for (uint8_t priority : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "page-auto priority " << int(priority));
        const SheetSpec sheet{60, 80, false};
        OnSimulator(ScannerSection() + SheetsText(sheet, 1), [&](DevCtlSession& session) {
            QorDevCtlQxzavrin& ctl = session.ctl();
            ctl.m_BaseFrameParam[0] = ctl.m_BaseFrameParam[1] = {1, 1, 200, 250, 600, 8, 0};
            ASSERT_EQ(ctl.InitDevice(), QX_OK);
            ctl.m_PropInfo = Properties(QX_SOURCE_ADF_FRONT, 200, 250);
            ctl.m_PropInfo.iPaperSize = QX_PAPER_SIZE_AUTO;
            ctl.m_PropInfo.ucPageAutoPriority = priority;
            ASSERT_EQ(ScanPage(ctl), QX_OK);
            const QX_IMAGEDATA_PARAMETERS g = ctl.m_pFrameParam[0];
            const int paperPixels = 236, paperLines = 315;  // 60 x 80 mm at 100 dpi
            const int backingLines = 16;                      // 4 mm at 100 dpi
            EXPECT_EQ(g.iLines, priority == 1 ? paperLines + 2 * backingLines : paperLines);
            if (priority == 1) {
                EXPECT_GT(g.iPixelsPerLine, paperPixels);
            } else {
                EXPECT_EQ(g.iPixelsPerLine, paperPixels);
            }
            EXPECT_EQ(g.iBytesPerLine, g.iPixelsPerLine * 3);
            EXPECT_EQ(ctl.m_ulOutImageSize[0], uint32_t(g.iBytesPerLine * g.iLines));
        });
    }
}

struct DeviceConditionCase {
    const char* fault;
    uint32_t expected;
};

// What the device answers while a simplex page is read decides the result:
// busy is waited out, a side that is not ready ends a simplex read, and the
// device conditions come back as their codes.
TEST_F(ImageReadingWire, DeviceConditionsWhileReadingASimplexPage) {
    const DeviceConditionCase cases[] = {
        {"kind = busy\ncommand = 28 00 00\n", QX_OK},
        {"kind = busy\ncommand = F1 10\ntimes = 3\n", QX_OK},
        {"kind = check\ncommand = 28 00 00\nsense = 03 80 13\n", QX_ERR_CTL_DATA_NOT_ENOUGH},
        {"kind = check\ncommand = 28 00 00\nsense = 03 80 33\n", QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION},
        {"kind = cover_open\ncommand = 28 00 00\n", QX_ERR_CTL_COVER_OPEN},
        {"kind = multifeed\ncommand = 28 00 00\n", QX_ERR_CTL_DOUBLE_FEED},
        {"kind = check\ncommand = F1 10\nsense = 04 00 03\n", QX_ERR_CTL_LAMP_FUSE_BLOWN},
    };
    for (const DeviceConditionCase& c : cases) {
        SCOPED_TRACE(c.fault);
        const SheetSpec sheet{60, 80, false};
        OnSimulator(ScannerSection() + SheetsText(sheet, 1) + "[fault]\n" + c.fault, [&](DevCtlSession& session) {
            QorDevCtlQxzavrin& ctl = session.ctl();
            ctl.m_BaseFrameParam[0] = ctl.m_BaseFrameParam[1] = {1, 1, 200, 250, 600, 8, 0};
            ASSERT_EQ(ctl.InitDevice(), QX_OK);
            ctl.m_PropInfo = Properties(QX_SOURCE_ADF_FRONT, 200, 250);
            ctl.m_PropInfo.ucAutofeed = 1;
            ctl.m_PropInfo.ucMultifeedDetection = 1;  // a device looking for none reports none
            EXPECT_EQ(ScanPage(ctl), c.expected);
            if (c.expected == QX_OK) {
                EXPECT_EQ(ctl.m_ulOutImageSize[0], 200u * 3u * 250u);
            }
        });
    }
}

// A page read that fails part way with autofeed off leaves nothing that a
// later start could serve.
TEST_F(ImageReadingWire, AFailedReadWithAutofeedOffLeavesNothingToServe) {
    const SheetSpec sheet{200, 280, false};
    const std::string fault = "[fault]\nkind = paper_jam\ncommand = 28 00 00\noccurrence = 2\n";
    OnSimulator(ScannerSection() + SheetsText(sheet, 1) + fault, [&](DevCtlSession& session) {
        QorDevCtlQxzavrin& ctl = session.ctl();
        g_BaseImgDataInfo[0] = g_BaseImgDataInfo[1] = {1, 1, 700, 1000, 2100, 8, 0};
        g_ImgDataInfo[0] = g_ImgDataInfo[1] = g_BaseImgDataInfo[0];
        ASSERT_EQ(ctl.InitDevice(), QX_OK);
        g_PropInfo = Properties(QX_SOURCE_ADF_FRONT, 700, 1000);
        EXPECT_EQ(ctl.Start(), QX_ERR_CTL_PAPER_JAM);
        EXPECT_EQ(ctl.m_pcOutImage[0], nullptr);
        EXPECT_EQ(ctl.m_pcOutImage[1], nullptr);
        EXPECT_EQ(ctl.m_ulOutImageSize[0], 0u);
        // The feeder is empty now: the next start finds no page to serve.
        EXPECT_NE(ctl.Start(), QX_OK);
        EXPECT_EQ(ctl.m_pcOutImage[0], nullptr);
    });
}

// Frames of an autofeed batch in serving order. `whileHeld` runs once half
// of the first frame has been served, the rest of it still to come.
std::vector<Bytes> ServeBatch(QorDevCtlQxzavrin& ctl, int frames, const std::function<void()>& whileHeld) {
    std::vector<Bytes> served;
    for (int i = 0; i < frames; ++i) {
        if (ctl.Start() != QX_OK) {
            ADD_FAILURE() << "start of frame " << i;
            break;
        }
        ctl.SetReadImgBufSize();
        Bytes frame;
        if (i == 0) {
            const int half = ctl.FrameBytes(ctl.NextFrameSlot(0)) / 2;
            std::vector<unsigned char> chunk(size_t(half) + 1);
            int len = 0;
            EXPECT_EQ(ctl.ReadImgBuf(chunk.data(), half, &len), SANE_STATUS_GOOD);
            frame.assign(chunk.begin(), chunk.begin() + len);
            whileHeld();
        }
        const Bytes rest = ServeFrame(ctl, 65536);
        frame.insert(frame.end(), rest.begin(), rest.end());
        served.push_back(frame);
    }
    return served;
}

// Decoded pages go back to the engine's pool once served and the batch's
// later pages are decoded into them; the pool is emptied at cancel. A page
// the front-end is still reading is never handed out: the first page, held
// half read while the next sheet is decoded, comes out as the same page
// does unheld later in the batch (sheets 5 to 8 repeat sheets 1 to 4).
TEST_F(ImageReadingWire, DecodedPagesReuseServedBuffersAndAHeldPageStaysWhole) {
    constexpr int kSheets = 8;
    std::string sheets;
    for (int i = 0; i < kSheets; ++i)
        sheets += "[sheet]\nfront = " + PageText(60, 80, i % 4 + 1) + "\nback = " + PageText(60, 80, i % 4 + 11) +
                  "\ndpi = " + std::to_string(kDpi) + "\n";
    OnSimulator(ScannerSection() + sheets, [&](DevCtlSession& session) {
        ASSERT_EQ(LoadLibjpegFrom(SYSTEM_LIBJPEG), 1);
        QorDevCtlQxzavrin& ctl = session.ctl();
        g_BaseImgDataInfo[0] = g_BaseImgDataInfo[1] = {1, 1, 200, 250, 600, 8, 0};
        g_ImgDataInfo[0] = g_ImgDataInfo[1] = g_BaseImgDataInfo[0];
        ASSERT_EQ(ctl.InitDevice(), QX_OK);
        g_PropInfo = Properties(QX_SOURCE_ADF_DUPLEX, 200, 250);
        g_PropInfo.ucJpegTransfer = 1;
        g_PropInfo.ucAutofeed = 1;
        // One sheet processed ahead of the reader: each is decoded after the
        // one before it was collected, while the reader may still hold it.
        g_stDravoIni.iImgAccCount = 1;
        ctl.m_iWorkerCount = 2;
        const std::vector<Bytes> frames = ServeBatch(ctl, 2 * kSheets, [&] {
            // The next sheet is decoded meanwhile.
            const ThreadPool::HeadTask next = ctl.m_pThreadPool->WaitForFinishedHead([] { return false; });
            EXPECT_TRUE(next.present);
            EXPECT_EQ(next.result, QX_OK);
        });
        ASSERT_EQ(frames.size(), size_t(2 * kSheets));
        EXPECT_NE(ctl.Start(), QX_OK) << "the feeder is empty";
        for (int i = 0; i < kSheets; ++i) {
            ASSERT_EQ(frames[i].size(), size_t(600 * 250)) << "frame " << i;
            EXPECT_TRUE(frames[i] == frames[i + kSheets]) << "frame " << i;
        }
        EXPECT_FALSE(frames[0] == frames[2]) << "the sheets differ";
        EXPECT_GT(ctl.m_pagePool.ReusedBlocks(), 0u) << "pages decode into served buffers";
        EXPECT_GT(ctl.m_pagePool.KeptBlocks(), 0u);
        ctl.Cancel();
        EXPECT_EQ(ctl.m_pagePool.KeptBlocks(), 0u) << "cancel gives the memory back";
    });
}

// ---- Without the device ----

struct FixUpCase {
    const char* name;
    int pixels, lines, bytesPerLine;
    size_t received;
};

// The received bytes may be fewer than the geometry says: only what was
// received is touched, whole pixels are exchanged, every byte is inverted.
TEST(ColourFixUp, WorksOnWhatTheBufferHolds) {
    const FixUpCase cases[] = {
        {"whole page", 4, 3, 12, 36},
        {"short buffer, cut inside a pixel", 4, 3, 12, 20},
        {"short buffer, cut on a line", 4, 3, 12, 24},
        {"padded lines", 3, 2, 12, 24},
        {"more received than the geometry", 4, 2, 12, 30},
    };
    for (const FixUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly the received size, so a sanitizer build sees any overrun.
        auto* image = static_cast<unsigned char*>(std::malloc(c.received));
        ASSERT_NE(image, nullptr);
        for (size_t i = 0; i < c.received; ++i) image[i] = uint8_t(i * 7 + 1);
        const QX_IMAGEDATA_PARAMETERS g = {1, 1, c.pixels, c.lines, c.bytesPerLine, 8, 0};
        FixRawColourPage(image, c.received, g);
        const size_t touched = std::min(c.received, size_t(c.lines) * size_t(c.bytesPerLine));
        for (size_t i = 0; i < c.received; ++i) {
            const size_t line = i / size_t(c.bytesPerLine);
            const size_t column = i % size_t(c.bytesPerLine);
            const size_t pixel = column / 3;
            const size_t lineStart = line * size_t(c.bytesPerLine);
            const bool wholePixel = pixel < size_t(c.pixels) && lineStart + pixel * 3 + 3 <= touched;
            size_t from = i;
            if (wholePixel && column % 3 != 1) from = lineStart + pixel * 3 + (2 - column % 3);
            const uint8_t original = uint8_t(from * 7 + 1);
            const uint8_t expected = i < touched ? uint8_t(~original) : original;
            EXPECT_EQ(image[i], expected) << "byte " << i;
        }
        std::free(image);
    }
}

struct BlockSizeCase {
    int32_t devType;
    uint8_t jpeg;
    uint32_t block;
};

TEST(ImageBlockSize, FollowsTheTransferFormAndTheDeviceGroup) {
    const BlockSizeCase cases[] = {
        {0, 0, 0x80000}, {76, 0, 0x80000}, {0, 1, 0x10000}, {33, 1, 0x10000}, {76, 1, 0x40000}, {1000, 1, 0x40000}, {86, 1, 0x40000}, {88, 1, 0x40000}, {89, 1, 0x40000},
    };
    for (const BlockSizeCase& c : cases) {
        QorDevCtlQxzavrin ctl;
        ctl.m_iDevType = c.devType;
        ctl.m_PropInfo.ucJpegTransfer = c.jpeg;
        EXPECT_EQ(ctl.ImageBlockSize(), c.block) << "device type " << c.devType << " jpeg " << int(c.jpeg);
    }
}

class FrameServing : public ::testing::Test {
protected:
    void SetUp() override {
        g_bIsReadDoubleBack = 0;
        g_bIsReadFrontUpper = g_bIsReadBackUpper = 1;
    }
    // A page slot holding `size` bytes 0, 1, 2, ...; its geometry says
    // `declared` bytes (40 per line).
    static unsigned char* Page(size_t size) {
        auto* page = static_cast<unsigned char*>(std::malloc(size));
        for (size_t i = 0; i < size; ++i) page[i] = uint8_t(i * 13);
        return page;
    }
    QorDevCtlQxzavrin ctl;
};

TEST_F(FrameServing, SmallReadsServeEveryByteOnceThenEndOfFrame) {
    ctl.m_PropInfo.ucSource = QX_SOURCE_ADF_FRONT;
    ctl.m_pcOutImage[0] = Page(1000);
    ctl.m_ulOutImageSize[0] = 1000;
    const Bytes page(ctl.m_pcOutImage[0], ctl.m_pcOutImage[0] + 1000);
    ctl.m_pFrameParam[0] = {1, 1, 10, 25, 40, 8, 0};
    ctl.SetReadImgBufSize();
    int calls = 0;
    EXPECT_TRUE(ServeFrame(ctl, 64, &calls) == page);
    EXPECT_EQ(calls, (1000 + 63) / 64);
    EXPECT_EQ(ctl.m_pcOutImage[0], nullptr);
    unsigned char byte;
    int len = -1;
    EXPECT_EQ(ctl.ReadImgBuf(&byte, 1, &len), SANE_STATUS_EOF) << "nothing left to serve";
    EXPECT_EQ(len, 0);
}

// The page's byte count is kept with its buffer: a geometry that claims
// more never makes the reader serve bytes the page does not hold.
TEST_F(FrameServing, NeverServesMoreThanThePageHolds) {
    ctl.m_PropInfo.ucSource = QX_SOURCE_ADF_FRONT;
    ctl.m_pcOutImage[0] = Page(1000);
    ctl.m_ulOutImageSize[0] = 1000;
    const Bytes page(ctl.m_pcOutImage[0], ctl.m_pcOutImage[0] + 1000);
    ctl.m_pFrameParam[0] = {1, 1, 10, 50, 40, 8, 0};  // says 2000 bytes
    ctl.SetReadImgBufSize();
    const Bytes served = ServeFrame(ctl, 4096);
    EXPECT_TRUE(served == page);
}

TEST_F(FrameServing, ADuplexSplitPageComesAsFourFramesInOrder) {
    ctl.m_PropInfo.ucSource = QX_SOURCE_ADF_DUPLEX;
    ctl.m_PropInfo.ucSplitImage = 1;
    const QX_IMAGEDATA_PARAMETERS g = {0, 1, 8, 2, 8, 8, 0};
    unsigned char* upper[2] = {Page(16), Page(16)};
    unsigned char* lower[2] = {Page(16), Page(16)};
    upper[0][0] = 'a', lower[0][0] = 'b', upper[1][0] = 'c', lower[1][0] = 'd';
    for (int side = 0; side < 2; ++side) {
        ctl.m_pcOutUpper[side] = upper[side];
        ctl.m_pcOutLower[side] = lower[side];
        ctl.m_OutUpperParam[side] = ctl.m_OutLowerParam[side] = g;
    }
    std::string order;
    for (int frame = 0; frame < 4; ++frame) {
        ctl.SetReadImgBufSize();
        const Bytes served = ServeFrame(ctl, 5);
        ASSERT_EQ(served.size(), 16u);
        order += char(served[0]);
    }
    EXPECT_EQ(order, "abcd");
    EXPECT_EQ(g_bIsReadFrontUpper, 1);
    EXPECT_EQ(g_bIsReadDoubleBack, 0);
}

TEST_F(FrameServing, AFrameWithNoBufferEndsAtOnce) {
    ctl.m_PropInfo.ucSource = QX_SOURCE_ADF_FRONT;
    ctl.m_PropInfo.ucScanMode = 5;
    ctl.SetReadImgBufSize();
    unsigned char buf[8];
    int len = 99;
    EXPECT_EQ(ctl.ReadImgBuf(buf, 8, &len), SANE_STATUS_EOF);
    EXPECT_EQ(len, 0);
    ctl.m_PropInfo.ucSource = 7;
    len = 99;
    EXPECT_EQ(ctl.ReadImgBuf(buf, 8, &len), SANE_STATUS_EOF);
    EXPECT_EQ(len, 0);
}

TEST_F(FrameServing, CancelReleasesTheFrameBeingServed) {
    ctl.m_PropInfo.ucSource = QX_SOURCE_ADF_DUPLEX;
    ctl.m_pcOutImage[0] = Page(40);
    ctl.m_pcOutImage[1] = Page(40);
    ctl.m_pFrameParam[0] = ctl.m_pFrameParam[1] = {0, 1, 40, 1, 40, 8, 0};
    ctl.SetReadImgBufSize();
    ctl.m_bIsCancel = 1;
    unsigned char buf[8];
    int len = 0;
    EXPECT_EQ(ctl.ReadImgBuf(buf, 8, &len), SANE_STATUS_CANCELLED);
    EXPECT_EQ(ctl.m_pcOutImage[0], nullptr);
    EXPECT_EQ(ctl.m_pcOutImage[1], nullptr);
    EXPECT_EQ(ctl.m_OutRemaining[0], 0);
}

}  // namespace
