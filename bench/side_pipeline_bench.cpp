// The whole per-side page pipeline as the family controllers run it on a
// batch with every correction on (automatic size, punch-hole removal,
// automatic rotation, blank-page skip): A4 duplex sheets at 300 dpi, JPEG
// from the scanner, colour and gray, one thread. A sheet is a skewed test-kit
// page with three punch holes on the scanner's black backing, encoded as the
// simulator does. The image library and the units are the installed ones,
// so install first (scripts/test does) and run, for example:
//   taskset -c 2 build/bench/bench_side_pipeline
// (DRAVO_BENCH_LIB_DIR names another library folder).
//
// BM_Side times a duplex page through ImageProcess and reports per side;
// its counters split that time by the image-library and unit entries the
// pipeline calls. BM_Step_* time one step each on the page as the steps
// before it left it.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "imagecodec/jpeg_codec.h"
#include "dravo_log.h"
#include "engine/imagedata.h"
#include "jpeg_library.h"
#include "loader/library_loader.h"
#include "qor_devctl_gorvane.h"
#include "qor_devctl_qxzavrin5.h"
#include "page/qx_page_sides.h"
#include "page/qx_page_steps.h"
#include "page/qx_received_page.h"
#include "page/qx_tone_curve.h"
#include "records/i3ip_image_info.h"
#include "records/kezt_entries.h"
#include "testkit/page_generator.h"

