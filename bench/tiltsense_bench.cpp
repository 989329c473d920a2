// The orientation unit's parts on synthetic pages.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "labelling.h"
#include "loader/dravo_dlopen.h"
#include "network_orientation.h"
#include "local_threshold.h"
#include "testkit/hx5_image.h"
#include "testkit/page_generator.h"
#include "noise_removal.h"
#include "text_detector.h"
#include "bound_primitives.h"
#include "line_extraction.h"
#include "line_fixtures.h"
#include "line_selection.h"
#include "line_verification.h"
#include "page_lines.h"
#include "page_direction.h"
#include "tiltsense_unit.h"
#include "page_vote.h"
#include "engine_bundle.h"
#include "text_lines.h"
#include "line_scoring.h"
#include "pipeline.h"

namespace {

// An A4 text (or table) page at 300 dpi decimated by 3, as the driver reduces it.
cv::Mat ReducedTextPage(testkit::Content content = testkit::Content::Text) {
    testkit::PageSpec spec;
    spec.dpi = 300;
    spec.depth = 8;
    spec.content = content;
    spec.text_lines = 30;
    spec.noise_sigma = 4.0;
    // The canvas is made as large as the document, so the sheet is not placed on a bigger
    // background.
    spec.canvas_width_mm = spec.width_mm;
    spec.canvas_height_mm = spec.height_mm;
    cv::Mat page = testkit::GeneratePage(spec).image;
    // Integer division drops an incomplete last block: 2480 columns give 826, and the last one
    // reads source column 2475, inside the page. The loops take the top left pixel of each 3 x 3
    // block without averaging.
    cv::Mat reduced(page.rows / 3, page.cols / 3, CV_8U);
    for (int y = 0; y < reduced.rows; ++y)
        for (int x = 0; x < reduced.cols; ++x) reduced.at<uchar>(y, x) = page.at<uchar>(3 * y, 3 * x);
    return reduced;
}

// Times thresholding and connected-component labelling together, since the second works on the
// binary image the first writes. The buffers are allocated once, outside the timing.
void BM_SauvolaAndLabelling(benchmark::State& state) {
    cv::Mat page = ReducedTextPage();
    const int w = page.cols, h = page.rows;
    std::vector<unsigned char> binary(size_t(w) * h);
    // Component numbers start at 1, so sizes needs one slot more than there are pixels to cover
    // the largest conceivable label.
    std::vector<int> labels(size_t(w) * h), sizes(size_t(w) * h + 1);
    tiltsense::CLbl lbl;
    for (auto _ : state) {
        tiltsense::AdaptiveSauvola_parallel(w, h, page.data, binary.data(), 15, 0.1, 64);
        int n = lbl.LabelingScan8(w, h, binary.data(), labels.data(), sizes.data());
        benchmark::DoNotOptimize(n);
    }
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
}
BENCHMARK(BM_SauvolaAndLabelling)->Unit(benchmark::kMillisecond);

void BM_TextDetectionStrip(benchmark::State& state) {
    // The unique_ptr carries TDRelease as its deleter, so the detector is released on the early
    // return as well as at the end.
    std::unique_ptr<tiltsense::STRONGCLASSIFIER, void (*)(void*)> d(
        tiltsense::TDInit(TILTSENSE_DIC_DIR "/engine2"), tiltsense::TDRelease);
    if (!d) {
        state.SkipWithError("no committed detector model");
        return;
    }
    cv::Mat page = ReducedTextPage();
    cv::Mat strip;
    // Source and target are both 600 x 18, so the resize changes no pixel. It does turn a view
    // with the page's row step into a packed strip, which matters because TextDetection is given a
    // width and height but no step.
    cv::resize(page(cv::Rect(60, 100, 600 * 18 / 18, 18)), strip, cv::Size(600, 18));
    for (auto _ : state) {
        int count = 0;
        float contrast = 0;
        // The call returns a new array that the caller owns; the unique_ptr deletes it at the end
        // of the iteration, within the timing.
        std::unique_ptr<tiltsense::DETECTWINDOW[]> r(
            tiltsense::TextDetection(d.get(), strip.data, strip.cols, strip.rows, count, contrast));
        benchmark::DoNotOptimize(r.get());
    }
}
BENCHMARK(BM_TextDetectionStrip)->Unit(benchmark::kMillisecond);

// One text line classified by the committed gray engine and its rotated
// twin, as the per-line scoring calls it; the argument is the window count.
void BM_ScriptOrientationLine(benchmark::State& state) {
    void* cvbridge = dravo::OpenLibrary(CVBRIDGE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    // BindSymbol fills the global matrix product pointer from the opened library. This has to
    // happen before the networks run.
    if (!cvbridge || !dravo::BindSymbol(cvbridge, "OPCV_cblas_sgemm", gIPPShare_cblas_sgemm)) {
        state.SkipWithError("libcvbridge's product is not bound");
        return;
    }
    const std::string engineDir = TILTSENSE_DIC_DIR "/engine2";
    // The engine folder takes the place of %s in the description path, so this loads model.txt
    // under engine2, and the twin below loads rotate_model.txt from the same place.
    std::unique_ptr<void, void (*)(void*)> plain(tiltsense::MOLBCNN_Init(engineDir.c_str(), "%s/model/model.txt"),
                                                 tiltsense::MOLBCNN_Release);
    std::unique_ptr<void, void (*)(void*)> rotated(
        tiltsense::MOLBCNN_Init(engineDir.c_str(), "%s/model/rotate_model.txt"), tiltsense::MOLBCNN_Release);
    cv::Mat page = ReducedTextPage();
    // A line about as the driver cuts it from the full-resolution page.
    const tagRECT line{60, 100, 60 + 599, 100 + 29};
    const int windows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        int label = 0, direction = 0;
        float confidence = 0;
        tiltsense::MOLBCNN_script_orientation(plain.get(), rotated.get(), page.data, page.cols, page.rows, line,
                                              label, direction, confidence, 0, windows);
        benchmark::DoNotOptimize(label);
    }
    // Order matters here: both engines are released while the product is still bound, then the
    // global pointer is cleared, and the library is closed last. Closing it earlier would leave
    // the pointer aimed at unmapped code.
    plain.reset();
    rotated.reset();
    gIPPShare_cblas_sgemm = nullptr;
    dlclose(cvbridge);
}
BENCHMARK(BM_ScriptOrientationLine)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace

// Noise classification and both line sets on a binarized, labelled page;
// arg 0 a text page, 1 a table page (the crossing matrix is quadratic).
void BM_NoiseAndTextLines(benchmark::State& state) {
    // Thresholding, labelling and bounds are done once before the loop; the timed part is noise
    // removal, building the component list and forming the lines.
    cv::Mat page = ReducedTextPage(state.range(0) ? testkit::Content::Table : testkit::Content::Text);
    const int w = page.cols, h = page.rows;
    std::vector<unsigned char> binary(size_t(w) * h), work;
    std::vector<int> labels(size_t(w) * h), area(size_t(w) * h + 1), status;
    // Indexed by label like area, so it also has a slot 0, which the component list below skips.
    std::vector<tiltsense::rect> bounds(size_t(w) * h + 1);
    tiltsense::AdaptiveSauvola_parallel(w, h, page.data, binary.data(), 15, 0.1, 64);
    tiltsense::CLbl lbl;
    // Edge pixels are cleared before labelling, so the labels, areas and bounds describe the image
    // after that change, and binary must not be altered afterwards.
    lbl.RemoveEdgePixels(w, h, binary.data());
    const int n = lbl.LabelingScan8(w, h, binary.data(), labels.data(), area.data());
    lbl.GetBound(w, h, labels.data(), n, bounds.data());
    std::vector<int*> rows(h);
    // A table of row starts into the label buffer, for cc2textline. Resizing labels after this
    // would leave the pointers dangling.
    for (int y = 0; y < h; ++y) rows[y] = labels.data() + size_t(y) * w;
    for (auto _ : state) {
        // The noise pass is handed writable pixels and status flags, so both are reset for each
        // iteration; otherwise later rounds would start from an already cleaned page.
        work = binary;
        status.assign(size_t(n) + 1, 0);
        // The struct holds bare pointers into the vectors above and owns nothing; results of the
        // noise pass come back through status.
        tiltsense::CC_IMG image{area.data(), bounds.data(), labels.data(), status.data(), n, w, h};
        tiltsense::noise_cc_removal_v1(work.data(), w, h, image, 0);
        std::vector<tiltsense::CC> cc(n);
        // The list counts from 0 but labels from 1, so cc[0] describes label 1. Bounds are
        // inclusive: left 10 and right 19 make a width of 10. The last field turns a nonzero
        // status into 1, which passes the noise verdict on to the line builder.
        for (int i = 0; i < n; ++i) {
            const tiltsense::rect& b = bounds[i + 1];
            cc[i] = tiltsense::CC{i + 1, {b.left, b.top, b.right, b.bottom}, b.right - b.left + 1,
                                  b.bottom - b.top + 1, 0, static_cast<unsigned char>(status[i + 1] != 0)};
        }
        tiltsense::TEXTLINE *hl = nullptr, *vl = nullptr;
        int nh = 0, nv = 0, dir = 0;
        tiltsense::cc2textline(cc.data(), n, &hl, &nh, &vl, &nv, rows.data(), work.data(), w, h, 3, dir, nullptr,
                               nullptr, 0);
        benchmark::DoNotOptimize(dir);
        // Both line sets are allocated by cc2textline and must be released with the counts it
        // returned, in each iteration, or memory would grow with the run.
        tiltsense::release_textlines(&hl, nh);
        tiltsense::release_textlines(&vl, nv);
    }
}
BENCHMARK(BM_NoiseAndTextLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Verification, selection and both cuts of the chosen lines on an A4 text
// page at 300 dpi (the lines built once, outside the timing).
void BM_VerifySelectAndCut(benchmark::State& state) {
    testkit::PageSpec spec;
    spec.dpi = 300;
    spec.depth = 8;
    spec.text_lines = 30;
    spec.noise_sigma = 4.0;
    const cv::Mat page = testkit::GeneratePage(spec).image;
    const int rate = 3;
    std::vector<unsigned char> raw;
    // Builds the binarized, labelled page and its components at a third of the resolution, and
    // fills raw as a second image of the same size, read below with the same row step.
    tiltsense::testing_support::ReducedPage reduced(page, rate, &raw);
    tiltsense::TEXTLINE *h = nullptr, *v = nullptr;
    int nh = 0, nv = 0, dir = 0;
    tiltsense::cc2textline(reduced.cc.data(), int(reduced.cc.size()), &h, &nh, &v, &nv, reduced.rows.data(),
                           reduced.binary.data(), reduced.w, reduced.h, rate, dir, nullptr, nullptr, 0);
    // Row tables in the form the verification and cutting functions take. They point into buffers
    // that must keep their storage until the loop ends.
    std::vector<unsigned char*> binRows, rawRows, grayRows, pageRows;
    for (int y = 0; y < reduced.h; ++y) {
        binRows.push_back(reduced.binary.data() + size_t(y) * reduced.w);
        rawRows.push_back(raw.data() + size_t(y) * reduced.w);
        grayRows.push_back(reduced.gray.data() + size_t(y) * reduced.w);
    }
    // The page is const, while the cutting functions take writable row pointers; the clone
    // supplies pixels of its own.
    cv::Mat full = page.clone();
    for (int y = 0; y < full.rows; ++y) pageRows.push_back(full.ptr(y));
    for (auto _ : state) {
        // Verification writes into arrays supplied by the caller, sized for the case that all
        // candidates pass. The minimum of 1 gives a real address even when a direction has no
        // lines.
        std::vector<tiltsense::TEXTLINE> vh(std::max(nh, 1)), vv(std::max(nv, 1));
        int nvh = 0, nvv = 0;
        // The last argument tells the direction, 0 for the horizontal set and 1 for the vertical
        // one. Selection then works from the verified lines and their new counts, not from h and
        // v.
        tiltsense::textline_verification(binRows.data(), reduced.w, reduced.h, h, nh, vh.data(), nvh, 0);
        tiltsense::textline_verification(binRows.data(), reduced.w, reduced.h, v, nv, vv.data(), nvv, 1);
        tiltsense::TEXTLINE* hp[tiltsense::kMaxPicks];
        tiltsense::TEXTLINE* vp[tiltsense::kMaxPicks];
        int nhp = 0, nvp = 0;
        tiltsense::textline_selection_v3(nullptr, 0, 0, reduced.gray.data(), reduced.binary.data(), reduced.w,
                                         reduced.h, reduced.image, rate, vh.data(), nvh, vv.data(), nvv, dir, hp,
                                         &nhp, vp, &nvp);
        // One index walks both lists of picks, horizontal first: with nhp = 3 and nvp = 2, i = 3
        // reads vp[0] and i = 4 reads vp[1].
        for (int i = 0; i < nhp + nvp; ++i) {
            const tiltsense::TEXTLINE& line = i < nhp ? *hp[i] : *vp[i - nhp];
            // The same line is cut by both functions in turn, so the reported time is the sum of
            // the two. The crop starts zeroed in each pass, and freeing a member that stayed null
            // does nothing.
            for (int pass = 0; pass < 2; ++pass) {
                tiltsense::TEXT_IMAGE crop{};
                if (pass == 0)
                    tiltsense::original_text_line_extraction_iPrax_nline_v1(
                        nullptr, pageRows.data(), nullptr, nullptr, full.cols, full.rows, binRows.data(),
                        rawRows.data(), grayRows.data(), reduced.w, reduced.h, rate, line, &crop, nhp + nvp, nullptr,
                        nullptr, i);
                else
                    tiltsense::original_text_line_extraction(nullptr, pageRows.data(), nullptr, full.cols, full.rows,
                                                             binRows.data(), rawRows.data(), grayRows.data(),
                                                             reduced.w, reduced.h, rate, line, &crop, nullptr,
                                                             nullptr, i);
                std::free(crop.binary);
                std::free(crop.gray);
            }
        }
        // Assigned rather than added, so the counter shows the number of lines picked in the last
        // iteration, not a total.
        state.counters["lines"] = nhp + nvp;
    }
    // The candidates are built once and read by the iterations, so they are released after the
    // loop.
    tiltsense::release_textlines(&h, nh);
    tiltsense::release_textlines(&v, nv);
}
BENCHMARK(BM_VerifySelectAndCut)->Unit(benchmark::kMillisecond);

// The networks' product and the binarization primitives bound as the unit
// binds them; false (and the benchmark skipped) when they are not.
bool BindPrimitives(benchmark::State& state, const bintest::BoundPrimitives& primitives) {
    void* cvbridge = dravo::OpenLibrary(CVBRIDGE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!cvbridge || !dravo::BindSymbol(cvbridge, "OPCV_cblas_sgemm", gIPPShare_cblas_sgemm)) {
        // SkipWithError marks the run as failed but does not leave the function, so the caller has
        // to return when it gets false.
        state.SkipWithError("libcvbridge's product is not bound");
        return false;
    }
    if (!primitives.ok()) {
        state.SkipWithError("libhelper is not bound");
        return false;
    }
    return true;
}

// The page vote with the committed networks on the first lines of an A4
// 300 dpi text page: arg 8 runs stage 1 with the single-result scorer, arg 3
// the combined scorer.
void BM_PageVote(benchmark::State& state) {
    bintest::BoundPrimitives primitives;
    if (!BindPrimitives(state, primitives)) return;
    // Builds an engine from a subfolder of the model folder and a description pattern, wrapped so
    // that MOLBCNN_Release runs when the benchmark ends.
    auto engine = [](const char* dir, const char* description) {
        return std::unique_ptr<void, void (*)(void*)>(
            tiltsense::MOLBCNN_Init((std::string(TILTSENSE_DIC_DIR) + dir).c_str(), description),
            tiltsense::MOLBCNN_Release);
    };
    // Two pairs, each a plain network and its rotated twin from the same folder. The vote takes
    // them in the order a, b, c, d, so swapping two would change which network does which job.
    auto a = engine("/engine2", "%s/model/model.txt"), b = engine("/engine2", "%s/model/rotate_model.txt");
    auto c = engine("/engine2_2", "%s/model/model.txt"), d = engine("/engine2_2", "%s/model/rotate_model.txt");
    testkit::Page page = tiltsense::testing_support::UprightTextPage(300, 20, 1);
    const int rate = 3, n = static_cast<int>(state.range(0));
    std::vector<tiltsense::TEXTLINE> lines;
    // Lines come straight from the ink boxes of the page, so the detection and selection stages
    // have no part in this figure.
    for (const cv::Rect& box : tiltsense::testing_support::InkLineBoxes(page.image)) {
        tiltsense::TEXTLINE line;
        tiltsense::init_textline(&line);
        // Converts a full-resolution box with exclusive ends to a reduced rectangle with inclusive
        // ones. x = 300 and width 601 give left 100 and right (300 + 601 - 1) / 3 = 300, hence a
        // width of 201 on the next line.
        line.rect = tagRECT{box.x / rate, box.y / rate, (box.x + box.width - 1) / rate, (box.y + box.height - 1) / rate};
        line.width = static_cast<int>(line.rect.right - line.rect.left + 1);
        line.height = static_cast<int>(line.rect.bottom - line.rect.top + 1);
        lines.push_back(line);
        // Checked after the push, so the list stops at n lines; a page with fewer boxes gives a
        // shorter list, and the vote is told the real size.
        if (static_cast<int>(lines.size()) == n) break;
    }
    // These crops carry a weight and no cut image; the vote also receives the full page and the
    // line rectangles. The pointers refer to elements of crops, so the vector must not grow once
    // they are taken.
    std::vector<tiltsense::TEXT_IMAGE> crops(lines.size());
    std::vector<tiltsense::TEXT_IMAGE*> pointers;
    for (auto& crop : crops) {
        crop.weight = 1.0f;
        pointers.push_back(&crop);
    }
    for (auto _ : state) {
        // The outputs and running sums are declared inside the loop, so one vote cannot carry over
        // into the next.
        float confidence = 0, sums[5] = {};
        int direction = -1, count = 0, unsure = 0, few = 0, histogram[25] = {};
        long start = 0;
        tiltsense::orient_identify_cnn(a.get(), b.get(), c.get(), d.get(), page.image.data, page.image.cols,
                                       page.image.rows, lines.data(), pointers.data(), static_cast<int>(lines.size()),
                                       rate, nullptr, nullptr, confidence, direction, start, 8, count, unsure, sums,
                                       few, histogram);
        benchmark::DoNotOptimize(direction);
    }
}
BENCHMARK(BM_PageVote)->Arg(8)->Arg(3)->Unit(benchmark::kMillisecond);

// The driver on A4 300 dpi gray pages through its wrapper: arg 0 a text
// page decided in one pass, 1 the same page white on black (the inverted
// pass decides), 2 the page on a textured ground (smoothed and binarized at
// full resolution). Counters: ms per page in each stage.
cv::Mat DriverPage(int kind) {
    testkit::PageSpec spec;
    spec.dpi = 300;
    spec.depth = 8;
    spec.text_lines = 30;
    spec.noise_sigma = 4.0;
    spec.canvas_width_mm = spec.width_mm;
    spec.canvas_height_mm = spec.height_mm;
    cv::Mat page = testkit::GeneratePage(spec).image;
    // Inverts the gray values, so paper of 230 becomes 25 and black print becomes white.
    if (kind == 1) page = 255 - page;
    if (kind == 2) {
        // A fine mottled ground under the print.
        cv::Mat ground(page.size(), CV_8UC1);
        // The upper bound is exclusive, so the values cover 0 to 255. The light blur joins single
        // pixels into small specks, and the threshold then turns about half of the ground into a
        // mask.
        cv::randu(ground, 0, 256);
        cv::GaussianBlur(ground, ground, cv::Size(0, 0), 0.8);
        cv::Mat mottled = ground > 128;
        // Mottling is limited to pixels brighter than 200, so paper turns to 150 in specks while
        // the dark strokes keep their values.
        page.setTo(150, mottled & (page > 200));
    }
    return page;
}

// The driver's stages in ms per page.
void StageCounters(benchmark::State& state, const tiltsense::StageTimes& times) {
    // The times are sums over the whole run, so this must be called after the loop, when the
    // iteration count is final. 500 ms of voting in 10 iterations is shown as 50.
    const double n = static_cast<double>(state.iterations());
    state.counters["reduce_ms"] = times.reduction / n;
    state.counters["lines_ms"] = times.lines / n;
    state.counters["select_ms"] = times.selection / n;
    state.counters["cut_ms"] = times.cutting / n;
    state.counters["vote_ms"] = times.vote / n;
}

// The calling thread's CPU time in ms, as the stages are measured.
double ThreadMilliseconds() {
    // This clock counts the CPU time of the calling thread, so waiting and work done on other
    // threads are left out. 2 s and 500000000 ns give 2500 ms.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void BM_PageDirection(benchmark::State& state) {
    bintest::BoundPrimitives primitives;
    if (!BindPrimitives(state, primitives)) return;
    const std::string dic = TILTSENSE_DIC_DIR;
    // Both model folders are loaded into one bundle, which release_engine frees on every way out
    // of the function.
    std::unique_ptr<tiltsense::ENGINE_BUNDLE, void (*)(tiltsense::ENGINE_BUNDLE*)> bundle(
        tiltsense::init_engine((dic + "/engine2").c_str(), (dic + "/engine2_2").c_str()), tiltsense::release_engine);
    if (!bundle) {
        state.SkipWithError("the committed engines do not load");
        return;
    }
    const cv::Mat page = DriverPage(static_cast<int>(state.range(0)));
    tiltsense::StageTimes times;
    // Registers the address of a local, which the driver then adds to. It has to be cleared after
    // the loop, before times goes out of scope.
    tiltsense::set_stage_times(&times);
    int direction = -1;
    for (auto _ : state) {
        // The driver gets a writable pixel pointer, so it works on a fresh copy, made with the
        // timer paused. A clone has packed rows, which is why copy.cols can also serve as the row
        // length in the call.
        state.PauseTiming();
        cv::Mat copy = page.clone();
        state.ResumeTiming();
        int confidence = 0, category = 0;
        long clock = 0;
        tiltsense::auto_page_direction_detection_iPrax3(bundle.get(), nullptr, copy.data, nullptr, copy.cols,
                                                        copy.rows, copy.cols, 300, 0.0f, nullptr, &direction,
                                                        &confidence, nullptr, clock, nullptr, nullptr, 0, &category);
        benchmark::DoNotOptimize(direction);
    }
    tiltsense::set_stage_times(nullptr);
    StageCounters(state, times);
    // Indexed by the benchmark's argument, so a new Arg needs a page kind in DriverPage and a name
    // here.
    const char* names[] = {"one-pass text", "two-pass white on black", "textured ground"};
    state.SetLabel(std::string(names[state.range(0)]) + ", direction " + std::to_string(direction));
}
BENCHMARK(BM_PageDirection)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The per-line binarization of the page vote on the text lines of an A4
// 300 dpi page, each cut at full resolution with a 3-pixel band above and
// below as the vote cuts it; arg: the number of lines. Counter: CPU ms per
// line.
void BM_LineBinarization(benchmark::State& state) {
    bintest::BoundPrimitives primitives;
    if (!BindPrimitives(state, primitives)) return;
    testkit::Page page = tiltsense::testing_support::UprightTextPage(300, 20, 1);
    std::vector<cv::Mat> crops;
    for (const cv::Rect& box : tiltsense::testing_support::InkLineBoxes(page.image)) {
        // The band reaches 3 rows beyond the box on both sides, and the intersection trims it to
        // the page. A box at y = 1 with height 30 asks for rows -2 to 33 and gets 0 to 33, 34
        // rows.
        const cv::Rect band = cv::Rect(box.x, box.y - 3, box.width, box.height + 6) &
                              cv::Rect(0, 0, page.image.cols, page.image.rows);
        // The clone packs the rows of the band together, which the copy in the loop relies on when
        // it reads total() bytes in one piece.
        crops.push_back(page.image(band).clone());
        if (static_cast<int>(crops.size()) == state.range(0)) break;
    }
    std::vector<unsigned char> work, out;
    double total = 0;
    for (auto _ : state) {
        const double start = ThreadMilliseconds();
        for (const cv::Mat& crop : crops) {
            // Input and output are reset for each line, because the binarizer receives both as
            // writable buffers. This copying is inside the measured CPU time.
            work.assign(crop.data, crop.data + crop.total());
            out.assign(crop.total(), 0);
            // params has no initial values and must be filled by OrientationParams before use;
            // result and table start at zero for each line. The call after it takes rows before
            // columns.
            int params[32], result[16] = {}, table[25] = {};
            tiltsense::OrientationParams(params);
            binarization::TBinaryOrientation(work.data(), out.data(), crop.rows, crop.cols, 4, params, 7, result,
                                             table);
            benchmark::DoNotOptimize(out.data());
        }
        total += ThreadMilliseconds() - start;
    }
    // The total covers all lines of all iterations: 10 iterations over 20 lines divide it by 200.
    // The real number of crops is used, since a page may yield fewer than the argument asks for.
    state.counters["ms_per_line"] = total / static_cast<double>(state.iterations() * crops.size());
    state.SetLabel(std::to_string(crops.size()) + " lines");
}
BENCHMARK(BM_LineBinarization)->Arg(20)->Unit(benchmark::kMillisecond);

// The unit's entry on 24-bit pages, started from a folder laid out as the
// installed one: arg 0 an A4 300 dpi text page (one pass), 1 the same page
// white on black (two passes), 2 an 85 x 54 mm colour card (smoothed first).
void BM_UnitEntry(benchmark::State& state) {
    // Links stand in for the installed files, so libraries and models are not copied. The folder
    // must exist until the unit has shut down.
    bintest::TempFolder folder("tiltsense-bench");
    std::filesystem::create_symlink(HELPER_LIBRARY_PATH, folder.path() / "libhelper.so");
    std::filesystem::create_symlink(CVBRIDGE_LIBRARY_PATH, folder.path() / "libcvbridge.so");
    std::filesystem::create_symlink(TILTSENSE_DIC_DIR, folder.path() / "dic_DL");
    // The folder has to be set before StartUp, which is where the unit is started from it.
    tiltsense::unit::SetUnitFolderForTesting(folder.path().c_str());
    if (tiltsense::unit::StartUp() != 0) {
        state.SkipWithError("the unit does not start");
        return;
    }
    const int kind = static_cast<int>(state.range(0));
    testkit::PageSpec spec;
    spec.dpi = 300;
    spec.depth = 24;
    spec.text_lines = kind == 2 ? 6 : 30;
    spec.noise_sigma = 4.0;
    if (kind == 2) {
        spec.width_mm = 85.6;
        spec.height_mm = 54.0;
        spec.document_color = {225, 238, 255};
    }
    // Set after the card's size is chosen, so the canvas follows the card as well as the A4 sheet.
    spec.canvas_width_mm = spec.width_mm;
    spec.canvas_height_mm = spec.height_mm;
    cv::Mat page = testkit::GeneratePage(spec).image;
    // Three channels need Scalar::all; a bare 255 would become (255, 0, 0) and push the other two
    // channels down to zero.
    if (kind == 1) page = cv::Scalar::all(255) - page;
    _HX5IMG in = testkit::Hx5ImageOf(page, 300);
    int out[2] = {0, -1};
    tiltsense::StageTimes times;
    tiltsense::set_stage_times(&times);
    // Measured with the thread's CPU clock around the same calls that fill times, because entry_ms
    // is the difference of the two. A total of 1200 ms with 1000 ms in the stages over 10
    // iterations gives 20 ms per page.
    double total = 0;
    for (auto _ : state) {
        const double start = ThreadMilliseconds();
        const int r = tiltsense::unit::ProcessTiltSense(&in, out);
        total += ThreadMilliseconds() - start;
        benchmark::DoNotOptimize(r);
    }
    tiltsense::set_stage_times(nullptr);
    StageCounters(state, times);
    // What the entry adds to the driver's stages (grey page, card smoothing).
    state.counters["entry_ms"] = (total - times.reduction - times.lines - times.selection - times.cutting -
                                  times.vote) / static_cast<double>(state.iterations());
    // Shuts the unit down while its folder still exists, then drops the override, whose path
    // belongs to folder.
    tiltsense::unit::ShutDown();
    tiltsense::unit::SetUnitFolderForTesting(nullptr);
    const char* names[] = {"A4 one pass", "A4 two passes", "colour card"};
    // The label shows the index from the last call, so a change in the unit's answer is visible
    // beside its time.
    state.SetLabel(std::string(names[kind]) + ", index " + std::to_string(out[0]));
}
BENCHMARK(BM_UnitEntry)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Expands to main, which runs the benchmarks registered above, so it has to stand outside the
// unnamed namespace.
BENCHMARK_MAIN();