namespace {

// CPU time of the calling thread, in nanoseconds: on a shared machine wall
// time says more about the other processes than about the pipeline.
double ThreadNanos() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Minor page faults of the process so far: every fresh page of a new buffer
// is one, and on some machines each costs microseconds of the kernel's time.
long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// ---- Timed library entries ------------------------------------------------

enum Entry { kControlCrop, kControlHoles, kControlBlank, kControlOther, kDeskew, kOrient, kFilter, kDropout,
             kEntries };
const char* const kEntryNames[kEntries] = {"crop_ms",        "holes_ms", "blank_ms",  "control_other_ms",
                                           "deskew_crop_ms", "orient_ms", "filter_ms", "dropout_ms"};
double g_entryNanos[kEntries];

struct Bound {
    void* control = nullptr;
    void* deskew = nullptr;
    void* orientation = nullptr;
    void* filter = nullptr;
    void* dropout = nullptr;
} g_bound;

template <typename F>
auto Timed(Entry e, F call) {
    const double start = ThreadNanos();
    auto r = call();
    g_entryNanos[e] += ThreadNanos() - start;
    return r;
}

int32_t TimedControl(const KEZT_S_CTL* ctl, keztctl_image* in, keztctl_image* out, const uint8_t* tone) {
    const uint32_t f = ctl->dwFunction;
    const Entry e = (f & 0x18) ? kControlHoles : (f & 0x40) ? kControlBlank : (f & 0x3007) ? kControlCrop : kControlOther;
    return Timed(e, [&] { return reinterpret_cast<KEZT_CONTROL_FN>(g_bound.control)(ctl, in, out, tone); });
}

using DeskewFn = int32_t (*)(I3ipImageInfo*, _I3IP_CROP_INFO*, I3ipImageInfo*, int32_t*);
int32_t TimedDeskew(I3ipImageInfo* in, _I3IP_CROP_INFO* request, I3ipImageInfo* out, int32_t* torn) {
    return Timed(kDeskew, [&] { return reinterpret_cast<DeskewFn>(g_bound.deskew)(in, request, out, torn); });
}

using OrientationFn = int (*)(_HX5IMG*, int*);
int TimedOrientation(_HX5IMG* image, int* result) {
    return Timed(kOrient, [&] { return reinterpret_cast<OrientationFn>(g_bound.orientation)(image, result); });
}

// The filter and dropout records only pass through.
using FilterFn = int (*)(void*, void*, void*, void*);
int TimedFilter(void* in, void* filter, void* out, void* reserved) {
    return Timed(kFilter, [&] { return reinterpret_cast<FilterFn>(g_bound.filter)(in, filter, out, reserved); });
}

using DropoutFn = int (*)(void*, void*, void*, void*);
int TimedDropout(void* in, void* param, void* out, void* reserved) {
    return Timed(kDropout, [&] { return reinterpret_cast<DropoutFn>(g_bound.dropout)(in, param, out, reserved); });
}

// Loads the libraries as sane_init does, then routes their entries through the timers.
bool LoadLibraries() {
    static const bool loaded = [] {
        StartLog();  // DRAVO_DEBUG=10 shows why a step fails
        const char* folder = std::getenv("DRAVO_BENCH_LIB_DIR");
        if (folder) SetLibraryFolderForTesting(folder);
        if (!(folder ? LoadLibjpegFrom((std::string(folder) + "/libjpeg.so").c_str()) : LoadLibjpeg8())) return false;
        LoadLibFunc();
        if (!ImageLibraryLoaded()) return false;
        for (int (*load)() : {LoadI3ipOrientation3, LoadLibBackSoften, LoadLibRotation, LoadLibMonoClassic,
                              LoadI3ipBinarization, LoadI3ipHueSense})
            if (!load()) return false;
        auto initSinCos = reinterpret_cast<int32_t (*)()>(g_KEZT_INITSINCOS);
        if (!initSinCos || initSinCos() == 0) return false;
        g_bound = {g_KEZTCTLFucntion, g_fcp_DeskewAndCropping, g_fcp_I3ipIpunitProcess_TiltSense3,
                   g_KEZTIMAGEFILTERFunction, g_KEZT_DROPOUTCOLOREXFunction};
        g_KEZTCTLFucntion = reinterpret_cast<void*>(&TimedControl);
        g_fcp_DeskewAndCropping = reinterpret_cast<void*>(&TimedDeskew);
        g_fcp_I3ipIpunitProcess_TiltSense3 = reinterpret_cast<void*>(&TimedOrientation);
        g_KEZTIMAGEFILTERFunction = reinterpret_cast<void*>(&TimedFilter);
        g_KEZT_DROPOUTCOLOREXFunction = reinterpret_cast<void*>(&TimedDropout);
        return true;
    }();
    return loaded;
}

// ---- The sheets -------------------------------------------------------------

constexpr int kDpi = 300;

struct EncodedSide {
    std::vector<unsigned char> jpeg;
    int width = 0, height = 0;
};

// Front and back of the sheet as the scanner sends them: colour JPEG, also
// for a gray scan (the gray comes from the filter step).
const EncodedSide& Side(int side) {
    static EncodedSide sides[2];
    EncodedSide& e = sides[side];
    if (!e.jpeg.empty()) return e;
    testkit::PageSpec spec;  // A4 on the black backing, in the window the feeder reads
    spec.dpi = kDpi;
    spec.canvas_width_mm = 232.3;
    spec.canvas_height_mm = 305.0;
    spec.content = testkit::Content::Mixed;
    spec.text_lines = 30 + 5 * side;
    spec.skew_deg = side == 0 ? 1.2 : -0.8;
    spec.noise_sigma = 2.0;
    spec.noise_seed = 7 + side;
    for (double y : {60.0, 148.5, 237.0}) spec.holes.push_back({{side == 0 ? 12.0 : 198.0, y}, 6.0, -1});
    const testkit::Page page = testkit::GeneratePage(spec);
    cv::Mat bgr;
    cv::cvtColor(page.image, bgr, cv::COLOR_RGB2BGR);
    e.jpeg = imagecodec::EncodeJpeg(bgr, 90);
    e.width = page.image.cols;
    e.height = page.image.rows;
    return e;
}

// ---- The controller -----------------------------------------------------------

enum class Family { Qxzavrin5, Gorvane };

// A family controller set up as a duplex batch from the feeder with every
// correction on leaves it; the model's own defaults for the rest.
class Controller {
public:
    Controller(Family family, bool colour) : m_colour(colour) {
        if (family == Family::Qxzavrin5) {
            m_ctl.reset(new QorDevCtlQxzavrin5(nullptr));
            m_ctl->m_iDevType = 28;  // qx-8724
        } else {
            m_ctl.reset(new QorDevCtlGorvane(nullptr));
            m_ctl->m_iDevType = 45;  // qx-8134
        }
        // The property block scanimage's options give these models (page
        // auto, hole-punch removal, rotation Auto, blank-page skip), as a
        // scan through the simulator shows it.
        QOR_PROP_INFO& p = m_ctl->m_PropInfo;
        p = {};
        p.ucSource = 3;  // ADF duplex
        p.SCAN_RES_X = p.SCAN_RES_Y = kDpi;
        p.iPaperSize = 15;  // automatic size
        p.dBottomRightX = 10976.0;
        p.dBottomRightY = 259537.2343186734;
        p.CUST_PAGE_WIDTH = 9922.53785147801;
        p.CUST_PAGE_LENGTH = 14033.303532804613;
        p.ucScanMode = colour ? 3 : 2;
        p.ucThreshold = 128;
        p.ucDropoutColor = 3;
        p.ucSqvrVariance = 0x60;
        p.ucJpegTransfer = 1;
        p.ucJpegType = 129;
        p.ucJpegQuality = 4;
        p.ucBackground = 1;  // black backing
        p.ucPageAutoPriority = 1;  // Accuracy
        p.ucCropping = 0;
        p.ucEdgeRepair = 1;
        p.usGamma = 1600;
        p.ucHighlight = 230;
        p.ucShadow = 10;
        p.ucHolePunchRemoval = 1;
        p.usRotation = 4;  // Auto
        p.ucBlankPageSkip = 1;
        p.ucToneAdjustment = 0;  // automatic
        p.ucSleepMinutes = 15;
        p.usPowerOffMinutes = 240;
        p.ucPrepick = 1;
        p.ucAutofeed = 1;
        p.ucPaperProtection = 2;
        p.ucImageIndexTab = 1;
        p.ulInitialCounter = 1;
        p.cCounterStep = 1;
        p.ucBackSideLocation = 3;
        for (int i = 0; i < 256; ++i) m_ctl->m_szLUTTable2[i] = static_cast<unsigned char>(i);
        for (QX_IMAGEDATA_PARAMETERS& frame : m_ctl->m_BaseFrameParam)
            frame = {colour ? 1 : 0, 1, 2480, 3508, 2480 * (colour ? 3 : 1), 8, 0};
    }

    // The geometry a side arrives with: colour rows in either mode.
    QX_IMAGEDATA_PARAMETERS Geometry(const EncodedSide& s) const {
        return {m_colour ? 1 : 0, 1, s.width, s.height, s.width * 3, 8, 0};
    }

    // A page record as the scan thread hands it to a worker.
    IMAGEDATA* Page() const {
        IMAGEDATA* page = AllocImageData();
        const EncodedSide& front = Side(0);
        const EncodedSide& back = Side(1);
        page->FrontImageData = Copy(front.jpeg);
        page->FrontImageSize = static_cast<uint32_t>(front.jpeg.size());
        page->FrontParam = Geometry(front);
        page->BackImageData = Copy(back.jpeg);
        page->BackImageSize = static_cast<uint32_t>(back.jpeg.size());
        page->BackParam = Geometry(back);
        return page;
    }

    // What the reader does with a served page: its buffer goes back to the pool.
    void Serve(IMAGEDATA* page) const {
        for (unsigned char** side : {&page->FrontImageData, &page->BackImageData}) {
            m_ctl->m_pagePool.Release(*side);
            *side = nullptr;
        }
        FreeImageData(page);
    }

    QorDevCtlQxzavrin& ctl() const { return *m_ctl; }

private:
    static unsigned char* Copy(const std::vector<unsigned char>& bytes) {
        auto* p = static_cast<unsigned char*>(std::malloc(bytes.size()));
        std::memcpy(p, bytes.data(), bytes.size());
        return p;
    }

    bool m_colour;
    std::unique_ptr<QorDevCtlQxzavrin> m_ctl;
};

// ---- The whole side -----------------------------------------------------------

void BM_Side(benchmark::State& state, Family family, bool colour) {
    if (!LoadLibraries()) return state.SkipWithError("the image libraries did not load (install the package first)");
    Controller c(family, colour);
    // One page first, so the pool holds what a running batch holds.
    IMAGEDATA* warm = c.Page();
    c.ctl().ImageProcess(warm);
    c.Serve(warm);
    std::memset(g_entryNanos, 0, sizeof g_entryNanos);
    int sides = 0;
    double cpu = 0;
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        IMAGEDATA* page = c.Page();
        state.ResumeTiming();
        const double start = ThreadNanos();
        const long faultsBefore = MinorFaults();
        const uint32_t r = c.ctl().ImageProcess(page);
        faults += MinorFaults() - faultsBefore;
        cpu += ThreadNanos() - start;
        state.PauseTiming();
        sides += (page->FrontImageData != nullptr) + (page->BackImageData != nullptr);
        c.Serve(page);
        if (r != 0) {
            state.SkipWithError(("pipeline failed: " + std::to_string(r)).c_str());
            break;
        }
        state.ResumeTiming();
    }
    // Per side, in CPU milliseconds.
    const double perSide = 1e6 * 2.0 * static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["side_cpu_ms"] = cpu / perSide;
    state.counters["faults_per_side"] = static_cast<double>(faults) / (perSide / 1e6);
    for (int e = 0; e < kEntries; ++e)
        if (g_entryNanos[e] > 0) state.counters[kEntryNames[e]] = g_entryNanos[e] / perSide;
    state.counters["sides_out_per_page"] = static_cast<double>(sides) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK_CAPTURE(BM_Side, qxzavrin5_colour, Family::Qxzavrin5, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Side, qxzavrin5_gray, Family::Qxzavrin5, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Side, gorvane_colour, Family::Gorvane, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Side, gorvane_gray, Family::Gorvane, false)->Unit(benchmark::kMillisecond);

// ---- One step at a time ---------------------------------------------------------

// The steps of one side in the pipeline's order, with the properties above.
enum Step { kDecode, kDeskewCrop, kHoles, kBlank, kOrientation, kTone, kEdgeFiller, kFilterStep, kRotate, kSteps };

// Runs the steps before `timed` on the front of a fresh page, times `timed`.
class SideSteps {
public:
    SideSteps(const Controller& c, IMAGEDATA* page)
        : m_c(c), m_page(page), m_sides(page), m_steps(c.ctl().m_PropInfo, &c.ctl().m_pagePool) {}

    int Run(Step step) {
        QorDevCtlQxzavrin& ctl = m_c.ctl();
        const QOR_PROP_INFO& p = ctl.m_PropInfo;
        switch (step) {
        case kDecode: {
            int r = 0;
            for (int s = 0; s < 2 && r == 0; ++s) {
                auto* data = reinterpret_cast<unsigned char*>(m_sides.image(s));
                r = static_cast<int>(
                    PrepareReceivedSide(&data, &m_sides.size(s), m_sides.param(s), p, true, &ctl.m_pagePool));
                m_sides.image(s) = reinterpret_cast<char*>(data);
            }
            return r;
        }
        case kDeskewCrop: {
            int r = 0;
            for (int s = 0; s < 2 && r == 0; ++s) {
                r = m_steps.CropPageNew(m_sides.images(), s, m_page);
                m_sides.Resized(s);
            }
            return r;
        }
        case kHoles:
            return ctl.DoSelectFunc(FUNC_PHR, m_sides.images(), 0, true, m_page, nullptr);
        case kBlank:
            return ctl.DoSelectFunc(FUNC_BPD, m_sides.images(), 0, true, m_page, nullptr);
        case kOrientation: {
            _HX5IMG image = Describe();
            int result[2] = {0, 0};
            return reinterpret_cast<OrientationFn>(g_fcp_I3ipIpunitProcess_TiltSense3)(&image, result);
        }
        case kTone: {
            QxPageTone tone{};
            tone.prop = p;
            for (int i = 0; i < 256; ++i) tone.lut[i] = static_cast<uint8_t>(i);
            const uint32_t r = ctl.DoToneAdjustment(0, m_sides.images(), m_page, &tone);
            MapBytesThroughTable(reinterpret_cast<unsigned char*>(m_sides.image(0)),
                                 static_cast<std::size_t>(ImageBytes(m_sides.param(0))), tone.lut);
            return static_cast<int>(r);
        }
        case kEdgeFiller:
            return static_cast<int>(m_steps.DoEdgeFiller(0, m_sides.images(), m_page));
        case kFilterStep:
            return static_cast<int>(ctl.DoImageProc(&m_sides.image(0), &m_sides.param(0), p.ucScanMode, nullptr));
        case kRotate: {
            char** slots[2] = {&m_sides.image(0), nullptr};
            return m_steps.DoRotate(QOR_ROTATION_CLOCKWISE, 0, slots, true, m_page, false, true, MULTI_IMAGE_COLOR);
        }
        default: return -1;
        }
    }

private:
    _HX5IMG Describe() {
        const QX_IMAGEDATA_PARAMETERS& g = m_sides.param(0);
        const int bits = g.iColor ? 24 : 8;
        _HX5IMG d{};
        d.pData = reinterpret_cast<uint8_t*>(m_sides.image(0));
        d.nBitsPerPixel = static_cast<uint32_t>(bits);
        d.nWidth = g.iPixelsPerLine;
        d.nHeight = g.iLines;
        d.nBytesPerLine = (bits * g.iPixelsPerLine + 7) / 8;
        d.nImageSize = d.nHeight * d.nBytesPerLine;
        d.nXResolution = d.nYResolution = kDpi;
        d.nRoiRight = d.nWidth - 1;
        d.nRoiBottom = d.nHeight - 1;
        return d;
    }

    const Controller& m_c;
    IMAGEDATA* m_page;
    PageSides m_sides;
    QxPageSteps m_steps;
};

void BM_Step(benchmark::State& state, Step step, bool colour) {
    if (!LoadLibraries()) return state.SkipWithError("the image libraries did not load (install the package first)");
    Controller c(Family::Qxzavrin5, colour);
    for (auto _ : state) {
        state.PauseTiming();
        IMAGEDATA* page = c.Page();
        {
            SideSteps steps(c, page);
            int r = 0;
            for (int s = kDecode; s < step && r == 0; ++s) r = steps.Run(static_cast<Step>(s));
            if (r != 0) {
                state.SkipWithError("an earlier step failed");
            } else {
                state.ResumeTiming();
                r = steps.Run(step);
                state.PauseTiming();
                if (r != 0) state.SkipWithError("the step failed");
            }
        }
        c.Serve(page);
        if (state.error_occurred()) break;
        state.ResumeTiming();
    }
}

#define STEP(name, step)                                                                   \
    BENCHMARK_CAPTURE(BM_Step, name##_colour, step, true)->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(BM_Step, name##_gray, step, false)->Unit(benchmark::kMillisecond)
STEP(decode_both_sides, kDecode);
STEP(deskew_crop_both_sides, kDeskewCrop);
STEP(holes, kHoles);
STEP(blank, kBlank);
STEP(orientation, kOrientation);
STEP(tone, kTone);
STEP(edge_filler, kEdgeFiller);
STEP(filter, kFilterStep);
STEP(quarter_turn, kRotate);

}  // namespace

BENCHMARK_MAIN();
